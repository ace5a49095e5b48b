// Drive C: DOS paths stay inside the folder, names match whatever their case, symbolic links
// are never followed, and the default folder is private to the user.
#include "platform/firmware/drive_c.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pc.h"
#include "support/machine_fixture.h"

namespace zirv {
namespace {

namespace fs = std::filesystem;
using platform::DriveC;
using test_support::MachineFixture;

// The drive's folder sits inside a parent folder of the test's own, so that a path that got
// out would find the parent's files.
class DriveCTest : public ::testing::Test {
 protected:
  DriveCTest() {
    parent = pc.driveC + "-outside";
    fs::create_directory(parent);
    Write(parent + "/SECRET.TXT", "outside");
    Write(pc.HostPath("Readme.Txt"), "root file");
    fs::create_directory(pc.HostPath("Sub"));
    Write(pc.HostPath("Sub/inner.dat"), "inner file");
  }
  ~DriveCTest() override {
    std::error_code ignored;
    fs::remove_all(parent, ignored);
  }

  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The contents of the file a DOS path opens, or the DOS error as "error N".
  std::string OpenAndRead(const std::string& path) {
    uint16_t h = 0;
    if (uint16_t e = pc::DosOpen(path, h)) return "error " + std::to_string(e);
    char buffer[64];
    uint16_t done = 0;
    pc::DosRead(h, buffer, sizeof buffer, done);
    pc::DosClose(h);
    return std::string(buffer, done);
  }

