/*
 * Turns the command line into a PlayOptions, or into one error line. A single table holds each
 * option's name, help and handler; ParsePlayOptions looks names up in it and PlayHelpText prints
 * it, so a new entry reaches both. Handlers check their own value and store it, while conflicts
 * between options are checked only after the last argument, since options may come in any order.
 */
#include "tools/zirv-play/host/play_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "front/core/options.h"
#include "front/core/output_file.h"
#include "platform/face.h"
#include "sound/sb_driver.h"

namespace zirv::play {

namespace {

// The kinds zirv-play plays through: the Sound Blaster and wavetable models of the card table.
constexpr const char* kPlayCards[] = {"sb", "sbpro", "sb16", "gus", "gus-pit"};

// A kind must be in the list above and also known to the platform's card table. The match is
// exact, so "SB16" fails.
bool PlayCard(const std::string& kind) {
  for (const char* k : kPlayCards) {
    if (kind == k) return platform::IsCardKind(kind);
  }
  return false;
}

// KIND[:name=value,...]: the kind one of the player's, the settings read as zirv reads them.
std::string ParseCard(const std::string& text, platform::CardConfig& card) {
  // Without a colon find gives npos and substr takes the whole text, so "sb16" and "sb16:irq=5"
  // both yield "sb16".
  const std::string kind = text.substr(0, text.find(':'));
  if (!PlayCard(kind)) {
    return "unknown card kind \"" + kind + "\" (valid kinds: " + PlayCardKinds() + ")";
  }
  std::string error;
  // A second --card starts from empty settings, so nothing set by the first is carried over.
  card.settings.clear();
  return host::ParseCardText(text, card, error) ? "" : error;
}

// One option: its name, whether it takes a value, and what it does with it.
struct OptionSpec {
  const char* name;
  bool takesValue;
  // Printed after the name in the help text; left empty, and not read, for an option without a
  // value.
  const char* valueName;
  const char* help;
  // Applies the option; gives an error line, empty when fine.
  std::string (*apply)(PlayOptions& options, const std::string& value);
};

// Repeating the same action is accepted, but a different second one is an error whichever came
// first. The action stays unset when neither is given, and ParsePlayOptions then makes it Play.
std::string SetAction(PlayOptions& options, Action action) {
  if (options.action && *options.action != action) return "choose one of --info and --ticks";
  options.action = action;
  return "";
}

// The help text lists the options in this order. The lambdas capture nothing, which is what lets
// them convert to the plain function pointer in apply; anything they need has to come through the
// options or the value.
const OptionSpec kOptions[] = {
    {"--info", false, "", "print the module's tag, channels, samples, orders, length and tunes",
     [](PlayOptions& o, const std::string&) { return SetAction(o, Action::Info); }},
    {"--ticks", true, "N",
     "load the module with no card, start it and print the engine's state after each of N ticks "
     "as JSON lines",
     [](PlayOptions& o, const std::string& value) -> std::string {
       uint64_t n = 0;
       auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
       // from_chars stops at the first character that is no digit, so the comparison of end turns
       // away "12x". It takes no leading space or sign for an unsigned number, and reports one too
       // large for 64 bits through ec.
       if (ec != std::errc() || end != value.data() + value.size() || value.empty()) {
         return "--ticks needs a whole number of ticks, not \"" + value + "\"";
       }
       o.ticks = n;
       return SetAction(o, Action::Ticks);
     }},
    {"--card", true, "KIND",
     "play through this card: sb, sbpro, sb16, gus (the default: 44.1 kHz stereo) or gus-pit "
     "(no IRQ: the PC timer clocks the player), with :port=,irq=,dma=,hdma= to move it",
     [](PlayOptions& o, const std::string& value) -> std::string {
       // Recorded apart from the card itself, so that naming the default card still counts as
       // giving one when --info or --ticks is checked.
       o.cardGiven = true;
       return ParseCard(value, o.card);
     }},
    {"--wav", true, "FILE",
     "write what the card plays to a WAV file (with a progress bar) instead of the speakers; "
     "with several modules FILE is a folder (DIR/) that gets one WAV per module",
     [](PlayOptions& o, const std::string& value) -> std::string {
       // An empty wavFile stands for playing to the speakers in the later checks, so an empty
       // value must not get through as a name.
       if (value.empty()) return "--wav needs a file name";
       o.wavFile = value;
       return "";
     }},
    {"--loop", true, "N",
     "play the song N times before its return ends it (0: for ever, until a key)",
     [](PlayOptions& o, const std::string& value) -> std::string {
       uint32_t n = 0;
       auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
       // Zero passes here and is turned down later only together with --wav. 4294967296 no longer
       // fits 32 bits and fails through ec.
       if (ec != std::errc() || end != value.data() + value.size() || value.empty()) {
         return "--loop needs a whole number of times (0: for ever), not \"" + value + "\"";
       }
       o.loops = n;
       return "";
     }},
    {"--mono", false, "", "mix a stereo card's two channels into one (the wavetable card)",
     [](PlayOptions& o, const std::string&) -> std::string {
       o.mono = true;
       return "";
     }},
    {"--shuffle", false, "", "play the modules in a random order",
     [](PlayOptions& o, const std::string&) -> std::string {
       o.shuffle = true;
       return "";
     }},
    {"--subsong", true, "N",
     "play the module's N-th tune (from 1; --info lists them): a tune starts at each order "
     "position that no earlier tune reaches",
     [](PlayOptions& o, const std::string& value) -> std::string {
       uint32_t n = 0;
       auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
       // Both ends are allowed: 1 and 256 pass, 0 and 257 fail.
       if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > 256) {
         return "--subsong needs a tune's number from 1, not \"" + value + "\"";
       }
       o.subsong = n;
       return "";
     }},
    {"--start", true, "S",
     "begin S virtual seconds in: the sound from there is exactly that of a whole run",
     [](PlayOptions& o, const std::string& value) -> std::string {
       char* end = nullptr;
       const double s = std::strtod(value.c_str(), &end);
       // On an empty value strtod stops at the terminator, which would look like a full read, so
       // that case is tested first. It also reads "inf" and "nan"; isfinite is needed because a
       // NaN would pass both range comparisons.
       if (value.empty() || *end != '\0' || !std::isfinite(s) || s < 0 || s > 1e6) {
         return "--start needs a number of seconds from 0, not \"" + value + "\"";
       }
       o.start = s;
       return "";
     }},
    {"--gain", true, "DB",
     "scale the card's output by DB decibels (-6 halves it); samples beyond 16 bits clip, and "
     "the end says how many",
     [](PlayOptions& o, const std::string& value) -> std::string {
       char* end = nullptr;
       const double db = std::strtod(value.c_str(), &end);
       // The limits themselves are allowed. A value of 0 passes too, and later counts as no gain
       // given.
       if (value.empty() || *end != '\0' || !std::isfinite(db) || db < -60 || db > 40) {
         return "--gain needs decibels from -60 to 40, not \"" + value + "\"";
       }
       o.gainDb = db;
       return "";
     }},
    {"--as-is", false, "",
     "hand the player the file exactly as it is: no variant's tag rewritten, no missing bytes "
     "added",
     [](PlayOptions& o, const std::string&) -> std::string {
       o.asIs = true;
       return "";
     }},
    {"--seconds", true, "S",
     "play S virtual seconds (default: until the song plays a row a second time)",
     [](PlayOptions& o, const std::string& value) -> std::string {
       char* end = nullptr;
       const double s = std::strtod(value.c_str(), &end);
       // Zero is refused, unlike for --start: the later checks take a value above 0 as the sign
       // that --seconds was given.
       if (value.empty() || *end != '\0' || !std::isfinite(s) || s <= 0) {
         return "--seconds needs a number of seconds above 0, not \"" + value + "\"";
       }
       o.seconds = s;
       return "";
     }},
    {"--help", false, "", "show this text (also -h)",
     [](PlayOptions& o, const std::string&) -> std::string {
       o.showHelp = true;
       return "";
     }},
    {"--version", false, "", "show the version",
     [](PlayOptions& o, const std::string&) -> std::string {
       o.showVersion = true;
       return "";
     }},
};

// The most seconds of a card's sound a WAV file can hold: its sizes are 32 bits. The
// wavetable card plays 16-bit stereo at up to 44,100 Hz (14 voices), the mixer 16-bit mono
// at its own rate.
double LongestWavSeconds(const std::string& kind) {
  // The RIFF size field also counts the 36 header bytes between itself and the samples, so the
  // data gets that much less than 32 bits can express.
  constexpr double kMaxDataBytes = double(0xFFFFFFFFull - 36);
  // The prefix covers both "gus" and "gus-pit".
  const bool wavetable = kind.rfind("gus", 0) == 0;
  const double bytesPerSecond = wavetable ? double(platform::WavetableHighestRate()) * 4.0
                                          : double(sound::kMaxMixRateSb) * 2.0;
  // Rounded down so that the result still fits: at 44,100 Hz stereo, 4294967259 / 176400 is about
  // 24347.9, which gives 24347.
  return std::floor(kMaxDataBytes / bytesPerSecond);
}

const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace

// Reads every argument, then fills in defaults, then checks combinations. Each nullopt comes with
// a message in error, and a successful parse leaves error untouched.
std::optional<PlayOptions> ParsePlayOptions(const std::vector<std::string>& args,
                                            std::string& error) {
  PlayOptions options;
  bool filesOnly = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!filesOnly && arg == "--") {
      filesOnly = true;
      continue;
    }
    // -h is --help; a module named -h comes after a bare --.
    if (!filesOnly && arg == "-h") {
      options.showHelp = true;
      continue;
    }
    // A word with a single leading dash other than -h falls through and becomes a file name, as
    // does everything after a bare --.
    if (!filesOnly && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      auto [name, value, inlineValue] = host::SplitOption(arg);
      const OptionSpec* option = FindOption(name);
      if (!option) {
        error = "unknown option " + host::Shown(name);
        return std::nullopt;
      }
      if (option->takesValue && !inlineValue) {
        if (i + 1 >= args.size()) {
          error = name + " needs a value";
          return std::nullopt;
        }
        // Takes the next argument whatever it looks like, which is what makes "--gain -6" work.
        // Advancing i keeps it from being read again as an option or a file.
        value = args[++i];
      } else if (!option->takesValue && inlineValue) {
        error = name + " takes no value";
        return std::nullopt;
      }
      // The handler runs for each occurrence, so for an option that stores a value the last one
      // stands.
      if (std::string problem = option->apply(options, value); !problem.empty()) {
        error = host::ShownLine(problem);
        return std::nullopt;
      }
      continue;
    }
    options.files.push_back(arg);
  }
  // Leaves before the file and conflict checks, so neither option needs a module. A faulty option
  // anywhere on the line has already ended the parse with its error.
  if (options.showHelp || options.showVersion) return options;
  if (!options.files.empty()) options.file = options.files.front();
  if (options.files.empty()) {
    error = "no module file given";
    return std::nullopt;
  }
  if (!options.action) options.action = Action::Play;
  // The limit depends on the card, so this has to wait until a --card after --seconds has been
  // read too.
  if (!options.wavFile.empty() && options.seconds > LongestWavSeconds(options.card.kind)) {
    char seconds[32], longest[32];
    std::snprintf(seconds, sizeof seconds, "%g", options.seconds);
    std::snprintf(longest, sizeof longest, "%.0f", LongestWavSeconds(options.card.kind));
    error = std::string("--seconds ") + seconds + ": a WAV file holds at most " + longest +
            " seconds of the " + options.card.kind +
            " card's sound (its sizes stop at 4 GB); give at most that";
    return std::nullopt;
  }
  // Apart from the card, options are recognised by their values, so "--loop 1" or "--gain 0"
  // passes with --info. The list leaves out --subsong, --shuffle and --as-is, which are accepted
  // with either action.
  if (*options.action != Action::Play &&
      (options.cardGiven || !options.wavFile.empty() || options.seconds > 0 || options.mono ||
       options.loops != 1 || options.start > 0 || options.gainDb != 0)) {
    error =
        "--card, --wav, --seconds, --start, --loop, --gain and --mono are for playing, not with "
        "--info or --ticks";
    return std::nullopt;
  }
  if (!options.wavFile.empty()) {
    std::error_code ignored;
    // A trailing slash makes the name a folder even if nothing is there yet; without it the folder
    // must already exist. The error_code form of is_directory gives false on a failure instead of
    // throwing.
    options.wavFolder =
        options.wavFile.back() == '/' || std::filesystem::is_directory(options.wavFile, ignored);
    if (options.files.size() > 1 && !options.wavFolder) {
      error = host::ShownLine("--wav " + options.wavFile +
                              ": with several modules --wav names "
                              "a folder (DIR/) for one WAV per module");
      return std::nullopt;
    }
  }
  // Looks only at the loop count, so --loop 0 is refused with --wav even when --seconds sets an
  // end.
  if (!options.wavFile.empty() && options.loops == 0) {
    error = "--loop 0 plays for ever, which no WAV file can hold; give a number of times";
    return std::nullopt;
  }
  return options;
}

