// The command line of zirv-play: what to do with which modules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/face.h"

namespace zirv::play {

enum class Action : uint8_t {
  Info,   // print the module's head and sample table
  Ticks,  // print the engine's state after each of the first N ticks
  Play,   // play it through a sound card, to the speakers or to a WAV file
};

struct PlayOptions {
  std::optional<Action> action;
  uint64_t ticks = 0;
  std::string file;                // the module being played now
  std::vector<std::string> files;  // the playlist, in the order given
  bool shuffle = false;
  bool showHelp = false;
  bool showVersion = false;
  // Playback: the card (gus unless --card says otherwise), the WAV file (none: the
  // speakers) and the virtual seconds to play (0: until the song plays a row again).
  platform::CardConfig card{"gus", {}};
  bool cardGiven = false;
  std::string wavFile;
  double seconds = 0;
  uint32_t loops = 1;  // --loop N: times the song is played, 0 for ever
  bool mono = false;   // a stereo card's two channels mixed into one
  // --wav names a folder (it ends in '/' or is one): one WAV per module in it.
  bool wavFolder = false;
  uint32_t subsong = 0;  // --subsong N: the tune played, from 1; 0: the first, n moves on
  double start = 0;      // --start S: virtual seconds skipped, exactly
  double gainDb = 0;     // --gain DB: the output scaled after the card
  bool asIs = false;     // --as-is: the copy is the file's own bytes
};

// The card kinds --card takes, for messages: "sb, sbpro, sb16".
std::string PlayCardKinds();

// Parses argv[1..]. On a bad command line gives nothing and one line in `error`.
std::optional<PlayOptions> ParsePlayOptions(const std::vector<std::string>& args,
                                            std::string& error);

std::string PlayHelpText();

}  // namespace zirv::play
