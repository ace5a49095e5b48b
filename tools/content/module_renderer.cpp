/*
 * Plays an eight-channel module held in memory and measures what comes out. A small player turns
 * each tick of the song into changes of track and voice state, then mixes the voices for as long
 * as that tick lasts, so a tick has to be run before its sound is mixed. RenderModule plays the
 * song afresh three times: once through integer sums for timing and levels, once without sound to
 * look for backward jumps, and once as interpolated stereo. Playing ends when the song returns to
 * a row at or before the last one read.
 */
#include "module_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zirv::content {
namespace {

// Also fixes the layout of the patterns: a row is 8 cells of 4 bytes, a pattern 64 rows or 2048
// bytes.
constexpr int kMaxChannels = 8;
// Marks a missing effect or note. Effects are one nibble, 0 to 15, so 255 cannot collide with one.
constexpr uint8_t kNone = 255;
// Periods of the twelve semitones in octave 4; PeriodOf shifts them to other octaves. The four
// extra entries keep every low nibble of a note inside the table.
constexpr std::array<uint16_t, 16> kOctavePeriods = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140,
                                                     1076, 1016, 960,  907,  1712, 1712, 1712, 1712};
// Periods as the file's cells store them, falling over five octaves. The player works in units
// four times finer: 428 in the file is 1712 here.
constexpr std::array<uint16_t, 60> kFilePeriods = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906, 856, 808, 762,
    720,  678,  640,  604,  570,  538,  508,  480,  453,  428,  404, 381, 360, 339, 320,
    302,  285,  269,  254,  240,  226,  214,  202,  190,  180,  170, 160, 151, 143, 135,
    127,  120,  113,  107,  101,  95,   90,   85,   80,   75,   71,  67,  63,  60,  56};

// Offset is counted from the start of the file, the rest from the start of the sample, all in
// bytes. loopEnd is exclusive.
struct SampleInfo {
  uint32_t offset = 0, length = 0, loopStart = 0, loopEnd = 0;
  bool looped = false;
  uint8_t volume = 0;
};

// What a channel remembers from row to row. Its period and volume are the lasting values; vibrato
// and arpeggio bend only the voice's period, so the track's can restore it.
struct Track {
  int volume = 0;
  uint8_t note = 0x40, baseNote = 0x40;
  int period = 1712, targetPeriod = 1712;
  uint8_t sample = 0;
  uint8_t effect = kNone, parameter = 0;
  int portaSpeed = 0;
  uint8_t vibratoParam = 0, portaUp = 0, portaDown = 0, volumeSlide = 0;
  int volumeDelta = 0;
  uint8_t vibratoWave = 0, vibratoPos = 0;
  uint8_t arpX = 0, arpY = 0, arpStep = 0, tickDelay = 0;
  bool noteEffectDone = false;
  uint8_t pan = 7;
};

// What Mix actually plays. The position is in bytes with a fraction, since a voice seldom moves a
// whole byte per output frame.
struct Voice {
  bool active = false;
  uint8_t sample = 0;
  double position = 0;
  int period = 1712;
  int volume = 0;
};

// Gives the nearest note, octave in the high nibble and semitone in the low one. Period 428 is
// entry 24, so 24 / 12 + 2 = 4 and the note is 0x40.
uint8_t NoteForPeriod(uint16_t period) {
  size_t n = 0;
  while (n < 60 && kFilePeriods[n] > period) ++n;
  // Periods shorter than the last entry become the highest note.
  if (n == 60) n = 59;
  // The search stops at the first entry not above the period, which may be the farther neighbour.
  // For 420 it stops at 404, 16 away, and steps back to 428, 8 away. A tie keeps the higher note.
  if (n > 0 && n < 59 && period > kFilePeriods[n] && kFilePeriods[n - 1] - period < period - kFilePeriods[n]) --n;
  return uint8_t(((n / 12) + 2) << 4 | (n % 12));
}

// Each octave up halves the period: 0x40 gives 1712 * 16 >> 4 = 1712, and 0x50 gives 856.
int PeriodOf(uint8_t note) {
  return std::clamp((kOctavePeriods[note & 15] * 16) >> (note >> 4), 5, 32000);
}

