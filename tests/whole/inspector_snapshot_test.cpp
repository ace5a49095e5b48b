// The inspector's snapshot of chosen pictures of a headless show, on both cards, says what the
// tools say of the same moment: the song position, the row and each channel's period and
// volume as zirv-play --ticks prints them after that tick, and the wavetable voices'
// frequencies, the vectors and the 256 DAC colours as the last writes before the picture in
// zirv's --trace leave them. And taking a snapshot of every picture, with the wavetable card
// measuring its voices, changes no byte of the pictures, the sound or the trace.
#include "front/core/inspector_snapshot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "front/core/options.h"
#include "intro/program_entry.h"
#include "platform/face.h"
#include "player/player_snapshot.h"
#include "sound/sound_view.h"
#include "zirv_process.h"

namespace zirv::whole_test {
namespace {

const host::InspectorSource kSource{&player::ReadPlayerSnapshot, &sound::ReadSoundView};

struct Card {
  const char* kind;
  const char* dosSwitch;
};
constexpr Card kCards[] = {{"gus", "-gus"}, {"sb16", "-sb"}};
// Moments of the show (seconds): the first rows of the song, the last row of a pattern, the
// first of the next scene.
constexpr double kMoments[] = {4.0, 15.6, 23.5};
constexpr double kRunSeconds = 24.0;

std::string PlayBinary() { return std::string(ZIRV_BINARY_DIR) + "/tools/zirv-play/zirv-play"; }
std::string ModuleFile() { return std::string(ZIRV_BINARY_DIR) + "/zirv.mod"; }

// A 64-bit FNV-1a of everything that passes.
struct Digest {
  uint64_t hash = 0xCBF29CE484222325ull;
  void Add(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001B3ull;
  }
};

// Takes the snapshots a front end would, at the pictures asked for (every one with `all`),
// and keeps digests of the pictures and the sound.
class Watcher : public platform::FrameSink, public platform::AudioSink {
 public:
  Watcher(platform::Machine& machine, std::set<uint64_t> pictures, bool all)
      : machine_(machine), pictures_(std::move(pictures)), all_(all) {}
  void Frame(const platform::Picture& p) override {
    frames.Add(&p.time, sizeof p.time);
    frames.Add(p.pixels, 64000);
    frames.Add(p.dac, 768);
    if (!all_ && !pictures_.count(p.index)) return;
    host::TakeInspectorSnapshot(machine_, kSource, p, scratch_);
    if (pictures_.count(p.index)) taken[p.index] = scratch_;
  }
  void Audio(const platform::Sound& s) override {
    if (s.samples) sound.Add(s.samples, s.frames * size_t(s.channels) * sizeof(int16_t));
  }
  Digest frames, sound;
  std::map<uint64_t, host::InspectorSnapshot> taken;

