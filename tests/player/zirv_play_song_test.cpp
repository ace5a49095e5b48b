// zirv-play on the songs of real collections, with modules built here: where a song ends (the
// first row played a second time, a counting pattern loop excepted, a loop that never ends
// found and said), the tunes of one module, the other trackers' tags and files cut short
// that the copy handed to the player makes whole, --start, and --gain.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "module_builder.h"
#include "support/wav_file.h"
#include "support/zirv_play_run.h"

namespace zirv::player::test {
namespace {

using test_support::ReadWavFile;
using test_support::WavFile;

class ZirvPlaySong : public test_support::ZirvPlayRun {
 protected:
  // The module's WAV on the card, with the extra options; empty when it did not play.
  WavFile Render(const std::string& module, const std::string& options,
                 const std::string& card = "gus") {
    const std::string wav = Path("out.wav");
    std::filesystem::remove(wav);
    const int code =
        Play("--card " + card + " " + options + " --wav '" + wav + "' '" + module + "'");
    EXPECT_EQ(code, 0) << options << ": " << err_;
    return ReadWavFile(wav);
  }
  static double Seconds(const WavFile& w) {
    return w.rate == 0 ? 0 : double(w.samples.size()) / w.channels / w.rate;
  }
  // The line of --info that starts with `key`, without it.
  std::string InfoLine(const std::string& module, const std::string& key) {
    EXPECT_EQ(Play("--info '" + module + "'"), 0) << err_;
    const size_t at = out_.find("\n" + key);
    if (at == std::string::npos) return "";
    const size_t from = at + 1 + key.size();
    return out_.substr(from, out_.find('\n', from) - from);
  }
};

// A tone on every row, so that the song is heard wherever it goes.
ModuleBuilder Tone(std::string tag = "M.K.", uint16_t channels = 4) {
  ModuleBuilder b(std::move(tag), channels);
  b.Sample(1, {"tone", 200, 0, 64, 0, 200});
  return b;
}

// The time the virtual PC needs before the first row and the tail heard after the last.
constexpr double kAround = 0.6;

TEST_F(ZirvPlaySong, ABreakAndJumpWalkOfOnePatternEndsWhereARowFirstComesAgain) {
  // One position: each row jumps back into it (B00) at another row (Dxx), through ten rows
  // in the order 0 5 2 7 4 9 6 1 8 3, and then to row 0 again.
  const uint8_t next[10] = {5, 8, 7, 0, 9, 2, 1, 4, 3, 6};  // next[row]
  ModuleBuilder b = Tone();
  for (uint16_t row = 0; row < 10; ++row) {
    b.Cell(0, row, 0, uint16_t(214 + 20 * row), 1, 0xB, 0x00);
    b.Effect(0, row, 1, 0xD, uint8_t(next[row] / 10 * 16 + next[row] % 10));
  }
  const std::string module = Write("walk.mod", b.Build());
  // Ten rows of six ticks of 20 ms.
  EXPECT_EQ(InfoLine(module, "length: "), "0:01.2");
  const double played = Seconds(Render(module, ""));
  EXPECT_GT(played, 1.2);
  EXPECT_LT(played, 1.2 + kAround);
}

TEST_F(ZirvPlaySong, APatternLoopGoingRoundIsNoReturnAndOneThatNeverEndsIsSaid) {
  // Rows 0-3 four times (E60 on row 0, E63 on row 3), rows 4-7, then back to the start.
  ModuleBuilder looped = Tone();
  for (uint16_t row = 0; row < 8; ++row) looped.Cell(0, row, 0, uint16_t(214 + 20 * row), 1);
  looped.Effect(0, 0, 1, 0xE, 0x60).Effect(0, 3, 1, 0xE, 0x63).Effect(0, 7, 1, 0xB, 0x00);
  const std::string module = Write("loop.mod", looped.Build());
  EXPECT_EQ(InfoLine(module, "length: "), "0:02.4");  // 20 rows
  const double played = Seconds(Render(module, ""));
  EXPECT_GT(played, 2.4);
  EXPECT_LT(played, 2.4 + kAround);

  // Two loops on one row that keep setting each other going: the song never comes back to a
  // row outside a loop. It is said at once, not played until the WAV file is full.
  ModuleBuilder forever = Tone();
  for (uint16_t row = 0; row < 8; ++row) forever.Cell(0, row, 0, uint16_t(214 + 20 * row), 1);
  forever.Effect(0, 0, 1, 0xE, 0x60).Effect(0, 5, 1, 0xE, 0x62).Effect(0, 5, 2, 0xE, 0x61);
  const std::string endless = Write("endless.mod", forever.Build());
  EXPECT_NE(InfoLine(endless, "length: ").find("then loops for ever"), std::string::npos) << out_;
  const WavFile w = Render(endless, "");
  EXPECT_LT(Seconds(w), 10.0);
  EXPECT_EQ(err_.rfind("zirv-play: the song loops for ever", 0), 0u) << err_;
  EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
}

TEST_F(ZirvPlaySong, TheTunesOfOneModuleAreFoundListedAndPlayedOneByOne) {
  // Tune 1: positions 0 and 1, then back to 0. Tune 2: position 2, which nothing before
  // reaches, on a pattern of its own that repeats itself (B02) after 16 rows.
  ModuleBuilder b = Tone();
  b.Orders({0, 1, 2});
  for (uint16_t row = 0; row < 64; row += 4) {
    b.Cell(0, row, 0, 428, 1).Cell(1, row, 0, 320, 1);
  }
  b.Effect(1, 63, 1, 0xB, 0x00);
  for (uint16_t row = 0; row < 16; ++row) b.Cell(2, row, 0, 214, 1);
  b.Effect(2, 15, 1, 0xB, 0x02);
  const std::string module = Write("tunes.mod", b.Build());
  ASSERT_EQ(Play("--info '" + module + "'"), 0) << err_;
  for (const char* line : {"\nlength: 0:15.4\n", "\nsongs: 2\n", "\nsong 1: position 0, 0:15.4\n",
                           "\nsong 2: position 2, 0:01.9\n"}) {
    EXPECT_NE(out_.find(line), std::string::npos) << line << out_;
  }
  const WavFile first = Render(module, "");
  const WavFile second = Render(module, "--subsong 2");
  EXPECT_NEAR(Seconds(first), 15.36 + kAround / 2, kAround / 2);
  EXPECT_NEAR(Seconds(second), 1.92 + kAround / 2, kAround / 2);
  EXPECT_EQ(Play("--subsong 3 --wav '" + Path("x.wav") + "' '" + module + "'"), 1);
  EXPECT_EQ(err_, "zirv-play: " + module + ": has 2 tunes, so there is no tune 3\n");
}

// Four channels with notes and effects on all of them, over two patterns.
ModuleBuilder Busy(std::string tag, uint16_t channels) {
  ModuleBuilder b = Tone(std::move(tag), channels);
  b.Sample(2, {"short", 60, 0, 40, 0, 1});
  b.Orders({0, 1, 0});
  for (uint16_t p = 0; p < 2; ++p) {
    for (uint16_t row = 0; row < 64; row += 2) {
      for (uint16_t c = 0; c < channels; ++c) {
        b.Cell(p, row, c, uint16_t(160 + 40 * ((row / 2 + c * 3 + p) % 12)),
               uint8_t(1 + (row / 2 + c) % 2), uint8_t(c % 2 ? 0xA : 0x0), uint8_t(c % 2 ? 2 : 0));
      }
    }
  }
  return b;
}

TEST_F(ZirvPlaySong, StartrekkerFilesPlayAsTheirLoaderFormsSampleForSample) {
  // FLT4 is M.K. under another tag.
  std::vector<uint8_t> mk = Busy("M.K.", 4).Build();
  std::vector<uint8_t> flt4 = mk;
  std::copy_n("FLT4", 4, flt4.begin() + 1080);
  // FLT8 stores each eight-channel pattern as two four-channel ones and names the even one.
  const ModuleBuilder eight = Busy("8CHN", 8);
  const std::vector<uint8_t> chn8 = eight.Build();
  std::vector<uint8_t> flt8(chn8.begin(), chn8.begin() + 1084);
  std::copy_n("FLT8", 4, flt8.begin() + 1080);
  for (size_t i = 0; i < 128; ++i) flt8[952 + i] = uint8_t(flt8[952 + i] * 2);
  for (uint16_t p = 0; p < eight.patternCount(); ++p) {
    for (size_t half = 0; half < 2; ++half) {
      for (size_t row = 0; row < 64; ++row) {
        const auto from = chn8.begin() + long(1084 + p * 2048 + row * 32 + half * 16);
        flt8.insert(flt8.end(), from, from + 16);
      }
    }
  }
  flt8.insert(flt8.end(), chn8.begin() + long(eight.SampleDataOffset()), chn8.end());
  const struct {
    const char* name;
    std::vector<uint8_t> variant, loaderForm;
    const char* says;
  } cases[] = {
      {"flt4.mod", flt4, mk, "FLT4 file played as 4 channels"},
      {"flt8.mod", flt8, chn8, "FLT8 file played as 8 channels"},
  };
  for (const auto& c : cases) {
    const std::string form = Write("form.mod", c.loaderForm);
    const WavFile want = Render(form, "--seconds 3");
    const std::string variant = Write(c.name, c.variant);
    const WavFile got = Render(variant, "--seconds 3");
    EXPECT_EQ(err_, "zirv-play: " + variant + ": " + c.says + "\n");
    ASSERT_FALSE(want.samples.empty());
    EXPECT_TRUE(got.samples == want.samples) << c.name;
    // As it is, the loader takes it for a 15-sample file: noise, or a file that ends early.
    const int asIs =
        Play("--card gus --seconds 3 --as-is --wav '" + Path("as-is.wav") + "' '" + variant + "'");
    EXPECT_TRUE(asIs != 0 || ReadWavFile(Path("as-is.wav")).samples != want.samples) << c.name;
  }
}

TEST_F(ZirvPlaySong, ACutFilePlaysWithSilenceForWhatIsMissingAndSaysHowMuch) {
  const std::vector<uint8_t> whole = Busy("M.K.", 4).Build();
  std::vector<uint8_t> cut = whole;
  cut.resize(whole.size() - 150);  // into the second sample's 120 bytes and the first's end
  std::vector<uint8_t> silenced = whole;
  std::fill(silenced.end() - 150, silenced.end(), uint8_t(0));
  const WavFile want = Render(Write("silenced.mod", silenced), "--seconds 3");
  const std::string module = Write("cut.mod", cut);
  const WavFile got = Render(module, "--seconds 3");
  EXPECT_EQ(err_, "zirv-play: " + module +
                      ": the file is cut short: its last 150 bytes are missing and play as "
                      "silence\n");
  ASSERT_FALSE(want.samples.empty());
  EXPECT_TRUE(got.samples == want.samples);
  EXPECT_FALSE(got.samples == Render(Write("whole.mod", whole), "--seconds 3").samples);
  // --info reads it as the player does.
  EXPECT_EQ(Play("--info '" + module + "'"), 0) << err_;
  EXPECT_NE(out_.find("channels: 4"), std::string::npos);
}

TEST_F(ZirvPlaySong, StartGivesExactlyTheRestOfAWholeRun) {
  const std::string module = Write("busy.mod", Busy("M.K.", 4).Build());
  for (const char* card : {"gus", "sb16", "sb"}) {
    SCOPED_TRACE(card);
    const WavFile whole = Render(module, "--seconds 4", card);
    const WavFile part = Render(module, "--start 1.7 --seconds 2.3", card);
    ASSERT_EQ(part.rate, whole.rate);
    const size_t skipped = size_t(std::llround(1.7 * whole.rate)) * whole.channels;
    ASSERT_EQ(part.samples.size() + skipped, whole.samples.size());
    EXPECT_TRUE(std::equal(part.samples.begin(), part.samples.end(),
                           whole.samples.begin() + long(skipped)));
  }
}

TEST_F(ZirvPlaySong, GainScalesTheCardsOutputAndCountsWhatClips) {
  const std::string module = Write("busy.mod", Busy("M.K.", 4).Build());
  const WavFile unity = Render(module, "--seconds 2");
  const WavFile half = Render(module, "--seconds 2 --gain -6");
  EXPECT_EQ(err_, "");
  ASSERT_EQ(half.samples.size(), unity.samples.size());
  const double factor = std::pow(10.0, -6.0 / 20.0);
  bool sound = false;
  for (size_t i = 0; i < unity.samples.size(); ++i) {
    ASSERT_EQ(half.samples[i], int16_t(std::nearbyint(unity.samples[i] * factor))) << i;
    sound = sound || unity.samples[i] != 0;
  }
  EXPECT_TRUE(sound);
  // Loud enough to clip: the samples stop at 16 bits, and the end says how many did.
  const WavFile loud = Render(module, "--seconds 2 --gain 40");
  size_t clipped = 0;
  for (size_t i = 0; i < unity.samples.size(); ++i) {
    const double v = std::nearbyint(unity.samples[i] * 100.0);
    clipped += v > 32767 || v < -32768;
    ASSERT_EQ(loud.samples[i], int16_t(std::clamp(v, -32768.0, 32767.0))) << i;
  }
  ASSERT_GT(clipped, 0u);
  std::string count = std::to_string(clipped);
  for (size_t at = count.size(); at > 3; at -= 3) count.insert(at - 3, ",");
  EXPECT_EQ(err_,
            "zirv-play: " + module + ": " + count + " samples clipped at 16 bits (--gain 40 dB)\n");
}

}  // namespace
}  // namespace zirv::player::test
