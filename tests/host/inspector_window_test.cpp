// The real zirv's window with its inspector panel on a virtual X display, as a person meets it:
// the panel read off the screen in its own font, the picture beside it looked at. The marked
// row advances with the show and is the row the song line names; paused, the panel stays on
// the picture shown, and Tab hides and shows it again on the same state; after a seek it shows
// the target's row; the picture beside the panel is 4:3, crisp, and the very picture F12 saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "front/native/inspector_panel.h"
#include "front/native/panel_font.h"
#include "front/native/panel_layout.h"
#include "png_reader.h"
#include "test_files.h"
#include "x_display.h"

namespace zirv::test {
namespace {

using host::InspectorPanel;

std::string ZirvBinary() { return std::string(ZIRV_BINARY_DIR) + "/intro/zirv"; }

// --scale 3 on the display's 1280x1024: a 960x720 window.
constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 720;

// The panel's text, read back from a window grab cell by cell: a cell's paper is the colour of
// its last pixel row (never ink), its ink every pixel of another colour, and the character the
// one whose glyph has exactly that ink. '?' for a cell no glyph matches.
class PanelReader {
 public:
  PanelReader(const XClient::Picture& grab, const host::PanelLayout& layout)
      : grab_(grab), layout_(layout) {}

  std::string Row(int row) const {
    std::string text;
    for (int column = 0; column < InspectorPanel::kColumns; ++column) text += Cell(column, row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  uint32_t Paper(int column, int row) const { return Pixel(column, row, 0, host::kCellHeight - 1); }

 private:
  uint32_t Pixel(int column, int row, int x, int y) const {
    const int s = layout_.scale;
    const int px = layout_.panel.x + (column * host::kCellWidth + x) * s;
    const int py = layout_.panel.y + (row * host::kCellHeight + y) * s;
    if (px < 0 || py < 0 || px >= grab_.width || py >= grab_.height) return 0;
    return grab_.rgb[size_t(py) * size_t(grab_.width) + size_t(px)];
  }
  char Cell(int column, int row) const {
    const uint32_t paper = Paper(column, row);
    host::Glyph ink{};
    for (int y = 0; y < host::kGlyphHeight; ++y) {
      for (int x = 0; x < host::kCellWidth; ++x) {
        if (Pixel(column, row, x, y) != paper) ink[size_t(y)] |= uint8_t(0x20 >> x);
      }
    }
    for (int c = 32; c < 127; ++c) {
      if (host::PanelGlyphOf(uint8_t(c)) == ink) return char(c);
    }
    return '?';
  }

  const XClient::Picture& grab_;
  host::PanelLayout layout_;
};

struct PanelState {
  int songRow = -1;    // the row the song line names
  int markedRow = -1;  // the number on the marked row of the pattern
  std::string song;
};

PanelState ReadState(const XClient::Picture& grab, const host::PanelLayout& layout) {
  PanelReader reader(grab, layout);
  PanelState state;
  state.song = reader.Row(0);
  std::smatch m;
  if (std::regex_search(state.song, m, std::regex("row (\\d\\d)"))) {
    state.songRow = std::stoi(m[1]);
  }
  const std::string marked = reader.Row(InspectorPanel::kMarkedRow);
  if (marked.size() >= 2 && std::isdigit(marked[0]) && std::isdigit(marked[1])) {
    state.markedRow = std::stoi(marked.substr(0, 2));
  }
  return state;
}

// The share of the picture's place in the grab that shows the screenshot's pixel at the place
// crisp scaling takes it from (or a neighbour of it, for the rounding at the edges of a pixel).
double ShareOfTheScreenshot(const XClient::Picture& grab, const host::PictureRect& place,
                            const IndexedPng& png) {
  size_t same = 0, looked = 0;
  for (int y = place.y; y < place.y + place.h; y += 3) {
    for (int x = place.x; x < place.x + place.w; x += 3) {
      const int sx = (x - place.x) * 320 / place.w;
      const int sy = (y - place.y) * 200 / place.h;
      const uint32_t seen = grab.rgb[size_t(y) * size_t(grab.width) + size_t(x)];
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy) {
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const int px = std::clamp(sx + dx, 0, 319);
          const int py = std::clamp(sy + dy, 0, 199);
          const uint8_t c = png.pixels[size_t(py) * 320 + size_t(px)];
          const uint32_t rgb = uint32_t(png.rgb[c * 3u]) << 16 |
                               uint32_t(png.rgb[c * 3u + 1]) << 8 | png.rgb[c * 3u + 2];
          found = rgb == seen;
        }
      }
      same += found;
      ++looked;
    }
  }
  return looked ? double(same) / double(looked) : 0;
}

std::string ReadFileText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

class InspectorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Exists(ZirvBinary())) GTEST_SKIP() << "zirv is not built yet";
    if (!client_.loaded()) GTEST_SKIP() << "the X client libraries are not installed";
    if (!server_.running()) GTEST_SKIP() << "Xvfb is not installed or would not start";
    ASSERT_TRUE(client_.Connect(server_.display()));
  }
  void Keep(const XClient::Picture& p, const std::string& name) {
    const char* dir = std::getenv("ZIRV_TEST_ARTIFACTS");
    if (!dir || p.rgb.empty()) return;
    if (std::FILE* f = std::fopen((std::string(dir) + "/" + name + ".ppm").c_str(), "wb")) {
      std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
      for (uint32_t c : p.rgb) {
        const uint8_t rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        std::fwrite(rgb, 1, 3, f);
      }
      std::fclose(f);
    }
  }

  Xvfb server_;
  XClient client_;
  TempDir folder_;
};

