#include "sound/sound_view.h"

#include "player/card_driver.h"
#include "player/module_model.h"
#include "player/playback_clock.h"
#include "sound/internal/gus_upload.h"
#include "sound/internal/mixer_steps.h"
#include "sound/internal/sb_steps.h"

namespace zirv::sound {

namespace {

// The mix buffer's words are the 16-bit card's samples as they are; the 8-bit cards take
// their top ten bits through the clip table, which is linear over a quarter of the range
// either side of the bias.
constexpr uint16_t kFullScale16 = 32768;
constexpr uint16_t kFullScale8 = 16384;

void ReadSamplesInDram(SoundView& out) {
  for (size_t s = 0; s < out.dramStart.size(); ++s) {
    out.inDram[s] = gusSampleStore.sampleInDram[s];
    out.dramStart[s] = gusSampleStore.sampleDramStart[s];
    out.dramBytes[s] = out.inDram[s] ? player::model.sampleRecords[s].length : 0;
  }
}

void ReadMixer(SoundView& out) {
  const player::SoundCard& card = player::soundCard;
  out.mixRate = player::playbackClock.mixRate;
  out.halfLength = sbState.halfLength;
  out.sampleBytes = uint8_t(card.sampleFrameBytes / 2u);
  out.bufferAddress = sbState.dmaBufferBytes != 0 ? pc::LinearAddress(sbState.dmaBuffer) : 0;
  out.filledHalf = sbState.playHalf != 0 ? 1 : 0;
  out.channelPeak = mixerMeter.lastHalf;
  out.peakFullScale = card.deviceKind == player::DeviceSb16 ? kFullScale16 : kFullScale8;
}

}  // namespace

void ReadSoundView(SoundView& out) {
  out = SoundView{};
  out.family = player::soundCard.driverFamily;
  if (out.family == player::FamilyGus) ReadSamplesInDram(out);
  if (out.family == player::FamilyMixer) ReadMixer(out);
}

}  // namespace zirv::sound
