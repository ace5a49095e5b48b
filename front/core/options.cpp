/*
 * Turns the command line into a HostOptions through one table, whose rows hold each option's name,
 * argument form, help text and the function that stores its value. ParseCommandLine walks the
 * arguments, finds the row and calls that function, and HelpText prints the same rows, so a new
 * option needs only a new row and a field to fill. Failures travel back as false or an empty
 * optional with the reason in an error string. Card kinds are not checked while parsing:
 * SettleCards does that on the parsed options, and RunEnvironment then turns a card list into the
 * variables the program sees.
 */
#include "front/core/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "front/core/output_file.h"
#include "platform/face.h"

namespace zirv::host {

namespace {

// Accepts a number only if strtoul consumes the whole text and the result fits 32 bits; value
// stays untouched on failure. In base 16 a 0x prefix is optional, so 220 and 0x220 both give 544.
bool ParseUnsigned(const std::string& text, uint32_t& value, int base = 10) {
  if (text.empty()) return false;
  std::string digits = text;
  // The length test leaves a bare 0x in place; strtoul then stops at the x and the text is
  // refused.
  if (base == 16 && digits.size() > 2 && digits[0] == '0' &&
      (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  }
  char* end = nullptr;
  // strtoul reports overflow only through errno and never clears it, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  unsigned long v = std::strtoul(digits.c_str(), &end, base);
  if (errno != 0 || end == digits.c_str() || *end != '\0' || v > 0xFFFFFFFFul) return false;
  // strtoul takes a leading sign, so +5 would pass as 5 without this test.
  if (digits[0] == '-' || digits[0] == '+') return false;
  value = uint32_t(v);
  return true;
}

// Fractions and exponents are welcome: 1.5 and 2e1 both pass. The limit itself is included, and
// value is written only on success.
bool ParseSeconds(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  // strtod also reads the words nan and inf. A NaN is neither below 0 nor above the limit, so the
  // range tests alone would let it through.
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0 || v > kMostVirtualSeconds) {
    return false;
  }
  value = v;
  return true;
}

}  // namespace

// Fills card as it reads, so after a false return it may hold a kind and some of the settings;
// callers must drop it then.
bool ParseCardText(const std::string& text, platform::CardConfig& card, std::string& error) {
  size_t colon = text.find(':');
  card.kind = text.substr(0, colon);
  if (card.kind.empty()) {
    error = "--card needs a card kind";
    return false;
  }
  // Without a colon there are no settings to check. The kind goes back unverified, and find's npos
  // has already made substr take the whole text.
  if (colon == std::string::npos) return true;
  std::stringstream list(text.substr(colon + 1));
  std::string item;
  while (std::getline(list, item, ',')) {
    // An empty item, as between two commas, has no equals sign and is refused here too.
    size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0) {
      error = "--card " + text + ": a setting is written name=value";
      return false;
    }
    std::string name = item.substr(0, eq);
    if (name != "port" && name != "irq" && name != "dma" && name != "hdma") {
      error = "--card " + text + ": unknown setting '" + name +
              "'; settings are port=, irq=, dma= and hdma=";
      return false;
    }
    uint32_t value = 0;
    // Only the port is hexadecimal: port=220 stores 544, while irq=10 stores ten.
    if (!ParseUnsigned(item.substr(eq + 1), value, name == "port" ? 16 : 10)) {
      error = "--card " + text + ": '" + item.substr(eq + 1) + "' is not a number";
      return false;
    }
    // A setting named twice keeps its last value.
    card.settings[name] = value;
  }
  // The card's own rules for its settings (the ports, lines and channels it can take).
  try {
    // Called only for the exception it throws on a bad setting; the strings it returns are
    // dropped. The card is checked on its own here, not together with the others of the run.
    platform::CardsEnvironment({card});
  } catch (const std::invalid_argument& e) {
    error = e.what();
    return false;
  }
  return true;
}