std::string PlayCardKinds() {
  std::string list;
  for (const char* k : kPlayCards) {
    // The same test as in PlayCard, so the error message offers just the kinds that ParseCard lets
    // past its first check.
    if (!platform::IsCardKind(k)) continue;
    if (!list.empty()) list += ", ";
    list += k;
  }
  return list;
}

std::string PlayHelpText() {
  std::string text =
      "Usage: zirv-play [--card sb|sbpro|sb16|gus|gus-pit] [--wav FILE|DIR/] [--seconds S]\n"
      "                 [--start S] [--subsong N] [--loop N] [--gain DB] [--mono] [--as-is]\n"
      "                 [--shuffle] FILE...\n"
      "       zirv-play --info FILE... | --ticks N FILE...\n"
      "       zirv-play -h | --help | --version\n"
      "Plays modules (MOD) one after another through the intro's own player and sound drivers\n"
      "on a virtual PC, to the speakers or to WAV files, or reports on them.\n"
      "Keys while playing to the speakers: space pause, left/right order position, ,/. ten\n"
      "seconds back/on, up/down volume, n/p next/previous tune or file, q or Escape quit.\n\n";
  for (const OptionSpec& option : kOptions) {
    std::string left = std::string("  ") + option.name;
    if (option.takesValue) left += std::string(" ") + option.valueName;
    // Only pads, as resize would cut a longer entry: "  --ticks N" has 11 characters and gets 3
    // spaces, and the two added below then separate it from its help.
    if (left.size() < 14) left.resize(14, ' ');
    text += left + "  " + option.help + "\n";
  }
  return text + "\nThe manual page zirv-play(1) has more: environment, exit status, examples.\n";
}

}  // namespace zirv::play
