// Laying the song and its sounds out as a MOD file: title, 31 sample headers, song length,
// order list, the tag, the patterns and the sample data.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "instruments.h"
#include "song.h"

namespace zirv::content {

// The period the file stores for a note code (octaves 2..6), from the five-octave table the
// player reads notes back with; 0 for no note.
uint16_t FilePeriod(uint8_t note);

// sounds: the sample data of each slot that has sound.
std::vector<uint8_t> WriteModule(const Song& song, const std::map<int, SampleData>& sounds);

}  // namespace zirv::content