namespace {

// A name an option needs: never empty.
bool TakeName(const char* option, const std::string& value, std::string& target, std::string& error,
              const char* what = "a file name") {
  if (value.empty()) {
    error = std::string(option) + " needs " + what;
    return false;
  }
  target = value;
  return true;
}

// One option of the table. apply receives the options, the value (empty for a switch) and the
// error text; it returns false only after setting the error, which ends the parse.
struct OptionRow {
  const char* name;
  const char* argument;  // nullptr for a switch
  const char* help;
  std::function<bool(HostOptions&, const std::string&, std::string&)> apply;
};

// Built on the first call and kept for the whole run, so pointers to its rows stay valid. The
// order of the rows is the order of the help text.
const std::vector<OptionRow>& OptionTable() {
  static const std::vector<OptionRow> table = {
      {"--headless", nullptr, "no window and no audio device; run as fast as the host can",
       [](HostOptions& o, const std::string&, std::string&) { return o.headless = true; }},
      {"--press", "KEY@SECONDS",
       "press and release KEY (esc, enter, space, a..z) at a virtual time; repeatable",
       [](HostOptions& o, const std::string& v, std::string& e) {
         size_t at = v.find('@');
         ScriptedKey key;
         key.name = v.substr(0, at);
         key.key = platform::KeyNamed(key.name);
         // The test for a missing @ must come first: npos + 1 wraps to 0, and the seconds would be
         // read from the whole text.
         if (at == std::string::npos || !key.key.known() ||
             !ParseSeconds(v.substr(at + 1), key.seconds)) {
           e = "--press " + v +
               ": expected KEY@SECONDS with KEY one of esc, enter, space, a..z and SECONDS from 0 "
               "to 86400";
           return false;
         }
         o.presses.push_back(key);
         return true;
       }},
      {"--seconds", "S",
       "power the virtual PC off after S virtual seconds (0: no limit; at most 86400)",
       [](HostOptions& o, const std::string& v, std::string& e) {
         if (!ParseSeconds(v, o.seconds)) {
           e = "--seconds " + v + ": not a number of seconds from 0 to 86400";
           return false;
         }
         return true;
       }},
      {"--start", "S|scene:N",
       "show and capture from virtual second S, or from the start of scene N (the run before it "
       "has no outputs)",
       [](HostOptions& o, const std::string& v, std::string& e) {
         if (!ParseStartPoint(v, o.start)) {
           e = "--start " + v + ": expected a number of seconds from 0 to 86400, or scene:N";
           return false;
         }
         return true;
       }},
      {"--card", "KIND[:port=P,irq=I,dma=D,hdma=H]",
       "a sound card of the virtual PC (repeatable, or several joined with +; 'none' for none)",
       [](HostOptions& o, const std::string& v, std::string& e) {
         if (v.empty()) {
           e = "--card needs a card kind (or none)";
           return false;
         }
         // The first --card drops the default pair and later ones add to the list, so `--card sb16
         // --card gus` equals `--card sb16+gus`.
         if (!o.cardsGiven) o.machine.cards.clear();
         o.cardsGiven = true;
         std::stringstream list(v);
         std::string one;
         while (std::getline(list, one, '+')) {
           // It adds nothing but does not clear cards already named: none alone leaves an empty
           // list, none+gus leaves one card.
           if (one == "none") continue;
           platform::CardConfig card;
           if (!ParseCardText(one, card, e)) return false;
           o.machine.cards.push_back(card);
         }
         return true;
       }},
      {"--drive-c", "DIR", "the folder that is drive C (default: a private per-user folder)",
       [](HostOptions& o, const std::string& v, std::string& e) {
         return TakeName("--drive-c", v, o.machine.driveC, e, "a folder");
       }},
      {"--no-xms", nullptr, "no XMS driver",
       [](HostOptions& o, const std::string&, std::string&) {
         o.machine.xms = false;
         return true;
       }},
      {"--no-ems", nullptr, "no EMS driver",
       [](HostOptions& o, const std::string&, std::string&) {
         o.machine.ems = false;
         return true;
       }},
      {"--xms-kb", "N", "extended memory in KB (default 8192)",
       [](HostOptions& o, const std::string& v, std::string& e) {
         // The number goes straight into the options even when it is out of range. That does no
         // harm, since a false return makes ParseCommandLine give back no options at all.
         if (!ParseUnsigned(v, o.machine.xmsKb) || o.machine.xmsKb > 65535) {
           e = "--xms-kb " + v + ": expected 0..65535";
           return false;
         }
         return true;
       }},
      {"--ems-kb", "N", "expanded memory in KB, a multiple of 16 (default 4096)",
       [](HostOptions& o, const std::string& v, std::string& e) {
         // The parse must stand first, as the range and multiple tests read the field it fills.
         // 4100 is refused because it leaves 4 over after division by 16.
         if (!ParseUnsigned(v, o.machine.emsKb) || o.machine.emsKb > 32768 ||
             o.machine.emsKb % 16 != 0) {
           e = "--ems-kb " + v + ": expected a multiple of 16 up to 32768";
           return false;
         }
         return true;
       }},
      {"--conventional-kb", "N", "conventional memory in KB, 128..640 (default 640)",
       [](HostOptions& o, const std::string& v, std::string& e) {
         if (!ParseUnsigned(v, o.machine.conventionalKb) || o.machine.conventionalKb < 128 ||
             o.machine.conventionalKb > 640) {
           e = "--conventional-kb " + v + ": expected 128..640";
           return false;
         }
         return true;
       }},
      {"--trace", "FILE", "log port accesses, interrupts and vector changes with virtual times",
       [](HostOptions& o, const std::string& v, std::string& e) {
         return TakeName("--trace", v, o.traceFile, e);
       }},
      {"--report", "FILE", "write a JSON report of the machine's state at power-off",
       [](HostOptions& o, const std::string& v, std::string& e) {
         return TakeName("--report", v, o.reportFile, e);
       }},
      {"--wav", "FILE", "write what the sound card played as a WAV file",
       [](HostOptions& o, const std::string& v, std::string& e) {
         return TakeName("--wav", v, o.wavFile, e);
       }},
      {"--video", "FILE", "capture pictures and sound to a video file (needs ffmpeg)",
       [](HostOptions& o, const std::string& v, std::string& e) {
         return TakeName("--video", v, o.videoFile, e);
       }},
      {"--video-exact", nullptr, "the video lossless (4:4:4, lossless sound) in any container",
       [](HostOptions& o, const std::string&, std::string&) { return o.videoExact = true; }},
      {"--video-scale", "N", "the video at 320N x 240N, square pixels (N up to 8)",
       [](HostOptions& o, const std::string& v, std::string& e) {
         uint32_t n = 0;
         // 0 is refused although the field can hold it: there it means that no scale was asked
         // for.
         if (!ParseUnsigned(v, n) || n < 1 || n > uint32_t(kMaxVideoScale)) {
           e = "--video-scale " + v + ": expected 1.." + std::to_string(kMaxVideoScale);
           return false;
         }
         o.videoScale = int(n);
         return true;
       }},
      {"--frames", "DIR", "write every displayed picture as an indexed PNG into DIR",
       [](HostOptions& o, const std::string& v, std::string& e) {
         return TakeName("--frames", v, o.framesDir, e, "a folder");
       }},
      {"--integer", nullptr, "scale the window by whole numbers only",
       [](HostOptions& o, const std::string&, std::string&) { return o.integerScale = true; }},
      {"--no-aspect", nullptr, "square pixels instead of the 4:3 picture",
       [](HostOptions& o, const std::string&, std::string&) { return o.noAspect = true; }},
      {"--smooth", nullptr, "smooth scaling instead of crisp pixels",
       [](HostOptions& o, const std::string&, std::string&) { return o.smooth = true; }},
      {"--fullscreen", nullptr, "start in full screen (Alt+Enter or F11 toggles)",
       [](HostOptions& o, const std::string&, std::string&) { return o.fullscreen = true; }},
      {"--inspect", nullptr, "start with the inspector panel beside the picture (Tab toggles)",
       [](HostOptions& o, const std::string&, std::string&) { return o.inspect = true; }},
      {"--scale", "N", "first window size as a multiple of 320x200",
       [](HostOptions& o, const std::string& v, std::string& e) {
         uint32_t n = 0;
         // As with the video scale, 0 is kept for the case where no size was given.
         if (!ParseUnsigned(v, n) || n < 1 || n > 16) {
           e = "--scale " + v + ": expected 1..16";
           return false;
         }
         o.scale = int(n);
         return true;
       }},
      {"--help", nullptr, "this text (also -h, as the first argument)",
       [](HostOptions& o, const std::string&, std::string&) { return o.showHelp = true; }},
      {"--version", nullptr, "the version",
       [](HostOptions& o, const std::string&, std::string&) { return o.showVersion = true; }},
  };
  return table;
}

}  // namespace

