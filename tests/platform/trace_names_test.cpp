// The names the trace gives port accesses, on a bare virtual PC with every device model: each
// session is a list of trace lines that are at once the accesses to make and what the trace
// must show for them (the access, the value read or written, the device's words), so the
// names are checked against the state the devices are really in. Then the drivers' own port,
// register and command numbers, as the device models name them: each side keeps its numbers,
// and these tests are where they meet.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/debug_port.h"
#include "platform/devices/dma_controller.h"
#include "platform/devices/gf1.h"
#include "platform/devices/gf1_registers.h"
#include "platform/devices/interval_timer.h"
#include "platform/devices/keyboard_controller.h"
#include "platform/devices/sound_blaster.h"
#include "platform/devices/vga.h"
#include "platform/machine/machine.h"
#include "sound/internal/gus_card.h"
#include "sound/internal/sb_steps.h"

namespace zirv::platform {
namespace {

// A PC with every device model and a trace kept in memory.
class TracedPc {
 public:
  // Attaches the devices first and opens the trace last, so nothing done while attaching can show
  // up as a session's first line. The name passed in picks the Sound Blaster's defaults and must
  // be one that SoundBlasterDefaults knows, because its result is dereferenced at once.
  explicit TracedPc(const std::string& blaster = "sb16") : machine_(MachineConfig{}) {
    machine_.Attach(std::make_unique<IntervalTimer>(machine_));
    machine_.Attach(std::make_unique<KeyboardController>(machine_));
    machine_.Attach(std::make_unique<Vga>(machine_));
    machine_.Attach(std::make_unique<DmaControllers>(machine_));
    machine_.Attach(std::make_unique<DebugPort>(machine_));
    // The machine takes over the device; this pointer only borrows it, so that sb() can hand the
    // card to Name().
    sb_ =
        &machine_.Attach(std::make_unique<SoundBlaster>(machine_, *SoundBlasterDefaults(blaster)));
    // The ports in the GF1 session count from this base: 0342 is 240h + 102h, and the trace's
    // "port 106h" is 0346 less 240h.
    machine_.Attach(std::make_unique<Gf1>(machine_, 0x240));
    // A memory stream: the C library allocates and grows the buffer, and sets data_ and size_ only
    // when the stream is flushed or closed.
    file_ = open_memstream(&data_, &size_);
    machine_.OpenTrace(file_);
  }
  // The order matters. The machine has to let go of the stream before it is closed, since machine_
  // itself is destroyed only after this body has run. Closing then settles data_ for the last
  // time, and the buffer is the caller's to free.
  ~TracedPc() {
    machine_.OpenTrace(nullptr);
    std::fclose(file_);
    std::free(data_);
  }

  // Makes the access a trace line describes ("wait N" lets N microseconds pass) and gives
  // the line the trace wrote for it, without its time.
  std::string Replay(const std::string& line) {
    // Seven characters at most are read into it, which leaves room for the terminating zero.
    char kind[8] = {};
    unsigned port = 0, value = 0;
    // Two fields are enough, since a wait has no value. Both numbers are read as hexadecimal, the
    // wait's too: "wait 200" lets 200h, that is 512, microseconds pass. The words after the value
    // are not parsed; they matter only in the comparison.
    if (std::sscanf(line.c_str(), "%7s %x %x", kind, &port, &value) < 2) return "unreadable";
    const std::string k = kind;
    const uint16_t p = uint16_t(port);
    // The trace keeps growing over a session, so its length before the access marks where this
    // access's own text begins.
    const size_t before = Written();
    if (k == "wait") {
      // For a wait the second field is a time and not a port. Running the machine forward lets a
      // device finish what it has under way, such as a DSP reset or a one-sample transfer.
      machine_.RunUntil(machine_.now() + TicksAt(port, 1000000));
      // Handing the line back unchanged makes ExpectSession's comparison hold for a wait, which
      // has no access to check.
      return line;
    }
    // The value read is dropped here. It is checked through the trace, which prints it, so the
    // value in a session's "in" line is an expectation and not an input.
    if (k == "in") machine_.In8(p);
    if (k == "inw") machine_.In16(p);
    if (k == "out") machine_.Out8(p, uint8_t(value));
    if (k == "outw") machine_.Out16(p, uint16_t(value));
    std::string written(data_ + before, Written() - before);
    // The time is the first two fields.
    for (int field = 0; field < 2; ++field) {
      // Each pass drops leading blanks, then one word and the single blank after it: "  7 8 out"
      // becomes "8 out" and then "out". The double blank in "in  0342" survives because it comes
      // after the access word. Empty text stays empty, so an access that traced nothing fails the
      // comparison.
      written.erase(0, written.find_first_not_of(' '));
      written.erase(0, written.find(' ') + 1);
    }
    // Session lines are written without a line end, so the trace's own has to go before the two
    // are compared.
    if (!written.empty() && written.back() == '\n') written.pop_back();
    return written;
  }

