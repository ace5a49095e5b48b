// The VGA's ports and the registers behind its index ports, with the words the trace gives
// them.
#pragma once

#include <cstdint>

namespace zirv::platform {

// Ports as programs reach them; some answer a read with another register than a write.
enum class VgaPort : uint16_t {
  AttributeIndex = 0x3C0,  // index and data by turns (the attribute flip-flop) on writes
  AttributeData = 0x3C1,   // reads
  MiscOutput = 0x3C2,      // writes
  VideoSubsystemEnable = 0x3C3,
  SequencerIndex = 0x3C4,
  SequencerData = 0x3C5,
  DacMask = 0x3C6,
  DacReadIndex = 0x3C7,  // writes
  DacState = 0x3C7,      // reads
  DacWriteIndex = 0x3C8,
  DacData = 0x3C9,
  FeatureControlRead = 0x3CA,
  MiscOutputRead = 0x3CC,
  GraphicsIndex = 0x3CE,
  GraphicsData = 0x3CF,
  CrtcIndex = 0x3D4,
  CrtcData = 0x3D5,
  InputStatus1 = 0x3DA,  // reads
};

// The register files behind the index ports.
enum class VgaRegisterFile : uint8_t { Sequencer, Graphics, Crtc, Attribute };

// The words for a port, read or written, or nullptr for one the card gives no meaning.
const char* VgaPortName(uint16_t port, bool write);
// The name of register `index` of a file, or nullptr for an index with no register.
const char* VgaRegisterName(VgaRegisterFile file, uint8_t index);

}  // namespace zirv::platform
