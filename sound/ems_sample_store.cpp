#include "sound/internal/ems_sample_store.h"

#include <algorithm>

#include "memory/ems_access.h"
#include "platform/pc.h"
#include "player/module_model.h"
#include "sound/internal/mixer_steps.h"

namespace zirv::sound {

namespace {

constexpr uint16_t kSkipChunkBytes = 4096;

// Reads and drops the part of a sample the store cannot keep, so the file stands behind the
// sample as after any other; a file that ends early is the usual read error.
void SkipSampleRest(uint16_t file, uint32_t bytes) {
  if (bytes == 0) return;
  const uint16_t chunk = uint16_t(std::min<uint32_t>(bytes, kSkipChunkBytes));
  pc::FarPtr scratch = pc::GetMem(chunk);
  while (bytes > 0) {
    const uint16_t piece = uint16_t(std::min<uint32_t>(bytes, chunk));
    pc::CheckedRead(file, pc::Memory(scratch), piece);
    bytes -= piece;
  }
  pc::FreeMem(scratch, chunk);
}

}  // namespace

void UploadSampleToEms(uint16_t file, uint32_t& sampleStorePos, uint8_t number,
                       uint8_t sampleBias) {
  MixerState& m = mixerState;
  player::SampleRecord& s = player::model.sampleRecords[number];
  s.emsFirstPage = 0;
  s.emsPageCount = 0;
  if (s.length < 1) {
    s.present = 0;
    return;
  }
  // A sample too long for four pages keeps its beginning; its loop is kept as far as it
  // lies inside that, and a loop that is gone altogether leaves a sample that plays once.
  const uint32_t fileLength = s.length;
  if (s.length > kMaxStoredSampleBytes) {
    s.length = kMaxStoredSampleBytes;
    if (s.loopEnd > s.length) s.loopEnd = s.length;
    if (s.looped && s.loopStart >= s.loopEnd) {
      s.looped = 0;
      s.loopStart = 0;
      s.loopEnd = 0;
    }
  }
  const uint32_t length = s.length;
  const bool looped = s.looped && s.loopEnd > s.loopStart;

  s.emsPageCount =
      uint16_t(std::min<uint32_t>((length + 256u + 16383u) / kEmsPageBytes, kMaxSamplePages));
  s.emsFirstPage = uint16_t(sampleStorePos / kEmsPageBytes);
  sampleStorePos += uint32_t(s.emsPageCount) * kEmsPageBytes;
  // One page more than the samples use so far.
  memory::EmsReallocate(m.emsHandle, uint16_t(sampleStorePos / kEmsPageBytes + 1u));
  for (uint16_t i = 0; i < s.emsPageCount; ++i) {
    memory::EmsMapPage(m.emsHandle, uint16_t(s.emsFirstPage + i), uint8_t(i));
  }

  uint8_t* window = pc::SegmentBase(m.emsFrame);
  pc::CheckedRead(file, window, uint16_t(length));
  SkipSampleRest(file, fileLength - length);

  if (looped) {
    // Byte by byte, so that a loop shorter than the tail repeats itself.
    for (uint32_t j = 0; j < kSampleTailBytes; ++j) {
      window[(s.loopEnd + j) & 0xFFFFu] = window[(s.loopStart + j) & 0xFFFFu];
    }
  }
  for (uint32_t i = 0; i < length + kSampleTailBytes; ++i) {
    window[i & 0xFFFFu] = uint8_t(window[i & 0xFFFFu] - sampleBias);
  }
  if (!looped) {
    for (uint32_t i = length; i < length + kSampleTailBytes; ++i) window[i & 0xFFFFu] = 0;
  }
}

void ReleaseSampleStore() {
  if (mixerState.emsHandleHeld) memory::EmsReallocate(mixerState.emsHandle, 1);
}

}  // namespace zirv::sound
