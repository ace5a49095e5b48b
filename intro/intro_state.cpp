#include "intro/intro_state.h"

#include "intro/console_mode.h"
#include "intro/interrupt_services.h"
#include "intro/show_state.h"
#include "intro/shutdown.h"

namespace zirv::intro {

void ResetIntroState() {
  consoleMode = ConsoleMode{};
  introClock = IntroClock{};
  showState = ShowState{};
  shutdownState = ShutdownState{};
}

}  // namespace zirv::intro
