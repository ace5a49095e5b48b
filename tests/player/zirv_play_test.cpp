// The standalone player's reports, run as the real program on modules built here.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "module_builder.h"
#include "support/zirv_play_run.h"

namespace zirv::player::test {
namespace {

using ZirvPlayTest = test_support::ZirvPlayRun;

// Four channels, two samples and one row of effects whose lines were worked out by hand.
ModuleBuilder HandChecked() {
  ModuleBuilder b("M.K.", 4);
  b.Title("hand check");
  // Length, loop start and loop length count words of two bytes: 100, 10 and 40 make 200 bytes
  // with a loop over bytes 20 to 100, the range --info prints.
  b.Sample(1, {"square", 100, 0, 48, 10, 40});
  b.Sample(2, {"noise", 50, 15, 64, 0, 1});
  // The engine's periods are four times the file's: 428 gives 1712, and the arpeggio goes round
  // 1712, 1356, 1140, one step a tick.
  b.Cell(0, 0, 0, 428, 1, 0x0, 0x47);  // arpeggio C, E, G
  // Finetune is a signed nibble, so 15 is -1 and the period becomes 864 instead of 214 x 4 = 856.
  // The effect's 32 replaces the sample's own volume of 64.
  b.Cell(0, 0, 1, 214, 2, 0xC, 0x20);  // finetune -1 sample at volume 32
  // Starts at 339 x 4 = 1356; five slides in a row of six ticks end at 1316, which then stays.
  b.Cell(0, 0, 2, 339, 1, 0x1, 0x02);  // slide up by 8 a tick from tick 2
  b.Effect(0, 0, 3, 0x8, 0x80);        // pan right
  b.Effect(0, 1, 0, 0xA, 0x02);        // volume down by 2 from tick 2
  b.Effect(0, 1, 1, 0xE, 0xC2);        // cut on tick 3
  // The speed already holds for the row it stands on, so row 1 lasts ticks 7 to 9 and the volume
  // slide beside it gets only two steps, 48 to 46 to 44.
  b.Effect(0, 1, 2, 0xF, 0x03);        // speed 3 from this row on
  b.Cell(0, 1, 3, 428, 1, 0x9, 0x01);  // offset 256, beyond the 200 bytes: starts at the end
  return b;
}

TEST_F(ZirvPlayTest, TicksGiveTheEngineStateAfterEachTick) {
  const std::string file = Write("hand.mod", HandChecked().Build());
  // Ten ticks are six of row 0, three of row 1 and the first of row 2, which shows both speeds and
  // the state left after the effects.
  ASSERT_EQ(Play("--ticks 10 '" + file + "'"), 0) << err_;
  // In each channel the third number marks events of that tick alone: 16 where a note starts, 1
  // where the slide changes the volume, 32 at the cut, which leaves the volume at 32.
  const char* expected[] = {
      R"({"tick":1,"orderPos":0,"patternRow":0,"tickInRow":1,"speed":6,"tempo":125,"ch":[[1712,48,16,1,2,3],[864,32,16,2,2,12],[1356,48,16,1,2,12],[1712,0,2,0,0,15]]})",
      R"({"tick":2,"orderPos":0,"patternRow":0,"tickInRow":2,"speed":6,"tempo":125,"ch":[[1356,48,0,1,2,3],[864,32,0,2,2,12],[1348,48,0,1,2,12],[1712,0,0,0,0,15]]})",
      R"({"tick":3,"orderPos":0,"patternRow":0,"tickInRow":3,"speed":6,"tempo":125,"ch":[[1140,48,0,1,2,3],[864,32,0,2,2,12],[1340,48,0,1,2,12],[1712,0,0,0,0,15]]})",
      R"({"tick":4,"orderPos":0,"patternRow":0,"tickInRow":4,"speed":6,"tempo":125,"ch":[[1712,48,0,1,2,3],[864,32,0,2,2,12],[1332,48,0,1,2,12],[1712,0,0,0,0,15]]})",
      R"({"tick":5,"orderPos":0,"patternRow":0,"tickInRow":5,"speed":6,"tempo":125,"ch":[[1356,48,0,1,2,3],[864,32,0,2,2,12],[1324,48,0,1,2,12],[1712,0,0,0,0,15]]})",
      R"({"tick":6,"orderPos":0,"patternRow":0,"tickInRow":6,"speed":6,"tempo":125,"ch":[[1140,48,0,1,2,3],[864,32,0,2,2,12],[1316,48,0,1,2,12],[1712,0,0,0,0,15]]})",
      R"({"tick":7,"orderPos":0,"patternRow":1,"tickInRow":1,"speed":3,"tempo":125,"ch":[[1712,48,0,1,2,3],[864,32,0,2,2,12],[1316,48,0,1,2,12],[1712,48,20,1,200,15]]})",
      R"({"tick":8,"orderPos":0,"patternRow":1,"tickInRow":2,"speed":3,"tempo":125,"ch":[[1712,46,1,1,2,3],[864,32,0,2,2,12],[1316,48,0,1,2,12],[1712,48,0,1,200,15]]})",
      R"({"tick":9,"orderPos":0,"patternRow":1,"tickInRow":3,"speed":3,"tempo":125,"ch":[[1712,44,1,1,2,3],[864,32,32,2,2,12],[1316,48,0,1,2,12],[1712,48,0,1,200,15]]})",
      R"({"tick":10,"orderPos":0,"patternRow":2,"tickInRow":1,"speed":3,"tempo":125,"ch":[[1712,44,0,1,2,3],[864,32,0,2,2,12],[1316,48,0,1,2,12],[1712,48,0,1,200,15]]})",
  };
  std::istringstream lines(out_);
  std::string line;
  for (const char* want : expected) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, want);
  }
  // An eleventh line would mean that --ticks ran past its count.
  EXPECT_FALSE(std::getline(lines, line));
  EXPECT_EQ(err_, "");
}