// Positions run from 0 to 63 and results stay within -64 to 64: a rising ramp for wave 1, a square
// for wave 2, a sine for the others.
int VibratoWave(uint8_t wave, uint8_t pos) {
  if (wave == 1) return 2 * pos - 63;
  if (wave == 2) return pos < 32 ? -64 : 64;
  return int(std::lround(64 * std::sin(2 * 3.14159265358979323846 * pos / 64)));
}

class Player {
 public:
  // The file must hold the full header, patterns and samples, as nothing here checks its size.
  explicit Player(const std::vector<uint8_t>& file) : file_(file) {
    songLength_ = file[950];
    int patterns = 0;
    // The highest number among all 128 order entries, not just those within the song length, tells
    // how many patterns lie before the samples.
    for (int i = 0; i < 128; ++i) patterns = std::max(patterns, file[952 + size_t(i)] + 1);
    patternOffset_ = 1084;
    // With 17 patterns the samples start at 1084 + 17 * 2048 = 35900.
    uint32_t data = uint32_t(1084 + patterns * 256 * kMaxChannels);
    for (int s = 1; s <= 31; ++s) {
      const size_t h = 20 + 30 * size_t(s - 1);
      SampleInfo& info = samples_[size_t(s)];
      info.offset = data;
      info.length = uint32_t(file[h + 22] << 8 | file[h + 23]) * 2;
      info.volume = std::min<uint8_t>(file[h + 25], 64);
      info.loopStart = uint32_t(file[h + 26] << 8 | file[h + 27]) * 2;
      const uint32_t loopLength = uint32_t(file[h + 28] << 8 | file[h + 29]) * 2;
      // Lengths are stored in words, so a loop of one word comes out as 2 bytes and means no loop.
      if (loopLength >= 3) {
        info.looped = true;
        info.loopEnd = std::min(info.loopStart + loopLength, info.length);
      }
      // Samples lie back to back in slot order; an empty slot takes no room.
      data += info.length;
    }
    for (int c = 0; c < kMaxChannels; ++c) tracks_[size_t(c)].pan = std::array<uint8_t, 4>{3, 12, 12, 3}[size_t(c % 4)];
  }

  // One tick of the song; gives false once the song has gone back to an earlier row.
  void Tick() {
    // A pattern break on the last position leaves nextOrder_ one past the end; this takes it to
    // the start.
    if (nextOrder_ >= songLength_) nextOrder_ = 0;
    order_ = nextOrder_;
    row_ = nextRow_;
    // The row has had all its ticks. With a pattern delay left it begins again without moving on,
    // so at speed 6 a delay of 2 makes the row last 18 ticks.
    if (tickInRow_ >= speed_ && speed_ > 0) {
      tickInRow_ = 0;
      if (patternDelay_ == 0) {
        // After a jump the next position is already the target, and stepping on would skip its
        // first row.
        if (!jumpPending_) ++row_;
        if (row_ > 63) {
          ++order_;
          row_ = 0;
          if (order_ > songLength_ - 1) order_ = 0;
        }
      }
    }
    // Stored before the effects run, because RowEffects may overwrite both with a jump target.
    nextOrder_ = order_;
    nextRow_ = row_;
    rowRead_ = false;
    // Speed 0 stops the song: no rows are read and no effects run, while sounding voices can still
    // be mixed.
    if (speed_ > 0) {
      ++tickInRow_;
      if (tickInRow_ == 1) {
        if (patternDelay_ == 0) {
          // Notes come before effects: RowNotes handles some effects itself and flags them, and
          // RowEffects skips the flagged channels.
          RowNotes();
          RowEffects();
          rowRead_ = true;
        } else {
          --patternDelay_;
        }
      }
      TickEffects();
    }
  }

  // At tempo 125 a tick lasts 0.02 seconds, fifty to the second. Effects set only tempos above 31,
  // so this never divides by zero.
  double TickSeconds() const { return 2.5 / tempo_; }
  bool RowRead() const { return rowRead_; }
  int Order() const { return order_; }
  int Row() const { return row_; }

