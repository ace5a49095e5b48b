// A file through zirv-play's preparation of the copy it hands the player (variant tags
// rewritten, a file cut short padded with silence, no module refused), then the prepared copy
// through the loader, 2,000 ticks and the card as in the other module targets. The copy must
// never end inside its data (runtime error 100), must keep every byte of the file that is not
// a variant's, and whatever the loader makes of it must follow the loader's rules (a copy
// whose patterns do not fit the pattern store is refused by the loader, as the whole file
// would be). The
// title's first byte picks the wavetable card or the 16-bit Sound Blaster.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "module_run.h"
#include "tools/zirv-play/host/module_copy.h"
#include "tools/zirv-play/host/module_variants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zirv;
  const std::vector<uint8_t> file(data, data + size);
  const play::PreparedCopy copy = play::PrepareCopy(file, false);
  if (!copy.refusal.empty()) {
    fuzz::Require(copy.refusal.rfind("not a module", 0) == 0, "refused as: " + copy.refusal);
    return 0;
  }
  const std::vector<uint8_t>& bytes = copy.bytes;
  fuzz::Require(bytes.size() >= size, "the copy is shorter than the file");
  if (!play::VariantOf(file)) {
    fuzz::Require(std::memcmp(bytes.data(), data, size) == 0, "the copy changed the file's bytes");
    fuzz::Require(copy.note.empty() == (bytes.size() == size),
                  "the note does not match the padding: \"" + copy.note + "\"");
  }
  fuzz::Require(fuzz::ExpectLoad(bytes.data(), bytes.size()).exitCode == 0,
                "the copy still ends inside its pattern or sample data");
  static const platform::CardConfig cards[2] = {{"gus", {}}, {"sb16", {}}};
  if (size > 0 && data[0] % 2u == 1u) {
    fuzz::RunModule(bytes.data(), bytes.size(), cards[1], 2, player::DeviceSb16);
  } else {
    fuzz::RunModule(bytes.data(), bytes.size(), cards[0], 1, player::DeviceGus);
  }
  return 0;
}
