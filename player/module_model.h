// The loaded module as the replay engine and the drivers see it: the header record, the
// order list, the sample table and the layout of a converted pattern cell.
#pragma once

#include <array>
#include <cstdint>

namespace zirv::player {

// ---- NoteCell: 5 bytes per converted cell ----------------------------------------------
constexpr uint8_t NoNote = 255;    // note byte of a cell without a note
constexpr uint8_t NoEffect = 255;  // effect byte of a cell whose effect and parameter are 0
constexpr uint8_t NoVolume = 255;  // the volume column a MOD file never fills

constexpr uint16_t kCellBytes = 5;
constexpr uint16_t kCellNote = 0;
constexpr uint16_t kCellSample = 1;
constexpr uint16_t kCellVolume = 2;
constexpr uint16_t kCellEffect = 3;
constexpr uint16_t kCellParameter = 4;
constexpr uint16_t kRowsPerPattern = 64;
// Bytes of one converted pattern per channel (64 rows of 5-byte cells).
constexpr uint16_t kPatternBytesPerChannel = kRowsPerPattern * kCellBytes;
constexpr uint16_t kMaxChannels = 32;
constexpr uint16_t kMaxPatternBytes = kMaxChannels * kPatternBytesPerChannel;  // 10,240
constexpr uint16_t kMaxPatterns = 128;

// ---- Tables ------------------------------------------------------------------------------
// Middle-C playback rate by finetune 0..7, then -8..-1.
extern const std::array<uint32_t, 16> finetuneRates;
// The 60 periods of five octaves as the file writes them; entry n = 1..60 is at index n - 1.
extern const std::array<uint16_t, 60> amigaPeriods;
// Pans a module starts with, channel by channel; the four repeat eight times.
extern const std::array<uint8_t, 4> defaultPan;

constexpr uint32_t kDefaultMiddleCRate = 8363;

// ---- Records -----------------------------------------------------------------------------
struct SampleRecord {
  uint8_t present = 0;  // 1: the number names a loaded sample
  uint32_t length = 0;  // bytes
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;  // first byte after the loop
  uint8_t looped = 0;
  uint8_t volume = 0;    // default volume 0..64
  uint8_t finetune = 0;  // 0..15
  uint32_t middleCRate = kDefaultMiddleCRate;
  // Owned by the Sound Blaster upload: where the sample sits in expanded memory.
  uint16_t emsFirstPage = 0;
  uint16_t emsPageCount = 0;
};

struct ModuleHeader {
  std::array<uint8_t, 4> moduleTag{};
  uint8_t songLength = 0;
  uint16_t channelCount = 0;
  uint16_t sampleCount = 0;
  std::array<uint8_t, 32> initialPan{};
  uint16_t initialSpeed = 0;
  uint16_t initialTempo = 0;
  uint8_t skipSampleHead = 0;  // 1: notes start 2 bytes into their sample
};

// loadError values.
constexpr uint16_t LoadOk = 0;
constexpr uint16_t LoadTooManyChannels = 1;  // also a tag that gives no channel at all
constexpr uint16_t LoadBadFile = 2;          // unreadable, too short, or an order entry above 127
constexpr uint16_t LoadStoreFull = 3;        // the pattern store has no room for the patterns

// Everything the loader fills and the engine and drivers read. One set for the program.
struct ModuleModel {
  ModuleHeader moduleHeader;
  std::array<uint8_t, 256> orderList{};
  std::array<SampleRecord, 256> sampleRecords{};
  uint16_t patternCount = 0;
  uint16_t loadError = 0;
  uint8_t moduleLoaded = 0;
};

extern ModuleModel model;

}  // namespace zirv::player
