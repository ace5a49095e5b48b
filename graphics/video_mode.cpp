#include "graphics/video_mode.h"

#include "platform/pc.h"

namespace zirv::graphics {

void SetMode13h() {
  pc::Registers regs;
  regs.eax = 0x0013;  // set mode, 320x200 with 256 colours
  pc::Interrupt(0x10, regs);
}

void WaitRetrace() {
  // First let a retrace in progress end, then catch the beginning of the next one, so every
  // frame gets the whole blanking time for its copy.
  while ((pc::In8(kInputStatusPort) & kVerticalRetraceBit) != 0) {
  }
  while ((pc::In8(kInputStatusPort) & kVerticalRetraceBit) == 0) {
  }
}

}  // namespace zirv::graphics
