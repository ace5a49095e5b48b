// Standard input, output and error as the process found them. A program started with one of
// them closed would hand that number to the next file it opens (the virtual PC's memory, a
// capture), and then write its console lines or a WAV stream into it. So the three are taken
// first, each closed one standing on /dev/null, and an output asked for on a closed standard
// output is refused in one line.
#pragma once

namespace zirv::host {

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed; at the very start of main.
void TakeStandardStreams();
// Whether descriptor `fd` (0, 1 or 2) was closed when TakeStandardStreams looked.
bool StandardStreamWasClosed(int fd);

}  // namespace zirv::host
