// The command line of zirv-play: what to do with which module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zirv::play {

enum class Action : uint8_t {
  Info,   // print the module's head and sample table
  Ticks,  // print the engine's state after each of the first N ticks
};

struct PlayOptions {
  std::optional<Action> action;
  uint64_t ticks = 0;
  std::string file;
  bool showHelp = false;
};

// Parses argv[1..]. On a bad command line gives nothing and one line in `error`.
std::optional<PlayOptions> ParsePlayOptions(const std::vector<std::string>& args,
                                            std::string& error);

std::string PlayHelpText();

}  // namespace zirv::play
