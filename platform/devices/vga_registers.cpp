/*
 * Turns port numbers and register indexes into fixed words by looking them up in constant tables.
 * A port is found by searching rows that hold one name for reads and one for writes, while a
 * register name sits at the position equal to its index. Both lookups return string literals,
 * which the caller may keep and must not free, or nullptr when nothing matches. No device state is
 * consulted, so the caller has to settle what depends on it, such as the attribute flip-flop.
 */
#include "platform/devices/vga_registers.h"

#include <cstddef>

namespace zirv::platform {

namespace {

struct PortName {
  VgaPort port;
  const char* read;
  const char* write;
};

// One row per port number, since the search stops at the first match. 3C7h therefore has a single
// row under DacReadIndex, whose read name covers DacState, the same number.
constexpr PortName kPorts[] = {
    {VgaPort::AttributeIndex, "attribute index", "attribute index"},
    {VgaPort::AttributeData, "attribute data", "attribute data"},
    {VgaPort::MiscOutput, "input status 0", "misc output"},
    {VgaPort::VideoSubsystemEnable, "video subsystem enable", "video subsystem enable"},
    {VgaPort::SequencerIndex, "sequencer index", "sequencer index"},
    {VgaPort::SequencerData, "sequencer data", "sequencer data"},
    {VgaPort::DacMask, "dac mask", "dac mask"},
    {VgaPort::DacReadIndex, "dac state", "dac read index"},
    {VgaPort::DacWriteIndex, "dac write index", "dac write index"},
    {VgaPort::DacData, "dac data", "dac data"},
    {VgaPort::FeatureControlRead, "feature control", "feature control"},
    {VgaPort::MiscOutputRead, "misc output", "misc output"},
    {VgaPort::GraphicsIndex, "graphics index", "graphics index"},
    {VgaPort::GraphicsData, "graphics data", "graphics data"},
    {VgaPort::CrtcIndex, "crtc index", "crtc index"},
    {VgaPort::CrtcData, "crtc data", "crtc data"},
    {VgaPort::InputStatus1, "input status 1", "feature control"},
};

constexpr const char* kSequencer[] = {"reset", "clocking mode", "map mask", "character map select",
                                      "memory mode"};

constexpr const char* kGraphics[] = {
    "set/reset",     "enable set/reset", "colour compare",    "data rotate", "read map select",
    "graphics mode", "miscellaneous",    "colour don't care", "bit mask",
};

// Position is the register index, so the order must stay: "start address high" is entry 12,
// register 0Ch, and the last entry is 18h.
constexpr const char* kCrtc[] = {
    "horizontal total",
    "horizontal display end",
    "horizontal blanking start",
    "horizontal blanking end",
    "horizontal retrace start",
    "horizontal retrace end",
    "vertical total",
    "overflow",
    "preset row scan",
    "maximum scan line",
    "cursor start",
    "cursor end",
    "start address high",
    "start address low",
    "cursor location high",
    "cursor location low",
    "vertical retrace start",
    "vertical retrace end",
    "vertical display end",
    "offset",
    "underline location",
    "vertical blanking start",
    "vertical blanking end",
    "mode control",
    "line compare",
};

// Registers 00h-0Fh of the attribute controller are the 16 palette entries.
constexpr const char* kAttribute[] = {
    "palette 0",     "palette 1",       "palette 2",           "palette 3",
    "palette 4",     "palette 5",       "palette 6",           "palette 7",
    "palette 8",     "palette 9",       "palette 10",          "palette 11",
    "palette 12",    "palette 13",      "palette 14",          "palette 15",
    "mode control",  "overscan colour", "colour plane enable", "horizontal pel panning",
    "colour select",
};

// N comes from the array itself, so the bound follows the table's length: the sequencer's five
// names answer 0 to 4, and index 5 gives nullptr.
template <std::size_t N>
const char* Entry(const char* const (&names)[N], uint8_t index) {
  return index < N ? names[index] : nullptr;
}

}  // namespace

const char* VgaPortName(uint16_t port, bool write) {
  for (const PortName& p : kPorts) {
    if (uint16_t(p.port) == port) return write ? p.write : p.read;
  }
  return nullptr;
}

// The index is used unmasked. Attribute index 25h must arrive as 05h to give "palette 5"; as 25h
// it lies past the table and gives nullptr.
const char* VgaRegisterName(VgaRegisterFile file, uint8_t index) {
  switch (file) {
    case VgaRegisterFile::Sequencer:
      return Entry(kSequencer, index);
    case VgaRegisterFile::Graphics:
      return Entry(kGraphics, index);
    case VgaRegisterFile::Crtc:
      return Entry(kCrtc, index);
    case VgaRegisterFile::Attribute:
      return Entry(kAttribute, index);
  }
  // Reached only by a value outside the four enumerators.
  return nullptr;
}

}  // namespace zirv::platform
