// The song notation, line by line:
//   title "TEXT"                             the module title (blank when absent)
//   instrument NAME SLOT VOLUME "TEXT"       a synthesized sound in a sample slot
//   slottext SLOT "TEXT"                     the name field of a slot without sound
//   orders P P P ...                         the order list
//   bar NAME [INSTRUMENT]                    a bar of 16 steps for one channel; its steps
//     STEP STEP ...                          follow on the next lines (16 in all)
//   track NAME [INSTRUMENT]                  the same with 64 steps
//   pattern N ["TITLE"]                      a pattern, then its channel lines:
//     C: ITEM ITEM ...                       channel C (0..7) is the items one after another,
//                                            64 steps in all; an item is a bar or track name,
//                                            optionally transposed (name^+3, name^-12), or
//                                            moved so that its first note becomes a given
//                                            note (name(F-3)), or "rest" (16 empty steps)
//     C: echo SOURCE DELAY PERCENT           channel C repeats channel SOURCE DELAY rows
//                                            later at PERCENT of its volume
//     cell ROW C STEP                        one more step put into a cell of the pattern
// A step is "." (nothing), a note ("C-4", "F#3"), a note with an instrument ("C-5@kick"),
// either of them followed by ":" and an effect of three hexadecimal digits ("C-4:C20"), an
// effect alone ("A0F"), or "===" (cut the note at once, EC0). "STEP*N" repeats a step N
// times. A "#" at the start of a word begins a comment that runs to the end of the line.
#include <algorithm>
#include <cctype>
#include <sstream>

#include "song.h"

namespace zirv::content {
namespace {

struct Step {
  Cell cell;
  bool hasNote = false;
};

struct Bar {
  std::string instrument;
  std::vector<std::string> tokens;  // unexpanded, as written
  size_t expectedSteps = 16;
  int line = 0;
};

std::string StripComment(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    // A comment starts with a "#" that begins a word; inside a word it is a sharp (G#3).
    const bool wordStart = i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]));
    if (line[i] == '#' && !quoted && wordStart) return line.substr(0, i);
  }
  return line;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
    } else if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i + 1));
      i = end == std::string::npos ? line.size() : end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

bool Quoted(const std::string& w, std::string& out) {
  if (w.size() < 2 || w.front() != '"' || w.back() != '"') return false;
  out = w.substr(1, w.size() - 2);
  return true;
}

bool Integer(const std::string& w, int& out) {
  if (w.empty()) return false;
  size_t used = 0;
  try {
    out = std::stoi(w, &used);
  } catch (...) {
    return false;
  }
  return used == w.size();
}

bool HexEffect(const std::string& w, Cell& cell) {
  if (w.size() != 3 || !std::all_of(w.begin(), w.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) &&
               !std::islower(static_cast<unsigned char>(c));
      })) {
    return false;
  }
  const int value = std::stoi(w, nullptr, 16);
  cell.hasEffect = true;
  cell.effect = uint8_t(value >> 8);
  cell.parameter = uint8_t(value & 0xFF);
  return true;
}

class Parser {
 private:
  struct ChannelLine {
    Pattern* pattern;
    int channel;
    std::vector<std::string> items;
    int line;
  };
  struct Echo {
    Pattern* pattern;
    int channel, source, delay, percent, line;
  };
  struct ExtraCell {
    Pattern* pattern;
    int row, channel;
    std::string token;
    int line;
  };

 public:
  // Channel lines keep pointers to their patterns, so the pattern table never moves.
  Parser(Song& song, std::string& error) : song_(song), error_(error) {
    song_.patterns.reserve(128);
  }

