/*
 * Defines the one module record that loading fills and playback reads, plus its pitch and pan
 * tables.
 */
#include "player/module_model.h"

#include "player/internal/module_loading.h"

namespace zirv::player {

const std::array<uint32_t, 16> finetuneRates = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                                7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};

// Must stay in descending order: NoteForPeriod stops at the first entry not above the period, so
// 428 gives entry 25, code 0x40.
const std::array<uint16_t, 60> amigaPeriods = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906, 856, 808, 762,
    720,  678,  640,  604,  570,  538,  508,  480,  453,  428,  404, 381, 360, 339, 320,
    302,  285,  269,  254,  240,  226,  214,  202,  190,  180,  170, 160, 151, 143, 135,
    127,  120,  113,  107,  101,  95,   90,   85,   80,   75,   71,  67,  63,  60,  56};

const std::array<uint8_t, 4> defaultPan = {3, 12, 12, 3};

ModuleModel model;

// Restores member defaults, so middleCRate becomes 8363, not zero.
void ClearSampleRecords() { model.sampleRecords.fill(SampleRecord{}); }

}  // namespace zirv::player
