/*
 * Puts the drawing code's shared globals back to zeros and default members, so the tables and the
 * font template must be built again before they are used.
 */
#include "graphics/graphics_state.h"

#include "graphics/effect_tables.h"
#include "graphics/glyph_font.h"
#include "graphics/internal/buffer_steps.h"
#include "graphics/internal/noise_steps.h"
#include "graphics/internal/rotation_steps.h"
#include "graphics/particle_cloud.h"
#include "graphics/random.h"

namespace zirv::graphics {

void ResetGraphicsState() {
  randomState = RandomState{};
  // Until this is refilled, RowStart gives 0 for every row inside the table.
  rowOffset.fill(0);
  sinTable.fill(0);
  cosTable.fill(0);
  waveTable.fill(0);
  curveA.fill(0);
  curveB.fill(0);
  curveC.fill(0);
  curveD.fill(0);
  // The glyph pointer becomes null again until InitFontTemplate runs.
  fontTemplate = FontTemplate{};
  noiseState = NoiseState{};
  particleClouds = ParticleClouds{};
}

}  // namespace zirv::graphics