  // Adds one tick's sound: `frames` output frames at `rate`, either interpolated stereo
  // floats (1.0 = the 8-bit output's full scale) or the 8-bit mixer's integer sum.
  void Mix(double rate, size_t frames, std::vector<float>* stereo, std::vector<int32_t>* sums) {
    for (size_t f = 0; f < frames; ++f) {
      float left = 0, right = 0;
      int32_t sum = 0;
      for (int c = 0; c < kMaxChannels; ++c) {
        Voice& v = voices_[size_t(c)];
        if (!v.active || v.period <= 0) continue;
        const SampleInfo& s = samples_[size_t(v.sample)];
        const uint32_t end = s.looped ? s.loopEnd : s.length;
        if (v.position >= end) {
          if (!s.looped) {
            v.active = false;
            continue;
          }
        }
        const uint32_t i = uint32_t(v.position);
        const double frac = v.position - i;
        const int8_t a = Byte(s, i);
        if (sums != nullptr) {
          // Whole-number volume scaling: 64 gives a factor of 32, and an odd volume such as 33
          // rounds down to 16. One voice reaches at most 32 * 128 = 4096 in size.
          sum += (v.volume * 64 / 128) * a;
        } else {
          uint32_t j = i + 1;
          // At the end of a loop the next byte is the loop's first, so interpolation runs smoothly
          // across the seam.
          if (s.looped && j >= s.loopEnd) j -= s.loopEnd - s.loopStart;
          const double b = Byte(s, j);
          // Scaled like the integer sum, with 16384 as 1.0: a voice at volume 64 reaches 0.25
          // before panning.
          const double value = (a + (b - a) * frac) * v.volume / 64.0 * 32.0 / 16384.0;
          // Narrows the panning to 0.15 to 0.85, so neither side falls silent. The square roots
          // keep the power of both sides together constant. Pan 3 gives 0.29 and pan 12 its
          // mirror, 0.71.
          const double p = (tracks_[size_t(c)].pan / 15.0 - 0.5) * 0.7 + 0.5;
          left += float(value * std::sqrt(1 - p));
          right += float(value * std::sqrt(p));
        }
        // The dividend is 1712 * 8363, so period 1712 plays 8363 bytes a second, and half the
        // period twice as many.
        v.position += 14317456.0 / v.period / rate;
        if (s.looped) {
          while (v.position >= s.loopEnd) v.position -= s.loopEnd - s.loopStart;
        }
      }
      if (sums != nullptr) sums->push_back(sum);
      if (stereo != nullptr) {
        stereo->push_back(left);
        stereo->push_back(right);
      }
    }
  }

 private:
  // Past the sample's end this gives 0, so the last byte of an unlooped sound interpolates towards
  // silence instead of into the next sample.
  int8_t Byte(const SampleInfo& s, uint32_t i) const {
    if (i >= s.length) return 0;
    return int8_t(file_[s.offset + i]);
  }

  struct RawCell {
    uint8_t note, sample, effect, parameter;
    bool hasNote;
  };
  // Unpacks one cell. The bytes 11 AC 2C 20 (hex) give sample 0x12, period 0x1AC = 428 (note
  // 0x40), effect 0xC and parameter 0x20.
  RawCell CellAt(int c) const {
    const size_t p = file_[952 + size_t(order_)];
    const size_t at = patternOffset_ + (p * 64 + size_t(row_)) * kMaxChannels * 4 + size_t(c) * 4;
    const uint16_t period = uint16_t((file_[at] & 0x0F) << 8 | file_[at + 1]);
    RawCell cell{};
    cell.hasNote = period != 0;
    cell.note = period ? NoteForPeriod(period) : kNone;
    cell.sample = uint8_t((file_[at] & 0xF0) | (file_[at + 2] >> 4));
    cell.effect = file_[at + 2] & 0x0F;
    cell.parameter = file_[at + 3];
    // Effect 0 is an arpeggio only with a parameter; an all-zero pair means no effect.
    if (cell.effect == 0 && cell.parameter == 0) cell.effect = kNone;
    return cell;
  }

