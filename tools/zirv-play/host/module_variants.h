// The tags of other trackers that write what is a MOD file in all but its tag (the peer
// players read them as MOD): the loader reads none of them, so zirv-play rewrites the copy it
// hands the virtual PC into the loader's own form. Startrekker's eight-channel files also lay
// their patterns out otherwise: each eight-channel pattern is two four-channel patterns, the
// even one channels 1-4 and the next one 5-8, and the order list names the even ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirv::play {

struct Variant {
  const char* tag;    // as the file has it at byte 1080
  uint8_t channels;   // what it holds
  bool patternPairs;  // four-channel pattern pairs (Startrekker's eight channels)
};

// The variant the file's tag names, or null (a file shorter than its head has none).
const Variant* VariantOf(const std::vector<uint8_t>& file);

// The bytes the loader would have to read of a variant's file, as it lays the file out.
uint64_t VariantDeclaredBytes(const std::vector<uint8_t>& file, const Variant& variant);

// Rewrites a variant's file (as long as VariantDeclaredBytes says) into the loader's form:
// the tag M.K. or nCHN, and pattern pairs joined into eight-channel patterns with the order
// list's entries halved. Gives the line that says so.
std::string RewriteVariant(std::vector<uint8_t>& file, const Variant& variant);

}  // namespace zirv::play
