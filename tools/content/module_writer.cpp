/*
 * Builds the module in one byte buffer. The fixed 1,084-byte header is filled in by offset, then
 * the pattern cells and the sample bytes are appended, so the order of those two loops is the
 * file's layout. FilePeriod supplies the pitch stored in each cell.
 */
#include "module_writer.h"

#include <array>

namespace zirv::content {
namespace {

constexpr std::array<uint16_t, 60> kPeriods = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906, 856, 808, 762,
    720,  678,  640,  604,  570,  538,  508,  480,  453,  428,  404, 381, 360, 339, 320,
    302,  285,  269,  254,  240,  226,  214,  202,  190,  180,  170, 160, 151, 143, 135,
    127,  120,  113,  107,  101,  95,   90,   85,   80,   75,   71,  67,  63,  60,  56};

// High byte first, the byte order of MOD header fields.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t((v >> 8) & 0xFF);
  out[at + 1] = uint8_t(v & 0xFF);
}

void PutText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t size) {
  for (size_t i = 0; i < size && i < text.size(); ++i) out[at + i] = uint8_t(text[i]);
}

}  // namespace

uint16_t FilePeriod(uint8_t note) {
  if (note == 0) return 0;
  // Code 0x40 gives (4 - 2) * 12 + 0 = 24, period 428.
  const int n = ((note >> 4) - 2) * 12 + (note & 15);
  return (n >= 0 && n < 60 && (note & 15) < 12) ? kPeriods[size_t(n)] : 0;
}

std::vector<uint8_t> WriteModule(const Song& song, const std::map<int, SampleData>& sounds) {
  std::vector<uint8_t> out(1084, 0);
  PutText(out, 0, song.title, 20);
  for (int slot = 1; slot <= kSampleSlots; ++slot) {
    const size_t h = 20 + 30 * size_t(slot - 1);
    const auto text = song.slotTexts.find(slot);
    if (text != song.slotTexts.end()) PutText(out, h, text->second, 22);
    Put16(out, h + 28, 1);  // "no loop", as trackers write it
    for (const Instrument& ins : song.instruments) {
      if (ins.slot != slot) continue;
      const SampleData& s = sounds.at(slot);
      PutText(out, h, ins.text, 22);
      // Lengths and loop points count 16-bit words: 1,000 bytes are stored as 500.
      Put16(out, h + 22, uint32_t(s.data.size() / 2));
      out[h + 24] = 0;
      out[h + 25] = uint8_t(ins.volume);
      if (s.loopLength > 0) {
        Put16(out, h + 26, s.loopStart / 2);
        Put16(out, h + 28, s.loopLength / 2);
      }
    }
  }
  out[950] = uint8_t(song.orders.size());
  out[951] = 0;
  for (size_t i = 0; i < song.orders.size() && i < 128; ++i) out[952 + i] = uint8_t(song.orders[i]);
  out[1080] = '8';
  out[1081] = 'C';
  out[1082] = 'H';
  out[1083] = 'N';
  for (const Pattern& p : song.patterns) {
    for (const Cell& c : p.cells) {
      const uint16_t period = FilePeriod(c.note);
      // The sample number is split around the 12-bit period. Sample 17 (0x11), period 428 (0x1AC)
      // and effect C20 become 11 AC 1C 20.
      out.push_back(uint8_t((c.sample & 0xF0) | (period >> 8)));
      out.push_back(uint8_t(period & 0xFF));
      out.push_back(uint8_t(((c.sample & 0x0F) << 4) | (c.hasEffect ? c.effect : 0)));
      out.push_back(c.hasEffect ? c.parameter : 0);
    }
  }
  // The header holds lengths but no offsets, so readers find each sample by adding up the earlier
  // ones; the data must follow in slot order.
  for (int slot = 1; slot <= kSampleSlots; ++slot) {
    const auto s = sounds.find(slot);
    if (s == sounds.end()) continue;
    for (int8_t b : s->second.data) out.push_back(uint8_t(b));
  }
  return out;
}

}  // namespace zirv::content
