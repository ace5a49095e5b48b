// What zirv-play prints about a loaded module: its head and sample table, and the engine's
// state tick by tick.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zirv::play {

// The loaded module as the player holds it; names come from the file's own bytes because the
// player does not keep them.
void PrintModuleInfo(std::FILE* out, const std::string& fileName,
                     const std::vector<uint8_t>& bytes);

// The song's length as a listener hears it (until a row comes again), and each tune of a
// module that holds several, with its first position and length; ticks the module through.
void PrintTunes(std::FILE* out);

// Starts the loaded module and ticks it `count` times, printing one JSON line after each tick
// and then clearing the request flags as a driver's update does.
void PrintTicks(std::FILE* out, uint64_t count);

// One JSON line of the engine's state after tick `tick`.
std::string TickLine(uint64_t tick);

}  // namespace zirv::play
