// The whole Sound Blaster path through the real zirv-play: a module built here, played with
// --card and --wav, gives exactly the samples that the mixer's rules make of the engine's
// requests (which zirv-play --ticks prints tick by tick), as the card model plays them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "player/module_builder.h"
#include "support/wav_file.h"
#include "support/zirv_play_run.h"

namespace zirv::sound::test {
namespace {

using player::test::ModuleBuilder;

constexpr uint32_t kMixRate = 22222;
constexpr uint32_t kTickSamples = 444;  // tempo 125
constexpr uint32_t kBlock = 1024;
constexpr uint8_t kNoteStart = 16, kOffsetJump = 4, kNoteStop = 32;

struct Sample {
  std::vector<uint8_t> bytes;
  uint32_t loopStart = 0, loopEnd = 0;
  bool looped = false;
};

// Four channels, a looped and a one-shot sample, notes at several pitches, a volume slide
// (a new volume every tick), a sample offset and a break back to the song's only position.
ModuleBuilder Song(std::vector<Sample>& samples) {
  samples.assign(3, Sample{});
  Sample& looped = samples[1];
  for (int i = 0; i < 1000; ++i) looped.bytes.push_back(uint8_t(90 - (i * 7) % 181));
  looped.looped = true;
  looped.loopStart = 200;
  looped.loopEnd = 1000;
  Sample& once = samples[2];
  for (int i = 0; i < 500; ++i) once.bytes.push_back(uint8_t((i % 50) * 4 - 100));

  ModuleBuilder b("M.K.", 4);
  b.Orders({0});
  b.Sample(1, {"looped", 500, 0, 48, 100, 400});
  b.Sample(2, {"once", 250, 0, 64, 0, 1});
  b.Cell(0, 0, 0, 428, 1);
  b.Cell(0, 0, 1, 214, 2);
  b.Cell(0, 2, 2, 856, 1, 0xC, 0x20);
  b.Cell(0, 3, 1, 320, 2);
  b.Effect(0, 4, 0, 0xA, 0x02);
  b.Effect(0, 5, 0, 0xA, 0x02);
  b.Cell(0, 5, 3, 113, 1, 0x9, 0x02);
  b.Effect(0, 8, 1, 0xD, 0x00);
  return b;
}

std::vector<uint8_t> SongFile(const ModuleBuilder& b, const std::vector<Sample>& samples) {
  std::vector<uint8_t> file = b.Build();
  file.resize(b.SampleDataOffset());
  for (size_t s = 1; s < samples.size(); ++s) {
    file.insert(file.end(), samples[s].bytes.begin(), samples[s].bytes.end());
  }
  return file;
}

// One channel's requests after a tick, from zirv-play --ticks.
struct Request {
  uint32_t period = 1712;
  uint32_t volume = 0, flags = 0, sample = 0, startOffset = 0;
};
using TickRequests = std::vector<Request>;

std::vector<TickRequests> ParseTicks(const std::string& out) {
  std::vector<TickRequests> ticks;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = line.find("\"ch\":[");
    if (at == std::string::npos) continue;
    TickRequests channels;
    const char* p = line.c_str() + at + 6;
    Request r;
    unsigned pan = 0;
    int used = 0;
    while (std::sscanf(p, "[%u,%u,%u,%u,%u,%u]%n", &r.period, &r.volume, &r.flags, &r.sample,
                       &r.startOffset, &pan, &used) == 6) {
      channels.push_back(r);
      p += used;
      if (*p == ',') ++p;
    }
    ticks.push_back(channels);
  }
  return ticks;
}

// The mixer's rules, tick by tick: each tick's 444 samples with the requests the previous
// tick left, positions in 16.16 moved in pairs, the loop test once a pair, a one-shot's end
// tested once a pair, the store's 128-byte tail read past the end.
std::vector<uint16_t> Mix(const std::vector<TickRequests>& ticks, size_t tickCount,
                          const std::vector<Sample>& samples) {
  std::vector<uint16_t> out;
  std::vector<uint32_t> position(4, 0);
  for (size_t t = 0; t < tickCount; ++t) {
    std::vector<int32_t> sum(kTickSamples, 0);
    for (size_t c = 0; c < 4; ++c) {
      if (t == 0) continue;  // before the first tick every channel is empty
      Request r = ticks[t - 1][c];
      if (r.sample == 0) continue;
      if (r.flags & (kNoteStart | kOffsetJump)) position[c] = r.startOffset << 16;
      if (r.flags & kNoteStop) r.volume = 0;
      const uint32_t level = r.volume * 64 / 128;
      const Sample& s = samples.at(r.sample);
      const uint32_t p = kMixRate * r.period;
      const uint32_t step = uint32_t((938308796416ull + p / 2) / p);
      auto byteAt = [&](uint32_t i) -> int8_t {
        if (i < s.bytes.size()) return int8_t(s.bytes[i]);
        if (s.looped) return int8_t(s.bytes[s.loopStart + (i - s.loopEnd)]);
        return 0;
      };
      const uint64_t endPos = uint64_t(s.bytes.size()) * 65536 + 65535;
      uint64_t pos = position[c];
      if (!s.looped && pos >= endPos) continue;
      for (uint32_t k = 0; k < kTickSamples; k += 2) {
        for (uint32_t j = 0; j < 2; ++j) {
          sum[k + j] += int32_t(level) * byteAt(uint32_t(pos >> 16));
          pos += step;
        }
        if (s.looped && (pos >> 16) >= s.loopEnd) pos -= uint64_t(s.loopEnd - s.loopStart) << 16;
        if (!s.looped && pos >= endPos) break;
      }
      position[c] = uint32_t(pos);
    }
    for (int32_t v : sum) out.push_back(uint16_t(0x8000 + v));
  }
  return out;
}

// What the card hands to the WAV file for a mix buffer word.
int16_t CardSample(uint16_t word, bool sixteenBit) {
  if (sixteenBit) return int16_t(uint16_t(word ^ 0x8000));
  int clip = word >> 6;
  int byte = clip < 256 ? 0 : clip >= 768 ? 255 : 128 + (clip - 512) / 2;
  return int16_t((byte - 128) * 256);
}

using Wav = test_support::WavFile;
inline Wav ReadWav(const std::string& path) { return test_support::ReadWavFile(path); }

class ZirvPlaySb : public test_support::ZirvPlayRun {
 protected:
  // Plays the song for three seconds through the card and checks every sample of the file.
  void CheckCard(const std::string& card, bool sixteenBit) {
    std::vector<Sample> samples;
    const std::string song = Write("song.mod", SongFile(Song(samples), samples));
    ASSERT_EQ(Play("--ticks 200 '" + song + "'"), 0) << err_;
    const std::vector<TickRequests> ticks = ParseTicks(out_);
    ASSERT_EQ(ticks.size(), 200u);

    ASSERT_EQ(Play("--card " + card + " --wav '" + Path("a.wav") + "' --seconds 3 '" + song + "'"),
              0)
        << err_;
    EXPECT_EQ(err_, "") << "no progress bar when stderr is not a terminal";
    const Wav wav = ReadWav(Path("a.wav"));
    EXPECT_EQ(wav.rate, kMixRate);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bits, 16);
    // Three seconds of samples 45 microseconds apart (22,222.2 Hz, labelled 22,222).
    ASSERT_NEAR(double(wav.samples.size()), 3e6 / 45, 1.0);

