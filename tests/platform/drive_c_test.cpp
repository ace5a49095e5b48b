// Drive C: DOS paths stay inside the folder, names match whatever their case, symbolic links
// are never followed, and the default folder is private to the user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/firmware/drive_c.h"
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
      {"readme.txt", "root file"},           // the current directory is the root
      {"\\readme.txt", "root file"},
      {"c:\\sub\\inner.dat", "inner file"},
      {"c:\\SUB\\INNER.DAT", "inner file"},
      {"c:\\sub\\.\\..\\sub\\inner.dat", "inner file"},
      {"c:\\..\\readme.txt", "root file"},   // the root's parent is the root
      {"c:\\sub\\..\\..\\..\\readme.txt", "root file"},
      {"c:\\readme.txtx", "root file"},      // a long extension is cut to three characters
      {"c:\\..\\secret.txt", "error 2"},
      {"..\\..\\secret.txt", "error 2"},
      {"d:\\readme.txt", "error 3"},
      {"c:\\nosuch\\inner.dat", "error 3"},
      {"c:\\readme.txt\\x", "error 3"},      // a file is no folder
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
  EXPECT_EQ(pc.dos().DriveCFiles(), (std::vector<std::string>{"LONGFILE.TEX", "Readme.Txt", "Sub/inner.dat"}));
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

TEST_F(PrivateFolderTest, IsMadeWithModeSevenHundred) {
  std::string folder = DriveC::PrivateFolder();
  EXPECT_EQ(folder, base + "/zirv/drive-c");
  for (const std::string& path : {base + "/zirv", folder}) {
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u) << path;
  }
  // A second time it is simply used.
  EXPECT_EQ(DriveC::PrivateFolder(), folder);
  DriveC drive("");
  EXPECT_EQ(drive.folder(), folder);
}

TEST_F(PrivateFolderTest, RefusesAFolderOthersMayWriteTo) {
  fs::create_directories(base + "/zirv/drive-c");
  chmod((base + "/zirv").c_str(), 0700);
  chmod((base + "/zirv/drive-c").c_str(), 0777);
  EXPECT_THROW(DriveC::PrivateFolder(), std::runtime_error);
  chmod((base + "/zirv/drive-c").c_str(), 0700);
  chmod((base + "/zirv").c_str(), 0770);
  EXPECT_THROW(DriveC::PrivateFolder(), std::runtime_error);
}

TEST_F(PrivateFolderTest, RefusesALinkInPlaceOfTheFolder) {
  fs::create_directories(base + "/zirv");
  chmod((base + "/zirv").c_str(), 0700);
  fs::create_directories(base + "/elsewhere");
  ASSERT_EQ(symlink((base + "/elsewhere").c_str(), (base + "/zirv/drive-c").c_str()), 0);
  try {
    DriveC::PrivateFolder();
    FAIL() << "a link was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zirv