  // Runs the lines in order on one machine, so each access meets the state the earlier ones left.
  // Moving or removing a line can change the names expected further down. A mismatch is reported
  // and the session goes on.
  void ExpectSession(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) EXPECT_EQ(Replay(line), line);
  }

  // Asks a device for its words directly, with no access made on the machine and no trace line
  // written. The answer rests on the state the device is in at that moment.
  std::string Name(PortDevice& device, BusAccess access) {
    AccessName name;
    device.NameAccess(access, name);
    return name.text();
  }

  SoundBlaster& sb() { return *sb_; }
  DmaControllers& dma() { return *machine_.services().dma; }

 private:
  // The flush is what brings size_ and data_ up to date; without it the text of the latest access
  // could still sit in the stream's own buffer.
  size_t Written() {
    std::fflush(file_);
    return size_;
  }

  Machine machine_;
  SoundBlaster* sb_ = nullptr;
  std::FILE* file_ = nullptr;
  // Allocated by the memory stream and released with free() in the destructor, after the stream is
  // closed.
  char* data_ = nullptr;
  size_t size_ = 0;
};

// Names here depend on earlier writes. The voice chosen at 0342 is named with volume, ramp and
// frequency data, but not with reset or active voices. Address high 01h and low 2345h make DRAM
// address 12345h. Mix control 4Bh and 0Bh differ only in bit 6, which turns the latch port from
// the IRQ latch to the DMA latch.
TEST(TraceNames, Gf1SaysWhichRegisterOfWhichVoice) {
  TracedPc pc;
  pc.ExpectSession({
      "out 0343 4C gf1 register select: 4Ch reset",
      "out 0345 07 gf1 data high: 4Ch reset",
      "out 0342 03 gf1 voice select: voice 3",
      "in  0342 03 gf1 voice select",
      "out 0343 09 gf1 register select: 09h volume",
      "outw 0344 8000 gf1 data: 09h volume of voice 3",
      "out 0343 89 gf1 register select: 89h volume (read)",
      "inw 0344 8000 gf1 data: 89h volume of voice 3",
      "out 0343 8D gf1 register select: 8Dh ramp control (read)",
      "in  0345 03 gf1 data high: 8Dh ramp control of voice 3",
      "out 0343 01 gf1 register select: 01h frequency",
      "out 0344 00 gf1 data low: 01h frequency of voice 3",
      "out 0345 04 gf1 data high: 01h frequency of voice 3",
      "out 0343 8E gf1 register select: 8Eh active voices (read)",
      "in  0345 CD gf1 data high: 8Eh active voices",
      "out 0343 50 gf1 register select: 50h, no register",
      // The DRAM port names the address the registers 43h and 44h make.
      "out 0343 44 gf1 register select: 44h dram address high",
      "out 0345 01 gf1 data high: 44h dram address high",
      "out 0343 43 gf1 register select: 43h dram address low",
      "outw 0344 2345 gf1 data: 43h dram address low",
      "out 0347 AA gf1 dram data at 12345h",
      "in  0347 AA gf1 dram data at 12345h",
      // The latch port writes the latch the mix control chose, unless the register control
      // puts another register there.
      "out 0240 4B gf1 mix control",
      "out 024B 05 gf1 irq latch",
      "out 0240 0B gf1 mix control",
      "out 024B 00 gf1 dma latch",
      "out 024F 05 gf1 register control",
      "out 024B 00 gf1 latch port, register control 05h",
      "out 024F 00 gf1 register control",
      // The timer data port answers only while the timer control port selects it.
      "out 0248 00 gf1 timer select",
      "out 0249 01 gf1 timer data: not selected, no effect",
      "out 0248 04 gf1 timer select",
      "out 0249 80 gf1 timer data: clear the timer flags",
      "out 0249 01 gf1 timer data: timer 1 on, timer 2 off",
      "in  0248 00 gf1 timer status",
      "in  0246 00 gf1 irq status",
      "in  0340 02 gf1 midi status",
      "out 0346 00 gf1 port 106h, no register",
  });
}

// The DSP takes bytes by turns: a command, then as many parameters as that command wants. Length
// bytes 00 00 mean one sample, as the DMA count 0 does, and time constant D3h (211) makes it last
// 256 - 211 = 45 microseconds, well inside the wait. The first status read clears the interrupt,
// so the second, with the same value, no longer mentions it.
TEST(TraceNames, DspSaysWhatEachCommandByteIs) {
  TracedPc pc;
  pc.ExpectSession({
      "out 0226 01 dsp reset: hold",
      "out 0226 00 dsp reset: release",
      "in  022C FF dsp write status",
      "wait 200",
      "in  022E FF dsp read status",
      "in  022A AA dsp read data",
      // One sample from channel 1, so that the block ends and its interrupt waits.
      "out 000A 05 dma 1 single mask: channel 1 masked",
      "out 000C 00 dma 1 clear flip-flop",
      "out 000B 49 dma 1 mode: channel 1, single, read",
      "out 0002 00 dma channel 1 address, low byte",
      "out 0002 10 dma channel 1 address, high byte",
      "out 0083 01 dma channel 1 page",
      "out 0003 00 dma channel 1 count, low byte",
      "out 0003 00 dma channel 1 count, high byte",
      "out 000A 01 dma 1 single mask: channel 1 unmasked",
      "out 022C 40 dsp command: set time constant",
      "out 022C D3 dsp set time constant: time constant",
      "out 022C 14 dsp command: 8-bit single-cycle output",
      "out 022C 00 dsp 8-bit single-cycle output: length low byte",
      "out 022C 00 dsp 8-bit single-cycle output: length high byte",
      "wait 1000",
      "in  022E 7F dsp read status, acknowledges the 8-bit interrupt",
      "in  022E 7F dsp read status",
      "out 022C 05 dsp command: 05h, unknown to DSP 4.05",
      "out 022C B6 dsp command: 16-bit transfer",
      "out 022C 10 dsp 16-bit transfer: mode",
      "out 022C FF dsp 16-bit transfer: length low byte",
      "out 022C 03 dsp 16-bit transfer: length high byte",
      "out 022C D5 dsp command: halt 16-bit DMA",
      "in  022F FF dsp 16-bit interrupt acknowledge",
  });
}

// The high-speed command leaves this card deaf to further commands. No DMA channel is programmed
// in the session, so the transfer does not end, and the bytes after it are named as lost whatever
// command they would have been.
TEST(TraceNames, BusyDspLosesTheByteAndOlderCardsLackThe16BitPort) {
  TracedPc pc("sbpro");
  pc.ExpectSession({
      "out 022C 48 dsp command: set block size",
      "out 022C 00 dsp set block size: size low byte",
      "out 022C 00 dsp set block size: size high byte",
      "out 022C 91 dsp command: 8-bit high-speed single-cycle output",
      "in  022C FF dsp write status",
      "out 022C D0 dsp command: busy, the byte is lost",
      "out 022C B0 dsp command: busy, the byte is lost",
      // No device answers there: the bare access.
      "in  022F FF",
  });
}

// The colour data port steps through red, green and blue and then to the next colour, so the
// fourth write already belongs to colour 6, and the read index starts again at red. Reading 03DA
// first puts the attribute port at its index turn. There 31h without bit 5 (20h) is register 11h.
TEST(TraceNames, VgaSaysWhichColourAndWhichRegister) {
  TracedPc pc;
  pc.ExpectSession({
      "in  03DA 00 vga input status 1",
      "out 03C8 05 vga dac write index",
      "out 03C9 3F vga dac data: colour 5 red",
      "out 03C9 00 vga dac data: colour 5 green",
      "out 03C9 10 vga dac data: colour 5 blue",
      "out 03C9 01 vga dac data: colour 6 red",
      "out 03C7 05 vga dac read index",
      "in  03C7 03 vga dac state",
      "in  03C9 3F vga dac data: colour 5 red",
      "in  03C9 00 vga dac data: colour 5 green",
      "out 03C4 02 vga sequencer index: 02h map mask",
      "out 03C5 0F vga sequencer data: 02h map mask",
      "in  03C5 0F vga sequencer data: 02h map mask",
      "out 03C4 07 vga sequencer index: 07h, no register",
      "out 03CE 08 vga graphics index: 08h bit mask",
      "out 03D4 11 vga crtc index: 11h vertical retrace end",
      "in  03D5 00 vga crtc data: 11h vertical retrace end",
      // The attribute port takes an index and its data by turns; bit 5 of the index is not
      // part of the register's number.
      "out 03C0 10 vga attribute index: 10h mode control",
      "out 03C0 41 vga attribute data: 10h mode control",
      "out 03C0 31 vga attribute index: 11h overscan colour",
      "in  03C1 00 vga attribute data: 11h overscan colour",
      "out 03DA 00 vga feature control",
      "out 03D8 00 vga port 3D8h, no register",
  });
}

// The second controller's channels are its own number plus 4. Mask byte 05h is bit 2, masked, and
// channel 1, hence channel 5. Mode 59h is 49h with the auto-init bit 10h added. Reads and writes
// share one flip-flop: after the low byte is written, the read gives the high byte. Status 10h is
// the request bit of channel 0.
TEST(TraceNames, DmaPagesAndTheWordController) {
  TracedPc pc;
  pc.ExpectSession({
      "out 00D4 05 dma 2 single mask: channel 5 masked",
      "out 00D8 00 dma 2 clear flip-flop",
      "out 00D6 59 dma 2 mode: channel 5, single, read, auto-init",
      "out 00C4 00 dma channel 5 address, low byte",
      "in  00C4 00 dma channel 5 address, high byte",
      "out 008B 02 dma channel 5 page",
      "in  008B 02 dma channel 5 page",
      "out 0084 00 dma page port 84h, no channel",
      "out 00C5 00 dma port C5h, no register",
      "out 0009 04 dma 1 request: channel 0 set",
      "in  0008 10 dma 1 status",
      "out 000D 00 dma 1 master clear",
      "in  000F FF dma 1 all masks",
  });
}

// Command 11h opens an initialisation, so the next three writes to 0021 are vector base, wiring
// and mode; only the fourth is the mask. Command 0Bh decides what the next read of 0020 shows. On
// keyboard port B the acknowledge is named when bit 7 falls again, at the write of 00 after 80.
TEST(TraceNames, TimerControllersKeyboardAndDebugPort) {
  TracedPc pc;
  pc.ExpectSession({
      "out 0020 11 pic master command: initialisation",
      "out 0021 08 pic master vector base",
      "out 0021 04 pic master cascade wiring",
      "out 0021 01 pic master mode",
      "out 0021 F8 pic master mask",
      "in  0021 F8 pic master mask",
      "out 0020 20 pic master command: end of interrupt",
      "out 00A0 63 pic slave command: end of interrupt, line 3",
      "out 0020 0B pic master command: register select",
      "in  0020 00 pic master in service",
      "out 0043 36 pit control: channel 0, low then high byte, mode 3",
      "out 0040 00 pit channel 0 count, low byte",
      "out 0040 00 pit channel 0 count, high byte",
      "out 0043 14 pit control: channel 0, low byte, mode 2",
      "out 0043 00 pit control: channel 0, latch the count",
      "out 0043 C2 pit control: read-back",
      "out 0042 00 pit channel 2 count, not wired",
      "out 00E9 41 debug port",
      "in  0061 00 keyboard port b",
      "out 0061 80 keyboard port b",
      "out 0061 00 keyboard port b: acknowledge",
      "in  0064 14 keyboard status",
      "in  0300 FF",
  });
}

// The wavetable driver's numbers reach the registers and ports of the same names.
TEST(TraceNames, Gf1AgreesWithTheDriversNumbers) {
  struct Register {
    uint8_t number;
    const char* name;
  };
  // The left column comes from the driver and the right from the device model. Where a driver
  // constant stands for a high and low pair, the entry with + 1 checks that the low half is the
  // next register. The last two check that the driver's read bit leads to a register of the same
  // name.
  const Register registers[] = {
      {sound::kGusActiveVoices, "active voices"},
      {sound::kGusDmaControl, "dma control"},
      {sound::kGusDramAddressLow, "dram address low"},
      {sound::kGusDramAddressHigh, "dram address high"},
      {sound::kGusTimerSettings, "timer control"},
      {sound::kGusTimer1Count, "timer 1 count"},
      {sound::kGusSamplingControl, "sampling control"},
      {sound::kGusReset, "reset"},
      {sound::kGusVoiceControl, "voice control"},
      {sound::kGusFrequency, "frequency"},
      {sound::kGusLoopStart, "start address high"},
      {uint8_t(sound::kGusLoopStart + 1), "start address low"},
      {sound::kGusEnd, "end address high"},
      {uint8_t(sound::kGusEnd + 1), "end address low"},
      {sound::kGusRampRateRegister, "ramp rate"},
      {sound::kGusRampStart, "ramp start"},
      {sound::kGusRampEnd, "ramp end"},
      {sound::kGusVolume, "volume"},
      {sound::kGusPosition, "current address high"},
      {uint8_t(sound::kGusPosition + 1), "current address low"},
      {sound::kGusPan, "pan"},
      {sound::kGusRampControl, "ramp control"},
      {uint8_t(sound::kGusVolume | sound::kGusRead), "volume"},
      {uint8_t(sound::kGusRampControl | sound::kGusRead), "ramp control"},
  };
  for (const Register& r : registers) {
    const Gf1RegisterInfo* info = FindGf1Register(r.number);
    // Stops the test at an unknown number, because the next line reads through the pointer.
    ASSERT_NE(info, nullptr) << int(r.number);
    EXPECT_STREQ(info->name, r.name) << int(r.number);
  }
  // The offset counts from the card's base. The direction is part of the question, as one port can
  // have two names: 0248 is "timer select" when written and "timer status" when read.
  struct Port {
    uint16_t offset;
    bool write;
    const char* name;
  };
  const Port ports[] = {
      {sound::kGusMixControl, true, "mix control"},
      {sound::kGusIrqStatus, false, "irq status"},
      {sound::kGusTimerControl, true, "timer select"},
      {sound::kGusTimerData, true, "timer data"},
      {sound::kGusLatches, true, "latch"},
      {sound::kGusRegisterControl, true, "register control"},
      {sound::kGusDelayPort, false, "midi status"},
      {sound::kGusVoiceSelect, true, "voice select"},
      {sound::kGusRegisterSelect, true, "register select"},
      {sound::kGusDataLow, true, "data low"},
      {sound::kGusDataHigh, true, "data high"},
      {sound::kGusDramData, true, "dram data"},
  };
  for (const Port& p : ports) {
    // This name comes from the offset and direction alone. That is why the table says plain
    // "latch", where the trace, knowing the mix control, says "irq latch" or "dma latch".
    const char* name = Gf1PortName(p.offset, p.write);
    ASSERT_NE(name, nullptr) << p.offset;
    EXPECT_STREQ(name, p.name) << p.offset;
  }
}

// The Sound Blaster driver's commands and its DMA ports, as the DSP and the DMA controllers
// name a write of them.
TEST(TraceNames, DspAndDmaAgreeWithTheDriversNumbers) {
  // The default card, an SB16, is needed here: the table holds 16-bit commands, and the 16-bit
  // acknowledge port is missing on the older card.
  TracedPc pc;
  struct Command {
    uint8_t opcode;
    const char* name;
  };
  const Command commands[] = {
      {sound::kDspSetTimeConstant, "dsp command: set time constant"},
      {sound::kDspOutput8, "dsp command: 8-bit single-cycle output"},
      {sound::kDspBlockSize, "dsp command: set block size"},
      {sound::kDspOutputHighSpeed, "dsp command: 8-bit high-speed single-cycle output"},
      {sound::kDspOutput16, "dsp command: 16-bit transfer"},
      {sound::kDspHalt8, "dsp command: halt 8-bit DMA"},
      {sound::kDspSpeakerOn, "dsp command: speaker on"},
      {sound::kDspSpeakerOff, "dsp command: speaker off"},
      {sound::kDspHalt16, "dsp command: halt 16-bit DMA"},
      {sound::kDspExitAutoInit16, "dsp command: exit 16-bit auto-init"},
      {sound::kDspExitAutoInit8, "dsp command: exit 8-bit auto-init"},
  };
  const uint16_t base = 0x220;
  for (const Command& c : commands) {
    // The commands are only named and never written. A real write of "set time constant" would
    // leave the DSP waiting for its parameter, and the next opcode would be named as that
    // parameter. The third field tells a write from a read.
    EXPECT_EQ(pc.Name(pc.sb(), {uint16_t(base + sound::kDspWrite), c.opcode, true, false}), c.name)
        << int(c.opcode);
  }
  EXPECT_EQ(pc.Name(pc.sb(), {uint16_t(base + sound::kDspReset), 1, true, false}),
            "dsp reset: hold");
  // The driver acknowledges by reading this port. No interrupt is waiting on this fresh card, so
  // the name lacks the "acknowledges the 8-bit interrupt" of the DSP session.
  EXPECT_EQ(pc.Name(pc.sb(), {uint16_t(base + sound::kDspAck8), 0, false, false}),
            "dsp read status");
  EXPECT_EQ(pc.Name(pc.sb(), {uint16_t(base + sound::kDspAck16), 0, false, false}),
            "dsp 16-bit interrupt acknowledge");

  for (int n = 0; n < 8; ++n) {
    if (n == 4) continue;  // the cascade: no driver programs it
    const std::string channel = "dma channel " + std::to_string(n);
    EXPECT_EQ(pc.Name(pc.dma(), {sound::dmaPagePorts[size_t(n)], 0, true, false}),
              channel + " page");
    // The answer is "low byte" each time because naming does not turn the flip-flop; a real write
    // would make the next one the high byte.
    EXPECT_EQ(pc.Name(pc.dma(), {sound::dmaAddressPorts[size_t(n)], 0, true, false}),
              channel + " address, low byte");
  }
  EXPECT_EQ(pc.Name(pc.dma(), {sound::kDmaMask8, 0x05, true, false}),
            "dma 1 single mask: channel 1 masked");
  EXPECT_EQ(pc.Name(pc.dma(), {sound::kDmaMode8, 0x49, true, false}),
            "dma 1 mode: channel 1, single, read");
  EXPECT_EQ(pc.Name(pc.dma(), {sound::kDmaFlipFlop8, 0, true, false}), "dma 1 clear flip-flop");
  // The driver passes the channel's number within its controller: 01h is channel 1 of the second
  // one, which is channel 5, with bit 2 clear for unmasked.
  EXPECT_EQ(pc.Name(pc.dma(), {sound::kDmaMask16, 0x01, true, false}),
            "dma 2 single mask: channel 5 unmasked");
  // The same byte as for the first controller; only the port makes it channel 5 instead of 1.
  EXPECT_EQ(pc.Name(pc.dma(), {sound::kDmaMode16, 0x49, true, false}),
            "dma 2 mode: channel 5, single, read");
  EXPECT_EQ(pc.Name(pc.dma(), {sound::kDmaFlipFlop16, 0, true, false}), "dma 2 clear flip-flop");
}

}  // namespace
}  // namespace zirv::platform
