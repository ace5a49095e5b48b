// The whole program run three times in one process (Sound Blaster, wavetable card, Sound
// Blaster again) gives, each time, the pictures, the sound and the console lines of a run in a
// process that never ran it before: the program's reset leaves nothing of an earlier run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "intro/internal/program_reset.h"
#include "intro/program_entry.h"
#include "platform/board/cards.h"
#include "platform/machine/machine.h"
#include "platform/machine/sinks.h"
#include "support/machine_fixture.h"

namespace zirv::intro::test {
namespace {

constexpr const char* kFreshCard = "ZIRV_FRESH_RUN_CARD";
constexpr const char* kFreshOut = "ZIRV_FRESH_RUN_OUT";

// A 64-bit FNV-1a over everything that passes, and how many items did.
class Digest {
 public:
  void Add(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 0x100000001B3ull;
    ++items_;
  }
  std::string Text() const {
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%016llx", static_cast<unsigned long long>(items_),
                  static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
  uint64_t items_ = 0;
};

class Recorder : public platform::FrameSink, public platform::AudioSink {
 public:
  void Frame(const platform::Picture& p) override {
    frames.Add(&p.time, sizeof p.time);
    frames.Add(p.pixels, 64000);
    frames.Add(p.dac, 768);
  }
  void Audio(const platform::Sound& s) override {
    const uint64_t head[] = {s.time, s.rate, uint64_t(s.channels)};
    audio.Add(head, sizeof head);
    audio.Add(s.samples, s.frames * size_t(s.channels) * sizeof(int16_t));
  }
  Digest frames, audio;
};

// The PC as zirv's default has it, both cards in its environment; the switch picks one.
platform::MachineConfig BothCardsPc(const std::string& card) {
  platform::MachineConfig config = test_support::DefaultTestConfig();
  config.cards = {{"sb16", {}}, {"gus", {}}};
  for (const char* name : {"BLASTER", "ULTRASND"}) {
    for (const platform::CardConfig& c : config.cards) {
      const std::string value = platform::CardEnvironment(c, name);
      if (!value.empty()) config.environment.emplace_back(name, value);
    }
  }
  config.dosArguments = {card == "gus" ? "-gus" : "-sb"};
  return config;
}

// One show to the program's exit, or until the PC is switched off after `seconds`: the digests
// of every picture, every sample and the console, and the exit code.
std::string RunShow(const std::string& card, double seconds = 0) {
  test_support::MachineFixture pc(BothCardsPc(card));
  if (seconds > 0) pc.SetTimeLimitSeconds(seconds);
  Recorder recorder;
  pc.machine->AddFrameSink(&recorder);
  pc.machine->AddAudioSink(&recorder);
  std::string end;
  try {
    end = "exit " + std::to_string(pc.Run(ProgramEntry));
  } catch (const platform::MachineStopped&) {
    end = "switched off";
  }
  Digest console;
  console.Add(pc.transcript().data(), pc.transcript().size());
  return end + " frames " + recorder.frames.Text() + " audio " + recorder.audio.Text() +
         " console " + console.Text();
}

// The same show in a new process of this test program, which has run nothing before it.
std::string FreshRun(const std::string& card) {
  const std::string out = std::filesystem::temp_directory_path() /
                          ("zirv-fresh-run-" + std::to_string(::getpid()) + "-" + card);
  const pid_t child = fork();
  if (child == 0) {
    setenv(kFreshCard, card.c_str(), 1);
    setenv(kFreshOut, out.c_str(), 1);
    execl("/proc/self/exe", "intro_tests", "--gtest_filter=ProgramInAFreshProcess.*",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return "no child";
  std::ifstream in(out);
  std::string digest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + digest;
  return digest;
}

TEST(ProgramInAFreshProcess, WritesItsDigests) {
  const char* card = std::getenv(kFreshCard);
  const char* out = std::getenv(kFreshOut);
  if (!card || !out) GTEST_SKIP() << "only run by ProgramAgain.EachRunIsAFreshRun";
  std::ofstream(out) << RunShow(card);
}

TEST(ProgramAgain, EachRunIsAFreshRun) {
  const std::string freshSb = FreshRun("sb");
  const std::string freshGus = FreshRun("gus");
  ASSERT_EQ(freshSb.rfind("exit 0 ", 0), 0u) << freshSb;
  ASSERT_EQ(freshGus.rfind("exit 0 ", 0), 0u) << freshGus;
  ASSERT_NE(freshSb, freshGus);
  // A show switched off in its middle leaves every layer as busy as it gets.
  ResetProgramState();
  RunShow("gus", 30);
  const char* const order[] = {"sb", "gus", "sb"};
  for (int run = 0; run < 3; ++run) {
    const std::string card = order[run];
    ResetProgramState();
    EXPECT_EQ(RunShow(card), card == "sb" ? freshSb : freshGus) << "run " << run + 1;
  }
}

}  // namespace
}  // namespace zirv::intro::test