    std::vector<int16_t> expected;
    for (uint16_t w : Mix(ticks, 200, samples)) expected.push_back(CardSample(w, sixteenBit));
    // Where the mixed stream begins in the file. The 16-bit card shows its first block (the
    // buffer as filled with 80h, the word 8080h); on the 8-bit cards that is silence, and the
    // stream's first sound lines up with the file's.
    size_t start = 0;
    if (sixteenBit) {
      while (start < wav.samples.size() && wav.samples[start] == 0) ++start;
      start += 2 * kBlock;
    } else {
      size_t firstExpected = 0, firstHeard = 0;
      while (firstExpected < expected.size() && expected[firstExpected] == 0) ++firstExpected;
      while (firstHeard < wav.samples.size() && wav.samples[firstHeard] == 0) ++firstHeard;
      ASSERT_GE(firstHeard, firstExpected);
      start = firstHeard - firstExpected;
    }
    // Before it: silence until the card starts (a few BIOS ticks of resets), then the two
    // blocks of the buffer as it was filled with 80h.
    ASSERT_GT(start, 2 * kBlock);
    ASSERT_LT(start, kMixRate / 2);
    const int16_t filled = sixteenBit ? 0x80 : 0;
    for (size_t i = 0; i < start; ++i) {
      ASSERT_EQ(wav.samples[i], i >= start - 2 * kBlock ? filled : 0) << i;
    }
    const size_t compared = wav.samples.size() - start;
    ASSERT_LT(compared, expected.size());
    for (size_t i = 0; i < compared; ++i) {
      ASSERT_EQ(wav.samples[start + i], expected[i])
          << "stream sample " << i << " (tick " << i / kTickSamples << ")";
    }

