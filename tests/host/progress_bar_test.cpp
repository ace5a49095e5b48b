#include "front/native/progress_bar.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "mini_pc.h"

namespace zirv::host {
namespace {

std::string Drain(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  return out;
}

TEST(ProgressBar, LineShowsSongTimeAndRate) {
  SongPosition song{12, 40};
  std::string line = ProgressBar::Line(&song, 83.45, 412.4, 80);
  EXPECT_NE(line.find(" 12/40"), std::string::npos) << line;
  EXPECT_NE(line.find("1:23.5"), std::string::npos) << line;
  EXPECT_NE(line.find("412 fps"), std::string::npos) << line;
  // 12 of 40 filled is 30% of the bar.
  size_t open = line.find('['), close = line.find(']');
  ASSERT_NE(close, std::string::npos);
  std::string bar = line.substr(open + 1, close - open - 1);
  EXPECT_EQ(std::count(bar.begin(), bar.end(), '#'), long(bar.size() * 12 / 40)) << bar;
  EXPECT_LE(line.size(), 79u);

  // Narrow terminals lose the bar first, never get a line wider than themselves.
  std::string narrow = ProgressBar::Line(&song, 83.45, 412.4, 30);
  EXPECT_LE(narrow.size(), 29u);
  EXPECT_EQ(narrow.find('['), std::string::npos) << narrow;
  // Before the song plays there is only time and rate.
  std::string early = ProgressBar::Line(nullptr, 0.5, 70, 80);
  EXPECT_EQ(early.find('['), std::string::npos);
  EXPECT_NE(early.find("0:00.5"), std::string::npos) << early;
  // A position past the end (the song wrapped) still draws a full bar, not more.
  SongPosition past{45, 40};
  std::string full = ProgressBar::Line(&past, 1, 1, 80);
  EXPECT_EQ(full.find('-'), std::string::npos) << full;
}

TEST(ProgressBar, SilentWhenNotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  test::MiniPc pc;
  {
    ProgressBar bar(*pc.machine, nullptr, fds[1]);
    EXPECT_FALSE(bar.enabled());
    pc.machine->AddFrameSink(&bar);
    pc.RunShow(0, 30, 0);
  }
  EXPECT_EQ(Drain(fds[0]), "");
  close(fds[0]);
  close(fds[1]);
}

TEST(ProgressBar, DrawsOnOneLineAndErasesIt) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  test::MiniPc pc;
  int calls = 0;
  ProgressBar bar(
      *pc.machine,
      [&](SongPosition& song) {
        ++calls;
        song = SongPosition{3, 10};
        return true;
      },
      fds[1], true);
  pc.machine->AddFrameSink(&bar);
  pc.RunShow(0, 20, 0);
  std::string drawn = Drain(fds[0]);
  EXPECT_EQ(drawn.rfind("\r[", 0), 0u) << drawn;
  EXPECT_NE(drawn.find(" 3/10"), std::string::npos);
  EXPECT_EQ(drawn.find('\n'), std::string::npos);  // always the same line
  EXPECT_GE(calls, 1);
  // Not redrawn for every frame: a few times a second of wall time.
  EXPECT_LT(calls, 20);
  bar.Erase();
  EXPECT_EQ(Drain(fds[0]), "\r\033[K");
  bar.Erase();  // nothing drawn, nothing to erase
  EXPECT_EQ(Drain(fds[0]), "");
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace zirv::host
