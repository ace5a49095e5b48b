// Writing 16-bit PCM WAV files for listening to the music's preview.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirv::content {

// samples: interleaved frames of `channels` samples each.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint16_t channels,
              uint32_t rate);

}  // namespace zirv::content
