// The wavetable path through the real zirv-play: --card gus and --card gus-pit with --wav give
// the card's stereo output at 44,100 Hz, the same on every run, with the song at the same
// tempo whether the card's timer or the PC timer clocks the player.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/module_builder.h"
#include "support/wav_file.h"
#include "support/zirv_play_run.h"

namespace zirv::sound::test {
namespace {

using player::test::ModuleBuilder;

constexpr uint32_t kRate = 44100;
constexpr size_t kTickFrames = kRate / 50;  // one tick at tempo 125

using Wav = test_support::WavFile;
inline Wav ReadWav(const std::string& path) { return test_support::ReadWavFile(path); }

// Four channels: a quiet looped sample on the left (pan 3), a loud one-shot on the right
// (pan 12) every 16 rows, a volume slide and a note cut, over two patterns.
std::vector<uint8_t> Song() {
  ModuleBuilder b("M.K.", 4);
  b.Orders({0, 1});
  b.Sample(1, {"looped", 300, 0, 24, 50, 250});
  b.Sample(2, {"once", 200, 0, 64, 0, 1});
  for (uint16_t p = 0; p < 2; ++p) {
    for (uint16_t row = 0; row < 64; row += 8) b.Cell(p, row, 0, p ? 320 : 428, 1);
    for (uint16_t row = 4; row < 64; row += 16) b.Cell(p, row, 1, 214, 2);
  }
  b.Effect(0, 9, 0, 0xA, 0x04);
  b.Effect(1, 17, 0, 0xC, 0x00);
  return b.Build();
}

class ZirvPlayGus : public test_support::ZirvPlayRun {
 protected:
  void SetUp() override {
    ZirvPlayRun::SetUp();
    if (IsSkipped()) return;
    Write("song.mod", Song());
  }
  Wav PlayWav(const std::string& card, const std::string& name, double seconds) {
    const std::string args = "--card " + card + " --wav '" + Path(name) + "' --seconds " +
                             std::to_string(seconds) + " '" + Path("song.mod") + "'";
    EXPECT_EQ(Play(args), 0) << err_;
    return ReadWav(Path(name));
  }
};

// Loudness of one side in windows of a tick.
std::vector<double> Envelope(const Wav& w, int side) {
  std::vector<double> out;
  const size_t frames = w.samples.size() / 2;
  for (size_t from = 0; from + kTickFrames <= frames; from += kTickFrames) {
    double sum = 0;
    for (size_t f = from; f < from + kTickFrames; ++f) {
      const double s = w.samples[2 * f + size_t(side)];
      sum += s * s;
    }
    out.push_back(std::sqrt(sum / double(kTickFrames)));
  }
  return out;
}

size_t FirstSound(const Wav& w) {
  size_t f = 0;
  while (2 * f < w.samples.size() && w.samples[2 * f] == 0 && w.samples[2 * f + 1] == 0) ++f;
  return f;
}

TEST_F(ZirvPlayGus, CardOutputIsStereoAt44100AndTheSameOnEveryRun) {
  const Wav a = PlayWav("gus", "a.wav", 4);
  const Wav b = PlayWav("gus", "b.wav", 4);
  EXPECT_EQ(err_, "");
  EXPECT_EQ(a.rate, kRate);
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.bits, 16);
  EXPECT_EQ(a.samples.size(), 4u * kRate * 2u);
  EXPECT_TRUE(a.bytes == b.bytes);

  // The first note sounds within the first two ticks' worth of 625 Hz interrupts.
  const size_t first = FirstSound(a);
  EXPECT_LT(first, 3 * kTickFrames);
  // Channel 0 plays at pan 3, channel 1 at pan 12.
  const std::vector<double> left = Envelope(a, 0), right = Envelope(a, 1);
  const size_t onsetTick = first / kTickFrames + 1;
  EXPECT_GT(left[onsetTick], 2 * right[onsetTick]);
  bool rightLouder = false;
  for (size_t t = 0; t < left.size(); ++t) rightLouder = rightLouder || right[t] > 2 * left[t];
  EXPECT_TRUE(rightLouder) << "the one-shot on the right channel is heard";
}

TEST_F(ZirvPlayGus, PcTimerClockPlaysTheSongAtTheSameTempo) {
  const Wav card = PlayWav("gus", "card.wav", 6);
  const Wav pit = PlayWav("gus-pit", "pit.wav", 6);
  ASSERT_EQ(pit.rate, kRate);
  ASSERT_EQ(pit.samples.size(), card.samples.size());
  const size_t a = FirstSound(card), b = FirstSound(pit);
  EXPECT_LT(a > b ? a - b : b - a, kTickFrames);
  // Tick by tick the two are as loud as each other, to the end of the run (a tempo off by
  // a fraction would drift apart by whole notes).
  const std::vector<double> x = Envelope(card, 0), y = Envelope(pit, 0);
  ASSERT_EQ(x.size(), y.size());
  size_t apart = 0;
  for (size_t t = 0; t < x.size(); ++t) apart += std::fabs(x[t] - y[t]) > 0.25 * (x[t] + 1);
  EXPECT_LT(apart, x.size() / 10) << "ticks of differing loudness";
}

TEST_F(ZirvPlayGus, MovedCardsPlayToo) {
  for (const char* card : {"gus:port=220,irq=11", "gus:irq=7", "gus-pit:port=260"}) {
    const Wav w = PlayWav(card, "moved.wav", 1);
    EXPECT_EQ(w.rate, kRate) << card;
    EXPECT_LT(FirstSound(w), 3 * kTickFrames) << card;
  }
  EXPECT_EQ(Play("--card gus:irq=9 '" + Path("song.mod") + "'"), 2);
  EXPECT_NE(err_.find("irq"), std::string::npos);
}

}  // namespace
}  // namespace zirv::sound::test
