#include "sound/internal/gus_upload.h"

#include "platform/pc.h"
#include "player/card_driver.h"
#include "player/module_model.h"
#include "sound/internal/gus_card.h"

namespace zirv::sound {

GusSampleStore gusSampleStore;

namespace {

constexpr uint8_t kGusTimerCount = 20;  // 20 x 80 microseconds: the 625 Hz clock

bool CardTimerRuns() { return player::soundCard.cardIrq != 0; }

// The pokes that follow a sample: only inside DRAM, because the card's addresses would wrap
// round to the first samples (and to the bytes parked voices rest on).
void PokeInside(uint32_t address, uint8_t value) {
  if (address < kGusDramBytes) GusPoke(address, value);
}

// Reads the sample's bytes in pieces; each piece goes to `store` unless it is null.
void CopySampleData(uint16_t file, uint32_t length, uint32_t* store, uint8_t bias) {
  uint8_t* buffer = gusSampleStore.transfer.data();
  uint32_t left = length;
  while (left > 0) {
    const uint16_t piece = uint16_t(left >= kGusUploadPiece ? kGusUploadPiece : left);
    pc::CheckedRead(file, buffer, piece);
    if (store) {
      GusUploadBlock(buffer, *store, piece, bias);
      *store += piece;
    }
    left -= piece;
  }
}

}  // namespace

void GusUploadBlock(const uint8_t* source, uint32_t address, uint32_t count, uint8_t bias) {
  if (CardTimerRuns()) GusStopTimers();
  pc::DisableInterrupts();
  GusWrite8(kGusDramAddressHigh, uint8_t(address >> 16));
  pc::EnableInterrupts();
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t low = uint16_t(address);
    pc::DisableInterrupts();
    GusWrite16(kGusDramAddressLow, low);
    // Crossing into the next 64 KB needs the high bits again.
    if (low == 0) GusWrite8(kGusDramAddressHigh, uint8_t(address >> 16));
    pc::EnableInterrupts();
    pc::Out8(gusPorts.dramData, uint8_t(source[i] - bias));
    ++address;
  }
  if (CardTimerRuns()) GusStartTimer(kGusTimerCount);
}

void UploadSampleToDram(uint16_t file, uint32_t& sampleStorePos, uint8_t number,
                        uint8_t sampleBias) {
  const player::SampleRecord& sample = player::model.sampleRecords[number];
  const uint32_t start = sampleStorePos;
  const size_t s = number & 31u;
  gusSampleStore.sampleDramStart[s] = start;
  // The sample, its two following bytes and the third zero a one-shot sample writes.
  const uint64_t needed = uint64_t(start) + sample.length + 3u;
  if (needed > kGusDramBytes) {
    // Past the end of DRAM: the file still gives up the sample's bytes, the cursor stays, so a
    // later, shorter sample may still fit.
    gusSampleStore.sampleInDram[s] = 0;
    CopySampleData(file, sample.length, nullptr, sampleBias);
    return;
  }
  gusSampleStore.sampleInDram[s] = 1;
  if (sample.length < 1) {
    GusPoke(start, 0);
    GusPoke(start + 1, 0);
    GusPoke(start + 2, 0);
    sampleStorePos += 2;
    return;
  }
  CopySampleData(file, sample.length, &sampleStorePos, sampleBias);
  if (sample.looped) {
    // The byte at the loop's end and the one after it repeat the loop's first byte, so the
    // interpolation across the loop's turn meets the byte it turns to.
    const uint8_t first = GusPeek(start + sample.loopStart);
    PokeInside(start + sample.loopEnd + 1, first);
    PokeInside(start + sample.loopEnd, first);
  } else {
    // Two zeros end a one-shot sample; a third goes under the next sample.
    GusPoke(sampleStorePos, 0);
    GusPoke(sampleStorePos + 1, 0);
    GusPoke(sampleStorePos + 2, 0);
  }
  sampleStorePos += 2;
}

}  // namespace zirv::sound
