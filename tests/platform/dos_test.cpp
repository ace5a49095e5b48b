// DOS as the program sees it: command line, environment, console, the key wait and files
// with DOS's handles and error numbers.
#include "platform/firmware/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/devices/keyboard_controller.h"
#include "platform/pc.h"
#include "support/machine_fixture.h"

namespace zirv {
namespace {

using test_support::DefaultTestConfig;
using test_support::MachineFixture;

// Parameters count from 1, and index 0 gives the program's own path, so two arguments make a count
// of 2 with "second" at index 2.
TEST(Dos, CommandLineAndEnvironmentAreThoseOfTheConfiguration) {
  platform::MachineConfig config = DefaultTestConfig();
  config.dosArguments = {"-sb", "second"};
  config.environment = {{"BLASTER", "A220 I7 D1 T4"}, {"EMPTY", ""}};
  MachineFixture pc(config);
  EXPECT_EQ(pc::ParamCount(), 2);
  EXPECT_EQ(pc::ParamStr(1), "-sb");
  EXPECT_EQ(pc::ParamStr(2), "second");
  // An index past the last argument gives an empty string rather than an error.
  EXPECT_EQ(pc::ParamStr(3), "");
  EXPECT_EQ(pc::ParamStr(0), "C:\\ZIRV.EXE");
  EXPECT_EQ(pc::GetEnv("BLASTER"), "A220 I7 D1 T4");
  // The variable's name matches whatever its case.
  EXPECT_EQ(pc::GetEnv("blaster"), "A220 I7 D1 T4");
  EXPECT_EQ(pc::GetEnv("ULTRASND"), "");
  // A variable set to nothing and one that is not set, such as ULTRASND above, both read as an
  // empty string.
  EXPECT_EQ(pc::GetEnv("EMPTY"), "");
}

TEST(Dos, ConsoleOutputReachesTheSinkAndTheTranscript) {
  MachineFixture pc;
  std::string sunk;
  pc.dos().SetConsoleSink([&](std::string_view text) { sunk.append(text); });
  pc::WriteText("Port ");
  pc::WriteText("220");
  pc::WriteChar('!');
  // An empty WriteLine adds only the line end, which closes "Port 220!" built up by the three
  // calls before it.
  pc::WriteLine("");
  pc::WriteLine("(G)US or (S)oundBlaster?");
  uint16_t done = 0;
  // Handle 1 is standard output and needs no open. The write goes the same way as the console
  // calls, adds no line end and reports its 9 bytes in done.
  pc::DosWrite(1, "to stdout", 9, done);
  const char* expected = "Port 220!\n(G)US or (S)oundBlaster?\nto stdout";
  EXPECT_EQ(pc.transcript(), expected);
  EXPECT_EQ(sunk, expected);
  EXPECT_EQ(done, 9);
}

TEST(Dos, ReadKeyAsksTheHostWhileTheBufferIsEmpty) {
  MachineFixture pc;
  int waits = 0;
  // The hook has to supply a key or throw. A count of one wait shows that ReadKey does not ask
  // again once a key has arrived.
  pc.dos().SetKeyWaitHook([&] {
    ++waits;
    // The host's terminal gives an "s": its make and break code.
    pc.machine->services().keyboard->QueueScanCode(0x1F);
    // A break code is the make code with bit 7 set: 0x1F + 0x80 = 0x9F. It produces no character
    // of its own.
    pc.machine->services().keyboard->QueueScanCode(0x9F);
  });
  char key{};
  pc.Run([&] { key = pc::ReadKey(); });
  EXPECT_EQ(key, 's');
  EXPECT_EQ(waits, 1);
  // Nothing was echoed.
  EXPECT_EQ(pc.transcript(), "");
}

TEST(Dos, EndedConsoleInputStopsTheKeyWait) {
  MachineFixture pc;
  // No key is queued, so the exception is what ends the wait. It has to pass through ReadKey and
  // Run unchanged for the exit code to reach the handler below.
  pc.dos().SetKeyWaitHook([] { throw platform::MachineStopped{2, "console input ended"}; });
  try {
    pc.Run([] { pc::ReadKey(); });
    FAIL() << "the key wait did not end";
  } catch (const platform::MachineStopped& stop) {
    EXPECT_EQ(stop.hostExitCode, 2);
  }
}

TEST(Dos, ReadKeyWaitsWithInterruptsEnabledAndGivesTheFlagBack) {
  MachineFixture pc;
  pc.machine->services().keyboard->QueueScanCode(0x39);
  char key{};
  bool enabledAfter{};
  pc.Run([&] {
    // The space bar's code is already queued, but its interrupt is held off from here. ReadKey
    // must enable interrupts for its wait and disable them again before it returns.
    pc::DisableInterrupts();
    key = pc::ReadKey();
    enabledAfter = pc::InterruptsEnabled();
  });
  EXPECT_EQ(key, ' ');
  EXPECT_FALSE(enabledAfter);
}

TEST(Dos, InterruptVectorsThroughFunctions25hAnd35h) {
  MachineFixture pc;
  pc::Registers set;
  // AH holds the function, 25h, and AL the vector number, 60h. The new address goes in as DS:DX;
  // function 35h below returns it in ES:BX.
  set.setAx(0x2560);
  set.ds = 0x1234;
  set.setDx(0x5678);
  pc::Interrupt(0x21, set);
  pc::Registers get;
  get.setAx(0x3560);
  pc::Interrupt(0x21, get);
  EXPECT_EQ(get.es, 0x1234);
  EXPECT_EQ(get.bx(), 0x5678);
  // FarPtr takes the offset first, so 1234:5678 is written {0x5678, 0x1234}.
  EXPECT_EQ(pc::GetVector(0x60), (pc::FarPtr{0x5678, 0x1234}));
}

// ---- Files ------------------------------------------------------------------------------------

TEST(DosFiles, WrittenBytesReadBackWithSeeks) {
  MachineFixture pc;
  uint16_t h = 0;
  ASSERT_EQ(pc::DosCreate("c:\\$$zirv$$.mod", h), 0);
  EXPECT_EQ(h, platform::Dos::kFirstFileHandle);
  uint16_t done = 0;
  EXPECT_EQ(pc::DosWrite(h, "0123456789", 10, done), 0);
  EXPECT_EQ(done, 10);
  EXPECT_EQ(pc::DosClose(h), 0);
  // The name was given in lower case, but the new file on the host is spelled in capitals.
  EXPECT_EQ(pc.ReadFile("$$ZIRV$$.MOD"), "0123456789");

  ASSERT_EQ(pc::DosOpen("C:\\$$ZIRV$$.MOD", h), 0);
  char buffer[16] = {};
  uint32_t position = 0;
  EXPECT_EQ(pc::DosSeek(h, 3, pc::SeekOrigin::Start, position), 0);
  EXPECT_EQ(position, 3u);
  // Reading moves the position on: 3 + 4 = 7, so the seek of -2 that follows lands on 5.
  EXPECT_EQ(pc::DosRead(h, buffer, 4, done), 0);
  EXPECT_EQ(std::string(buffer, done), "3456");
  EXPECT_EQ(pc::DosSeek(h, -2, pc::SeekOrigin::Current, position), 0);
  EXPECT_EQ(position, 5u);
  EXPECT_EQ(pc::DosSeek(h, -1, pc::SeekOrigin::End, position), 0);
  EXPECT_EQ(position, 9u);
  // At the end: fewer bytes than asked, and no error.
  EXPECT_EQ(pc::DosRead(h, buffer, 16, done), 0);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(pc::DosRead(h, buffer, 16, done), 0);
  EXPECT_EQ(done, 0);
  // A position before the start is refused and the old one kept.
  EXPECT_NE(pc::DosSeek(h, -11, pc::SeekOrigin::End, position), 0);
  // A seek of 0 from the current position only reports it. The refused seek asked for 10 - 11 =
  // -1, so the position is still 10, where the last read ended.
  EXPECT_EQ(pc::DosSeek(h, 0, pc::SeekOrigin::Current, position), 0);
  EXPECT_EQ(position, 10u);
  // Opened for reading only.
  EXPECT_EQ(pc::DosWrite(h, "x", 1, done), pc::kDosAccessDenied);
  EXPECT_EQ(pc::DosClose(h), 0);
  EXPECT_EQ(pc::DosClose(h), pc::kDosInvalidHandle);

  EXPECT_EQ(pc::DosDelete("c:\\$$zirv$$.mod"), 0);
  EXPECT_FALSE(pc.HasFile("$$ZIRV$$.MOD"));
  EXPECT_EQ(pc::DosDelete("c:\\$$zirv$$.mod"), pc::kDosFileNotFound);
}

TEST(DosFiles, CreateReplacesAnExistingFile) {
  MachineFixture pc;
  // The old content is longer than the new, so bytes left over from it would show in the
  // comparison.
  pc.WriteFile("OLD.DAT", "a much longer old content");
  uint16_t h = 0, done = 0;
  ASSERT_EQ(pc::DosCreate("c:\\old.dat", h), 0);
  pc::DosWrite(h, "new", 3, done);
  pc::DosClose(h);
  EXPECT_EQ(pc.ReadFile("OLD.DAT"), "new");
}

TEST(DosFiles, WritingNothingCutsTheFileAtThePosition) {
  MachineFixture pc;
  uint16_t h = 0, done = 0;
  uint32_t position = 0;
  ASSERT_EQ(pc::DosCreate("c:\\cut.dat", h), 0);
  pc::DosWrite(h, "0123456789", 10, done);
  pc::DosSeek(h, 4, pc::SeekOrigin::Start, position);
  // In DOS a write of zero bytes sets the file's length to the current position. Returning early
  // on a count of 0 would leave all ten bytes instead of the first four.
  EXPECT_EQ(pc::DosWrite(h, "", 0, done), 0);
  pc::DosClose(h);
  EXPECT_EQ(pc.ReadFile("CUT.DAT"), "0123");
}

TEST(DosFiles, HandlesRunOutAfterFifteenFiles) {
  MachineFixture pc;
  std::vector<uint16_t> handles;
  // The files stay open on purpose. Numbers start at 5, so fifteen of them use 5 to 19.
  for (int i = 0; i < 15; ++i) {
    uint16_t h = 0;
    ASSERT_EQ(pc::DosCreate("c:\\f" + std::to_string(i), h), 0);
    handles.push_back(h);
  }
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  uint16_t h = 0;
  EXPECT_EQ(pc::DosCreate("c:\\one.more", h), pc::kDosTooManyOpenFiles);
  // The file exists, so the refusal comes from the lack of a handle and not from the name.
  EXPECT_EQ(pc::DosOpen("c:\\f0", h), pc::kDosTooManyOpenFiles);
  // This frees handle 8, and the next open must reuse that number. The file f0 is still open
  // through the first handle, which does not prevent a second open.
  pc::DosClose(handles[3]);
  EXPECT_EQ(pc::DosOpen("c:\\f0", h), 0);
  EXPECT_EQ(h, handles[3]);
}

TEST(DosFiles, ErrorNumbers) {
  MachineFixture pc;
  pc.WriteFile("READONLY.DAT", "x");
  // The host's mode bits serve as DOS's read-only attribute.
  chmod(pc.HostPath("READONLY.DAT").c_str(), 0444);
  std::filesystem::create_directory(pc.HostPath("SUB"));
  struct Case {
    const char* what;
    uint16_t result;
    uint16_t expected;
  };
  uint16_t h = 0, done = 0;
  uint32_t position = 0;
  char byte = 0;
  // The calls run in order while the table is built, before any result is compared. Each open and
  // create in it is expected to fail, so handle 9 stays unknown although it is a number a file
  // could get.
  const Case cases[] = {
      {"open a missing file", pc::DosOpen("c:\\nothere.mod", h), pc::kDosFileNotFound},
      {"open in a missing folder", pc::DosOpen("c:\\nofolder\\x", h), pc::kDosPathNotFound},
      {"open on another drive", pc::DosOpen("d:\\x", h), pc::kDosPathNotFound},
      {"open a folder", pc::DosOpen("c:\\sub", h), pc::kDosAccessDenied},
      {"create over a folder", pc::DosCreate("c:\\sub", h), pc::kDosAccessDenied},
      {"create over a read-only file", pc::DosCreate("c:\\readonly.dat", h), pc::kDosAccessDenied},
      {"delete a read-only file", pc::DosDelete("c:\\readonly.dat"), pc::kDosAccessDenied},
      {"delete a folder", pc::DosDelete("c:\\sub"), pc::kDosAccessDenied},
      {"delete a missing file", pc::DosDelete("c:\\nothere"), pc::kDosFileNotFound},
      {"a wildcard name", pc::DosOpen("c:\\*.mod", h), pc::kDosPathNotFound},
      {"read an unknown handle", pc::DosRead(9, &byte, 1, done), pc::kDosInvalidHandle},
      {"write an unknown handle", pc::DosWrite(9, &byte, 1, done), pc::kDosInvalidHandle},
      {"seek an unknown handle", pc::DosSeek(9, 0, pc::SeekOrigin::Start, position),
       pc::kDosInvalidHandle},
      {"close a device handle", pc::DosClose(0), pc::kDosInvalidHandle},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  // The refused create and delete must also leave the file's content alone, not just return an
  // error.
  EXPECT_EQ(pc.ReadFile("READONLY.DAT"), "x");
}

}  // namespace
}  // namespace zirv
