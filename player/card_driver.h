// What player control knows about the sound card, and how it reaches the card drivers.
//
// Player control does the steps that are the same for every card and calls the driver of the
// card's family for the rest, through the tables below. The sound layer fills `cardDriver`
// once at program start, before PlayerDefaults; an entry left empty means that family has no
// driver in this build, and detection then never reports a card of that family.
#pragma once

#include <cstdint>

namespace zirv::player {

// deviceKind values.
constexpr int16_t DeviceNone = -1;
constexpr int16_t DeviceGus = 1;
constexpr int16_t DeviceSb = 2;
constexpr int16_t DeviceSbHighSpeed = 3;
constexpr int16_t DeviceSb16 = 5;

// driverFamily values.
constexpr uint16_t FamilyGus = 1;
constexpr uint16_t FamilyMixer = 11;
constexpr uint16_t FamilyUndefined = 0xFFFF;

// The card found by detection, written by detection and the drivers.
struct SoundCard {
  int16_t deviceKind = DeviceNone;
  uint16_t cardPort = 0;
  uint16_t cardIrq = 0;
  uint16_t cardDma = 0;
  uint16_t driverFamily = FamilyUndefined;
  uint16_t maxMixRate = 0;
  uint16_t sampleFrameBytes = 0;
};

extern SoundCard soundCard;

// Stores one sample from the module file's current position in the card's sample memory at or
// after `sampleStorePos`, and moves the cursor behind it. Reads exactly the sample's length.
using UploadSampleRoutine = void (*)(uint16_t file, uint32_t& sampleStorePos, uint8_t number,
                                     uint8_t sampleBias);

struct GusDriver {
  uint16_t (*ParseUltrasnd)() = nullptr;  // cardPort, or 0 when no card is described
  void (*GusInit)() = nullptr;
  void (*GusStart)() = nullptr;
  void (*GusStop)() = nullptr;
  void (*GusPoke)(uint32_t address, uint8_t value) = nullptr;
  void (*GusStopTimers)() = nullptr;
  void (*GusStartTimer)(uint8_t count) = nullptr;
  void (*GusSetActiveVoices)(int16_t lastVoice) = nullptr;
  UploadSampleRoutine UploadSampleToDram = nullptr;
  // 33 entries: the voice rate for 0..32 active voices.
  const uint16_t* voiceRateTable = nullptr;
};

struct MixerDriver {
  int16_t (*ParseBlaster)() = nullptr;  // the deviceKind found, or -1
  void (*SbInit)() = nullptr;
  void (*SbStart)() = nullptr;
  void (*SbStop)() = nullptr;
  UploadSampleRoutine UploadSampleToEms = nullptr;
  // FreeModule: shrinks the sample store's expanded memory back to one page.
  void (*ReleaseSampleStore)() = nullptr;
};

struct CardDriver {
  GusDriver gus;
  MixerDriver mixer;
};

extern CardDriver cardDriver;

}  // namespace zirv::player
