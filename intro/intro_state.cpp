/*
 * Overwrites each of the driver's four state objects with a value-initialised temporary, so start
 * values come from the types themselves.
 */
#include "intro/intro_state.h"

#include "intro/internal/console_mode.h"
#include "intro/internal/interrupt_services.h"
#include "intro/internal/shutdown.h"
#include "intro/show_state.h"

namespace zirv::intro {

void ResetIntroState() {
  consoleMode = ConsoleMode{};
  introClock = IntroClock{};
  showState = ShowState{};
  shutdownState = ShutdownState{};
}

}  // namespace zirv::intro