 private:
  platform::Machine& machine_;
  std::set<uint64_t> pictures_;
  bool all_;
  host::InspectorSnapshot scratch_;
};

// The machine `zirv --headless --card KIND -- SWITCH` builds.
platform::MachineConfig ZirvMachine(const Card& card, const std::string& driveC) {
  std::string error;
  std::optional<host::HostOptions> options = host::ParseCommandLine(
      {"--headless", "--card", card.kind, "--drive-c", driveC, "--", card.dosSwitch}, error);
  EXPECT_TRUE(options) << error;
  EXPECT_TRUE(host::SettleCards(*options, error)) << error;
  options->machine.environment = host::RunEnvironment(options->machine.cards);
  return options->machine;
}

struct ShowRun {
  std::map<uint64_t, host::InspectorSnapshot> snapshots;
  uint64_t frames = 0, sound = 0;
  std::string trace;
};

// The show in this process for `seconds`, with snapshots at `pictures` (all of them and the
// voice meters with `inspecting`), and its trace when `traced`.
ShowRun RunShow(const Card& card, double seconds, const std::set<uint64_t>& pictures,
                bool inspecting, bool traced) {
  TempFolder folder;
  std::filesystem::create_directories(folder.path() / "c");
  std::unique_ptr<platform::Machine> machine =
      platform::PowerOn(ZirvMachine(card, folder.path() / "c"));
  platform::SetConsoleSink(*machine, [](std::string_view) {});
  Watcher watcher(*machine, pictures, inspecting);
  machine->AddFrameSink(&watcher);
  machine->AddAudioSink(&watcher);
  if (inspecting) platform::MeterWavetableVoices(*machine, true);
  std::FILE* trace = traced ? std::tmpfile() : nullptr;
  if (trace) machine->OpenTrace(trace);
  machine->SetTimeLimit(platform::Ticks(seconds * double(platform::kPitHz)));
  try {
    platform::RunProgram(*machine, intro::ProgramEntryAfterReset);
  } catch (const platform::MachineStopped&) {
  }
  ShowRun run;
  run.snapshots = std::move(watcher.taken);
  run.frames = watcher.frames.hash;
  run.sound = watcher.sound.hash;
  if (trace) {
    std::fflush(trace);
    std::rewind(trace);
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, trace)) > 0) run.trace.append(buffer, n);
    std::fclose(trace);
  }
  return run;
}

// One line of zirv-play --ticks: the head and each channel's
// [period, volume, flags, sample, startOffset, pan].
struct TickLine {
  uint64_t tick = 0;
  int orderPos = -1, patternRow = -1, tickInRow = -1, speed = -1, tempo = -1;
  std::vector<std::array<long, 6>> channels;
};

TickLine ParseTickLine(const char* line) {
  TickLine t;
  unsigned long long tick = 0;
  if (std::sscanf(line,
                  "{\"tick\":%llu,\"orderPos\":%d,\"patternRow\":%d,\"tickInRow\":%d,\"speed\":%d,"
                  "\"tempo\":%d",
                  &tick, &t.orderPos, &t.patternRow, &t.tickInRow, &t.speed, &t.tempo) != 6) {
    return t;
  }
  t.tick = tick;
  for (const char* at = std::strstr(line, "[["); at && *at == '[';) {
    std::array<long, 6> c{};
    int used = 0;
    if (std::sscanf(at + (at[1] == '[' ? 2 : 1), "%ld,%ld,%ld,%ld,%ld,%ld]%n", &c[0], &c[1], &c[2],
                    &c[3], &c[4], &c[5], &used) != 6) {
      break;
    }
    t.channels.push_back(c);
    at += (at[1] == '[' ? 2 : 1) + used;
    if (*at == ',') ++at;
  }
  return t;
}

std::map<uint64_t, TickLine> TicksOfTheSong(uint64_t count) {
  std::map<uint64_t, TickLine> ticks;
  const std::string command = "'" + PlayBinary() + "' --ticks " + std::to_string(count) + " '" +
                              ModuleFile() + "' 2>/dev/null";
  std::FILE* out = popen(command.c_str(), "r");
  if (!out) return ticks;
  char line[8192];
  while (std::fgets(line, sizeof line, out)) {
    TickLine t = ParseTickLine(line);
    if (t.tick > 0) ticks[t.tick] = t;
  }
  pclose(out);
  return ticks;
}

// What the trace's writes leave behind by a moment.
struct Traced {
  std::array<uint16_t, 32> frequency{};
  std::array<uint8_t, 768> dac{};
  std::map<int, std::string> vectors;
  int scene = 0;  // the first of each three bytes on the debug port
  int debugBytes = 0;
};

