#include "tools/zirv-play/host/module_copy.h"

#include <algorithm>

#include "tools/zirv-play/host/module_layout.h"
#include "tools/zirv-play/host/module_variants.h"

namespace zirv::play {

namespace {

constexpr size_t kShortSongLengthAt = 470;
constexpr size_t kShortOrdersAt = 472;

// Whether the first 600 bytes read as the head of a 15-sample file: a song of 1 to 128
// positions, order entries the loader takes, and sample headers whose finetune and volume are
// in their ranges. Text, or any other file, fails this at once.
bool PlausibleShortHead(const std::vector<uint8_t>& file) {
  const uint8_t songLength = file[kShortSongLengthAt];
  if (songLength == 0 || songLength > 128) return false;
  for (size_t i = 0; i < 128; ++i) {
    if (file[kShortOrdersAt + i] > 127) return false;
  }
  for (size_t i = 0; i < 15; ++i) {
    const uint8_t* h = file.data() + 20 + 30 * i;
    if (h[24] > 15 || h[25] > 64) return false;
  }
  return true;
}

// Pads `bytes` with zeros to `size`; gives how many were added.
uint64_t PadTo(std::vector<uint8_t>& bytes, uint64_t size) {
  if (bytes.size() >= size) return 0;
  const uint64_t missing = size - bytes.size();
  bytes.resize(size_t(size), 0);
  return missing;
}

std::string Joined(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "; " + b;
}

}  // namespace

std::string Thousands(uint64_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

PreparedCopy PrepareCopy(const std::vector<uint8_t>& file, bool asIs) {
  PreparedCopy copy;
  copy.bytes = file;
  if (asIs) return copy;
  if (file.size() < kShortHeadBytes) {
    copy.refusal =
        "not a module (" + Thousands(file.size()) + " bytes, too short to hold a module's head)";
    return copy;
  }
  uint64_t missing = 0;
  if (const Variant* variant = VariantOf(copy.bytes)) {
    missing += PadTo(copy.bytes, VariantDeclaredBytes(copy.bytes, *variant));
    copy.note = RewriteVariant(copy.bytes, *variant);
  }
  const DeclaredLayout layout = ReadLayout(copy.bytes);
  if (!layout.tagged && !PlausibleShortHead(copy.bytes)) {
    copy.note.clear();
    copy.refusal = "not a module (no tag the player reads, and no head of a 15-sample file)";
    return copy;
  }
  // What the loader refuses for itself (a channel count it does not have, an order entry
  // above 127) it says better than any padding would.
  const bool loaderRefuses = layout.orderAbove127 || layout.channels < 1 || layout.channels > 32;
  if (!loaderRefuses) {
    missing += PadTo(copy.bytes, std::max<uint64_t>(layout.declaredBytes(), kLoaderFirstRead));
  }
  if (missing > 0) {
    copy.note = Joined(copy.note, "the file is cut short: its last " + Thousands(missing) +
                                      " bytes are missing and play as silence");
  }
  return copy;
}

}  // namespace zirv::play
