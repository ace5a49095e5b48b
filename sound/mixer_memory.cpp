// The memory of the mixer path: the EMS window and handle, the mixer block (volume table and
// mix buffer), the DMA buffer and the clip table; and the tables' contents.
#include "memory/ems_access.h"
#include "player/playback_clock.h"
#include "sound/internal/mixer_steps.h"
#include "sound/internal/sb_steps.h"

namespace zirv::sound {

namespace {

constexpr uint16_t kEmsFailureExitCode = 1;

uint32_t MixerBlockBytes() { return 2u * sbState.halfLength + kVolumeTableBytes + 16u; }

// A host pointer to the first 16-byte boundary at or after the block's start.
uint8_t* Aligned(pc::FarPtr block) {
  const uint32_t linear = pc::LinearAddress(block);
  return pc::MemoryLinear((linear + 15u) & ~15u);
}

}  // namespace

void FillVolumeTable(int16_t* table) {
  for (uint16_t v = 0; v < kVolumeLevels; ++v) {
    for (uint16_t b = 0; b < 256; ++b) {
      table[v * 256u + b] = int16_t((v + 1) * int8_t(uint8_t(b)));
    }
  }
}

void FillClipTable(uint8_t* table) {
  // Looked up with a word's top 10 bits: linear around the 8000h bias, clipped outside.
  for (int i = 0; i < kClipEntries; ++i) {
    if (i < 256) {
      table[i] = 0;
    } else if (i < 768) {
      table[i] = uint8_t(128 + (i - 512) / 2);
    } else {
      table[i] = 255;
    }
  }
}

void SbInitMemory() {
  MixerState& m = mixerState;
  m.emsFrame = memory::EmsPageFrame();
  if (memory::memoryState.emsStatus != 0) pc::Halt(kEmsFailureExitCode);
  m.emsHandle = memory::EmsAllocate(1);
  if (memory::memoryState.emsStatus != 0) pc::Halt(kEmsFailureExitCode);
  m.emsHandleHeld = true;
  m.channelPosition.fill(0);
  sbState.halfLength = 1024;

  const uint32_t blockBytes = MixerBlockBytes();
  m.mixerBlock = pc::GetMem(blockBytes);
  m.mixerBlockBytes = uint16_t(blockBytes);
  m.volumeTable = reinterpret_cast<int16_t*>(Aligned(m.mixerBlock));
  m.mixBuffer = reinterpret_cast<uint16_t*>(Aligned(m.mixerBlock) + kVolumeTableBytes);
  for (uint32_t i = 0; i <= sbState.halfLength; ++i) m.mixBuffer[i] = 0;
  FillVolumeTable(m.volumeTable);

  AllocDmaBuffer();

  sbState.playHalf = 0;
  m.segmentStart = 0;
  player::playbackClock.tickSamples = player::TickSamplesFor(player::playbackClock.mixRate, 125);
  m.segmentEnd = uint16_t(player::playbackClock.tickSamples - 1u);

  m.clipBlock = pc::GetMem(kClipBlockBytes);
  m.clipBlockHeld = true;
  m.clipTable = Aligned(m.clipBlock);
  FillClipTable(m.clipTable);
}

void SbFreeMemory() {
  MixerState& m = mixerState;
  if (m.clipBlockHeld) {
    pc::FreeMem(m.clipBlock, kClipBlockBytes);
    m.clipBlockHeld = false;
    m.clipTable = nullptr;
  }
  if (sbState.dmaBufferBytes) {
    pc::FreeMem(sbState.dmaBuffer, sbState.dmaBufferBytes);
    sbState.dmaBufferBytes = 0;
  }
  if (m.mixerBlockBytes) {
    pc::FreeMem(m.mixerBlock, m.mixerBlockBytes);
    m.mixerBlockBytes = 0;
    m.volumeTable = nullptr;
    m.mixBuffer = nullptr;
  }
  if (m.emsHandleHeld) {
    memory::EmsFree(m.emsHandle);
    m.emsHandleHeld = false;
  }
}

}  // namespace zirv::sound