    // The same command again gives the same file, byte for byte.
    ASSERT_EQ(Play("--card " + card + " --wav '" + Path("b.wav") + "' --seconds 3 '" + song + "'"),
              0)
        << err_;
    EXPECT_EQ(Slurp(Path("a.wav")), Slurp(Path("b.wav")));
  }
};

TEST_F(ZirvPlaySb, EightBitCardPlaysWhatTheMixerRulesPredict) { CheckCard("sb", false); }
TEST_F(ZirvPlaySb, HighSpeedCardPlaysTheSame) { CheckCard("sbpro", false); }
TEST_F(ZirvPlaySb, SixteenBitCardPlaysTheMixBufferItself) { CheckCard("sb16", true); }
TEST_F(ZirvPlaySb, MovedCardStillPlays) { CheckCard("sb16:port=240,irq=7,dma=3,hdma=6", true); }

// BLASTER's "I10" is line 10: a card there, on the second controller, plays like any other.
TEST_F(ZirvPlaySb, CardOnALineOfTheSecondControllerPlays) { CheckCard("sb16:irq=10", true); }

TEST_F(ZirvPlaySb, WithoutSecondsItStopsWhenTheSongComesBack) {
  std::vector<Sample> samples;
  const std::string song = Write("song.mod", SongFile(Song(samples), samples));
  ASSERT_EQ(Play("--card sb --wav '" + Path("a.wav") + "' '" + song + "'"), 0) << err_;
  const Wav wav = ReadWav(Path("a.wav"));
  // Nine rows of six ticks, then the break brings the song back to position 0; a tenth of a
  // second more lets the mixed sound that was still queued be heard.
  const double seconds = double(wav.samples.size()) / kMixRate;
  EXPECT_GT(seconds, 9 * 6 * 0.02 + 0.1);
  EXPECT_LT(seconds, 9 * 6 * 0.02 + 0.6);
}

TEST_F(ZirvPlaySb, BadCardsAndOptionsSayWhatIsValid) {
  std::vector<Sample> samples;
  const std::string song = Write("song.mod", SongFile(Song(samples), samples));
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"--card awe32", "valid kinds: sb, sbpro, sb16"},
      {"--card sb:irq=16", "irq must be 2..15"},
      {"--card sb:hdma=5", "only the sb16 has a high DMA channel"},
      {"--card sb:volume=3", "settings are port=, irq=, dma= and hdma="},
      {"--seconds soon", "--seconds needs a number"},
      {"--ticks 3 --card sb", "are for playing"},
      {"--loud", "unknown option --loud"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Play(c.args + " --wav '" + Path("x.wav") + "' '" + song + "'"), 2) << c.args;
    EXPECT_NE(err_.find(c.says), std::string::npos) << c.args << ": " << err_;
    EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
    EXPECT_FALSE(std::filesystem::exists(Path("x.wav")));
  }
}

TEST_F(ZirvPlaySb, UnwritableWavGivesOneLineAndNoFile) {
  std::vector<Sample> samples;
  const std::string song = Write("song.mod", SongFile(Song(samples), samples));
  EXPECT_EQ(Play("--card sb --wav '" + Path("no/such/dir/x.wav") + "' '" + song + "'"), 1);
  // Found before the virtual PC starts, with the option and the reason.
  EXPECT_EQ(err_.rfind("zirv-play: --wav " + Path("no/such/dir/x.wav") + ": cannot write into ", 0),
            0u)
      << err_;
  EXPECT_NE(err_.find("No such file or directory"), std::string::npos) << err_;
  EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
}

}  // namespace
}  // namespace zirv::sound::test
