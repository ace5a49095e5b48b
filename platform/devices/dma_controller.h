// The two DMA controllers: channels 0-3 move bytes (ports 00h-0Fh), channels 4-7 move words
// (ports C0h-DFh, registers on even addresses), with the page registers at 81h-8Fh. Cards
// take their data through DmaRequest as a device asserting its request line would.
#pragma once

#include <array>
#include <cstdint>

#include "platform/devices/dma_request.h"
#include "platform/machine/device.h"
#include "platform/machine/machine.h"

namespace zirv::platform {

class DmaControllers : public Component, public PortDevice, public DmaRequest {
 public:
  explicit DmaControllers(Machine& machine);
  ~DmaControllers() override;

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void NameAccess(const BusAccess& access, AccessName& name) const override;

  bool PullByte(int channel, uint8_t& value) override;
  bool PullWord(int channel, uint16_t& value) override;
  size_t PullBytes(int channel, uint8_t* values, size_t count) override;
  size_t PullWords(int channel, uint16_t* values, size_t count) override;

  // What a test or a trace wants to see of a channel 0..7.
  struct ChannelView {
    uint16_t baseAddress, baseCount, currentAddress, currentCount;
    uint8_t mode, page;
    bool masked;
  };
  ChannelView channel(int n) const;

 private:
  struct Channel {
    uint16_t baseAddress = 0;
    uint16_t baseCount = 0;
    uint16_t currentAddress = 0;
    uint16_t currentCount = 0;
    uint8_t mode = 0;
    uint8_t page = 0;
  };
  struct Controller {
    std::array<Channel, 4> channels{};
    uint8_t mask = 0x0F;  // bit n: channel n masked
    uint8_t status = 0;   // bits 0-3 terminal count reached
    uint8_t command = 0;
    uint8_t request = 0;
    uint8_t temporary = 0;
    bool highByte = false;  // the byte pointer flip-flop
  };

  uint8_t ReadRegister(int chip, int reg);
  void WriteRegister(int chip, int reg, uint8_t value);
  uint8_t ReadChannelRegister(Controller& c, int reg);
  void WriteChannelRegister(Controller& c, int reg, uint8_t value);
  void MasterClear(int chip);
  // The controller and register a port reaches: false for a port of neither controller.
  static bool RegisterAt(uint16_t port, int& chip, int& reg);
  void NameRegister(int chip, int reg, const BusAccess& access, AccessName& name) const;
  // Up to `units` transfers on channel n of a chip, their bytes into `out`; moves the
  // channel's address and count as that many single transfers would. Returns how many were
  // made (fewer when the channel is masked, disabled, or masks itself at the terminal count).
  size_t Pull(int chip, int n, uint8_t* out, size_t units);
  static int PageChannel(uint16_t port);

  Machine& machine_;
  std::array<Controller, 2> chips_{};
  std::array<uint8_t, 16> pages_{};  // 80h-8Fh, as written
};

}  // namespace zirv::platform