TEST_F(InspectorWindow, ThePanelFollowsThePictureShownInEveryMode) {
  ChildProcess zirv({ZirvBinary(), "--drive-c", folder_ / "c", "--scale", "3", "--inspect",
                     "--start", "30", "-gus"},
                    folder_.path(), {{"DISPLAY", server_.display()}, {"SDL_AUDIODRIVER", "dummy"}});
  Window w = client_.WaitForWindow("zirv", 30);
  ASSERT_NE(w, 0u) << "no window; stderr: " << ReadFileText(folder_ / "stderr.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const host::PanelLayout beside =
      host::PlaceWithPanel(kWindowWidth, kWindowHeight, true, false, true, InspectorPanel::kWidth,
                           InspectorPanel::kHeight);
  ASSERT_FALSE(beside.over);

  // Playing: the marked row moves on, and is always the row the song line names.
  std::vector<int> rows;
  for (int i = 0; i < 5; ++i) {
    const XClient::Picture grab = client_.Grab(w);
    ASSERT_EQ(grab.width, kWindowWidth);
    ASSERT_EQ(grab.height, kWindowHeight);
    const PanelState s = ReadState(grab, beside);
    EXPECT_EQ(s.markedRow, s.songRow) << s.song;
    rows.push_back(s.markedRow);
    if (i == 0) Keep(grab, "inspector-window");
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
  }
  std::set<int> distinct(rows.begin(), rows.end());
  EXPECT_GE(distinct.size(), 4u) << "the marked row did not advance";
  EXPECT_EQ(distinct.count(-1), 0u);

  // Paused: the panel and the picture stand still, and F12 saves the picture beside the panel.
  auto press = [&](KeySym key) {
    client_.PressKey(w, key);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  };
  press(XK_space);
  const XClient::Picture paused = client_.Grab(w);
  const PanelState still = ReadState(paused, beside);
  press(XK_F12);
  const XClient::Picture later = client_.Grab(w);
  EXPECT_EQ(ReadState(later, beside).song, still.song);
  EXPECT_EQ(still.markedRow, still.songRow);
  const IndexedPng shot = ReadIndexedPng(folder_ / "zirv-0001.png");
  ASSERT_TRUE(shot.ok) << "no screenshot";
  // 4:3 beside the panel, at the place the layout gives, and crisp.
  EXPECT_NEAR(double(beside.picture.w) / double(beside.picture.h), 4.0 / 3.0, 0.01);
  EXPECT_GT(ShareOfTheScreenshot(paused, beside.picture, shot), 0.99);

  // Tab hides the panel (the picture takes the window) and shows it again on the same state.
  press(XK_Tab);
  const XClient::Picture hidden = client_.Grab(w);
  const host::PanelLayout alone =
      host::PlaceWithPanel(kWindowWidth, kWindowHeight, true, false, false, 0, 0);
  EXPECT_EQ(alone.picture.w, kWindowWidth);
  EXPECT_GT(ShareOfTheScreenshot(hidden, alone.picture, shot), 0.99);
  press(XK_Tab);
  EXPECT_EQ(ReadState(client_.Grab(w), beside).song, still.song);

  // A seek 5 s on, still paused: the panel shows the target's row, on the target's picture.
  press(XK_Right);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const PanelState sought = ReadState(client_.Grab(w), beside);
  EXPECT_NE(sought.song, still.song);
  EXPECT_EQ(sought.markedRow, sought.songRow) << sought.song;
  EXPECT_NE(sought.markedRow, -1);

  press(XK_Escape);
  EXPECT_EQ(zirv.Wait(20), 0) << ReadFileText(folder_ / "stderr.txt");
}

}  // namespace
}  // namespace zirv::test