// Cuts at the first equals sign only, so `--card=sb16:port=220` gives the name --card and the
// value sb16:port=220. Without one, the name is the whole argument and the value is empty.
OptionWord SplitOption(const std::string& arg) {
  OptionWord word{arg, {}, false};
  if (size_t eq = arg.find('='); eq != std::string::npos) {
    word.name = arg.substr(0, eq);
    word.value = arg.substr(eq + 1);
    word.inlineValue = true;
  }
  return word;
}

// Options are applied from left to right, so a later single-valued option replaces an earlier one,
// while presses and cards accumulate. The first bad option ends the parse. --help and --version
// only set flags, and the arguments after them are still checked.
std::optional<HostOptions> ParseCommandLine(const std::vector<std::string>& args,
                                            std::string& error) {
  HostOptions options;
  // A well-equipped PC of the time: a Sound Blaster 16 and a Gravis UltraSound.
  options.machine.cards = {platform::CardConfig{"sb16", {}}, platform::CardConfig{"gus", {}}};
  const auto& table = OptionTable();
  size_t i = 0;
  // -h is help only as the very first argument: anywhere later it may be the program's own
  // (`zirv -- -h` gives it to the program).
  if (!args.empty() && args[0] == "-h") {
    options.showHelp = true;
    return options;
  }
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // This must come before the prefix test below, which a bare -- would also pass, only to be
    // reported as an unknown option.
    if (arg == "--") {
      ++i;
      break;
    }
    // The index stays on this argument, so the loop after this one takes it as the first DOS
    // argument.
    if (arg.rfind("--", 0) != 0) break;
    auto [name, value, inlineValue] = SplitOption(arg);
    const OptionRow* row = nullptr;
    for (const OptionRow& r : table) {
      if (name == r.name) row = &r;
    }
    if (!row) {
      error = "unknown option " + Shown(name) + " (see --help)";
      return std::nullopt;
    }
    // The next argument is taken as the value whatever it looks like, even if it begins with --.
    // An inline value may be empty, as in `--wav=`; the row's own function then refuses it.
    if (row->argument && !inlineValue) {
      if (i + 1 >= args.size()) {
        error = name + " needs " + row->argument;
        return std::nullopt;
      }
      value = args[++i];
    } else if (!row->argument && inlineValue) {
      error = name + " takes no value";
      return std::nullopt;
    }
    if (!row->apply(options, value, error)) {
      // The rows put the user's text into their messages as typed; this writes out its control
      // characters and shortens overlong words.
      error = ShownLine(error);
      return std::nullopt;
    }
  }
  for (; i < args.size(); ++i) options.machine.dosArguments.push_back(args[i]);
  // Checked after the loop because the order is free: --video may follow the options that shape
  // it.
  if ((options.videoExact || options.videoScale != 0) && options.videoFile.empty()) {
    error = std::string(options.videoExact ? "--video-exact" : "--video-scale") +
            " shapes the --video file: give --video FILE too";
    return std::nullopt;
  }
  return options;
}

