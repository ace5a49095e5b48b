/*
 * Lays a snapshot of the player, the sound card and the machine out as a grid of coloured
 * character cells, then paints that grid into a 32-bit picture. Compose clears the grid and runs
 * the Compose parts, which write their own rows of cells_ and copy the oscilloscope trace into
 * scope_. Draw compares both with what it painted last, kept in drawn_ and drawnScope_, paints the
 * differences and returns the rectangles it touched. A new snapshot therefore shows after Compose
 * and then Draw, and the picture must keep its pixels between draws.
 */
#include "front/core/inspector_panel.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "front/core/inspector_text.h"
#include "player/card_driver.h"

namespace zirv::host {

namespace {

// The panel's colours.
constexpr uint32_t kText = 0xC8CCD0;
constexpr uint32_t kDim = 0x68737E;
constexpr uint32_t kHeading = 0xF0C048;
constexpr uint32_t kBright = 0xFFFFFF;
constexpr uint32_t kNote = 0xE8ECF0;
constexpr uint32_t kSample = 0xE0A858;
constexpr uint32_t kEffect = 0x68C8E8;
constexpr uint32_t kMeterLow = 0x50C060;
constexpr uint32_t kMeterHigh = 0xE8C040;
constexpr uint32_t kMeterTop = 0xE85040;
constexpr uint32_t kMeterPaper = 0x202A34;
constexpr uint32_t kTrace = 0x70E890;
constexpr uint32_t kTraceAxis = 0x34404C;
constexpr int kScopeGain = 4;
// Samples in the card's memory, one colour after the other.
constexpr uint32_t kSampleSpans[2] = {0x3878B0, 0x58A0D0};

// Where the parts begin.
constexpr int kSongRow = 0;
constexpr int kPatternHeadRow = 1;
constexpr int kChannelsRow = 18;
// At its fullest, with the wavetable card, this part fills rows 29 to 40: heading, column names,
// eight voices, memory map and summary.
constexpr int kCardRow = 29;
// Takes rows 42 to 53: six rows of readings, then sixteen vectors at three to a row.
constexpr int kMachineRow = 42;
constexpr int kPaletteRow = 55;
constexpr int kSoundRow = InspectorPanel::kScopeRow - 1;
// The channels shown: more than this many do not fit across.
constexpr int kShownChannels = 8;
constexpr int kMeterCells = 16;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Longer text is cut at 159 characters, and vsnprintf still ends it with a null.
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Widens six-bit colour parts to eight bits and packs them with red highest. Scaling by 255/63
// takes 63 to exactly 255 and 32 to 129; the mask drops the two top bits of a stored byte.
uint32_t DacColour(const std::array<uint8_t, 768>& dac, int i) {
  auto eight = [](uint8_t six) { return uint32_t((six & 63u) * 255u / 63u); };
  return eight(dac[size_t(i) * 3]) << 16 | eight(dac[size_t(i) * 3 + 1]) << 8 |
         eight(dac[size_t(i) * 3 + 2]);
}

int ShownChannels(const InspectorSnapshot& s) {
  return std::min<int>(s.player.channelCount, kShownChannels);
}

}  // namespace

InspectorPanel::InspectorPanel() { Clear(); }

// Leaves drawn_ and drawnScope_ alone, so a cell that Compose refills with the same content
// compares equal in Draw and is not painted again.
void InspectorPanel::Clear() {
  cells_.fill(PanelCell{' ', kText, kPaper});
  scope_.fill(ScopeColumn{});
}

// Writes one cell a character and returns the column after the last, so that callers can chain
// pieces. Characters left of column 0 are skipped but counted, those past the right edge are
// dropped, and a row outside the grid writes nothing and returns column unchanged.
int InspectorPanel::Put(int column, int row, const std::string& text, uint32_t ink,
                        uint32_t paper) {
  if (row < 0 || row >= kRows) return column;
  for (char c : text) {
    if (column >= kColumns) break;
    if (column >= 0) cells_[Index(column, row)] = PanelCell{uint8_t(c), ink, paper};
    ++column;
  }
  return column;
}

// Changes the paper and keeps characters and ink. Unlike Put it does not check row, so the caller
// must pass one inside the grid.
void InspectorPanel::Fill(int row, uint32_t paper) {
  for (int c = 0; c < kColumns; ++c) cells_[Index(c, row)].paper = paper;
}

// The cells are written without clipping, so the caller must keep column + cells within kColumns.
void InspectorPanel::Meter(int column, int row, int cells, uint32_t level, uint32_t fullScale) {
  // Six steps a cell.
  const uint32_t steps = uint32_t(cells) * kCellWidth;
  const uint32_t lit = MeterSteps(level, fullScale, steps);
  // The whole bar takes one colour by its length: of 96 steps, 48 lit give kMeterHigh and 72 give
  // kMeterTop.
  const uint32_t ink = lit * 4 >= steps * 3 ? kMeterTop : lit * 2 >= steps ? kMeterHigh : kMeterLow;
  for (int i = 0; i < cells; ++i) {
    // The steps left for this cell, compared before subtracting because unsigned numbers would
    // wrap. With 64 lit, cells 0 to 9 get 6, cell 10 gets 4 and the rest get 0.
    const uint32_t here = std::min<uint32_t>(
        kCellWidth, lit > uint32_t(i) * kCellWidth ? lit - uint32_t(i) * kCellWidth : 0);
    const uint8_t c = here == 0 ? uint8_t(' ') : uint8_t(kMeterBlock + here);
    cells_[Index(column + i, row)] = PanelCell{c, ink, kMeterPaper};
  }
}

void InspectorPanel::Compose(const InspectorSnapshot* snapshot) {
  // The parts leave cells untouched when their data is absent, so without this the previous
  // snapshot's text would show through.
  Clear();
  if (!snapshot) {
    Put(1, kSongRow, "no picture yet", kDim);
    return;
  }
  const InspectorSnapshot& s = *snapshot;
  ComposeSong(s);
  ComposePattern(s);
  ComposeChannels(s);
  // The same test that LevelOfChannel uses, so the card shown here is the one whose voices feed
  // the channel meters.
  if (WavetablePlays(s)) {
    ComposeWavetable(s, kCardRow);
  } else if (s.hasBlaster && s.sound.family == player::FamilyMixer) {
    ComposeBlaster(s, kCardRow);
  } else {
    Put(1, kCardRow, "CARD", kHeading);
    Put(6, kCardRow, "none plays the music", kDim);
  }
  ComposeMachine(s, kMachineRow);
  ComposePalette(s, kPaletteRow);
  ComposeSound(s, kSoundRow);
}

void InspectorPanel::ComposeSong(const InspectorSnapshot& s) {
  int c = Put(1, kSongRow, "SONG", kHeading);
  // Tick 0 counts as not started; ComposePattern and ComposeChannels hold back their player data
  // on the same test.
  if (!s.hasPlayer || s.player.tick == 0) {
    Put(c + 2, kSongRow, s.hasPlayer ? "not started" : "no player to read", kDim);
    return;
  }
  const player::PlayerSnapshot& p = s.player;
  Put(c + 2, kSongRow,
      Format("pos %02u/%02u  pattern %02u  row %02u  speed %u  tempo %u  tick %u%s",
             unsigned(p.orderPos), unsigned(p.songLength), unsigned(p.pattern),
             unsigned(p.patternRow), unsigned(p.speed), unsigned(p.tempo), unsigned(p.tickInRow),
             p.playing ? "" : "  stopped"),
      kText);
}

// Shows a window of kPatternRows rows that scrolls under a fixed mark. Each channel takes nine
// columns: eight for its CellText and one as a gap.
void InspectorPanel::ComposePattern(const InspectorSnapshot& s) {
  const player::PlayerSnapshot& p = s.player;
  if (!s.hasPlayer || p.tick == 0 || p.cellsPattern < 0) return;
  const int channels = ShownChannels(s);
  for (int ch = 0; ch < channels; ++ch) {
    Put(3 + ch * 9, kPatternHeadRow, Format("%d", ch + 1), kDim);
  }
  if (p.channelCount > kShownChannels) {
    Put(3 + channels * 9, kPatternHeadRow, Format("of %u", unsigned(p.channelCount)), kDim);
  }
  // The copied cells may belong to another pattern than the one playing. Then the mark is still
  // drawn, but no cells, since they would appear under the wrong pattern number.
  const bool held = p.cellsPattern == p.pattern;
  for (int i = 0; i < kPatternRows; ++i) {
    // Puts the playing row in the middle. At row 0 the slots above the mark get negative numbers
    // and stay blank, as do slots past the pattern's end.
    const int patternRow = int(p.patternRow) + i - kPatternRows / 2;
    const int row = kPatternHeadRow + 1 + i;
    const bool marked = i == kPatternRows / 2;
    const uint32_t paper = marked ? kMarkPaper : kPaper;
    // This also colours the gaps between channels. Put sets the paper of the cells it writes, so
    // the texts below must pass the same paper to keep the bar whole.
    if (marked) Fill(row, kMarkPaper);
    if (patternRow < 0 || patternRow >= player::kRowsPerPattern || !held) continue;
    Put(0, row, Format("%02d", patternRow), marked ? kBright : kDim, paper);
    for (int ch = 0; ch < channels; ++ch) {
      // Cells lie row by row, so the stride is the full channelCount and not the shown count: with
      // 12 channels, row 2 and ch 3 give cell 27.
      const uint8_t* cell =
          p.cells.data() + (size_t(patternRow) * p.channelCount + size_t(ch)) * player::kCellBytes;
      const std::string text = CellText(cell);
      const int at = 3 + ch * 9;
      // What the cell leaves empty is dim, so that the notes and effects stand out.
      const bool note = cell[player::kCellNote] != player::NoNote;
      const bool sample = cell[player::kCellSample] != 0;
      const bool effect = cell[player::kCellEffect] != player::NoEffect;
      // The slices follow CellText's fixed layout: note in characters 0 to 2, sample in 3 and 4,
      // effect in 5 to 7.
      Put(at, row, text.substr(0, 3), note ? (marked ? kBright : kNote) : kDim, paper);
      Put(at + 3, row, text.substr(3, 2), sample ? kSample : kDim, paper);
      Put(at + 5, row, text.substr(5, 3), effect ? kEffect : kDim, paper);
    }
  }
}

void InspectorPanel::ComposeChannels(const InspectorSnapshot& s) {
  Put(1, kChannelsRow, "CHANNELS", kHeading);
  if (!s.hasPlayer || s.player.tick == 0) return;
  Put(1, kChannelsRow + 1, "ch note period smp vol pan effect", kDim);
  Put(kColumns - kMeterCells - 1, kChannelsRow + 1, "level", kDim);
  for (int ch = 0; ch < ShownChannels(s); ++ch) {
    const player::SnapshotChannel& c = s.player.channels[size_t(ch)];
    const int row = kChannelsRow + 2 + ch;
    // A channel without a sample or at volume 0 is dimmed, but its meter still follows the
    // measured level.
    const uint32_t ink = c.sample != 0 && c.volume != 0 ? kText : kDim;
    int at =
        Put(1, row,
            Format("%2d %s %6u  %02X %3u %3u ", ch + 1, NoteName(uint8_t(c.note)).c_str(),
                   unsigned(c.period), unsigned(c.sample), unsigned(c.volume), unsigned(c.pan)),
            ink);
    Put(at, row, EffectInWords(c.effect, c.parameter).substr(0, 20), kEffect);
    const ChannelLevel level = LevelOfChannel(s, ch);
    Meter(kColumns - kMeterCells - 1, row, kMeterCells, level.level, level.fullScale);
  }
}

void InspectorPanel::ComposeWavetable(const InspectorSnapshot& s, int row) {
  const platform::WavetableReading& w = s.wavetable;
  int c = Put(1, row, "GUS", kHeading);
  Put(c + 2, row,
      Format("port %03Xh  irq %d  %d voices  %u Hz%s", unsigned(w.port), w.irqLine, w.activeVoices,
             unsigned(w.outputRate), w.running ? "" : "  held in reset"),
      kText);
  Put(1, row + 1, " v address loop  start-end     freq  rate  vol ramp         pan", kDim);
  // The voices the player plays its channels on (channel c is voice c).
  const int voices =
      std::clamp(s.hasPlayer ? int(s.player.channelCount) : w.activeVoices, 0, kShownChannels);
  for (int v = 0; v < voices; ++v) {
    const platform::WavetableVoiceReading& r = w.voices[size_t(v)];
    // A stopped voice shows stop whatever its loop flags say, and bidirectional is asked before
    // looped so that it is not hidden by it.
    const char* loop = !r.playing ? "stop" : r.bidirectional ? "bidi" : r.looped ? "loop" : "once";
    const std::string ramp =
        r.ramping ? Format("%s %02X %02X-%02X", r.rampDown ? "dn" : "up", unsigned(r.rampRate),
                           unsigned(r.rampStart), unsigned(r.rampEnd))
                  : std::string("--");
    Put(1, row + 2 + v,
        Format("%2d %05X  %s  %05X-%05X %04X %5u  %03X %-12s %2u", v, unsigned(r.address), loop,
               unsigned(r.loopStart), unsigned(r.end), unsigned(r.frequency),
               unsigned(r.samplesPerSecond), unsigned(r.volume), ramp.c_str(), unsigned(r.pan)),
        r.playing ? kText : kDim);
  }
  // The card's memory in 64 pieces of 16 KB: the pieces a sample lies in, coloured by turns.
  const int mapRow = row + 2 + kShownChannels;
  Put(1, mapRow, "DRAM", kDim);
  constexpr int kPieces = 64;
  constexpr uint32_t kPiece = (1u << 20) / kPieces;
  uint32_t used = 0, samples = 0, highest = 0;
  // Lays an empty map first; the samples then colour the pieces they reach.
  for (int piece = 0; piece < kPieces; ++piece) {
    cells_[Index(6 + piece, mapRow)] = PanelCell{' ', kText, kMeterPaper};
  }
  // Starts at 1 because sample 0 stands for none, as it does in the pattern cells.
  for (size_t n = 1; n < s.sound.inDram.size(); ++n) {
    // A sample of no bytes must be passed over, because its last address would come out before its
    // first.
    if (!s.sound.inDram[n] || s.sound.dramBytes[n] == 0) continue;
    const uint32_t first = s.sound.dramStart[n];
    const uint32_t last = first + s.sound.dramBytes[n] - 1;
    used += s.sound.dramBytes[n];
    highest = std::max(highest, last);
    ++samples;
    // Both ends are included: a sample at 3000h of 6000h bytes ends at 8FFFh and colours pieces 0,
    // 1 and 2. Where two samples share a piece, the later number's colour wins. The bound on
    // kPieces keeps the writes on the map's 64 cells.
    for (uint32_t piece = first / kPiece; piece <= last / kPiece && piece < kPieces; ++piece) {
      cells_[Index(6 + int(piece), mapRow)] = PanelCell{' ', kText, kSampleSpans[samples % 2]};
    }
  }
  Put(1, mapRow + 1,
      Format("%u samples, %u KB, up to %05X of the card's 1024 KB", unsigned(samples),
             unsigned((used + 1023) / 1024), unsigned(highest)),
      kDim);
}

void InspectorPanel::ComposeBlaster(const InspectorSnapshot& s, int row) {
  const platform::BlasterReading& b = s.blaster;
  int c = Put(1, row, "SOUND BLASTER", kHeading);
  // The inner Format's string lives until this whole statement ends, so its c_str() stays valid
  // for the outer call. The version holds its major number in the high byte: 040Dh prints as 4.13.
  Put(c + 2, row,
      Format("port %03Xh  irq %d  dma %d%s  DSP %u.%02u  speaker %s", unsigned(b.port), b.irq,
             b.dma, b.highDma >= 0 ? Format("/%d", b.highDma).c_str() : "",
             unsigned(b.dspVersion >> 8), unsigned(b.dspVersion & 0xFF), b.speaker ? "on" : "off"),
      kText);
  if (!b.active) {
    Put(1, row + 1, "no block playing", kDim);
  } else {
    Put(1, row + 1,
        Format("%u Hz  %s %s%s%s  block %u of %u samples", unsigned(b.rate),
               b.sixteenBit ? "16-bit" : "8-bit", b.autoInit ? "auto-init" : "single-cycle",
               b.highSpeed ? " high-speed" : "", b.paused ? " paused" : "", unsigned(b.blockDone),
               unsigned(b.blockLength)),
        kText);
    Put(1, row + 2,
        Format("DMA channel %d  block at %05X  next %05X  count %04X%s", b.dmaChannel,
               unsigned(b.dmaStart), unsigned(b.dmaNext), unsigned(b.dmaCount),
               b.dmaMasked ? "  masked" : ""),
        kText);
  }
  const sound::SoundView& m = s.sound;
  const uint32_t halfBytes = uint32_t(m.halfLength) * m.sampleBytes;
  // Also keeps the division below from dividing by zero.
  if (halfBytes > 0 && m.bufferAddress != 0) {
    // The half the DMA block starts in, or -1 when no block is active or it starts below the
    // buffer. With halves of 2048 bytes in a buffer at 20000h, a block at 20800h is 800h bytes in,
    // which is half 1.
    const int playing = b.active && b.dmaStart >= m.bufferAddress
                            ? int((b.dmaStart - m.bufferAddress) / halfBytes)
                            : -1;
    Put(1, row + 3,
        Format("buffer %05X, 2 halves of %u: half %d plays, half %u was mixed last",
               unsigned(m.bufferAddress), unsigned(m.halfLength), playing, unsigned(m.filledHalf)),
        kText);
    Put(1, row + 4, Format("mixer %u Hz", unsigned(m.mixRate)), kDim);
  }
  if (s.hasExpandedMemory) {
    const platform::ExpandedMemoryReading& e = s.expandedMemory;
    int at = Put(1, row + 6, Format("EMS frame %04X:", unsigned(e.frameSegment)), kText);
    // A negative handle prints as a dim dash. Each Put returns where it ended, so at + 1 leaves
    // one blank between pages.
    for (size_t p = 0; p < e.handle.size(); ++p) {
      at = Put(at + 1, row + 6,
               e.handle[p] < 0 ? Format("%zu -", p)
                               : Format("%zu h%d/%u", p, int(e.handle[p]), unsigned(e.logical[p])),
               e.handle[p] < 0 ? kDim : kText);
    }
    Put(1, row + 7,
        Format("%u pages of 16 KB, %u free", unsigned(e.totalPages), unsigned(e.freePages)), kDim);
  }
}

void InspectorPanel::ComposeMachine(const InspectorSnapshot& s, int row) {
  int c = Put(1, row, "MACHINE", kHeading);
  // The timer chip counts at 1193182 Hz and divides that by its divisor: 11932 gives 100.00 Hz.
  // The test avoids dividing by 0.
  const double hertz = s.timer.divisor > 0 ? 1193182.0 / double(s.timer.divisor) : 0;
  Put(c + 2, row,
      Format("scene %d  timer %.2f Hz (divisor %u, mode %u)  interrupts %s", s.scene, hertz,
             unsigned(s.timer.divisor), unsigned(s.timer.mode),
             s.interrupts.enabled ? "on" : "off"),
      kText);
  // The first character can be read because TakeInspectorSnapshot stores an empty string, not
  // null, when there are no words.
  if (s.sceneWords[0] != '\0') Put(3, row + 1, s.sceneWords, kText);
  Put(1, row + 2, "line       0123456789ABCDEF", kDim);
  // Padded to eleven characters, like the heading above, so that the marks start in column 12
  // under the digit 0.
  const char* names[3] = {"masked     ", "in service ", "requested  "};
  const uint16_t bits[3] = {s.interrupts.masked, s.interrupts.inService, s.interrupts.requested};
  for (int k = 0; k < 3; ++k) {
    int at = Put(1, row + 3 + k, names[k], kDim);
    for (int line = 0; line < 16; ++line) {
      const bool set = (bits[k] >> line) & 1u;
      at = Put(at, row + 3 + k, set ? "#" : ".", set ? kBright : kDim);
    }
  }
  // Each line's vector, three to a row.
  for (int line = 0; line < 16; ++line) {
    const int r = row + 6 + line / 3;
    // The digit and its blank take 2 columns and the name at most 22, which leaves one free in
    // each field of 25.
    const int at = 1 + (line % 3) * 25;
    const char* name = s.interrupts.names[size_t(line)].data();
    const bool own = std::string(name) != "bios";
    int next = Put(at, r, Format("%X ", unsigned(line)), kDim);
    Put(next, r, std::string(name).substr(0, 22), own ? kText : kDim);
  }
}

void InspectorPanel::ComposePalette(const InspectorSnapshot& s, int row) {
  Put(1, row, "PALETTE", kHeading);
  // 32 swatches a row, two cells each.
  for (int i = 0; i < 256; ++i) {
    const int r = row + 1 + i / 32;
    const int column = 1 + (i % 32) * 2;
    const uint32_t colour = DacColour(s.dac, i);
    // A blank character shows its paper alone, so the colour goes there. A changed palette entry
    // changes these two cells, and Draw repaints them like text.
    cells_[Index(column, r)] = PanelCell{' ', kText, colour};
    cells_[Index(column + 1, r)] = PanelCell{' ', kText, colour};
  }
}

void InspectorPanel::ComposeSound(const InspectorSnapshot& s, int row) {
  int c = Put(1, row, "SOUND", kHeading);
  Put(c + 2, row,
      s.hasScope
          ? Format("the output's last %.0f ms, %dx", SoundScope::kSpanSeconds * 1000.0, kScopeGain)
          : std::string("nothing heard yet"),
      kDim);
  // These cells are the trace's background. They stay the same while the trace moves, which is why
  // Draw compares scope_ separately.
  for (int r = kScopeRow; r < kScopeRow + kScopeRows; ++r) {
    for (int col = kScopeColumn; col < kScopeColumn + int(scope_.size()) / kCellWidth; ++col) {
      cells_[Index(col, r)] = PanelCell{' ', kText, kMeterPaper};
    }
  }
  if (s.hasScope) scope_ = s.scope;
}

// Paints the trace's whole rectangle, background and axis included, so the old trace vanishes
// without its cells being redrawn. pitch is in bytes, while a pixel takes four.
void InspectorPanel::DrawScope(uint8_t* pixels, int pitch, int width, int height, int scale,
                               PixelMap map, void* context) const {
  const int top = kScopeRow * kCellHeight * scale;
  const int left = kScopeColumn * kCellWidth * scale;
  const int tall = kScopeRows * kCellHeight * scale;
  const uint32_t paper = map(kMeterPaper, context);
  const uint32_t ink = map(kTrace, context);
  const uint32_t axis = map(kTraceAxis, context);
  // A quarter of full scale up reaches the top row, as far down the bottom one: music
  // mixed for many channels seldom goes further, and what does is clipped.
  auto rowOf = [&](int32_t value) {
    // Widened to 64 bits so that neither the gain nor the product below overflows. With tall at
    // 100, a value of 4096 becomes 16384 and lands on row 16383 * 99 / 65535 = 24; 32767 gives row
    // 0 and -32768 row 99.
    const int64_t scaled = std::clamp<int64_t>(int64_t(value) * kScopeGain, -32768, 32767);
    return std::clamp(int(((32767 - scaled) * (tall - 1)) / 65535), 0, tall - 1);
  };
  for (int x = 0; x < int(scope_.size()) * scale; ++x) {
    if (left + x >= width) break;
    const ScopeColumn& column = scope_[size_t(x / scale)];
    const int high = rowOf(column.high);
    const int low = rowOf(column.low);
    for (int y = 0; y < tall && top + y < height; ++y) {
      auto* out = reinterpret_cast<uint32_t*>(pixels + size_t(top + y) * size_t(pitch)) + left;
      // Higher values have smaller row numbers, so the span runs from high down to low; when both
      // are equal, one pixel is still lit.
      out[x] = y >= high && y <= low ? ink : y == tall / 2 ? axis : paper;
    }
  }
}

// Paints one cell enlarged by scale and clipped at the right and bottom, so a cell that is partly
// outside the picture may be passed.
void InspectorPanel::DrawCell(uint8_t* pixels, int pitch, int width, int height, int scale,
                              PixelMap map, void* context, int column, int row) const {
  const PanelCell& cell = cells_[Index(column, row)];
  const int top = row * kCellHeight * scale;
  const int left = column * kCellWidth * scale;
  const uint32_t ink = map(cell.ink, context);
  const uint32_t paper = map(cell.paper, context);
  const Glyph& glyph = PanelGlyphOf(cell.character);
  for (int y = 0; y < kCellHeight * scale && top + y < height; ++y) {
    const int glyphRow = y / scale;
    // Cell rows below the glyph's height are plain paper.
    const uint8_t bits = glyphRow < kGlyphHeight ? glyph[size_t(glyphRow)] : uint8_t(0);
    auto* out = reinterpret_cast<uint32_t*>(pixels + size_t(top + y) * size_t(pitch)) + left;
    for (int x = 0; x < kCellWidth * scale && left + x < width; ++x) {
      // Bit 5 is the glyph's leftmost pixel. At scale 2, x of 0 and 1 test 20h, and x of 2 and 3
      // test 10h.
      out[x] = (bits & (0x20 >> (x / scale))) ? ink : paper;
    }
  }
}

// Relies on the picture still holding the last draw at the same scale and with the same colour
// mapping; when that is not so, the caller must pass all. The rectangles returned may also cover
// cells that did not change.
InspectorPanel::Changed InspectorPanel::Draw(uint8_t* pixels, int pitch, int width, int height,
                                             int scale, PixelMap map, void* context, bool all) {
  Changed changed;
  const bool everything = all || !drawnValid_;
  const int cellWidth = kCellWidth * scale;
  const int cellHeight = kCellHeight * scale;
  // Rounded up so that a cell cut by the edge is painted too: with cells 12 pixels wide, a width
  // of 100 gives 9 columns.
  const int columns = std::min(kColumns, (width + cellWidth - 1) / cellWidth);
  const int rows = std::min(kRows, (height + cellHeight - 1) / cellHeight);
  auto add = [&](PictureRect r) {
    r.w = std::min(r.w, width - r.x);
    r.h = std::min(r.h, height - r.y);
    if (r.w <= 0 || r.h <= 0) return;
    if (changed.count < Changed::kMost) {
      changed.rects[size_t(changed.count++)] = r;
      return;
    }
    // More parts than rectangles: the last one grows to hold this one too.
    PictureRect& last = changed.rects[Changed::kMost - 1];
    // The far edges are worked out first because they depend on last.x and last.y, which move
    // below.
    const int right = std::max(last.x + last.w, r.x + r.w);
    const int bottom = std::max(last.y + last.h, r.y + r.h);
    last.x = std::min(last.x, r.x);
    last.y = std::min(last.y, r.y);
    last.w = right - last.x;
    last.h = bottom - last.y;
  };
  bool scopeCovered = false;  // cells under the trace were drawn over it
  // The run of rows being gathered: its rows and the cells its changes reach.
  int runFirst = -1, runLast = -1, runLeft = columns, runRight = -1;
  // Turns the gathered rows into one rectangle and resets the run; without an open run it does
  // nothing.
  auto close = [&] {
    if (runFirst < 0) return;
    add(PictureRect{runLeft * cellWidth, runFirst * cellHeight,
                    (runRight + 1 - runLeft) * cellWidth, (runLast + 1 - runFirst) * cellHeight});
    runFirst = -1;
    runLeft = columns;
    runRight = -1;
  };
  for (int row = 0; row < rows; ++row) {
    int left = columns, right = -1;
    for (int column = 0; column < columns; ++column) {
      if (!everything && cells_[Index(column, row)] == drawn_[Index(column, row)]) continue;
      DrawCell(pixels, pitch, width, height, scale, map, context, column, row);
      if (row >= kScopeRow && row < kScopeRow + kScopeRows) scopeCovered = true;
      left = std::min(left, column);
      right = column;
    }
    if (right < 0) {
      close();
      continue;
    }
    if (runFirst < 0) runFirst = row;
    runLast = row;
    // Neighbouring changed rows share one rectangle: changes in columns 5 to 7 of row 3 and 2 to 4
    // of row 4 give columns 2 to 7 of both rows.
    runLeft = std::min(runLeft, left);
    runRight = std::max(runRight, right);
  }
  // A run that reaches the last row has no unchanged row after it to close it.
  close();
  // The trace goes over its cells, whenever it moved or they were drawn again.
  if (everything || scopeCovered || scope_ != drawnScope_) {
    DrawScope(pixels, pitch, width, height, scale, map, context);
    add(PictureRect{kScopeColumn * cellWidth, kScopeRow * cellHeight, int(scope_.size()) * scale,
                    kScopeRows * cellHeight});
  }
  // Cells outside width and height are recorded as drawn too, so a caller that enlarges the
  // picture must pass all.
  drawn_ = cells_;
  drawnScope_ = scope_;
  drawnValid_ = true;
  return changed;
}

// Characters outside 32 to 126, such as a control code, become '#'. Colours are lost, so a row of
// palette swatches reads as empty.
std::string InspectorPanel::RowText(int row) const {
  std::string text;
  for (int c = 0; c < kColumns; ++c) {
    const uint8_t ch = cells_[Index(c, row)].character;
    text += ch >= 32 && ch < 127 ? char(ch) : '#';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace zirv::host
