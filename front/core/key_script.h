// The key script of --press: each key goes down and up again through the keyboard
// controller at its virtual moment, exactly as a person at the keyboard would press it.
#pragma once

#include <vector>

#include "front/core/options.h"
#include "platform/face.h"

namespace zirv::host {

class KeyScript : public platform::Component, public platform::ClockedDevice {
 public:
  KeyScript(platform::Machine& machine, std::vector<ScriptedKey> presses);

  platform::Ticks NextEvent() const override;
  void RunEvent(platform::Ticks now) override;
  // True while some press still lies ahead.
  bool pending() const { return next_ < presses_.size(); }

 private:
  platform::Machine& machine_;
  std::vector<ScriptedKey> presses_;
  std::vector<platform::Ticks> times_;
  size_t next_ = 0;
};

}  // namespace zirv::host
