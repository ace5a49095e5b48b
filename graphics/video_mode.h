// The graphics mode and the frame pacing: mode 13h through the BIOS, and the wait for the
// start of the VGA's vertical retrace.
#pragma once

namespace zirv::graphics {

constexpr unsigned kInputStatusPort = 0x3DA;
constexpr unsigned kVerticalRetraceBit = 0x08;

void SetMode13h();
// Returns at the start of the next vertical retrace; called during one, it waits for the
// following one.
void WaitRetrace();

}  // namespace zirv::graphics
