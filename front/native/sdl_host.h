// The live front end: the virtual PC in a window with its sound on the speakers, virtual time
// paced to the wall clock.
//
// - The window opens when the program sets mode 13h and closes when it goes back to a text
//   mode; before and after, the program's console lines are on the terminal.
// - Every retrace's picture is shown once, at its paced moment plus the sound's delay, so
//   picture and sound stay together. When the host falls behind, virtual time runs on
//   unpaced until it has caught up: every interrupt is delivered, the music goes on, pictures
//   that come too late are dropped. After a long stall (the process was stopped) the clock
//   starts afresh from the present instead.
// - Keys go to the keyboard controller as set-1 scan codes; closing the window presses
//   Escape, as do Ctrl+C and SIGTERM. Alt+Enter and F11 toggle full screen, F12 saves a
//   screenshot into the current folder.
// - The viewer's keys never reach the program: Space pauses (virtual time and sound stop),
//   Left/Right seek 5 s, Page Up/Down go to scene starts, Home starts again. What they do is
//   the viewer session's (front/core/viewer_session.h), the same as on the page; the window
//   only presents it.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "front/core/options.h"
#include "front/native/host_run.h"
#include "platform/face.h"

namespace zirv::host {

std::unique_ptr<LiveHost> MakeSdlLiveHost(const HostOptions& options);

}  // namespace zirv::host
