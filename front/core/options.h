// The command line of the Linux build: options that begin with "--" belong to the virtual PC
// and its host; the first argument that does not, and everything after a bare "--", is the
// DOS command line the program sees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "front/core/start_point.h"
#include "platform/face.h"

namespace zirv::host {

// A key pressed (and released) by the key script at a virtual moment.
struct ScriptedKey {
  std::string name;  // esc, enter, space, a..z
  platform::Key key;
  double seconds = 0;
};

// The largest --video-scale: 2560x1920, which H.264 level 5.2 still holds at 70 Hz.
constexpr int kMaxVideoScale = 8;

struct HostOptions {
  platform::MachineConfig machine;
  bool cardsGiven = false;  // --card was used; otherwise the default set

  bool headless = false;
  std::vector<ScriptedKey> presses;
  std::string traceFile;
  std::string reportFile;
  std::string wavFile;
  std::string videoFile;
  bool videoExact = false;  // the exact (lossless) form in any container
  int videoScale = 0;       // 0 = the form's own size; N = 320N x 240N at square pixels
  std::string framesDir;
  double seconds = 0;  // virtual time limit, 0 = none
  StartPoint start;    // where showing and capturing begin (--start)

  // Live window.
  bool integerScale = false;
  bool noAspect = false;
  bool smooth = false;
  bool fullscreen = false;
  int scale = 0;         // 0 = pick from the desktop size
  bool inspect = false;  // the inspector panel shown from the start (Tab shows and hides it)

  bool showHelp = false;
  bool showVersion = false;
};

// Parses argv[1..]. On a bad command line, returns nothing and sets `error` to one line that
// says what was wrong.
// An option as the command line gives it, `--name` or `--name=value`: the name, and the value
// when it came inline (true) rather than as the next argument.
struct OptionWord {
  std::string name;
  std::string value;
  bool inlineValue = false;
};
OptionWord SplitOption(const std::string& arg);

std::optional<HostOptions> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error);

// The cards a run is built with: without --card the default set less the kinds this build
// lacks. False with one line in `error` when --card names a kind this build does not have.
bool SettleCards(HostOptions& options, std::string& error);

// The DOS environment a run gives the program: COMSPEC and PATH, then the cards' settings
// strings (platform::CardsEnvironment), where a BLASTER or ULTRASND of the host's own
// environment passes through unchanged in place of the cards' value.
platform::Environment RunEnvironment(const std::vector<platform::CardConfig>& cards);

// One card as --card gives it: KIND[:port=P,irq=I,dma=D,hdma=H], the port in hexadecimal as
// the cards' own settings write it, each value checked against the card's rules. The kind
// itself is the caller's to check. False with one line in `error`.
bool ParseCardText(const std::string& text, platform::CardConfig& card, std::string& error);

// The text of --help.
std::string HelpText(const std::string& program);

}  // namespace zirv::host
