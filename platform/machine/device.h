// What every device model of the virtual PC is built from: ports on the bus and a clock of
// its own on the machine's virtual time line.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/machine/access_name.h"

namespace zirv::platform {

// Virtual time: ticks of the interval timer's 1,193,182 Hz input clock since power-on.
using Ticks = uint64_t;
constexpr uint64_t kPitHz = 1193182;
constexpr Ticks kNever = std::numeric_limits<Ticks>::max();

inline double TicksToSeconds(Ticks t) { return double(t) / double(kPitHz); }
// The first tick at or after a moment given as a fraction of a second: numerator / denominator.
constexpr Ticks TicksAt(unsigned __int128 numerator, unsigned __int128 denominator) {
  return Ticks((numerator * kPitHz + denominator - 1) / denominator);
}

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In8(uint16_t port) = 0;
  virtual void Out8(uint16_t port, uint8_t value) = 0;
  // 16-bit accesses reach two consecutive byte ports unless the device says otherwise.
  virtual uint16_t In16(uint16_t port) {
    uint8_t lo = In8(port);
    return uint16_t(lo | (uint16_t(In8(uint16_t(port + 1))) << 8));
  }
  virtual void Out16(uint16_t port, uint16_t value) {
    Out8(port, uint8_t(value));
    Out8(uint16_t(port + 1), uint8_t(value >> 8));
  }
  // A status port reports something that only the passing of time can change, so reading it
  // twice with the same answer is a wait and lets the machine run to its next event.
  virtual bool IsStatusPort(uint16_t /*port*/) const { return false; }
  // The device's words for an access, from its state just before it: which register a data
  // port reaches, which argument a command byte is. Asked only while a trace is open, so an
  // untraced run pays nothing for the names; a device that says nothing leaves the line as
  // the bare access.
  virtual void NameAccess(const BusAccess& /*access*/, AccessName& /*name*/) const {}
};

class ClockedDevice {
 public:
  virtual ~ClockedDevice() = default;
  // The moment of the device's next event, or kNever.
  virtual Ticks NextEvent() const = 0;
  // Called once the machine's time has reached NextEvent().
  virtual void RunEvent(Ticks now) = 0;
  // Called before the machine's time moves on to `until`, so a device that produces output
  // renders it up to that moment with the register values that held meanwhile.
  virtual void CatchUp(Ticks /*until*/) {}
};

}  // namespace zirv::platform
