// The copy of a module file that zirv-play hands the virtual PC. The user's file is read and
// never touched; the copy is what the loader would read of a well-formed file: a variant's tag
// rewritten into the loader's form (module_variants.h), and a file cut short padded with
// silence (zero bytes) to the sizes its head declares. A file with no module head at all is
// refused as no module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirv::play {

struct PreparedCopy {
  std::vector<uint8_t> bytes;  // what goes onto drive C
  std::string note;            // one line of what was done to it, or empty
  std::string refusal;         // why it is not a module, or empty
};

// `asIs`: the file is handed over exactly as it is, for the loader alone to judge.
PreparedCopy PrepareCopy(const std::vector<uint8_t>& file, bool asIs);

// A count with its thousands marked: 5,112,830.
std::string Thousands(uint64_t n);

}  // namespace zirv::play
