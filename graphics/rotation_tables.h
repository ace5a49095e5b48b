// Table trigonometry for every rotation of the show: 256 angle units a turn, 16384 = 1.0.
#pragma once

namespace zirv::graphics {

void InitRotationTables();

}  // namespace zirv::graphics