  // Sets only sample and position; the caller must set the voice's period and volume.
  void Start(int c, uint32_t offset) {
    Voice& v = voices_[size_t(c)];
    v.active = true;
    v.sample = tracks_[size_t(c)].sample;
    v.position = offset;
  }

  void RowNotes() {
    for (int c = 0; c < kMaxChannels; ++c) {
      Track& t = tracks_[size_t(c)];
      Voice& v = voices_[size_t(c)];
      // Drops what vibrato or arpeggio did to the pitch on the row before.
      v.period = t.period;
      const RawCell cell = CellAt(c);
      if (!cell.hasNote && cell.sample == 0) continue;
      int volume = t.volume, q = t.period;
      uint8_t n = t.note;
      // Now starts the sample this tick, None lets the voice run on, Later leaves the start to the
      // note delay in TickEffects.
      enum { Now, None, Later } mode = Now;
      uint32_t offset = 0;
      uint8_t s = t.sample;
      const bool present = cell.sample >= 1 && cell.sample <= 31 && samples_[cell.sample].length > 0;
      if (present) {
        s = cell.sample;
        // Repeating the current sample number without a note only resets the volume; a note turns
        // this back to Now below.
        if (s == t.sample) mode = None;
      }
      // A slide to a note moves only the target. The period stays where it is, so Portamento has a
      // distance to cover.
      if (cell.effect == 3 || cell.effect == 5) {
        mode = None;
        if (cell.hasNote) {
          n = cell.note;
          t.targetPeriod = PeriodOf(n);
        }
      } else if (cell.hasNote) {
        n = cell.note;
        q = PeriodOf(n);
        t.targetPeriod = q;
        t.period = q;
        mode = Now;
      }
      if (cell.sample > 0) {
        volume = samples_[s].volume;
        // A different sample number starts the voice even during a slide.
        if (cell.sample != t.sample) mode = Now;
      }
      if (samples_[s].length > 2) offset = 2;
      t.noteEffectDone = false;
      if (cell.effect == 9) {
        // The parameter counts blocks of 256 bytes, so 0x10 starts at byte 4096.
        offset = cell.parameter * 256u;
        t.effect = 9;
        t.parameter = cell.parameter;
        t.noteEffectDone = true;
      } else if (cell.effect == 0xC) {
        volume = std::min<int>(cell.parameter, 64);
        t.effect = 0xC;
        t.parameter = cell.parameter;
        t.noteEffectDone = true;
      } else if (cell.effect == 0xE && cell.parameter == 0xC0) {
        mode = None;
        v.active = false;
      } else if (cell.effect == 0xE && (cell.parameter >> 4) == 0xD && (cell.parameter & 15) > 0) {
        mode = Later;
      }
      t.volume = volume;
      t.note = n;
      t.baseNote = n;
      t.sample = s;
      // An offset beyond the sample becomes its length, where an unlooped voice ends at once. Slot
      // 0 is always empty, so a note before any sample number stays silent.
      offset = std::min(offset, samples_[s].length);
      v.period = q;
      v.volume = volume;
      if (mode == Now) Start(c, offset);
    }
  }

