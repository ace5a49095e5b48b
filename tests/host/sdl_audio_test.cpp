// The speakers play what the sound's time line takes: a second card's sound never reaches
// the device, and closing says so once.
#include "front/native/sdl_audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zirv::host {
namespace {

TEST(SdlAudio, ASecondCardIsNotPlayedAndClosingSaysSo) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  {
    SdlAudio audio("zirv-play");
    std::string error;
    ASSERT_TRUE(audio.Open(error)) << error;
    // 50 ms of each card, in the same format: together short of the most the queue holds.
    std::vector<int16_t> block(2 * 2205, 1000);
    audio.Audio({0, 44100, 2, block.data(), 2205, 0});
    ASSERT_TRUE(audio.playing());
    const double before = audio.queuedSeconds();
    audio.Audio({0, 44100, 2, block.data(), 2205, 1});
    // The device only ever takes sound away: had the block been queued, the queue would
    // have grown by its length.
    EXPECT_LT(before + 0.05, SdlAudio::kMostSeconds);
    EXPECT_LT(audio.queuedSeconds(), before + 0.025);
    testing::internal::CaptureStderr();
    audio.Close(false);
    audio.Close(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zirv-play: the sound of a second card was left out of the speakers (1 block)\n");
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
}  // namespace zirv::host
