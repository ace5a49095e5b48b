// The runtime: the conventional-memory heap, the termination chain, Halt and the fatal
// runtime errors with their console line and exit code.
#include "platform/firmware/runtime.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/pc.h"
#include "support/machine_fixture.h"

namespace zirv {
namespace {

using test_support::DefaultTestConfig;
using test_support::MachineFixture;

// The termination procedures of the programs below write to the console, so the transcript
// shows when they ran relative to the runtime's own line.
pc::ExitProcedure savedExit = nullptr;
pc::ExitProcedure savedExitB = nullptr;

void FirstExit() {
  pc::SetExitProc(savedExit);
  pc::WriteLine("first exit");
}

void SecondExit() {
  pc::SetExitProc(savedExitB);
  pc::WriteLine("second exit");
}

void JoinBoth() {
  savedExit = pc::ExitProc();
  pc::SetExitProc(FirstExit);
  savedExitB = pc::ExitProc();
  pc::SetExitProc(SecondExit);
}

TEST(RuntimeHeap, BlocksStartAtOffsetZeroOfTheirOwnSegment) {
  MachineFixture pc;
  uint32_t before = pc::MemAvail();
  EXPECT_EQ(before, (0xA000u - 0x1000u) * 16u);
  pc::FarPtr a = pc::GetMem(1);
  pc::FarPtr b = pc::GetMem(65535);
  pc::FarPtr c = pc::GetMem(17);
  EXPECT_EQ(a, (pc::FarPtr{0, 0x1000}));
  EXPECT_EQ(b, (pc::FarPtr{0, 0x1001}));  // one byte takes one paragraph
  EXPECT_EQ(c, (pc::FarPtr{0, 0x2001}));  // 65,535 bytes take exactly 64 KB
  EXPECT_EQ(pc::MemAvail(), before - 16u - 65536u - 32u);
}

TEST(RuntimeHeap, FirstFitReusesFreedBlocksAndMergesNeighbours) {
  MachineFixture pc;
  uint32_t whole = pc::MaxAvail();
  pc::FarPtr a = pc::GetMem(1000);
  pc::FarPtr b = pc::GetMem(4000);
  pc::FarPtr c = pc::GetMem(1000);
  pc::FreeMem(b, 4000);
  // The hole left by b is the first that fits, so a smaller block goes there.
  pc::FarPtr d = pc::GetMem(2000);
  EXPECT_EQ(d, b);
  // A block larger than the hole goes past c.
  pc::FarPtr e = pc::GetMem(3000);
  EXPECT_GT(e.segment, c.segment);
  for (auto [block, bytes] : {std::pair{a, 1000u}, {c, 1000u}, {d, 2000u}, {e, 3000u}}) {
    pc::FreeMem(block, bytes);
  }
  // Everything merged back into one block.
  EXPECT_EQ(pc::MaxAvail(), whole);
  EXPECT_EQ(pc::MemAvail(), whole);
}

TEST(RuntimeHeap, ConventionalMemorySizeSetsTheHeapEnd) {
  platform::MachineConfig config = DefaultTestConfig();
  config.conventionalKb = 128;
  MachineFixture pc(config);
  EXPECT_EQ(pc::MemAvail(), (128u * 64u - 0x1000u) * 16u);
  EXPECT_EQ(pc.machine->services().runtime->heapEnd(), 0x2000);
}

TEST(RuntimeHeap, ExhaustionIsRuntimeError203AfterTheExitChain) {
  MachineFixture pc;
  uint16_t code = pc.Run([] {
    JoinBoth();
    pc::GetMem(300000);
    pc::GetMem(300000);  // 576 KB in all: the second cannot be met
    pc::WriteLine("not reached");
  });
  EXPECT_EQ(code, 203);
  EXPECT_EQ(pc.transcript(), "second exit\nfirst exit\nRuntime error 203\n");
}

TEST(RuntimeHeap, FreeingMemoryNotHeldIsAnInvalidPointerOperation) {
  MachineFixture pc;
  uint16_t code = pc.Run([] {
    pc::FarPtr block = pc::GetMem(100);
    pc::FreeMem(block, 100);
    pc::FreeMem(block, 100);
  });
  EXPECT_EQ(code, 204);
  EXPECT_EQ(pc.transcript(), "Runtime error 204\n");
}

TEST(RuntimeExit, ReturnFromTheEntryRunsTheChainWithExitCodeZero) {
  MachineFixture pc;
  EXPECT_EQ(pc.Run([] { JoinBoth(); }), 0);
  EXPECT_EQ(pc.transcript(), "second exit\nfirst exit\n");
  EXPECT_EQ(pc::ExitProc(), nullptr);
}

TEST(RuntimeExit, HaltRunsTheChainInReverseOrderOfJoining) {
  MachineFixture pc;
  EXPECT_EQ(pc.Run([] {
    JoinBoth();
    pc::Halt(7);
  }),
            7);
  EXPECT_EQ(pc.transcript(), "second exit\nfirst exit\n");
}

void HaltingExit() {
  pc::SetExitProc(savedExitB);
  pc::WriteLine("halting exit");
  pc::Halt(9);
}

void FailingExit() {
  pc::SetExitProc(savedExitB);
  pc::WriteLine("failing exit");
  pc::RunError(101);
}

TEST(RuntimeExit, HaltOrRunErrorInsideTheChainEndsAtOnce) {
  {
    MachineFixture pc;
    EXPECT_EQ(pc.Run([] {
      savedExit = pc::ExitProc();
      pc::SetExitProc(FirstExit);
      savedExitB = pc::ExitProc();
      pc::SetExitProc(HaltingExit);
      pc::RunError(203);
    }),
              9);
    // The procedure that came before is not run; the chain never starts again.
    EXPECT_EQ(pc.transcript(), "halting exit\n");
  }
  {
    MachineFixture pc;
    EXPECT_EQ(pc.Run([] {
      savedExit = pc::ExitProc();
      pc::SetExitProc(FirstExit);
      savedExitB = pc::ExitProc();
      pc::SetExitProc(FailingExit);
      pc::Halt(0);
    }),
              101);
    EXPECT_EQ(pc.transcript(), "failing exit\nRuntime error 101\n");
  }
}

TEST(RuntimeExit, DivisionByZeroIsRuntimeError200AfterTheChain) {
  MachineFixture pc;
  uint32_t quotient = 0;
  EXPECT_EQ(pc.Run([&] {
    JoinBoth();
    quotient = pc::Divide(1000000u, 45u);
    volatile uint32_t divisor = 0;
    quotient = pc::Divide(1000000u, divisor);
    pc::WriteLine("not reached");
  }),
            200);
  EXPECT_EQ(quotient, 22222u);
  EXPECT_EQ(pc.transcript(), "second exit\nfirst exit\nRuntime error 200\n");
}

void FailInTimer() { pc::RunError(150); }
void HaltInTimer() { pc::Halt(42); }

TEST(RuntimeExit, HaltAndRunErrorWorkFromAnInterruptHandler) {
  struct Case {
    pc::InterruptRoutine handler;
    uint16_t code;
    const char* transcript;
  };
  for (const Case& c : {Case{FailInTimer, 150, "second exit\nfirst exit\nRuntime error 150\n"},
                        Case{HaltInTimer, 42, "second exit\nfirst exit\n"}}) {
    MachineFixture pc;
    uint16_t code = pc.Run([&] {
      JoinBoth();
      pc::SetVector(0x08, pc::RoutineAddress("test timer", c.handler));
      // The BIOS count no longer moves, so this waits until the handler ends the program.
      for (;;) pc::BiosTickCount();
    });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(pc.transcript(), c.transcript);
  }
}

// ---- Checked file access ----------------------------------------------------------------------

struct FileFailure {
  const char* name;
  void (*program)();
  uint16_t code;
};

const FileFailure kFileFailures[] = {
    {"ReadPastTheEnd",
     [] {
       uint16_t h = pc::CheckedCreate("c:\\short.dat");
       pc::CheckedWrite(h, "0123456789", 10);
       pc::CheckedClose(h);
       h = pc::CheckedOpen("c:\\short.dat");
       char buffer[20];
       pc::CheckedRead(h, buffer, 10);  // exactly all of it is fine
       pc::CheckedSeek(h, 4);
       pc::CheckedRead(h, buffer, 7);  // one byte more than is left
     },
     pc::kRuntimeDiskRead},
    {"OpenMissingFile", [] { pc::CheckedOpen("c:\\missing.mod"); }, pc::kDosFileNotFound},
    {"CreateInMissingFolder", [] { pc::CheckedCreate("c:\\nofolder\\x.mod"); },
     pc::kDosPathNotFound},
    {"DeleteMissingFile", [] { pc::CheckedDelete("c:\\missing.mod"); }, pc::kDosFileNotFound},
    {"CloseUnknownHandle", [] { pc::CheckedClose(12); }, pc::kDosInvalidHandle},
    {"CreateOverReadOnlyFile", [] { pc::CheckedCreate("c:\\locked.mod"); }, pc::kDosAccessDenied},
};

class CheckedFiles : public ::testing::TestWithParam<FileFailure> {};

TEST_P(CheckedFiles, FailureEndsWithTheErrorNumberAfterTheChain) {
  MachineFixture pc;
  pc.WriteFile("LOCKED.MOD", "old");
  chmod(pc.HostPath("LOCKED.MOD").c_str(), 0444);
  static void (*program)();
  program = GetParam().program;
  uint16_t code = pc.Run([] {
    JoinBoth();
    program();
    pc::WriteLine("not reached");
  });
  EXPECT_EQ(code, GetParam().code);
  EXPECT_EQ(pc.transcript(),
            "second exit\nfirst exit\nRuntime error " + std::to_string(GetParam().code) + "\n");
  EXPECT_EQ(pc.ReadFile("LOCKED.MOD"), "old");
}

INSTANTIATE_TEST_SUITE_P(Runtime, CheckedFiles, ::testing::ValuesIn(kFileFailures),
                         [](const auto& test) { return std::string(test.param.name); });

// A full disk: the host's file size limit stops the write part way, as a disk with room for
// only that much would.
TEST(CheckedWrite, ShortWriteOnAFullDiskIsRuntimeError101) {
  MachineFixture pc;
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit limit{}, saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  limit = saved;
  limit.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &limit);
  uint16_t done{};
  uint16_t dosError{};
  uint16_t code = pc.Run([&] {
    static uint8_t bytes[1500] = {};
    uint16_t h = pc::CheckedCreate("c:\\full.dat");
    // The plain call reports a full disk as fewer bytes written, not as an error ...
    dosError = pc::DosWrite(h, bytes, 600, done);
    // ... and the checked one turns the short count into runtime error 101.
    pc::CheckedWrite(h, bytes, 600);
  });
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(dosError, 0);
  EXPECT_EQ(done, 600);
  EXPECT_EQ(code, pc::kRuntimeDiskWrite);
  EXPECT_EQ(pc.transcript(), "Runtime error 101\n");
  EXPECT_EQ(pc.ReadFile("FULL.DAT").size(), 1000u);  // what fitted stays
}

}  // namespace
}  // namespace zirv