std::string HelpText(const std::string& program) {
  std::string text =
      "usage: " + program +
      " [OPTIONS] [--] [DOS ARGUMENTS]\n\n"
      "Runs the intro on a virtual PC: in a window with sound, or headless into files.\n"
      "Options begin with -- and belong to the virtual PC; the first argument that does not,\n"
      "and everything after a bare --, is the program's DOS command line (-sb, -gus, "
      "-nosound).\n"
      "-h as the very first argument is --help; `" +
      program + " -- -h` gives -h to the program.\n\n";
  for (const OptionRow& r : OptionTable()) {
    std::string left = std::string("  ") + r.name;
    if (r.argument) left += std::string(" ") + r.argument;
    // Help texts start in column 30. `  --headless` is 12 wide and gets 18 spaces; the --card
    // entry is 41 wide, so its help moves to the next line. A width of exactly 30 also wraps, as
    // no gap would remain.
    if (left.size() < 30)
      left.resize(30, ' ');
    else
      left += "\n" + std::string(30, ' ');
    text += left + r.help + "\n";
  }
  return text;
}

// Takes options that ParseCommandLine has filled, since cardsGiven decides between dropping an
// unknown kind quietly and refusing it.
bool SettleCards(HostOptions& options, std::string& error) {
  std::vector<platform::CardConfig>& cards = options.machine.cards;
  if (!options.cardsGiven) {
    std::erase_if(
        cards, [](const platform::CardConfig& card) { return !platform::IsCardKind(card.kind); });
  }
  // After the removal above, a default list passes this loop unchanged, even if it is now empty;
  // only kinds named by --card can fail.
  for (const platform::CardConfig& card : cards) {
    if (!platform::IsCardKind(card.kind)) {
      error =
          "unknown card kind '" + Shown(card.kind) + "' (valid: " + platform::CardKindList() + ")";
      return false;
    }
  }
  return true;
}

platform::Environment RunEnvironment(const std::vector<platform::CardConfig>& cards) {
  platform::Environment environment = {{"COMSPEC", "C:\\COMMAND.COM"}, {"PATH", "C:\\"}};
  // Computed for the whole set even if the host's variables replace every entry, so an
  // std::invalid_argument about the settings can still leave this function.
  const platform::Environment described = platform::CardsEnvironment(cards);
  for (const char* name : platform::kCardVariables) {
    // A variable that is set but empty counts as set and also replaces the cards' value.
    if (const char* value = std::getenv(name)) {
      environment.emplace_back(name, value);
      continue;
    }
    // A variable that neither the host nor the cards supply is left out rather than added empty.
    for (const auto& entry : described) {
      if (entry.first == name) environment.push_back(entry);
    }
  }
  return environment;
}

}  // namespace zirv::host
