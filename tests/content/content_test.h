// Shared pieces of the content tests: the module as the program carries it.
#pragma once

#include <cstdint>
#include <vector>

#include "intro/data/module_data.h"

namespace zirv::content::test {

// moduleHead followed by moduleTail: the module file the program writes.
inline std::vector<uint8_t> WholeModule() {
  std::vector<uint8_t> file(intro::moduleHead, intro::moduleHead + sizeof intro::moduleHead);
  file.insert(file.end(), intro::moduleTail, intro::moduleTail + sizeof intro::moduleTail);
  return file;
}

inline uint32_t Word(const std::vector<uint8_t>& file, size_t at) {
  return uint32_t(file[at] << 8 | file[at + 1]);
}

// Where a sample slot's header and data are, from the file's own headers.
struct SlotLayout {
  uint32_t offset = 0;  // of the data in the file
  uint32_t length = 0, loopStart = 0, loopLength = 0;
  uint8_t volume = 0, finetune = 0;
};

inline std::vector<SlotLayout> Slots(const std::vector<uint8_t>& file, uint32_t patterns) {
  std::vector<SlotLayout> slots(32);
  uint32_t offset = 1084 + patterns * 2048;
  for (size_t s = 1; s <= 31; ++s) {
    const size_t h = 20 + 30 * (s - 1);
    SlotLayout& l = slots[s];
    l.offset = offset;
    l.length = Word(file, h + 22) * 2;
    l.finetune = file[h + 24];
    l.volume = file[h + 25];
    l.loopStart = Word(file, h + 26) * 2;
    l.loopLength = Word(file, h + 28) * 2;
    offset += l.length;
  }
  return slots;
}

}  // namespace zirv::content::test