  // Runs in channel order, so of several speed, tempo or delay effects on a row the last channel's
  // wins.
  void RowEffects() {
    jumpPending_ = false;
    patternDelay_ = 0;
    for (int c = 0; c < kMaxChannels; ++c) {
      Track& t = tracks_[size_t(c)];
      Voice& v = voices_[size_t(c)];
      if (t.noteEffectDone) {
        t.noteEffectDone = false;
        continue;
      }
      const RawCell cell = CellAt(c);
      t.tickDelay = 0;
      t.effect = cell.effect;
      t.parameter = cell.parameter;
      const uint8_t xy = cell.parameter, x = xy >> 4, y = xy & 15;
      const bool bare = !cell.hasNote && cell.sample == 0;
      switch (cell.effect) {
        case 0:
          t.arpX = x;
          t.arpY = y;
          t.arpStep = 0;
          t.baseNote = t.note;
          break;
        case 1:
          if (xy == 0) t.parameter = t.portaUp; else t.portaUp = xy;
          // TickEffects also runs on this first tick and uses up one count, so the slide starts on
          // the second tick and then steps on each one: five steps at speed 6.
          t.tickDelay = 2;
          break;
        case 2:
          if (xy == 0) t.parameter = t.portaDown; else t.portaDown = xy;
          t.tickDelay = 2;
          break;
        case 3:
          // The speed is kept apart from the parameter because effect 5 goes on with the slide
          // while its parameter holds a volume slide.
          if (xy > 0) t.portaSpeed = xy; else t.parameter = uint8_t(t.portaSpeed);
          if (t.period == t.targetPeriod) t.effect = kNone; else t.tickDelay = 2;
          break;
        case 4: {
          const uint8_t depth = y ? y : (t.vibratoParam & 15);
          const uint8_t speed = x ? x : (t.vibratoParam >> 4);
          // Speed and depth are remembered separately: 0x40 after 0x83 gives 0x43.
          t.vibratoParam = t.parameter = uint8_t(speed << 4 | depth);
          break;
        }
        case 5: {
          uint8_t p = xy ? xy : t.volumeSlide;
          if (p & 15) p &= 15;
          t.volumeSlide = t.parameter = p;
          break;
        }
        case 6:
        case 0xA: {
          uint8_t p = xy ? xy : t.volumeSlide;
          // Down wins when both nibbles are set: 0x42 lowers the volume by 2, while 0x40 raises it
          // by 4.
          if (p & 15) {
            p &= 15;
            t.volumeDelta = -int(p);
          } else {
            t.volumeDelta = p >> 4;
          }
          t.volumeSlide = t.parameter = p;
          if (cell.effect == 0xA) t.tickDelay = 2;
          break;
        }
        case 8:
          // Values below 0x80 shrink to 0 to 15, so 0x40 becomes 8; other values without a case
          // here leave the panning alone.
          t.pan = xy == 0x80 ? 15 : xy == 0xA4 ? 7 : xy < 0x80 ? (xy >> 3) : t.pan;
          break;
        case 9:
          if (bare) v.position = xy * 256.0;
          break;
        case 0xB:
          if (xy < songLength_) {
            nextOrder_ = xy;
            // If a break in an earlier channel has chosen a row, it is kept. Case 0xD likewise
            // keeps a chosen position, so the two combine in either channel order.
            if (!jumpPending_) nextRow_ = 0;
            jumpPending_ = true;
          }
          break;
        case 0xC:
          if (bare) t.volume = v.volume = std::min<int>(xy, 64);
          break;
        case 0xD:
          if (!jumpPending_) nextOrder_ = order_ + 1;
          // The row is written in decimal digits: 0x32 means row 32.
          nextRow_ = x * 10 + y;
          jumpPending_ = true;
          break;
        case 0xE:
          if (x == 1) t.period = v.period = std::max(5, t.period - y * 4);
          if (x == 2) t.period = v.period = std::min(32000, t.period + y * 4);
          if (x == 4) t.vibratoWave = y & 3;
          // Parameter 0 marks the loop's first row, any other the number of repeats. With 2 the
          // song goes back twice, so the section plays three times; then the mark returns to row
          // 0.
          if (x == 6) {
            if (y == 0) {
              loopRow_ = row_;
            } else {
              if (!loopActive_) {
                loopRemaining_ = y;
                loopActive_ = true;
              }
              if (loopRemaining_ == 0) {
                loopActive_ = false;
                loopRow_ = 0;
              } else {
                --loopRemaining_;
                nextRow_ = loopRow_;
                jumpPending_ = true;
              }
            }
          }
          if (x == 8) t.pan = y;
          if (x == 0xA) t.volume = v.volume = std::min(64, t.volume + y);
          if (x == 0xB) t.volume = v.volume = std::max(0, t.volume - y);
          if (x == 0xD) {
            // One more than the delay, since this tick already counts: a delay of 2 starts the
            // note on the row's third tick.
            if (y > 0) t.tickDelay = uint8_t(y + 1); else t.effect = kNone;
          }
          if (x == 0xE) patternDelay_ = y;
          break;
        case 0xF:
          if (xy <= 31) speed_ = xy; else tempo_ = xy;
          break;
        default:
          break;
      }
    }
  }

