// How a device on the bus takes bytes from memory through a DMA channel, as a card asserting
// its request line would.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zirv::platform {

class DmaRequest {
 public:
  virtual ~DmaRequest() = default;
  // One transfer (memory to device) on a byte channel 0..3: false when the channel is masked
  // and nothing moved.
  virtual bool PullByte(int channel, uint8_t& value) = 0;
  // One transfer on a word channel 4..7.
  virtual bool PullWord(int channel, uint16_t& value) = 0;
  // Up to `count` transfers in a row, as that many single ones would make them: returns how
  // many moved before the channel stopped giving data.
  virtual size_t PullBytes(int channel, uint8_t* values, size_t count) = 0;
  virtual size_t PullWords(int channel, uint16_t* values, size_t count) = 0;
};

}  // namespace zirv::platform