  MachineFixture pc;
  std::string parent;
};

TEST_F(DriveCTest, PathsResolveInsideTheFolderWhateverTheirCase) {
  struct Case {
    const char* path;
    const char* result;
  };
  const std::string outside = fs::path(parent).filename().string();
  const Case cases[] = {
      {"c:\\readme.txt", "root file"},
      {"C:\\README.TXT", "root file"},
      {"c:/ReadMe.txt", "root file"},
      {"readme.txt", "root file"},  // the current directory is the root
      {"\\readme.txt", "root file"},
      {"c:\\sub\\inner.dat", "inner file"},
      {"c:\\SUB\\INNER.DAT", "inner file"},
      {"c:\\sub\\.\\..\\sub\\inner.dat", "inner file"},
      {"c:\\..\\readme.txt", "root file"},  // the root's parent is the root
      {"c:\\sub\\..\\..\\..\\readme.txt", "root file"},
      {"c:\\readme.txtx", "root file"},  // a long extension is cut to three characters
      {"c:\\..\\secret.txt", "error 2"},
      {"..\\..\\secret.txt", "error 2"},
      {"d:\\readme.txt", "error 3"},
      {"c:\\nosuch\\inner.dat", "error 3"},
      {"c:\\readme.txt\\x", "error 3"},  // a file is no folder
      {"c:\\", "error 3"},
      {"", "error 3"},
      {"c:\\sub\\", "error 3"},
      {"c:\\sub", "error 5"},
      {"c:\\sub\\..", "error 5"},
      {"c:\\a.b.c", "error 3"},
      {"c:\\what?.txt", "error 3"},
      {"c:\\sp ace.txt", "error 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenAndRead(c.path), c.result) << c.path;
  // The parent's files can be named in no way at all.
  EXPECT_EQ(OpenAndRead("c:\\..\\" + outside + "\\secret.txt"), "error 3");
}

TEST_F(DriveCTest, NewFilesAreNamedAsDosSpellsThemAndOldOnesKeepTheirName) {
  uint16_t h = 0, done = 0;
  ASSERT_EQ(pc::DosCreate("c:\\longfilename.text", h), 0);
  pc::DosClose(h);
  EXPECT_TRUE(pc.HasFile("LONGFILE.TEX"));
  ASSERT_EQ(pc::DosCreate("c:\\README.TXT", h), 0);
  pc::DosWrite(h, "replaced", 8, done);
  pc::DosClose(h);
  EXPECT_EQ(Read(pc.HostPath("Readme.Txt")), "replaced");
  EXPECT_FALSE(pc.HasFile("README.TXT"));
  EXPECT_EQ(pc.dos().DriveCFiles(),
            (std::vector<std::string>{"LONGFILE.TEX", "Readme.Txt", "Sub/inner.dat"}));
}

TEST_F(DriveCTest, SymbolicLinksAreNeverFollowed) {
  const std::string secret = parent + "/SECRET.TXT";
  ASSERT_EQ(symlink(secret.c_str(), pc.HostPath("LINK.TXT").c_str()), 0);
  ASSERT_EQ(symlink((parent + "/CREATED.TXT").c_str(), pc.HostPath("DANGLING.TXT").c_str()), 0);
  ASSERT_EQ(symlink(parent.c_str(), pc.HostPath("OUT").c_str()), 0);
  uint16_t h = 0;
  EXPECT_EQ(OpenAndRead("c:\\link.txt"), "error 5");
  // Creating or replacing through a link would write outside: refused.
  EXPECT_EQ(pc::DosCreate("c:\\link.txt", h), pc::kDosAccessDenied);
  EXPECT_EQ(pc::DosCreate("c:\\dangling.txt", h), pc::kDosAccessDenied);
  EXPECT_EQ(pc::DosDelete("c:\\link.txt"), pc::kDosAccessDenied);
  // A linked folder leads nowhere.
  EXPECT_EQ(OpenAndRead("c:\\out\\secret.txt"), "error 3");
  EXPECT_EQ(pc::DosCreate("c:\\out\\new.txt", h), pc::kDosPathNotFound);
  EXPECT_EQ(Read(secret), "outside");
  EXPECT_FALSE(fs::exists(parent + "/CREATED.TXT"));
  EXPECT_FALSE(fs::exists(parent + "/NEW.TXT"));
  EXPECT_TRUE(fs::is_symlink(pc.HostPath("LINK.TXT")));
}

// ---- The default folder -------------------------------------------------------------------------

class PrivateFolderTest : public ::testing::Test {
 protected:
  PrivateFolderTest() {
    char name[] = "/tmp/zirv-runtime-XXXXXX";
    base = mkdtemp(name);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    hadOld = old != nullptr;
    if (old) oldValue = old;
    setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  }
  ~PrivateFolderTest() override {
    if (hadOld) {
      setenv("XDG_RUNTIME_DIR", oldValue.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  std::string base;
  bool hadOld = false;
  std::string oldValue;
};

TEST_F(PrivateFolderTest, IsMadeWithModeSevenHundredAndEachDriveHasItsOwnFolderInIt) {
  std::string folder = DriveC::PrivateFolder();
  EXPECT_EQ(folder, base + "/zirv");
  auto mode = [](const std::string& path) {
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << path;
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(folder), 0700u);
  // A second time it is simply used.
  EXPECT_EQ(DriveC::PrivateFolder(), folder);
  std::string first, second;
  {
    DriveC one("");
    DriveC two("");
    first = one.folder();
    second = two.folder();
    EXPECT_EQ(first.rfind(folder + "/drive-c-" + std::to_string(getpid()) + "-", 0), 0u) << first;
    EXPECT_NE(first, second);
    EXPECT_EQ(mode(first), 0700u);
    std::ofstream(first + "/FILE.DAT") << "a run's file";
  }
  // Each goes with its drive, whatever it holds.
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

TEST_F(PrivateFolderTest, AFolderLeftByAKilledRunIsRemovedAndALiveOneKept) {
  const std::string folder = DriveC::PrivateFolder();
  // A process that has ended, and one that lives (this one, holding its drive).
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const std::string left = folder + "/drive-c-" + std::to_string(child) + "-killed";
  fs::create_directories(left + "/SUB");
  std::ofstream(left + "/SUB/$$ZIRV$$.MOD") << "half a module";
  const std::string other = folder + "/other-files";
  fs::create_directories(other);
  DriveC live("");
  DriveC next("");
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(live.folder()));
  EXPECT_TRUE(fs::exists(other)) << "only run folders are swept";
}

TEST_F(PrivateFolderTest, RefusesAFolderOthersMayWriteTo) {
  fs::create_directories(base + "/zirv");
  for (mode_t mode : {0777, 0770, 0702}) {
    chmod((base + "/zirv").c_str(), mode);
    EXPECT_THROW(DriveC::PrivateFolder(), std::runtime_error) << std::oct << mode;
    EXPECT_THROW(DriveC(""), std::runtime_error) << std::oct << mode;
  }
}

TEST_F(PrivateFolderTest, RefusesALinkInPlaceOfTheFolder) {
  fs::create_directories(base + "/elsewhere");
  chmod((base + "/elsewhere").c_str(), 0700);
  ASSERT_EQ(symlink((base + "/elsewhere").c_str(), (base + "/zirv").c_str()), 0);
  try {
    DriveC drive("");
    FAIL() << "a link was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_empty(base + "/elsewhere"));
}

// A folder the user names is the drive of one run at a time.
TEST(DriveCLock, ASecondDriveOnTheSameFolderIsRefused) {
  char name[] = "/tmp/zirv-lock-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  {
    DriveC first(name);
    try {
      DriveC second(name);
      FAIL() << "a second drive on the folder was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("drive C (") + name + ") is in use by another run");
    }
  }
  DriveC again(name);  // free again once the first has gone
  EXPECT_EQ(again.folder(), name);
  std::error_code ignored;
  fs::remove_all(name, ignored);
}

// The listing names regular files only, never through a link, and stops at a sane count.
TEST_F(DriveCTest, TheListingHoldsRegularFilesOnlyAndStops) {
  ASSERT_EQ(symlink((parent + "/SECRET.TXT").c_str(), pc.HostPath("LINK.TXT").c_str()), 0);
  ASSERT_EQ(symlink(parent.c_str(), pc.HostPath("OUT").c_str()), 0);
  ASSERT_EQ(mkfifo(pc.HostPath("PIPE").c_str(), 0600), 0);
  bool cut = true;
  EXPECT_EQ(pc.dos().DriveCFiles(&cut), (std::vector<std::string>{"Readme.Txt", "Sub/inner.dat"}));
  EXPECT_FALSE(cut);
  for (int i = 0; i < 1100; ++i) Write(pc.HostPath("Sub/F" + std::to_string(i)), "");
  EXPECT_EQ(pc.dos().DriveCFiles(&cut).size(), 1000u);
  EXPECT_TRUE(cut);
}

}  // namespace
}  // namespace zirv
