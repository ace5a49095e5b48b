// Damaged and odd modules through the real zirv-play, on the Sound Blaster and on the
// wavetable card, each written to a WAV file: a file cut at every boundary between its
// sections, tags at the edges of the channel count, order entries above 127, and sample and
// loop lengths that run past the end of the file. Every one either plays (exit code 0, a
// complete WAV file; a file cut short with one line that says how much was missing) or is
// refused with one line that says why (exit code 1) and leaves no WAV file, nor any piece of
// one, behind. With --as-is the loader alone judges the file, as it did before zirv-play
// padded the copy it hands over.
#include <cstdint>
#include <string>
#include <vector>

#include "player/module_builder.h"
#include "support/zirv_play_run.h"

namespace zirv::hardening {
namespace {

using player::test::ModuleBuilder;

// What zirv-play must do with a file.
enum class Outcome { Plays, NotAModule, EndsInsideData, BadTag, BadOrder, StoreFull };

const char* ReasonFor(Outcome outcome) {
  switch (outcome) {
    case Outcome::NotAModule:
      return "not a module";
    case Outcome::EndsInsideData:
      return "bytes are missing and play as silence";
    case Outcome::BadTag:
      return "its tag gives no channel count from 1 to 32";
    case Outcome::BadOrder:
      return "an order entry above 127";
    case Outcome::StoreFull:
      return "its patterns do not fit the extended-memory pattern store";
    case Outcome::Plays:
      break;
  }
  return "";
}

struct Case {
  std::string name;
  std::vector<uint8_t> bytes;
  Outcome outcome;
};

constexpr const char* kCards[] = {"sb", "gus"};

// Three patterns with notes on every channel, a looped, a one-shot and an empty sample and a
// second loop, so that every section of the file is there and the song sounds.
ModuleBuilder Song(const std::string& tag, uint16_t channels) {
  ModuleBuilder b(tag, channels);
  b.Sample(1, {"looped", 400, 0, 64, 100, 200});
  b.Sample(2, {"once", 150, 3, 48, 0, 1});
  b.Sample(3, {"short loop", 100, 0, 40, 0, 100});
  b.Sample(4, {"empty", 0, 0, 64, 0, 1});
  b.Orders({0, 1, 2});
  for (uint16_t p = 0; p < 3; ++p) {
    for (uint16_t row = 0; row < 64; row += 4) {
      for (uint16_t c = 0; c < channels; ++c) {
        b.Cell(p, row, c, uint16_t(214 + 107 * ((row / 4 + c + p) % 8)),
               uint8_t(1 + (row / 4 + c) % 4));
      }
    }
  }
  return b;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// Every boundary between two sections of a file and a cut inside each section that holds
// data, with what the cut file must give.
std::vector<Case> CutsOf(const ModuleBuilder& b, const std::string& prefix) {
  const std::vector<uint8_t> whole = b.Build();
  const uint16_t sampleCount = b.shortLayout() ? 15 : 31;
  const size_t songAt = b.shortLayout() ? 470 : 950;
  struct At {
    std::string name;
    size_t size;
  };
  std::vector<At> cuts = {{"nothing", 0}, {"the title", 20}};
  for (uint16_t i = 1; i <= sampleCount; ++i) {
    cuts.push_back({"sample header " + std::to_string(i), 20u + 30u * i});
  }
  cuts.push_back({"the song length", songAt + 1});
  cuts.push_back({"the restart byte", songAt + 2});
  cuts.push_back({"the order list", songAt + 130});
  if (!b.shortLayout()) cuts.push_back({"the tag", 1084});
  cuts.push_back({"one byte before the head's end", 1083});
  const size_t patternBytes = 256u * b.channels();
  for (uint16_t p = 0; p < b.patternCount(); ++p) {
    const size_t start = b.PatternDataOffset() + p * patternBytes;
    cuts.push_back({"inside pattern " + std::to_string(p), start + patternBytes / 2});
    cuts.push_back({"pattern " + std::to_string(p), start + patternBytes});
  }
  size_t at = b.SampleDataOffset();
  const size_t lengths[] = {800, 300, 200};
  for (size_t s = 0; s < 3; ++s) {
    cuts.push_back({"inside sample " + std::to_string(s + 1) + "'s data", at + lengths[s] / 2});
    at += lengths[s];
    cuts.push_back({"sample " + std::to_string(s + 1) + "'s data", at});
  }
  EXPECT_EQ(at, whole.size()) << "the song's samples changed";

  std::vector<Case> cases;
  for (const At& cut : cuts) {
    // Below its head a file is no module; the tag of the long layout is its last bytes.
    const size_t head = b.shortLayout() ? 600 : 1084;
    Outcome outcome = cut.size < head           ? Outcome::NotAModule
                      : cut.size < whole.size() ? Outcome::EndsInsideData
                                                : Outcome::Plays;
    cases.push_back({prefix + " cut after " + cut.name, Cut(whole, cut.size), outcome});
  }
  return cases;
}

class DamagedModules : public test_support::ZirvPlayRun {
 protected:
  // Plays the case on a card to a WAV file and checks the outcome and the folder.
  void Check(const Case& c, const std::string& card) {
    SCOPED_TRACE(c.name + " on " + card);
    const std::string file = Write("module.mod", c.bytes);
    const std::string wav = Path("out.wav");
    const int code = Play("--card " + card + " --seconds 1 --wav '" + wav + "' '" + file + "'");
    if (c.outcome == Outcome::Plays || c.outcome == Outcome::EndsInsideData) {
      EXPECT_EQ(code, 0) << err_;
      if (c.outcome == Outcome::Plays) {
        EXPECT_EQ(err_, "");
      } else {
        EXPECT_EQ(err_.rfind("zirv-play: " + file + ": the file is cut short: its last ", 0), 0u)
            << err_;
        EXPECT_NE(err_.find(ReasonFor(c.outcome)), std::string::npos) << err_;
        EXPECT_EQ(err_.find('\n'), err_.size() - 1) << "more than one line: " << err_;
      }
      const std::string sound = Slurp(wav);
      ASSERT_GT(sound.size(), 44u);
      EXPECT_EQ(sound.compare(0, 4, "RIFF"), 0);
      EXPECT_EQ(Files(), (std::set<std::string>{"module.mod", "out.wav"}));
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(err_.rfind("zirv-play: " + file + ": ", 0), 0u) << err_;
      EXPECT_NE(err_.find(ReasonFor(c.outcome)), std::string::npos) << err_;
      EXPECT_EQ(err_.find('\n'), err_.size() - 1) << "more than one line: " << err_;
      EXPECT_EQ(Files(), std::set<std::string>{"module.mod"}) << "a WAV file is left behind";
    }
    EXPECT_EQ(out_, "");
    std::error_code ignored;
    std::filesystem::remove(wav, ignored);
  }
  void CheckAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      for (const char* card : kCards) Check(c, card);
    }
  }
};

TEST_F(DamagedModules, ThirtyOneSampleFileCutAtEverySection) {
  CheckAll(CutsOf(Song("M.K.", 4), "31-sample file"));
}

TEST_F(DamagedModules, FifteenSampleFileCutAtEverySection) {
  // Its head is 600 bytes, and the loader's first read asks for 1,084 whatever the layout:
  // the copy is padded to what the head declares, so a file with its whole head plays.
  CheckAll(CutsOf(Song("", 4), "15-sample file"));
}

// What the loader alone makes of the files that zirv-play pads, and text that is no module.
TEST_F(DamagedModules, AsIsTheLoaderRefusesCutFilesAndTextIsNoModule) {
  const std::vector<uint8_t> whole = Song("M.K.", 4).Build();
  const std::string cut = Write("cut.mod", Cut(whole, whole.size() - 100));
  EXPECT_EQ(Play("--as-is --seconds 1 --wav '" + Path("a.wav") + "' '" + cut + "'"), 1);
  EXPECT_NE(err_.find("the file ends inside its pattern or sample data (runtime error 100)"),
            std::string::npos)
      << err_;
  EXPECT_FALSE(std::filesystem::exists(Path("a.wav")));
  std::vector<uint8_t> text;
  for (int i = 0; i < 60; ++i) {
    for (char ch : std::string("root:x:0:0:root:/root:/bin/bash\n")) text.push_back(uint8_t(ch));
  }
  for (const char* options : {"--info", "--seconds 1 --wav '/dev/null'"}) {
    const std::string file = Write("passwd", text);
    EXPECT_EQ(Play(std::string(options) + " '" + file + "'"), 1) << options;
    EXPECT_EQ(err_, "zirv-play: " + file +
                        ": not a module (no tag the player reads, and no head of a 15-sample "
                        "file)\n");
  }
}

TEST_F(DamagedModules, TagsAtTheEdgesOfTheChannelCount) {
  // Each file is laid out for the channel count its tag should give, unless said otherwise.
  const std::vector<Case> cases = {
      {"0CHN: no channel", Song("0CHN", 4).Build(), Outcome::BadTag},
      {"33CH: one more than the player has", Song("33CH", 33).Build(), Outcome::BadTag},
      {"99CH", Song("99CH", 4).Build(), Outcome::BadTag},
      {"-1CH: a negative count", Song("-1CH", 4).Build(), Outcome::BadTag},
      {"\"8 CH\" is no number: 32 channels", Song("8 CH", 32).Build(), Outcome::Plays},
      {"\"8 CH\" laid out for eight channels ends inside its 32-channel patterns",
       Song("8 CH", 8).Build(), Outcome::EndsInsideData},
      {"\" 8CH\": a leading blank is fine", Song(" 8CH", 8).Build(), Outcome::Plays},
      {"$ACH: ten channels in hexadecimal", Song("$ACH", 10).Build(), Outcome::Plays},
      {"XCHN: no digit, 32 channels", Song("XCHN", 32).Build(), Outcome::Plays},
      {"1CHN: one channel", Song("1CHN", 1).Build(), Outcome::Plays},
      {"32CH", Song("32CH", 32).Build(), Outcome::Plays},
      {"M!K!", Song("M!K!", 4).Build(), Outcome::Plays},
  };
  CheckAll(cases);
}

TEST_F(DamagedModules, OrderEntriesAbove127) {
  auto withOrder = [](uint16_t position, uint8_t pattern) {
    ModuleBuilder b = Song("M.K.", 4);
    b.Order(position, pattern).SongLength(3);
    return b.Build();
  };
  // The largest entry, in the song or beyond it, decides how many patterns the file holds.
  std::vector<uint8_t> manyPatterns = withOrder(127, 127);
  // 91 patterns of 32 channels would not fit the pattern store: padded to its size, the file
  // is refused as the whole file would be.
  ModuleBuilder wide = Song("32CH", 32);
  wide.Order(100, 90).SongLength(3);
  const std::vector<Case> cases = {
      {"128 at the song's first position", withOrder(0, 128), Outcome::BadOrder},
      {"255 in the song", withOrder(2, 255), Outcome::BadOrder},
      {"200 beyond the song's length", withOrder(100, 200), Outcome::BadOrder},
      {"127 beyond the song's length: 128 patterns the file holds", manyPatterns, Outcome::Plays},
      {"127 beyond the song's length, the file holding three patterns",
       Cut(manyPatterns, 1084 + 3 * 1024 + 1300), Outcome::EndsInsideData},
      {"91 patterns of 32 channels, the file cut after three", Cut(wide.Build(), 1084 + 3 * 8192),
       Outcome::StoreFull},
  };
  CheckAll(cases);
}

TEST_F(DamagedModules, SampleAndLoopLengthsPastTheEndOfTheFile) {
  auto withSample = [](uint16_t number, player::test::SampleSpec sampleLayout, size_t keep) {
    ModuleBuilder b = Song("M.K.", 4);
    b.Sample(number, sampleLayout);
    std::vector<uint8_t> bytes = b.Build();
    if (keep != 0) bytes.resize(keep);
    return bytes;
  };
  const size_t samplesAt = 1084 + 3 * 1024;
  const std::vector<Case> cases = {
      {"the last sample one word longer than the file",
       withSample(3, {"short loop", 100, 0, 40, 0, 100}, samplesAt + 1298),
       Outcome::EndsInsideData},
      {"a sample of 65,535 words in a small file",
       withSample(2, {"huge", 65535, 0, 48, 0, 1}, samplesAt + 1300), Outcome::EndsInsideData},
      {"a sample of 65,535 words, all there", withSample(2, {"huge", 65535, 0, 48, 0, 1}, 0),
       Outcome::Plays},
      {"a loop running past the sample's and the file's end",
       withSample(3, {"long loop", 100, 0, 40, 50, 30000}, 0), Outcome::Plays},
      {"a loop of 65,535 words", withSample(1, {"loop", 400, 0, 64, 0, 65535}, 0), Outcome::Plays},
      {"a loop that starts past the sample's end",
       withSample(1, {"late loop", 400, 0, 64, 60000, 100}, 0), Outcome::Plays},
      {"a loop that starts at the sample's last word",
       withSample(1, {"last word", 400, 0, 64, 399, 50}, 0), Outcome::Plays},
      {"finetune and volume bytes beyond their ranges",
       withSample(1, {"wild", 400, 0xF7, 0xFF, 100, 200}, 0), Outcome::Plays},
  };
  CheckAll(cases);
}

}  // namespace
}  // namespace zirv::hardening
