// What the player's state shows of the song at this moment, for the host's status line.
#pragma once

#include <array>
#include <cstdint>

namespace zirv::play::program {

struct SongView {
  bool playing = false;
  unsigned position = 0;  // order position
  unsigned length = 0;    // the song's length in positions
  unsigned row = 0;
  unsigned speed = 0;  // ticks a row
  unsigned tempo = 0;  // beats a minute
  unsigned channels = 0;
  std::array<uint8_t, 32> levels{};  // each channel's volume while a note sounds, 0..64
};

SongView ViewNow();

}  // namespace zirv::play::program
