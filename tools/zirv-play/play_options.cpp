/*
 * Turns the argument list into a PlayOptions, or into one error line. A single table drives both
 * the parser and the help text, so a new row in it is enough for an option to be accepted and
 * listed. The parser splits names from values and checks whether a value is allowed; the row's
 * apply function then judges the value and stores it. Checks that need the whole line, such as a
 * missing file, wait until every argument is read.
 */
#include "play_options.h"

#include <charconv>

namespace zirv::play {

namespace {

// One option: its name, whether it takes a value, and what it does with it.
struct OptionSpec {
  const char* name;
  bool takesValue;
  const char* valueName;
  const char* help;
  // Applies the option; gives an error line, empty when fine.
  std::string (*apply)(PlayOptions& options, const std::string& value);
};

std::string SetAction(PlayOptions& options, Action action) {
  // Repeating the same action is accepted, so --ticks 5 --ticks 9 leaves 9; only a different
  // second action is refused.
  if (options.action && *options.action != action) return "choose one of --info and --ticks";
  options.action = action;
  return "";
}

const OptionSpec kOptions[] = {
    {"--info", false, "", "print the module's tag, channels, samples, song length and orders",
     [](PlayOptions& o, const std::string&) { return SetAction(o, Action::Info); }},
    {"--ticks", true, "N",
     "load the module with no card, start it and print the engine's state after each of N ticks "
     "as JSON lines",
     [](PlayOptions& o, const std::string& value) -> std::string {
       uint64_t n = 0;
       auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
       // The whole value must be digits that fit 64 bits: "12x" stops before its end, "-1" does
       // not parse as unsigned, and too large a number sets ec.
       if (ec != std::errc() || end != value.data() + value.size() || value.empty()) {
         return "--ticks needs a whole number of ticks, not \"" + value + "\"";
       }
       o.ticks = n;
       return SetAction(o, Action::Ticks);
     }},
    {"--help", false, "", "show this text",
     [](PlayOptions& o, const std::string&) -> std::string {
       o.showHelp = true;
       return "";
     }},
};

const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& spec : kOptions) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

}  // namespace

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
    // A single dash does not make an option, so "-x" is taken as a file name, as is everything
    // after a bare "--".
    if (!filesOnly && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      std::string name = arg;
      std::string value;
      bool inlineValue = false;
      // Splits at the first '=': --ticks=10 gives "--ticks" and "10". The flag tells --ticks= (an
      // empty value, left to apply to refuse) from --ticks, which takes the next argument.
      if (size_t eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        inlineValue = true;
      }
      const OptionSpec* spec = FindOption(name);
      if (!spec) {
        error = "unknown option " + name;
        return std::nullopt;
      }
      if (spec->takesValue && !inlineValue) {
        if (i + 1 >= args.size()) {
          error = name + " needs a value";
          return std::nullopt;
        }
        // The next argument is consumed whatever it looks like: in --ticks --info the value is
        // "--info", which then fails as a number.
        value = args[++i];
      } else if (!spec->takesValue && inlineValue) {
        error = name + " takes no value";
        return std::nullopt;
      }
      if (std::string problem = spec->apply(options, value); !problem.empty()) {
        error = problem;
        return std::nullopt;
      }
      continue;
    }
    if (!options.file.empty()) {
      error = "one module at a time: \"" + options.file + "\" and \"" + arg + "\"";
      return std::nullopt;
    }
    options.file = arg;
  }
  // Help needs neither file nor action, so it returns before those checks; a bad option anywhere
  // on the line has already failed.
  if (options.showHelp) return options;
  if (options.file.empty()) {
    error = "no module file given";
    return std::nullopt;
  }
  if (!options.action) {
    error = "say what to do: --info or --ticks N";
    return std::nullopt;
  }
  return options;
}

std::string PlayHelpText() {
  std::string text =
      "Usage: zirv-play [OPTIONS] FILE\n"
      "Loads a module (MOD) through the intro's own player on a virtual PC.\n\n";
  for (const OptionSpec& spec : kOptions) {
    std::string left = std::string("  ") + spec.name;
    if (spec.takesValue) left += std::string(" ") + spec.valueName;
    // Pads short names so the help column lines up; the guard keeps resize from cutting a longer
    // one.
    if (left.size() < 14) left.resize(14, ' ');
    text += left + "  " + spec.help + "\n";
  }
  return text;
}

}  // namespace zirv::play
