// The effect column: what each effect does on the row's first tick and on the ticks after.
#include <algorithm>

#include "player/internal/effect.h"
#include "player/internal/replay_steps.h"
#include "player/module_model.h"
#include "player/playback_clock.h"
#include "player/replay_state.h"

namespace zirv::player {

namespace {

// One whole cycle in 64 steps with peaks of 64 and -64. The steps divide by 16 after multiplying
// by the depth, so depth 8 at the peak gives 8 * 64 / 16 = 32.
constexpr std::array<int8_t, 64> kSine = {
    0,   6,   12,  19,  24,  30,  36,  41,  45,  49,  53,  56,  59,  61,  63,  64,
    64,  64,  63,  61,  59,  56,  53,  49,  45,  41,  36,  30,  24,  19,  12,  6,
    0,   -6,  -12, -19, -24, -30, -36, -41, -45, -49, -53, -56, -59, -61, -63, -64,
    -64, -64, -63, -61, -59, -56, -53, -49, -45, -41, -36, -30, -24, -19, -12, -6};

constexpr std::array<int8_t, 64> Ramp() {
  std::array<int8_t, 64> wave{};
  for (int i = 0; i < 64; ++i) wave[size_t(i)] = int8_t(2 * i - 63);
  return wave;
}

// Starts with the low half, so vibrato on it shortens the period, raising the pitch, for the first
// 32 positions.
constexpr std::array<int8_t, 64> Square() {
  std::array<int8_t, 64> wave{};
  for (int i = 0; i < 64; ++i) wave[size_t(i)] = int8_t(i < 32 ? -64 : 64);
  return wave;
}

// Waveform numbers are taken mod 4; the fourth has no table of its own and plays the sine.
int8_t WaveValue(uint8_t wave, uint8_t position) {
  const uint8_t table = (wave & 3u) == 3u ? 0 : uint8_t(wave & 3u);
  return vibratoWaves[table][position & 63u];
}

// Takes a signed value so that a slide below zero ends at kMinPeriod instead of wrapping to a
// large period.
uint16_t LimitPeriod(int32_t period) {
  return uint16_t(std::clamp<int32_t>(period, kMinPeriod, kMaxPeriod));
}

uint16_t LimitVolume(int32_t volume) { return uint16_t(std::clamp<int32_t>(volume, 0, 64)); }

// A lasting change: the track keeps the volume that later slides start from, the channel gets the
// one to play. Tremolo writes only the channel's.
void SetVolume(TrackState& t, ChannelState& s, int32_t volume) {
  t.volume = LimitVolume(volume);
  s.volume = t.volume;
  s.flags |= VolumeChanged;
}

// The lasting change for pitch. There is no flag bit for a period. Arpeggio and vibrato write
// s.period alone, so that t.period stays the centre.
void SetPeriod(TrackState& t, ChannelState& s, int32_t period) {
  t.period = LimitPeriod(period);
  s.period = t.period;
}

void Retrigger(ChannelState& s) {
  s.startOffset = 0;
  s.flags |= NoteStart;
}

// Volume slide parameter of A, 5 and 6: a zero repeats the last one, and a low digit wins
// over a high one.
uint8_t SlideParameter(TrackState& t, uint8_t xy) {
  if (xy == 0) xy = t.volumeSlideMemory;
  if ((xy & 0x0F) > 0) xy = uint8_t(xy & 0x0F);
  return xy;
}

// Turns the digits into one signed step: 0x30 gives 3, 0x05 gives -5. Storing the reduced value as
// memory makes a later zero repeat the same direction.
void SetVolumeDelta(TrackState& t, uint8_t xy) {
  xy = SlideParameter(t, xy);
  t.volumeDelta = (xy & 0x0F) > 0 ? int8_t(-(xy & 0x0F)) : int8_t(xy >> 4);
  t.volumeSlideMemory = xy;
  t.parameter = xy;
}

// ---- Tick steps ----------------------------------------------------------------------------

void ArpeggioStep(TrackState& t, ChannelState& s) {
  const uint8_t k = uint8_t(t.arpStep % 3);
  const uint8_t add = k == 0 ? 0 : (k == 1 ? t.arpX : t.arpY);
  uint32_t semitone = (t.baseNote & 0x0Fu) + add;
  uint32_t octave = t.baseNote >> 4;
  // Carries past the twelfth semitone into the octave: note 0x1A plus 5 gives 15, which becomes
  // semitone 3 of octave 2. A second pass is needed when the sum reaches 24.
  while (semitone > 11) {
    semitone -= 12;
    octave += 1;
  }
  const uint32_t top = uint32_t(octavePeriods[semitone]) * 16u;
  // Each octave up halves the period: 1712 * 16 = 27392, and octave 4 gives 1712. Shifting a
  // 32-bit value by 32 or more is undefined, hence the zero.
  const uint32_t shifted = octave < 32 ? top >> octave : 0;
  // Computed from the sample's own rate and not limited, as the note row's finetune is not.
  s.period = pc::Divide(shifted * kDefaultMiddleCRate, model.sampleRecords[t.sample].middleCRate);
  t.arpStep = uint8_t(t.arpStep + 1);
}

void PortamentoStep(TrackState& t, ChannelState& s) {
  const int32_t speed = int32_t(t.portaSpeed) * 4;
  const int32_t period = t.period;
  const int32_t target = t.targetPeriod;
  // The min and max stop the glide on the target: from 1000 towards 1010 at speed 3 the step is
  // 12, but the result is 1010. Once there, further steps change nothing.
  int32_t p = period < target ? std::min(period + speed, target) : std::max(period - speed, target);
  SetPeriod(t, s, p);
}

void VibratoStep(TrackState& t, ChannelState& s) {
  const int32_t depth = t.vibratoParam & 0x0F;
  const uint8_t speed = uint8_t(t.vibratoParam >> 4);
  // The offset is added to t.period, not to the last result, so the swing does not drift. The
  // position persists across rows; speed 4 goes round the 64 steps in 16 ticks.
  const int32_t d = depth * WaveValue(t.vibratoWave, t.vibratoPos) / 16;
  s.period = LimitPeriod(int32_t(t.period) + d);
  t.vibratoPos = uint8_t((t.vibratoPos + speed) & 63u);
}

// Tremolo swings the played volume around the channel's volume on the vibrato waveforms,
// with the same depth scale: depth 15 on the sine's peak moves it by 60.
void TremoloStep(TrackState& t, ChannelState& s) {
  const int32_t depth = t.parameter & 0x0F;
  const uint8_t speed = uint8_t(t.parameter >> 4);
  const int32_t d = depth * WaveValue(t.tremoloWave, t.tremoloPos) / 16;
  // t.volume stays the centre, and ProcessNoteCell restores it on the next row. At volume 64 the
  // positive half of the wave is clipped away.
  s.volume = LimitVolume(int32_t(t.volume) + d);
  s.flags |= VolumeChanged;
  t.tremoloPos = uint8_t((t.tremoloPos + speed) & 63u);
}

void VolumeStep(TrackState& t, ChannelState& s) {
  if ((t.parameter & 0x0F) > 0) {
    SetVolume(t, s, int32_t(t.volume) - (t.parameter & 0x0F));
  } else {
    SetVolume(t, s, int32_t(t.volume) + (t.parameter >> 4));
  }
}

// ---- Row parts -----------------------------------------------------------------------------

void PatternLoop(uint8_t y) {
  ReplayState& r = replay;
  if (y == 0) {
    r.loopRow = r.patternRow;
    return;
  }
  // The first pass loads the count, later passes use it up: with y = 2 the jump back happens twice
  // and the section plays three times. The state is one for the whole song, shared by all
  // channels.
  if (!r.loopActive) {
    r.loopRemaining = y;
    r.loopActive = 1;
  }
  if (r.loopRemaining == 0) {
    // No jump is requested here, so the replay goes on with the next row. A later loop without a
    // start mark of its own goes back to row 0.
    r.loopActive = 0;
    r.loopRow = 0;
  } else {
    r.loopRemaining = uint16_t(r.loopRemaining - 1);
    r.nextPatternRow = uint8_t(r.loopRow);
    r.jumpPending = 1;
  }
}

void ExtendedRowPart(TrackState& t, ChannelState& s, uint8_t xy, uint8_t cellNote) {
  const uint8_t y = uint8_t(xy & 0x0F);
  switch (ExtendedOf(xy)) {
    case ExtendedEffect::FineSlideUp:
      SetPeriod(t, s, int32_t(t.period) - y * 4);
      break;
    case ExtendedEffect::FineSlideDown:
      SetPeriod(t, s, int32_t(t.period) + y * 4);
      break;
    case ExtendedEffect::VibratoWaveform:
      t.vibratoWave = uint8_t(y & 3u);
      break;
    case ExtendedEffect::PatternLoop:
      PatternLoop(y);
      break;
    case ExtendedEffect::TremoloWaveform:
      t.tremoloWave = uint8_t(y & 3u);
      break;
    case ExtendedEffect::Pan:
      t.pan = y;
      s.pan = y;
      s.flags |= PanChanged;
      break;
    case ExtendedEffect::Retrigger:
      // A note of this row has started already; without one the first strike is now.
      if (y > 0 && cellNote == NoNote) Retrigger(s);
      break;
    case ExtendedEffect::FineVolumeUp:
      SetVolume(t, s, int32_t(t.volume) + y);
      break;
    case ExtendedEffect::FineVolumeDown:
      SetVolume(t, s, int32_t(t.volume) - y);
      break;
    case ExtendedEffect::NoteDelay:
      if (y > 0) {
        // One more than y because ProcessTickEffects counts the row's first tick too: y = 3 goes
        // 4, 3, 2, 1, 0 and the note starts three ticks after the first.
        t.tickDelay = uint8_t(y + 1);
      } else {
        // With no delay ProcessNoteCell has started any note already; leaving the effect on would
        // start it again.
        t.effect = NoEffect;
      }
      break;
    case ExtendedEffect::PatternDelay:
      replay.patternDelay = y;
      break;
    default:
      break;
  }
}

void PanRowPart(TrackState& t, ChannelState& s, uint8_t xx) {
  uint8_t pan;
  if (xx == 0x80) {
    // 0x80 >> 3 would be 16, one above the highest pan, so the top value is a case of its own.
    pan = 15;
  } else if (xx == 0xA4) {
    pan = 7;
  } else if (xx < 0x80) {
    pan = uint8_t(xx >> 3);
  } else {
    return;  // no pan is defined for these: the channel keeps its own
  }
  t.pan = pan;
  s.pan = pan;
  s.flags |= PanChanged;
}

void SpeedOrTempo(uint8_t xx) {
  // Speed 0 is accepted and halts the song: PlayerTick then neither counts ticks nor runs effects
  // until the speed is set again.
  if (xx <= 31) {
    replay.speed = xx;
    return;
  }
  replay.tempo = xx;
  playbackClock.tickPeriod = RoundedTickPeriod(xx);
  playbackClock.tickSamples = TickSamplesFor(playbackClock.mixRate, xx);
}

void RowPart(uint16_t channel, const uint8_t* cell) {
  ReplayState& r = replay;
  TrackState& t = r.trackState[channel];
  ChannelState& s = r.channelState[channel];
  const uint8_t xy = cell[kCellParameter];
  const uint8_t x = uint8_t(xy >> 4);
  const uint8_t y = uint8_t(xy & 0x0F);

  switch (EffectOf(t.effect)) {
    case Effect::Arpeggio:
      t.arpX = x;
      t.arpY = y;
      t.parameter = xy;
      t.arpStep = 0;
      t.baseNote = t.note;
      break;
    case Effect::SlideUp:
      if (xy == 0) {
        t.parameter = t.portaUpMemory;
      } else {
        t.portaUpMemory = xy;
      }
      // The first tick counts this down to 1 and is skipped; from the second on the slide runs, so
      // speed 6 gives five slides a row.
      t.tickDelay = 2;
      break;
    case Effect::SlideDown:
      if (xy == 0) {
        t.parameter = t.portaDownMemory;
      } else {
        t.portaDownMemory = xy;
      }
      t.tickDelay = 2;
      break;
    case Effect::TonePortamento:
      if (xy > 0) {
        t.portaSpeed = xy;
        t.parameter = xy;
      } else {
        t.parameter = uint8_t(t.portaSpeed);
      }
      if (t.period == t.targetPeriod) {
        t.effect = NoEffect;
      } else {
        t.tickDelay = 2;
      }
      break;
    case Effect::Vibrato: {
      // Each zero digit keeps its own last value: after 0x48 a parameter of 0x03 gives 0x43.
      const uint8_t depth = y > 0 ? y : uint8_t(t.vibratoParam & 0x0F);
      const uint8_t speed = x > 0 ? x : uint8_t(t.vibratoParam >> 4);
      t.vibratoParam = uint8_t(speed * 16 + depth);
      t.parameter = t.vibratoParam;
      break;
    }
    case Effect::TonePortamentoVolumeSlide: {
      const uint8_t slide = SlideParameter(t, xy);
      t.volumeSlideMemory = slide;
      t.parameter = slide;
      break;
    }
    case Effect::VibratoVolumeSlide:
      SetVolumeDelta(t, xy);
      break;
    case Effect::Tremolo:
      if (xy > 0) {
        t.tremoloMemory = xy;
        t.parameter = xy;
      } else {
        t.parameter = t.tremoloMemory;
      }
      break;
    case Effect::Pan:
      PanRowPart(t, s, xy);
      break;
    case Effect::SampleOffset:
      s.startOffset = uint16_t(xy * 256u);
      s.flags |= OffsetJump;
      break;
    case Effect::VolumeSlide:
      SetVolumeDelta(t, xy);
      t.tickDelay = 2;
      break;
    case Effect::PositionJump:
      if (xy < model.moduleHeader.songLength) {
        r.nextOrderPos = xy;
        // A jump and a break in one row combine in either channel order: each sets its own half
        // and leaves the other's if jumpPending is up. A jump to 5 with a break to row 16 gives
        // position 5, row 16.
        if (!r.jumpPending) r.nextPatternRow = 0;
        r.jumpPending = 1;
      }
      break;
    case Effect::SetVolume: {
      const uint8_t volume = std::min<uint8_t>(xy, 64);
      t.parameter = volume;
      t.volume = volume;
      s.volume = volume;
      s.flags |= VolumeChanged;
      break;
    }
    case Effect::PatternBreak:
      if (!r.jumpPending) r.nextOrderPos = uint8_t(r.orderPos + 1);
      // The digits are decimal: 0x16 means row 16, not 22.
      r.nextPatternRow = uint8_t(x * 10 + y);
      r.jumpPending = 1;
      break;
    case Effect::Extended:
      ExtendedRowPart(t, s, xy, cell[kCellNote]);
      break;
    case Effect::SpeedOrTempo:
      SpeedOrTempo(xy);
      break;
    default:
      break;
  }
}

void ExtendedTickPart(TrackState& t, ChannelState& s) {
  const uint8_t x = uint8_t(t.parameter >> 4);
  const uint8_t y = uint8_t(t.parameter & 0x0F);
  switch (ExtendedOf(t.parameter)) {
    case ExtendedEffect::Retrigger:
      // Strikes again every y ticks of the row, counted from its first tick.
      if (y > 0 && t.retrigCount > 0 && t.retrigCount % y == 0) Retrigger(s);
      t.retrigCount = uint8_t(t.retrigCount + 1);
      break;
    case ExtendedEffect::NoteCut:
      if (y == 0) {
        s.flags |= NoteStop;
        t.effect = NoEffect;
      } else {
        // The count lives in t.parameter, and the high digit is kept so the next tick finds the
        // same effect. From y = 2 the note stops on the third tick of the row.
        t.parameter = uint8_t(x * 16 + (y - 1));
      }
      break;
    case ExtendedEffect::NoteDelay:
      t.tickDelay = 255;  // one start per row
      s.sample = t.sample;
      s.period = t.period;
      s.startOffset = 0;
      s.volume = t.volume;
      s.flags |= NoteStart;
      break;
    default:
      break;
  }
}

void TickPart(TrackState& t, ChannelState& s) {
  switch (EffectOf(t.effect)) {
    case Effect::Arpeggio:
      ArpeggioStep(t, s);
      break;
    case Effect::SlideUp:
      SetPeriod(t, s, int32_t(t.period) - int32_t(t.parameter) * 4);
      break;
    case Effect::SlideDown:
      SetPeriod(t, s, int32_t(t.period) + int32_t(t.parameter) * 4);
      break;
    case Effect::TonePortamento:
      PortamentoStep(t, s);
      break;
    case Effect::Vibrato:
      VibratoStep(t, s);
      break;
    case Effect::TonePortamentoVolumeSlide:
      VolumeStep(t, s);
      PortamentoStep(t, s);
      break;
    case Effect::VibratoVolumeSlide:
      VibratoStep(t, s);
      SetVolume(t, s, int32_t(t.volume) + t.volumeDelta);
      break;
    case Effect::Tremolo:
      TremoloStep(t, s);
      break;
    case Effect::VolumeSlide:
      SetVolume(t, s, int32_t(t.volume) + t.volumeDelta);
      break;
    case Effect::Extended:
      ExtendedTickPart(t, s);
      break;
    default:
      break;
  }
}

}  // namespace

const std::array<std::array<int8_t, 64>, 3> vibratoWaves = {kSine, Ramp(), Square()};

void ProcessRowEffects(const uint8_t* cells) {
  ReplayState& r = replay;
  // Start from staying put; jump, break and loop effects then overwrite these, and PlayerTick
  // takes them over on its next call.
  r.nextOrderPos = r.orderPos;
  r.nextPatternRow = r.patternRow;
  r.jumpPending = 0;
  r.patternDelay = 0;

  const uint16_t channels = model.moduleHeader.channelCount;
  const uint8_t* row = cells + uint32_t(r.patternRow) * channels * kCellBytes;
  for (uint16_t c = 0; c < channels; ++c) {
    TrackState& t = r.trackState[c];
    const uint8_t* cell = row + c * kCellBytes;
    // 9xx and Cxx on a note row were applied with the note.
    if (t.noteEffectDone) {
      t.noteEffectDone = 0;
      continue;
    }
    t.retrigCount = 0;
    t.tickDelay = 0;
    t.effect = cell[kCellEffect];
    t.parameter = cell[kCellParameter];
    if (t.effect != NoEffect) RowPart(c, cell);
  }
}

// Runs on the row's first tick as well as the later ones. A tickDelay of 0 means act each tick;
// otherwise the effect waits until the count reaches 0.
void ProcessTickEffects() {
  const uint16_t channels = model.moduleHeader.channelCount;
  for (uint16_t c = 0; c < channels; ++c) {
    TrackState& t = replay.trackState[c];
    if (t.effect == NoEffect) continue;
    if (t.tickDelay > 0) {
      t.tickDelay = uint8_t(t.tickDelay - 1);
      if (t.tickDelay != 0) continue;
    }
    TickPart(t, replay.channelState[c]);
  }
}

}  // namespace zirv::player