  // Steps towards the target from either side and stops exactly on it, never beyond.
  void Portamento(Track& t, Voice& v) {
    const int step = t.portaSpeed * 4;
    int p = t.period < t.targetPeriod ? std::min(t.period + step, t.targetPeriod)
                                      : std::max(t.period - step, t.targetPeriod);
    p = std::clamp(p, 5, 32000);
    t.period = v.period = p;
  }

  void Vibrato(Track& t, Voice& v) {
    const int depth = t.vibratoParam & 15, speed = t.vibratoParam >> 4;
    const int w = VibratoWave(t.vibratoWave, t.vibratoPos);
    // Bends only the voice, around the track's period. Depth 4 at the wave's peak of 64 shifts it
    // by 16.
    v.period = std::clamp(t.period + depth * w / 16, 5, 32000);
    t.vibratoPos = uint8_t((t.vibratoPos + speed) % 64);
  }

  // Runs on every tick of a row, the first included; tickDelay holds back the effects that must
  // wait.
  void TickEffects() {
    for (int c = 0; c < kMaxChannels; ++c) {
      Track& t = tracks_[size_t(c)];
      Voice& v = voices_[size_t(c)];
      if (t.effect == kNone) continue;
      if (t.tickDelay > 0) {
        --t.tickDelay;
        if (t.tickDelay != 0) continue;
      }
      switch (t.effect) {
        case 0: {
          const int k = t.arpStep % 3;
          // Cycles through the note, x semitones up and y semitones up. From 0x4B, 4 up makes
          // semitone 15, which becomes semitone 3 of octave 5.
          int semitone = (t.baseNote & 15) + (k == 0 ? 0 : k == 1 ? t.arpX : t.arpY), octave = t.baseNote >> 4;
          while (semitone > 11) {
            semitone -= 12;
            ++octave;
          }
          v.period = (kOctavePeriods[size_t(semitone)] * 16) >> octave;
          ++t.arpStep;
          break;
        }
        case 1:
          t.period = v.period = std::max(5, t.period - t.parameter * 4);
          break;
        case 2:
          t.period = v.period = std::min(32000, t.period + t.parameter * 4);
          break;
        case 3:
          Portamento(t, v);
          break;
        case 4:
          Vibrato(t, v);
          break;
        case 5:
          if (t.parameter & 15) t.volume = std::max(0, t.volume - (t.parameter & 15));
          else t.volume = std::min(64, t.volume + (t.parameter >> 4));
          v.volume = t.volume;
          Portamento(t, v);
          break;
        case 6:
          Vibrato(t, v);
          t.volume = v.volume = std::clamp(t.volume + t.volumeDelta, 0, 64);
          break;
        case 0xA:
          t.volume = v.volume = std::clamp(t.volume + t.volumeDelta, 0, 64);
          break;
        case 0xE: {
          const uint8_t x = t.parameter >> 4, y = t.parameter & 15;
          if (x == 0xC) {
            if (y == 0) {
              v.active = false;
              t.effect = kNone;
            } else {
              // The parameter itself counts down, so a cut of 2 silences the voice on the third
              // tick.
              t.parameter = uint8_t(x << 4 | (y - 1));
            }
          } else if (x == 0xD) {
            // Parks the counter so that the note does not start again on the row's later ticks.
            t.tickDelay = 255;
            v.volume = t.volume;
            v.period = t.period;
            Start(c, 0);
          }
          break;
        }
        default:
          break;
      }
    }
  }

  // A reference, not a copy: the file must outlive the player.
  const std::vector<uint8_t>& file_;
  std::array<SampleInfo, 32> samples_{};
  std::array<Track, kMaxChannels> tracks_{};
  std::array<Voice, kMaxChannels> voices_{};
  size_t patternOffset_ = 1084;
  int songLength_ = 0;
  // The next pair carries the place from tick to tick. A jump shows in order_ and row_ from the
  // following tick on, which is harmless to the notes since cells are read only on a row's first
  // tick.
  int order_ = 0, row_ = 0, nextOrder_ = 0, nextRow_ = 0;
  int tickInRow_ = 0, speed_ = 6, tempo_ = 125, patternDelay_ = 0;
  bool jumpPending_ = false, rowRead_ = false;
  int loopRow_ = 0, loopRemaining_ = 0;
  bool loopActive_ = false;
};

