// The program-wide variables of the intro driver: the console mode it found, the timer and
// keyboard services, the show's buffers and objects, and the shutdown's progress.
#pragma once

namespace zirv::intro {

// Every one of them back to its value at program start. Blocks they hold are forgotten, not
// released: the heap goes with its machine.
void ResetIntroState();

}  // namespace zirv::intro