// Reads `zirv --trace -` of the whole run, and gives the state before each of `moments` (the
// accesses at a picture's very moment come after it: the picture is taken as the retrace
// begins, before any interrupt of that moment is taken).
std::map<platform::Ticks, Traced> TracedState(const Card& card, double seconds,
                                              const std::set<platform::Ticks>& moments) {
  std::map<platform::Ticks, Traced> states;
  TempFolder folder;
  const std::string command =
      "env -u BLASTER -u ULTRASND '" + ZirvBinary() + "' --headless --card " + card.kind +
      " --drive-c '" + (folder.path() / "c").string() + "' --seconds " + std::to_string(seconds) +
      " --trace - -- " + card.dosSwitch + " 2>/dev/null";
  std::filesystem::create_directories(folder.path() / "c");
  std::FILE* out = popen(command.c_str(), "r");
  if (!out) return states;
  Traced now;
  std::array<uint8_t, 3> pending{};
  auto next = moments.begin();
  char line[512];
  while (std::fgets(line, sizeof line, out)) {
    unsigned long long ticks = 0;
    if (std::sscanf(line, "%llu", &ticks) != 1) continue;
    while (next != moments.end() && ticks >= *next) states[*next++] = now;
    unsigned value = 0, number = 0;
    char part[8] = {};
    if (const char* f = std::strstr(line, " outw 0344 ");
        f &&
        std::sscanf(f, " outw 0344 %x gf1 data: 01h frequency of voice %u", &value, &number) == 2) {
      now.frequency[number & 31] = uint16_t(value);
    } else if (const char* d = std::strstr(line, " out 03C9 ");
               d && std::sscanf(d, " out 03C9 %x vga dac data: colour %u %7s", &value, &number,
                                part) == 3) {
      const int component = part[0] == 'r' ? 0 : part[0] == 'g' ? 1 : 2;
      pending[size_t(component)] = uint8_t(value & 0x3F);
      if (component == 2) std::memcpy(&now.dac[(number & 255) * 3], pending.data(), 3);
    } else if (const char* p = std::strstr(line, " out 00E9 ");
               p && std::sscanf(p, " out 00E9 %x", &value) == 1) {
      if (now.debugBytes++ % 3 == 0) now.scene = int(value);
    } else if (const char* v = std::strstr(line, " vector ")) {
      unsigned vector = 0;
      char name[64] = {};
      if (std::sscanf(v, " vector %x = %63s", &vector, name) == 2) now.vectors[int(vector)] = name;
    }
  }
  pclose(out);
  return states;
}

// The vector each interrupt line is delivered through.
int LineVector(int line) { return line < 8 ? 0x08 + line : 0x70 + line - 8; }

class InspectorSnapshot : public ::testing::TestWithParam<Card> {
 protected:
  void SetUp() override {
    if (!ZirvBuilt() || !std::filesystem::exists(PlayBinary())) {
      GTEST_SKIP() << "zirv and zirv-play are not built";
    }
  }
};

