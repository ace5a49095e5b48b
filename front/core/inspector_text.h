// How the inspector writes what it shows, for every front end alike: notes and effects as a
// tracker writes them, and the names of the effects a channel is running.
#pragma once

#include <cstdint>
#include <string>

namespace zirv::host {

// A note code of the player (octave << 4 | semitone, the octave counted from 2 for the
// lowest of the five the module format knows): "C-1", "F#3"; "---" for no note.
std::string NoteName(uint8_t code);
// A cell's effect and parameter: "A0F"; "..." for none.
std::string EffectText(uint8_t effect, uint8_t parameter);
// The effect a channel is running, in words: "vibrato", "slide up", "arpeggio 3 7"; empty for
// none.
std::string EffectInWords(uint8_t effect, uint8_t parameter);
// A pattern cell (note, sample, volume, effect, parameter) in 8 characters: note, sample in
// hexadecimal ("..": none), effect: "C-301A0F".
std::string CellText(const uint8_t* cell);
// How many of a level meter's `steps` a level lights, over the loudest 48 dB as a level meter
// reads: a channel at an eighth of full scale (18 dB down) lights five eighths of it. Any
// sound lights at least one step, silence none.
uint32_t MeterSteps(uint32_t level, uint32_t fullScale, uint32_t steps);

}  // namespace zirv::host
