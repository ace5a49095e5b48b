// The module's sounds, synthesized from scratch: drums, bass, pad and lead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirv::content {

// 8-bit signed sample data as the module stores it, with its loop in bytes (loopLength 0
// for a sound that plays once). The first two bytes are 0: the player starts notes two bytes
// into a sample.
struct SampleData {
  std::vector<int8_t> data;
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;
};

// The rate at which a sample's C sounds: every sound is tuned so that played at this rate
// (note C-4 at finetune 0) it gives a C.
constexpr double kMiddleCRate = 8363.0;

// Whether a name is one of the sounds below.
bool IsInstrument(const std::string& name);
// The fixed length in bytes of a sound, or 0 for the one sound ("snare") whose length the
// module gives it, so that the sample data adds up to the module's size.
uint32_t FixedLength(const std::string& name);
// Synthesizes the sound; `length` is used by the sound without a fixed length.
SampleData Synthesize(const std::string& name, uint32_t length);

}  // namespace zirv::content
