// The Sound Blaster path's sample store: each sample in a run of 16 KB pages of one EMS
// handle, followed by 128 bytes that continue its loop (or silence), so the mixer may read a
// little past a sample's end without a test per byte.
#pragma once

#include <cstdint>

namespace zirv::sound {

constexpr uint16_t kEmsPageBytes = 16384;
constexpr uint16_t kMaxSamplePages = 4;
constexpr uint16_t kSampleTailBytes = 128;
// The most of a sample that fits four pages together with its tail.
constexpr uint32_t kMaxStoredSampleBytes = 65408;

// The loader's UploadSample for the mixer: stores sample `number` from the module file's
// current position and moves the file past all of its data.
void UploadSampleToEms(uint16_t file, uint32_t& sampleStorePos, uint8_t number, uint8_t sampleBias);
// FreeModule's part: the handle shrinks back to its one page.
void ReleaseSampleStore();

}  // namespace zirv::sound
