#include "graphics/graphics_state.h"

#include "graphics/glyph_font.h"
#include "graphics/noise.h"
#include "graphics/particle_cloud.h"
#include "graphics/rotation_tables.h"
#include "graphics/screen_buffer.h"

namespace zirv::graphics {

void ResetGraphicsState() {
  rowOffset.fill(0);
  sinTable.fill(0);
  cosTable.fill(0);
  fontTemplate = FontTemplate{};
  noiseState = NoiseState{};
  particleClouds = ParticleClouds{};
}

}  // namespace zirv::graphics