TEST_P(InspectorSnapshot, SaysWhatTheTicksAndTheTraceSayOfTheSameMoment) {
  const Card card = GetParam();
  std::set<uint64_t> pictures;
  std::set<platform::Ticks> moments;
  for (double seconds : kMoments) {
    const uint64_t index = platform::PictureIndexAt(platform::Ticks(seconds * platform::kPitHz));
    pictures.insert(index);
    moments.insert(platform::PictureTime(index));
  }
  const ShowRun run = RunShow(card, kRunSeconds, pictures, false, false);
  ASSERT_EQ(run.snapshots.size(), pictures.size());
  uint64_t lastTick = 0;
  for (const auto& [index, s] : run.snapshots) lastTick = std::max(lastTick, s.player.tick);
  const std::map<uint64_t, TickLine> ticks = TicksOfTheSong(lastTick);
  const std::map<platform::Ticks, Traced> traced = TracedState(card, kRunSeconds, moments);
  ASSERT_EQ(traced.size(), moments.size());

  std::set<int> positions, rows;
  for (const auto& [index, s] : run.snapshots) {
    SCOPED_TRACE(testing::Message() << card.kind << " at " << platform::TicksToSeconds(s.time)
                                    << " s, tick " << s.player.tick);
    ASSERT_TRUE(s.hasPlayer);
    EXPECT_TRUE(s.player.playing);
    ASSERT_TRUE(ticks.count(s.player.tick));
    const TickLine& t = ticks.at(s.player.tick);
    EXPECT_EQ(s.player.orderPos, t.orderPos);
    EXPECT_EQ(s.player.patternRow, t.patternRow);
    EXPECT_EQ(s.player.tickInRow, t.tickInRow);
    EXPECT_EQ(s.player.speed, t.speed);
    EXPECT_EQ(s.player.tempo, t.tempo);
    ASSERT_EQ(size_t(s.player.channelCount), t.channels.size());
    for (size_t c = 0; c < t.channels.size(); ++c) {
      EXPECT_EQ(long(s.player.channels[c].period), t.channels[c][0]) << "channel " << c;
      EXPECT_EQ(long(s.player.channels[c].volume), t.channels[c][1]) << "channel " << c;
      EXPECT_EQ(long(s.player.channels[c].sample), t.channels[c][3]) << "channel " << c;
    }
    positions.insert(s.player.orderPos);
    rows.insert(s.player.patternRow);
    // The cells held are of the pattern playing.
    EXPECT_EQ(s.player.cellsPattern, s.player.pattern);

    const Traced& was = traced.at(s.time);
    EXPECT_EQ(s.dac, was.dac) << "the palette";
    EXPECT_EQ(s.scene, was.scene);
    for (int line = 0; line < 16; ++line) {
      const auto named = was.vectors.find(LineVector(line));
      if (named != was.vectors.end()) {
        EXPECT_STREQ(s.interrupts.names[size_t(line)].data(), named->second.c_str())
            << "line " << line;
      }
    }
    ASSERT_EQ(s.hasWavetable, std::string(card.kind) == "gus");
    if (s.hasWavetable) {
      for (size_t v = 0; v < 32; ++v) {
        EXPECT_EQ(s.wavetable.voices[v].frequency, was.frequency[v]) << "voice " << v;
      }
      EXPECT_EQ(s.sound.family, 1) << "the wavetable card's driver";
    } else {
      ASSERT_TRUE(s.hasBlaster);
      EXPECT_TRUE(s.blaster.active);
      EXPECT_EQ(s.sound.family, 11) << "the mixer";
      EXPECT_EQ(s.sound.mixRate, 22222);
    }
  }
  // The moments are of different places in the song.
  EXPECT_EQ(rows.size(), pictures.size());
}

TEST_P(InspectorSnapshot, TakingThemChangesNoByteOfTheShow) {
  const Card card = GetParam();
  const double seconds = 8.0;
  const ShowRun plain = RunShow(card, seconds, {}, false, true);
  const ShowRun inspected = RunShow(card, seconds, {200, 400}, true, true);
  EXPECT_EQ(plain.frames, inspected.frames);
  EXPECT_EQ(plain.sound, inspected.sound);
  EXPECT_GT(plain.trace.size(), 100000u);
  EXPECT_TRUE(plain.trace == inspected.trace) << "the traces differ";
  // The meters measured something: a voice or a channel sounded.
  ASSERT_EQ(inspected.snapshots.size(), 2u);
  const host::InspectorSnapshot& s = inspected.snapshots.rbegin()->second;
  uint32_t loudest = 0;
  for (const platform::WavetableVoiceReading& v : s.wavetable.voices) {
    loudest = std::max<uint32_t>(loudest, v.peak);
  }
  for (uint16_t peak : s.sound.channelPeak) loudest = std::max<uint32_t>(loudest, peak);
  EXPECT_GT(loudest, 100u);
}

INSTANTIATE_TEST_SUITE_P(BothCards, InspectorSnapshot, ::testing::ValuesIn(kCards),
                         [](const auto& test) { return std::string(test.param.kind); });

}  // namespace
}  // namespace zirv::whole_test