// Plays the song once, until it goes back to an earlier row, calling `each` after every tick.
template <typename Each>
void PlaySong(const std::vector<uint8_t>& file, Each each) {
  Player player(file);
  int lastOrder = -1, lastRow = -1;
  // At most 60000 ticks, 20 minutes at tempo 125, which also ends a song stopped by speed 0.
  for (int tick = 0; tick < 50 * 60 * 20; ++tick) {
    player.Tick();
    if (player.RowRead()) {
      const int o = player.Order(), r = player.Row();
      if (o < lastOrder || (o == lastOrder && r <= lastRow)) return;
      lastOrder = o;
      lastRow = r;
    }
    each(player);
  }
}

}  // namespace

RenderReport RenderModule(const std::vector<uint8_t>& file, int markPosition, int markRow) {
  RenderReport report;
  // A position keeps -1 if its row 0 is never read, as when a break enters it further down.
  report.positionSeconds.assign(file[950], -1.0);
  // Timeline and the 8-bit mixer's view, at the Sound Blaster rate.
  constexpr double kMixRate = 22222;
  double seconds = 0, owed = 0;
  std::vector<int32_t> sums;
  PlaySong(file, [&](Player& p) {
    if (p.RowRead() && p.Row() == 0 && report.positionSeconds[size_t(p.Order())] < 0) {
      report.positionSeconds[size_t(p.Order())] = seconds;
    }
    if (report.markSeconds < 0 && p.Order() >= markPosition && p.Row() >= markRow) report.markSeconds = seconds;
    // Carries the fraction of a frame over to later ticks so that sound and time do not drift
    // apart. At tempo 125 a tick is 444.44 frames, giving 444, 444, then 445.
    owed += p.TickSeconds() * kMixRate;
    const size_t frames = size_t(owed);
    owed -= double(frames);
    p.Mix(kMixRate, frames, nullptr, &sums);
    seconds += p.TickSeconds();
  });
  report.songSeconds = seconds;
  double total = 0, squares = 0;
  for (int32_t s : sums) {
    report.peakSum = std::max(report.peakSum, std::abs(s));
    // Four voices at full volume on -128 give exactly -16384, which still fits; one more would be
    // counted.
    report.clippedSamples += (s < -16384 || s > 16383);
    total += s;
    squares += double(s) * s;
  }
  report.mixedSamples = uint32_t(sums.size());
  if (!sums.empty()) {
    report.meanSum = total / double(sums.size());
    report.rmsSum = std::sqrt(squares / double(sums.size()));
  }
  // Jumps: the song walks forward until the mark.
  {
    // PlaySong does not tell why it stopped, so this walk repeats its test with a new player and
    // stops at the mark.
    Player player(file);
    int lastOrder = -1, lastRow = -1;
    for (int tick = 0; tick < 50 * 60 * 20; ++tick) {
      player.Tick();
      if (!player.RowRead()) continue;
      const int o = player.Order(), r = player.Row();
      if (o < lastOrder || (o == lastOrder && r <= lastRow)) {
        report.jumpedBackBeforeMark = true;
        break;
      }
      if (o >= markPosition && r >= markRow) break;
      lastOrder = o;
      lastRow = r;
    }
  }
  // The listening copy, interpolated, at 44,100 Hz.
  constexpr double kRate = 44100;
  std::vector<float> stereo;
  owed = 0;
  PlaySong(file, [&](Player& p) {
    owed += p.TickSeconds() * kRate;
    const size_t frames = size_t(owed);
    owed -= double(frames);
    p.Mix(kRate, frames, &stereo, nullptr);
  });
  report.stereo.reserve(stereo.size());
  for (float v : stereo) {
    // The peak is taken before clamping, so it can exceed 1.0 and show by how much the copy was
    // limited.
    report.peakOutput = std::max(report.peakOutput, double(std::fabs(v)));
    report.stereo.push_back(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
  }
  return report;
}

}  // namespace zirv::content
