// The tick and row machinery of the replay and the start of notes.
#include "player/replay_engine.h"

#include <algorithm>

#include "player/internal/effect.h"
#include "player/internal/pattern_store.h"
#include "player/internal/replay_steps.h"
#include "player/internal/tick_snapshot.h"
#include "player/module_model.h"
#include "player/replay_state.h"

namespace zirv::player {

namespace {

// Only Now raises NoteStart in ProcessNoteCell; None and Later both end in a VolumeChanged request
// there.
enum class StartMode : uint8_t { Now, None, Later };

// The values a note row works with before they are written back to the channel.
struct NoteValues {
  uint16_t volume;
  uint16_t period;
  uint16_t note;
  uint32_t offset;
  StartMode mode;
};

// Clamps in 32 bits before narrowing, so a large period ends at kMaxPeriod instead of wrapping.
uint16_t LimitPeriod(uint32_t period) {
  return uint16_t(std::clamp<uint32_t>(period, kMinPeriod, kMaxPeriod));
}

// Effects of a note row that change how the note starts.
void ApplyNoteStartEffects(TrackState& t, ChannelState& s, Effect effect, uint8_t parameter,
                           NoteValues& start) {
  switch (effect) {
    case Effect::SampleOffset:
      // Replaces the 2 that skipSampleHead may have set: parameter 0x12 gives 18 * 256 = 4608.
      start.offset = uint32_t(parameter) * 256u;
      t.effect = Code(Effect::SampleOffset);
      t.parameter = parameter;
      t.noteEffectDone = 1;
      s.startOffset = uint16_t(parameter * 256u);
      s.flags |= OffsetJump;
      break;
    case Effect::SetVolume: {
      // Limited to 64, so parameter 80 plays at 64. It overrides the sample's own volume, which
      // ProcessNoteCell has already put into start.
      uint8_t volume = std::min<uint8_t>(parameter, 64);
      start.volume = volume;
      t.effect = Code(Effect::SetVolume);
      t.parameter = volume;
      t.noteEffectDone = 1;
      break;
    }
    case Effect::Extended:
      switch (ExtendedOf(parameter)) {
        case ExtendedEffect::Pan:
          t.pan = uint8_t(parameter & 0x0F);
          s.pan = t.pan;
          s.flags |= PanChanged;
          break;
        case ExtendedEffect::NoteCut:
          if ((parameter & 0x0F) == 0) {
            start.mode = StartMode::None;
            s.flags |= NoteStop;
          }
          break;
        case ExtendedEffect::NoteDelay:
          // A delay of 0 starts the note at once, even where the cell had settled on None.
          start.mode = (parameter & 0x0F) > 0 ? StartMode::Later : StartMode::Now;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

// Gathers the row's values in start, lets the effects change them, and only then writes them to
// the channel. The order matters: later steps override the start mode, volume and offset chosen by
// earlier ones.
void ProcessNoteCell(uint16_t channel, const uint8_t* cell) {
  TrackState& t = replay.trackState[channel];
  ChannelState& s = replay.channelState[channel];

  // Done before the early return below, so an empty cell also goes back to the channel's own
  // period.
  s.period = t.period;
  // Tremolo moves only the played volume; a new row starts from the channel's own again.
  if (EffectOf(t.effect) == Effect::Tremolo) {
    s.volume = t.volume;
    s.flags |= VolumeChanged;
  }

  const uint8_t cellNote = cell[kCellNote];
  const uint8_t cellSample = cell[kCellSample];
  if (cellNote == NoNote && cellSample == 0) return;

  const Effect effect = EffectOf(cell[kCellEffect]);
  const uint8_t parameter = cell[kCellParameter];
  NoteValues start{t.volume, t.period, t.note, 0, StartMode::Now};

  uint8_t sample = t.sample;
  // A sample without a record leaves the channel's current one in use. Naming the sample already
  // in use does not restart it by itself; a note in the cell sets Now again further down.
  if (model.sampleRecords[cellSample].present) {
    sample = cellSample;
    if (sample == t.sample) start.mode = StartMode::None;
  }
  const SampleRecord& record = model.sampleRecords[sample];

  uint32_t rate = record.middleCRate;
  if (effect == Effect::Extended && ExtendedOf(parameter) == ExtendedEffect::Finetune) {
    rate = finetuneRates[parameter & 0x0F];
  }

  if (effect == Effect::TonePortamento || effect == Effect::TonePortamentoVolumeSlide) {
    // Tone portamento glides to the new note instead of starting it.
    start.mode = StartMode::None;
    // Only the target moves. start.period stays the channel's present period, from which the glide
    // sets out.
    if (cellNote != NoNote) {
      start.note = cellNote;
      t.targetPeriod = PeriodOf(cellNote, rate);
    }
  } else if (cellNote != NoNote) {
    start.note = cellNote;
    start.period = PeriodOf(cellNote, rate);
    t.targetPeriod = start.period;
    t.period = start.period;
    start.mode = StartMode::Now;
  }

  // Runs after the portamento branch, so a change of sample starts the note even during a glide.
  // With sample 3 in use, a cell naming 3 without a note only resets the volume, while one naming
  // 5 also starts it.
  if (cellSample > 0) {
    start.volume = record.volume;
    if (cellSample != t.sample) start.mode = StartMode::Now;
  }
  if (model.moduleHeader.skipSampleHead && record.length > 2) start.offset = 2;

  // Cleared before the call, because ApplyNoteStartEffects sets it again for the effects it has
  // carried out.
  t.noteEffectDone = 0;
  ApplyNoteStartEffects(t, s, effect, parameter, start);

  t.volume = start.volume;
  t.note = start.note;
  t.baseNote = start.note;
  t.sample = sample;
  // An offset of 4608 into a sample of length 3000 becomes 3000, so the start never lies past the
  // sample's end.
  if (start.offset > record.length) start.offset = record.length;

  s.sample = sample;
  s.period = start.period;
  if (start.mode == StartMode::Now) {
    s.flags |= NoteStart;
    s.startOffset = uint16_t(start.offset);
  } else {
    s.flags |= VolumeChanged;
  }
  s.volume = start.volume;
}

}  // namespace

// Halves the top octave's period once per octave: an entry of 1712 in octave 4 gives 1712 * 16 >>
// 4 = 1712, in octave 5 856, before the limits. A higher middleCRate shortens the period in
// proportion, and 0 counts as the default, which also avoids dividing by it. The octave is capped
// at 31 to keep the 32-bit shift defined.
uint16_t PeriodOf(uint16_t note, uint32_t middleCRate) {
  const uint32_t octave = std::min<uint32_t>(note >> 4, 31);
  const uint32_t semitone = note & 0x0Fu;
  const uint32_t top = uint32_t(octavePeriods[semitone]) * 16u;
  if (middleCRate == kDefaultMiddleCRate || middleCRate == 0) return LimitPeriod(top >> octave);
  return LimitPeriod(((kDefaultMiddleCRate * top) >> octave) / middleCRate);
}

void ProcessRowNotes(const uint8_t* cells) {
  const uint16_t channels = model.moduleHeader.channelCount;
  // Cells lie row by row: with 4 channels, row 10 starts at cell 40.
  const uint8_t* row = cells + uint32_t(replay.patternRow) * channels * kCellBytes;
  for (uint16_t c = 0; c < channels; ++c) ProcessNoteCell(c, row + c * kCellBytes);
}

void PlayerTick() {
  ReplayState& r = replay;
  if (!r.playing) return;

  const int32_t songLength = model.moduleHeader.songLength;
  // Jumps, breaks and loops of the last row become the position now.
  if (r.nextOrderPos >= songLength) r.nextOrderPos = 0;
  r.orderPos = r.nextOrderPos;
  r.patternRow = r.nextPatternRow;

  // The row has run its ticks. StartPlayer leaves tickInRow at 0, so a song's first tick plays row
  // 0 without stepping on; MoveToPosition sets it to the speed to get here on the next tick.
  if (r.tickInRow >= r.speed && r.speed > 0) {
    r.tickInRow = 0;
    // A pending delay repeats the row's ticks without moving on: at speed 6, a delay of 2 holds
    // the row for 12 more ticks.
    if (r.patternDelay == 0) {
      // After a jump, patternRow is already the target row, so stepping on would skip it.
      if (!r.jumpPending) r.patternRow = uint8_t(r.patternRow + 1);
      if (r.patternRow > 63) {
        r.orderPos = uint8_t(r.orderPos + 1);
        r.patternRow = 0;
        if (int32_t(r.orderPos) > songLength - 1) r.orderPos = 0;
      }
    }
  }

  // Without a jump the next tick resumes from here. This must come before the effects run, or it
  // would wipe out the position they ask for.
  r.nextOrderPos = r.orderPos;
  r.nextPatternRow = r.patternRow;
  const uint8_t pattern = model.orderList[r.orderPos];

  if (r.speed > 0) {
    r.tickInRow = uint8_t(r.tickInRow + 1);
    if (r.tickInRow == 1) {
      if (r.patternDelay == 0) {
        // BeginRow comes before Get because the XMS store's Get returns its one window, whatever
        // pattern that holds; BeginRow brings this one in. Notes go before effects, so the effects
        // find the row's new channel values.
        patternStore.BeginRow(pattern);
        if (const uint8_t* cells = patternStore.Get(pattern)) ProcessRowNotes(cells);
        if (const uint8_t* cells = patternStore.Get(pattern)) ProcessRowEffects(cells);
        if (const uint8_t* cells = patternStore.Get(pattern)) KeepPatternCells(pattern, cells);
        patternStore.EndRow(pattern);
      } else {
        r.patternDelay = uint16_t(r.patternDelay - 1);
      }
    }
    ProcessTickEffects();
  }
  // Taken after the effects, so it holds the requests as the driver will find them.
  KeepTickSnapshot(pattern);

  // Tell the store which pattern the next row will most likely need.
  if (r.nextOrderPos != r.orderPos) {
    patternStore.Prefetch(model.orderList[r.nextOrderPos]);
  } else if (r.patternRow == 63) {
    // The last row is playing, so the pattern of the next order position is fetched ahead of its
    // first row.
    patternStore.Prefetch(model.orderList[uint8_t(r.orderPos + 1)]);
  } else {
    patternStore.Prefetch(model.orderList[r.orderPos]);
  }
  if (r.jumpPending) patternStore.Prefetch(model.orderList[r.nextOrderPos]);
}

}  // namespace zirv::player
