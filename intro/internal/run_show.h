// The show: one fixed timeline of 21 scenes. Each scene is a loop that composes a picture
// per pass off screen and puts it on the display at the start of a retrace; it ends after a
// fixed number of passes, after a time counted in timer ticks, or when the music reaches a
// song position (and in two places a row). The end tests come only at the end of a pass.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zirv::intro {

// The greeting names, in the order the show writes them; name k goes with point set k of
// the particle clouds.
extern const std::array<std::string_view, 12> greetingNames;

// The port on which each scene announces itself with three bytes: its number (1..21), the
// song position and the row. Nothing else in the program writes there.
constexpr uint16_t kSceneMarkerPort = 0xE9;

// Runs the timeline and ends in Shutdown; never returns.
[[noreturn]] void RunShow();

}  // namespace zirv::intro