  bool Run(const std::string& text) {
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
      ++line_;
      const std::vector<std::string> w = Words(StripComment(raw));
      if (w.empty()) continue;
      if (!Line(w)) return false;
    }
    if (openBar_ != nullptr && openBar_->tokens.empty()) return Fail("bar without steps");
    return Finish();
  }

 private:
  bool Fail(const std::string& message) {
    error_ = "line " + std::to_string(line_) + ": " + message;
    return false;
  }

  bool Line(const std::vector<std::string>& w) {
    const std::string& key = w[0];
    if (key == "title") {
      openBar_ = nullptr;
      if (w.size() != 2 || !Quoted(w[1], song_.title) || song_.title.size() > 20)
        return Fail("title \"TEXT\" (20 characters at most)");
      return true;
    }
    if (key == "instrument") {
      openBar_ = nullptr;
      Instrument ins;
      if (w.size() != 5 || !Integer(w[2], ins.slot) || !Integer(w[3], ins.volume) ||
          !Quoted(w[4], ins.text)) {
        return Fail("instrument NAME SLOT VOLUME \"TEXT\"");
      }
      ins.name = w[1];
      if (ins.slot < 1 || ins.slot > kSampleSlots || ins.volume < 0 || ins.volume > 64 ||
          ins.text.size() > 22) {
        return Fail("slot 1..31, volume 0..64, text of 22 characters at most");
      }
      for (const Instrument& other : song_.instruments) {
        if (other.name == ins.name || other.slot == ins.slot)
          return Fail("instrument or slot given twice");
      }
      song_.instruments.push_back(ins);
      return true;
    }
    if (key == "slottext") {
      openBar_ = nullptr;
      int slot = 0;
      std::string text;
      if (w.size() != 3 || !Integer(w[1], slot) || !Quoted(w[2], text) || slot < 1 ||
          slot > kSampleSlots || text.size() > 22) {
        return Fail("slottext SLOT \"TEXT\"");
      }
      song_.slotTexts[slot] = text;
      return true;
    }
    if (key == "orders") {
      openBar_ = nullptr;
      for (size_t i = 1; i < w.size(); ++i) {
        int p = 0;
        if (!Integer(w[i], p) || p < 0 || p > 127) return Fail("order entries are patterns 0..127");
        song_.orders.push_back(p);
      }
      return true;
    }
    if (key == "bar" || key == "track") {
      if (w.size() < 2 || w.size() > 3) return Fail(key + " NAME [INSTRUMENT]");
      if (bars_.count(w[1])) return Fail("bar " + w[1] + " given twice");
      Bar& bar = bars_[w[1]];
      bar.instrument = w.size() == 3 ? w[2] : "";
      bar.expectedSteps = key == "bar" ? 16 : 64;
      bar.line = line_;
      openBar_ = &bar;
      pattern_ = nullptr;
      return true;
    }
    if (key == "pattern") {
      openBar_ = nullptr;
      int n = 0;
      if (w.size() < 2 || w.size() > 3 || !Integer(w[1], n) || n < 0 || n > 127)
        return Fail("pattern N [\"TITLE\"]");
      if (size_t(n) != song_.patterns.size()) return Fail("patterns are numbered in order from 0");
      song_.patterns.emplace_back();
      pattern_ = &song_.patterns.back();
      if (w.size() == 3 && !Quoted(w[2], pattern_->title)) return Fail("pattern title in quotes");
      return true;
    }
    if (openBar_ != nullptr) {
      openBar_->tokens.insert(openBar_->tokens.end(), w.begin(), w.end());
      return true;
    }
    if (pattern_ != nullptr) return PatternLine(w);
    return Fail("unknown line '" + key + "'");
  }

  bool PatternLine(const std::vector<std::string>& w) {
    if (w[0] == "cell") {
      int row = 0, channel = 0;
      if (w.size() != 4 || !Integer(w[1], row) || !Integer(w[2], channel) || row < 0 ||
          row >= kRows || channel < 0 || channel >= kChannels) {
        return Fail("cell ROW CHANNEL STEP");
      }
      extraCells_.push_back({pattern_, row, channel, w[3], line_});
      return true;
    }
    int channel = -1;
    if (w[0].size() != 2 || w[0][1] != ':' || !std::isdigit(static_cast<unsigned char>(w[0][0])))
      return Fail("channel line 'C: ...'");
    channel = w[0][0] - '0';
    if (channel >= kChannels) return Fail("channels are 0..7");
    if (w.size() == 5 && w[1] == "echo") {
      Echo e{pattern_, channel, 0, 0, 0, line_};
      if (!Integer(w[2], e.source) || !Integer(w[3], e.delay) || !Integer(w[4], e.percent) ||
          e.source < 0 || e.source >= kChannels || e.delay < 1 || e.percent < 1 ||
          e.percent > 100) {
        return Fail("echo SOURCE DELAY PERCENT");
      }
      echoes_.push_back(e);
      return true;
    }
    channelLines_.push_back(
        {pattern_, channel, std::vector<std::string>(w.begin() + 1, w.end()), line_});
    return true;
  }

  // Steps of one token, expanded for repetition.
  bool Expand(const std::string& token, const std::string& instrument, int transpose,
              std::vector<Step>& out) {
    std::string body = token;
    int count = 1;
    const size_t star = token.find('*');
    if (star != std::string::npos) {
      body = token.substr(0, star);
      if (!Integer(token.substr(star + 1), count) || count < 1 || count > 64)
        return Fail("bad repetition in '" + token + "'");
    }
    Step step;
    if (body == ".") {
    } else if (body == "===") {
      step.cell.hasEffect = true;
      step.cell.effect = 0xE;
      step.cell.parameter = 0xC0;
    } else if (HexEffect(body, step.cell)) {
    } else {
      std::string note = body, effect, ins = instrument;
      const size_t colon = note.find(':');
      if (colon != std::string::npos) {
        effect = note.substr(colon + 1);
        note = note.substr(0, colon);
        if (!HexEffect(effect, step.cell)) return Fail("bad effect in '" + token + "'");
      }
      const size_t at = note.find('@');
      if (at != std::string::npos) {
        ins = note.substr(at + 1);
        note = note.substr(0, at);
      }
      uint8_t code = NoteCode(note);
      if (code == 0) return Fail("bad step '" + token + "'");
      const int semitones = (code >> 4) * 12 + (code & 15) + transpose;
      if (semitones < 2 * 12 || semitones >= 7 * 12)
        return Fail("note '" + token + "' transposed out of range");
      code = uint8_t((semitones / 12) << 4 | (semitones % 12));
      const Instrument* found = nullptr;
      for (const Instrument& i : song_.instruments) {
        if (i.name == ins) found = &i;
      }
      if (found == nullptr) return Fail("no instrument '" + ins + "' for '" + token + "'");
      step.cell.note = code;
      step.cell.sample = uint8_t(found->slot);
      step.hasNote = true;
    }
    out.insert(out.end(), size_t(count), step);
    return true;
  }

  uint8_t FirstNote(const Bar& bar) {
    for (const std::string& t : bar.tokens) {
      std::string note = t.substr(0, std::min(t.find_first_of(":@*"), t.size()));
      if (const uint8_t code = NoteCode(note)) return code;
    }
    return 0;
  }

  bool Finish() {
    for (const ChannelLine& cl : channelLines_) {
      line_ = cl.line;
      std::vector<Step> steps;
      for (const std::string& item : cl.items) {
        if (item == "rest") {
          steps.insert(steps.end(), 16, Step{});
          continue;
        }
        std::string name = item;
        int transpose = 0;
        const size_t caret = item.find('^');
        const size_t paren = item.find('(');
        if (caret != std::string::npos) {
          name = item.substr(0, caret);
          if (!Integer(item.substr(caret + 1), transpose))
            return Fail("bad transposition '" + item + "'");
        } else if (paren != std::string::npos) {
          name = item.substr(0, paren);
        }
        const auto bar = bars_.find(name);
        if (bar == bars_.end()) return Fail("no bar '" + name + "'");
        if (paren != std::string::npos) {
          const uint8_t wanted =
              item.back() == ')' ? NoteCode(item.substr(paren + 1, item.size() - paren - 2)) : 0;
          const uint8_t first = FirstNote(bar->second);
          if (wanted == 0 || first == 0)
            return Fail("bad note in '" + item + "', or a bar without notes");
          transpose = ((wanted >> 4) * 12 + (wanted & 15)) - ((first >> 4) * 12 + (first & 15));
        }
        std::vector<Step> barSteps;
        for (const std::string& t : bar->second.tokens) {
          if (!Expand(t, bar->second.instrument, transpose, barSteps)) return false;
        }
        if (barSteps.size() != bar->second.expectedSteps) {
          line_ = bar->second.line;
          return Fail("bar '" + name + "' has " + std::to_string(barSteps.size()) + " steps, not " +
                      std::to_string(bar->second.expectedSteps));
        }
        steps.insert(steps.end(), barSteps.begin(), barSteps.end());
      }
      if (steps.size() != size_t(kRows))
        return Fail("channel line has " + std::to_string(steps.size()) + " steps, not 64");
      for (int r = 0; r < kRows; ++r) cl.pattern->At(r, cl.channel) = steps[size_t(r)].cell;
    }
    for (const Echo& e : echoes_) {
      line_ = e.line;
      if (!ApplyEcho(e)) return false;
    }
    for (const ExtraCell& x : extraCells_) {
      line_ = x.line;
      std::vector<Step> steps;
      if (!Expand(x.token, "", 0, steps) || steps.size() != 1) return Fail("cell takes one step");
      Cell& target = x.pattern->At(x.row, x.channel);
      const Cell& add = steps[0].cell;
      if ((add.note != 0 && target.note != 0) || (add.hasEffect && target.hasEffect))
        return Fail("cell already used");
      if (add.note != 0) {
        target.note = add.note;
        target.sample = add.sample;
      }
      if (add.hasEffect) {
        target.hasEffect = true;
        target.effect = add.effect;
        target.parameter = add.parameter;
      }
    }
    for (int p : song_.orders) {
      if (size_t(p) >= song_.patterns.size())
        return Fail("order list names pattern " + std::to_string(p) + ", which is not written");
    }
    return true;
  }

  // The echo repeats notes at a lower volume; effects that steer the song are not repeated,
  // and neither are notes that would fall beyond the pattern.
  bool ApplyEcho(const Echo& e) {
    for (int r = 0; r < kRows; ++r) {
      const Cell& from = e.pattern->At(r, e.source);
      const int to = r + e.delay;
      if (to >= kRows) break;
      Cell& target = e.pattern->At(to, e.channel);
      if (target.note != 0 || target.hasEffect) return Fail("echo onto a used cell");
      Cell c = from;
      if (c.hasEffect && (c.effect == 0xB || c.effect == 0xD || c.effect == 0xF ||
                          (c.effect == 0xE && (c.parameter >> 4) == 0xE))) {
        c.hasEffect = false;
      }
      int volume = -1;
      if (c.hasEffect && c.effect == 0xC) {
        volume = c.parameter;
      } else if (c.note != 0) {
        for (const Instrument& i : song_.instruments) {
          if (i.slot == c.sample) volume = i.volume;
        }
      }
      if (volume >= 0) {
        // A cell holds one effect: a note is echoed with its lower volume in place of the
        // effect it had. Effects without a note (vibrato, slides) are echoed as they are.
        c.hasEffect = true;
        c.effect = 0xC;
        c.parameter = uint8_t((volume * e.percent + 50) / 100);
      }
      target = c;
    }
    return true;
  }

  Song& song_;
  std::string& error_;
  int line_ = 0;
  std::map<std::string, Bar> bars_;
  Bar* openBar_ = nullptr;
  Pattern* pattern_ = nullptr;
  std::vector<ChannelLine> channelLines_;
  std::vector<Echo> echoes_;
  std::vector<ExtraCell> extraCells_;
};

}  // namespace

uint8_t NoteCode(const std::string& name) {
  static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                         "F#", "G-", "G#", "A-", "A#", "B-"};
  if (name.size() != 3 || name[2] < '2' || name[2] > '6') return 0;
  for (int s = 0; s < 12; ++s) {
    if (name.compare(0, 2, kNames[s]) == 0) return uint8_t((name[2] - '0') << 4 | s);
  }
  return 0;
}

bool ParseSong(const std::string& text, Song& song, std::string& error) {
  song = Song{};
  Parser parser(song, error);
  return parser.Run(text);
}

}  // namespace zirv::content