TEST_F(ZirvPlayTest, InfoListsHeadSamplesAndOrders) {
  ModuleBuilder b = HandChecked();
  // Three orders are stored but the song length is 2, so the listing has to stop after two; the
  // newline in the expected text rules out a third.
  b.Orders({0, 0, 0}).SongLength(2);
  const std::string file = Write("song with a long name.mod", b.Build());
  ASSERT_EQ(Play("--info '" + file + "'"), 0) << err_;
  for (const char* part : {"tag: \"M.K.\"\n", "channels: 4\n", "songLength: 2\n", "orders: 0 0\n",
                           "\"square\"", "20..100", "\"noise\""}) {
    EXPECT_NE(out_.find(part), std::string::npos) << part << "\n" << out_;
  }
}

TEST_F(ZirvPlayTest, AFileThatCannotBeLoadedGivesOneLineAndFailure) {
  std::vector<uint8_t> cut = HandChecked().Build();
  // The header and tag take 1,084 bytes and the single pattern 1,024, so 1,500 ends inside the
  // pattern.
  cut.resize(1500);
  std::vector<uint8_t> tiny = HandChecked().Build();
  // Ends before the tag at offset 1080; the same bytes give a different reason with and without
  // --as-is.
  tiny.resize(1000);
  const struct {
    std::string name;
    std::vector<uint8_t> bytes;
    const char* options;
    const char* reason;
  } cases[] = {
      {"cut.mod", cut, "--as-is", "runtime error 100"},
      {"tiny.mod", tiny, "--as-is", "shorter than 1,084 bytes"},
      {"tiny.mod", tiny, "", "not a module"},
      {"wide.mod", ModuleBuilder("40CH", 4).Build(), "", "channel count"},
  };
  for (const auto& c : cases) {
    const std::string file = Write(c.name, c.bytes);
    EXPECT_NE(Play(std::string(c.options) + " --ticks 3 '" + file + "'"), 0) << c.name;
    EXPECT_EQ(out_, "") << c.name;
    EXPECT_EQ(err_.find("zirv-play: " + file + ": "), 0u) << err_;
    EXPECT_NE(err_.find(c.reason), std::string::npos) << err_;
    // The first newline is also the last character, so the report is exactly one line. Empty
    // output would give npos on both sides; the checks before this one exclude it.
    EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
  }
  EXPECT_NE(Play("--info '" + Path("missing.mod") + "'"), 0);
  EXPECT_NE(err_.find("missing.mod"), std::string::npos);
}

}  // namespace
}  // namespace zirv::player::test
