// Loading and releasing the one module: file access, the pattern store and the sample
// hand-off to the card.
#include "player/module_loader.h"

#include "platform/pc.h"
#include "player/card_driver.h"
#include "player/internal/module_loading.h"
#include "player/internal/pattern_store.h"
#include "player/module_model.h"
#include "player/player_control.h"
#include "player/replay_state.h"

namespace zirv::player {

namespace {

constexpr uint16_t kUploadedSampleNumbers = 32;

struct LoadBuffers {
  pc::FarPtr fileBuffer{};
  pc::FarPtr cellBuffer{};
};

void ReleaseBuffers(const LoadBuffers& buffers) {
  pc::FreeMem(buffers.cellBuffer, kCellBufferBytes);
  pc::FreeMem(buffers.fileBuffer, kFileBufferBytes);
}

// The next raw pattern of the file into fileBuffer, converted into cellBuffer. A file that
// ends inside the pattern is the runtime's read error 100.
void ConvertPattern(uint16_t file, const LoadBuffers& buffers) {
  const uint16_t channels = model.moduleHeader.channelCount;
  pc::CheckedRead(file, pc::Memory(buffers.fileBuffer), uint16_t(256u * channels));
  ConvertCells(pc::Memory(buffers.fileBuffer), pc::Memory(buffers.cellBuffer), channels);
}

UploadSampleRoutine UploadForFamily() {
  switch (soundCard.driverFamily) {
    case FamilyGus:
      return cardDriver.gus.UploadSampleToDram;
    case FamilyMixer:
      return cardDriver.mixer.UploadSampleToEms;
    default:
      return nullptr;
  }
}

}  // namespace

void LoadModule(std::string_view path) {
  model.loadError = LoadOk;
  LoadBuffers buffers{pc::GetMem(kFileBufferBytes), pc::GetMem(kCellBufferBytes)};

  uint16_t file = 0;
  if (pc::DosOpen(path, file) != 0) {
    model.loadError = LoadBadFile;
    ReleaseBuffers(buffers);
    return;
  }
  // Every failure below closes the file again so that a refused module leaves no handle open.
  auto fail = [&] {
    pc::DosClose(file);
    ReleaseBuffers(buffers);
  };
  uint16_t done = 0;
  if (pc::DosRead(file, pc::Memory(buffers.fileBuffer), kModuleHeadBytes, done) != 0 ||
      done < kModuleHeadBytes) {
    model.loadError = LoadBadFile;
    fail();
    return;
  }

  const uint8_t* head = pc::Memory(buffers.fileBuffer);
  ParseModuleHeader(head);
  if (model.loadError != LoadOk) {
    fail();
    return;
  }
  // The patterns of a 15-sample file begin inside the head that was read.
  if (model.moduleHeader.sampleCount == 15) pc::CheckedSeek(file, kShortLayoutPatternOffset);
  ParseSampleHeaders(head);

  const uint16_t slotSize = uint16_t(model.moduleHeader.channelCount * kPatternBytesPerChannel);
  patternStore.Init(model.patternCount, slotSize);
  for (uint16_t p = 0; p < model.patternCount && model.loadError == LoadOk; ++p) {
    patternStore.Allocate(p);
    if (model.loadError != LoadOk) {
      patternStore.FreeAll();
      break;
    }
    ConvertPattern(file, buffers);
    patternStore.Put(p, buffers.cellBuffer);
  }
  if (model.loadError != LoadOk) {
    fail();
    return;
  }

  if (UploadSampleRoutine upload = UploadForFamily()) {
    for (uint16_t number = 0; number < kUploadedSampleNumbers; ++number) {
      upload(file, playerControl.sampleStorePos, uint8_t(number), 0);
    }
  }

  pc::DosClose(file);
  pc::FreeMem(buffers.cellBuffer, kCellBufferBytes);
  pc::FreeMem(buffers.fileBuffer, kFileBufferBytes);
  model.moduleLoaded = 1;
}

void FreeModule() {
  if (replay.playing) StopPlayer();
  if (!model.moduleLoaded) return;
  model.moduleLoaded = 0;
  patternStore.FreeAll();
  playerControl.sampleStorePos = kSampleStoreStart;
  if (soundCard.driverFamily == FamilyMixer && cardDriver.mixer.ReleaseSampleStore) {
    cardDriver.mixer.ReleaseSampleStore();
  }
  ClearSampleRecords();
}

}  // namespace zirv::player
