// The software mixer's speed: one half (1,024 output samples) mixed with 4, 8 and 32 busy
// channels, on a virtual PC with the samples in EMS as the program keeps them. The budget is
// one DMA block's playing time, 46 ms.
#include <benchmark/benchmark.h>

#include <cstring>

#include "memory/ems_access.h"
#include "platform/board/power_on.h"
#include "platform/machine/machine.h"
#include "player/card_driver.h"
#include "player/internal/pattern_store.h"
#include "player/module_model.h"
#include "player/playback_clock.h"
#include "player/player_control.h"
#include "player/player_state.h"
#include "player/replay_state.h"
#include "sound/internal/ems_sample_store.h"
#include "sound/internal/mixer_steps.h"
#include "sound/internal/sb_steps.h"
#include "sound/sound_state.h"

namespace {

using namespace zirv;

// Times the mixer inside a program run on a virtual PC with expanded memory. BM_MixHalf builds the
// machine, resets the player and sound state and leaves its arguments in these globals, because
// MixProgram is handed to RunProgram as a function without parameters. MixProgram sets up the
// card, stores two samples, starts the channels and then runs the benchmark loop itself, so the
// setup stays outside the timing.
benchmark::State* running = nullptr;
int channels = 0;
int16_t kind = player::DeviceSb16;

// Two looped samples written straight into their EMS pages, as the store leaves them.
void StoreSample(uint8_t number, uint32_t length, uint32_t loopStart, uint8_t seed) {
  player::SampleRecord& r = player::model.sampleRecords[number];
  r.present = 1;
  r.length = length;
  r.loopStart = loopStart;
  r.loopEnd = length;
  r.looped = 1;
  r.emsFirstPage = uint16_t(player::playerControl.sampleStorePos / sound::kEmsPageBytes);
  // Rounds up to whole pages with 256 bytes to spare for the tail: 30000 bytes take 2 pages, 9000
  // take 1.
  r.emsPageCount = uint16_t((length + 256 + 16383) / sound::kEmsPageBytes);
  player::playerControl.sampleStorePos += r.emsPageCount * sound::kEmsPageBytes;
  memory::EmsReallocate(sound::mixerState.emsHandle,
                        uint16_t(player::playerControl.sampleStorePos / sound::kEmsPageBytes + 1));
  // The pages go side by side into the frame, so the loops below can write the sample as one flat
  // run; sample and tail must fit in the frame together.
  for (uint16_t i = 0; i < r.emsPageCount; ++i) {
    memory::EmsMapPage(sound::mixerState.emsHandle, uint16_t(r.emsFirstPage + i), uint8_t(i));
  }
  uint8_t* w = pc::SegmentBase(sound::mixerState.emsFrame);
  for (uint32_t i = 0; i < length; ++i) w[i] = uint8_t(seed + i * 37);
  // The bytes past the end repeat the loop's beginning, so reading beyond loopEnd continues the
  // loop: for sample 1, byte 30000 equals byte 1000.
  for (uint32_t j = 0; j < sound::kSampleTailBytes; ++j) w[length + j] = w[loopStart + j];
}

void MixProgram() {
  player::soundCard.deviceKind = kind;
  player::soundCard.sampleFrameBytes = kind == player::DeviceSb16 ? 4 : 2;
  player::soundCard.driverFamily = player::FamilyMixer;
  sound::SbInitMemory();
  StoreSample(1, 30000, 1000, 3);
  StoreSample(2, 9000, 0, 91);
  player::playerControl.lastVoice = int16_t(channels - 1);
  for (int c = 0; c < channels; ++c) {
    player::ChannelState& s = player::replay.channelState[size_t(c)];
    s.sample = uint8_t(1 + c % 2);
    s.period = uint32_t(300 + 97 * c);
    s.volume = uint16_t(20 + c);
    // Set once, before the loop: the timed calls carry on from wherever the previous one left each
    // channel.
    s.flags = player::NoteStart;
  }
  for (auto _ : *running) {
    // Flips between 0 and halfLength, so successive calls see alternate halves as the one playing.
    sound::sbState.playHalf = sound::sbState.playHalf ? 0 : sound::sbState.halfLength;
    sound::MixHalf();
    benchmark::DoNotOptimize(sound::mixerState.mixBuffer[0]);
  }
  running->SetItemsProcessed(int64_t(running->iterations()) * sound::sbState.halfLength);
  sound::SbFreeMemory();
}

void BM_MixHalf(benchmark::State& state) {
  platform::MachineConfig config;
  config.ems = true;
  // A writable array, since mkdtemp replaces the X's in place and rmdir needs the resulting name.
  char folder[] = "/tmp/zirv-mixer-bench-XXXXXX";
  config.driveC = mkdtemp(folder);
  auto machine = platform::PowerOn(config);
  player::ResetPlayerState();
  sound::ResetSoundState();
  running = &state;
  channels = int(state.range(0));
  kind = state.range(1) ? player::DeviceSb16 : player::DeviceSb;
  platform::RunProgram(*machine, MixProgram);
  machine.reset();
  rmdir(folder);
}

BENCHMARK(BM_MixHalf)
    ->ArgNames({"channels", "sixteenBit"})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Args({32, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
