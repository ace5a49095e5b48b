// The trace of the real zirv names what each port access reaches: a few seconds of the show
// on each card, with the share of named accesses per device and the exact words of a few of
// the first accesses of their kind.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zirv_process.h"

namespace zirv::whole_test {
namespace {

// A trace line without its time: "out 0343 4C gf1 register select: 4Ch reset".
struct Access {
  std::string kind;
  uint16_t port = 0;
  std::string line;
  bool named = false;  // anything after the value
};

// A line from its third field on: the time is the first two.
std::string AfterTime(const std::string& text) {
  size_t at = 0;
  for (int field = 0; field < 2; ++field) {
    at = text.find_first_not_of(' ', at);
    at = text.find(' ', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  return text.substr(at);
}

std::vector<Access> Accesses(const std::string& trace) {
  std::vector<Access> accesses;
  std::istringstream lines(trace);
  std::string text;
  while (std::getline(lines, text)) {
    std::istringstream fields(text);
    std::string ticks, seconds, kind, port, value, rest;
    fields >> ticks >> seconds >> kind >> port >> value;
    if (kind != "in" && kind != "out" && kind != "inw" && kind != "outw") continue;
    Access a;
    a.kind = kind;
    a.port = uint16_t(std::stoul(port, nullptr, 16));
    a.line = AfterTime(text);
    a.named = bool(std::getline(fields >> std::ws, rest)) && !rest.empty();
    accesses.push_back(a);
  }
  return accesses;
}

struct Traced {
  std::unique_ptr<TempFolder> folder = std::make_unique<TempFolder>();
  RunResult run;
  std::vector<Access> accesses;
};

Traced TraceShow(const std::string& card, const std::string& sw) {
  Traced t;
  const auto trace = t.folder->path() / "show.trace";
  t.run = RunZirv({"--seconds", "8", "--card", card, "--trace", trace.string(), sw},
                  t.folder->path(), t.folder->path() / "c");
  t.accesses = Accesses(ReadFile(trace));
  return t;
}

// Both runs once, side by side.
const std::map<std::string, Traced>& Shows() {
  static const std::map<std::string, Traced> shows = [] {
    auto sb = std::async(std::launch::async, [] { return TraceShow("sb16", "-sb"); });
    auto gus = std::async(std::launch::async, [] { return TraceShow("gus", "-gus"); });
    std::map<std::string, Traced> m;
    m["sb16"] = sb.get();
    m["gus"] = gus.get();
    return m;
  }();
  return shows;
}

struct Device {
  const char* card;
  const char* name;
  bool (*owns)(uint16_t port);
};

bool Dsp(uint16_t port) { return port >= 0x220 && port <= 0x22F; }
bool Gf1(uint16_t port) {
  return (port >= 0x240 && port <= 0x24F) || (port >= 0x340 && port <= 0x34F);
}
bool Vga(uint16_t port) { return port >= 0x3C0 && port <= 0x3DF; }

TEST(TraceNamesWhole, NearlyEveryAccessOfTheCardsAndTheVgaIsNamed) {
  if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built";
  const Device devices[] = {
      {"sb16", "dsp", Dsp}, {"sb16", "vga", Vga}, {"gus", "gf1", Gf1}, {"gus", "vga", Vga}};
  for (const Device& d : devices) {
    const Traced& t = Shows().at(d.card);
    ASSERT_FALSE(t.run.timedOut) << d.card;
    size_t all = 0, named = 0;
    for (const Access& a : t.accesses) {
      if (!d.owns(a.port)) continue;
      ++all;
      named += a.named;
    }
    // Enough accesses that the share says something: the show programs the card and the
    // palette from its first second.
    ASSERT_GE(all, 500u) << d.card << " " << d.name;
    const double share = double(named) / double(all);
    RecordProperty(std::string(d.card) + "_" + d.name + "_named_percent",
                   std::to_string(100.0 * share));
    EXPECT_GE(share, 0.95) << d.card << " " << d.name << ": " << named << " of " << all;
  }
}

TEST(TraceNamesWhole, FirstAccessesOfTheirKindReadAsExpected) {
  if (!ZirvBuilt()) GTEST_SKIP() << "zirv is not built";
  struct Case {
    const char* card;
    const char* access;  // the first line that begins so
    const char* line;
  };
  const Case cases[] = {
      {"gus", "out 0343 4C", "out 0343 4C gf1 register select: 4Ch reset"},
      {"gus", "out 0345", "out 0345 00 gf1 data high: 4Ch reset"},
      {"gus", "outw 0344", "outw 0344 0000 gf1 data: 43h dram address low"},
      {"gus", "out 0347", "out 0347 00 gf1 dram data at 00000h"},
      {"gus", "out 0342", "out 0342 00 gf1 voice select: voice 0"},
      {"gus", "out 0343 09", "out 0343 09 gf1 register select: 09h volume"},
      {"sb16", "out 0226", "out 0226 01 dsp reset: hold"},
      {"sb16", "out 022C 40", "out 022C 40 dsp command: set time constant"},
      {"sb16", "out 022C D3", "out 022C D3 dsp set time constant: time constant"},
      {"sb16", "out 022C B0", "out 022C B0 dsp command: 16-bit transfer"},
      {"sb16", "out 00D6", "out 00D6 49 dma 2 mode: channel 5, single, read"},
      {"sb16", "out 03C9", "out 03C9 00 vga dac data: colour 0 red"},
      {"sb16", "out 03C7", "out 03C7 00 vga dac read index"},
      {"gus", "in  03DA", "in  03DA 00 vga input status 1"},
  };
  for (const Case& c : cases) {
    const Traced& t = Shows().at(c.card);
    const std::string prefix = std::string(c.access) + " ";
    std::string found = "(none)";
    for (const Access& a : t.accesses) {
      if (a.line.compare(0, prefix.size(), prefix) == 0) {
        found = a.line;
        break;
      }
    }
    EXPECT_EQ(found, c.line) << c.card;
  }
}

}  // namespace
}  // namespace zirv::whole_test
