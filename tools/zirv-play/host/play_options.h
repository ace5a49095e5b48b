// The command line of zirv-play: what to do with which module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/machine_config.h"

namespace zirv::play {

enum class Action : uint8_t {
  Info,   // print the module's head and sample table
  Ticks,  // print the engine's state after each of the first N ticks
  Play,   // play it through a sound card, to the speakers or to a WAV file
};

struct PlayOptions {
  std::optional<Action> action;
  uint64_t ticks = 0;
  std::string file;
  bool showHelp = false;
  // Playback: the card (sb16 unless --card says otherwise), the WAV file (none: the
  // speakers) and the virtual seconds to play (0: until the song comes back to a position
  // it has played).
  platform::CardConfig card{"sb16", {}};
  bool cardGiven = false;
  std::string wavFile;
  double seconds = 0;
};

// The card kinds --card takes, for messages: "sb, sbpro, sb16".
std::string PlayCardKinds();

// Parses argv[1..]. On a bad command line gives nothing and one line in `error`.
std::optional<PlayOptions> ParsePlayOptions(const std::vector<std::string>& args,
                                            std::string& error);

std::string PlayHelpText();

}  // namespace zirv::play
