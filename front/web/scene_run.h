// The fast run for the seek bar: the whole show from power-on, unpaced and unseen, for where
// its scenes begin and where it ends. It gets the card question answered exactly as the shown
// run does (the card the person chose, at the first moment after the program asks), so that
// the marks are those of the show on the screen on every address. It always ends: at the
// program's end, at a question nobody answers, when the show waits for music that no card
// plays, or at a bound of virtual time.
#pragma once

#include "front/core/options.h"
#include "front/web/page_hooks.h"

namespace zirv::web {

// The bound when the command line sets no --seconds: twice the show's length, and some.
inline constexpr double kLongestScenesRun = 300;

SceneList RunForScenes(const host::HostOptions& options, void (*programEntry)());

}  // namespace zirv::web
