/*
 * Turns a scene number into a fixed short description by looking it up in a constant table, with
 * every number outside the table answered by an empty text.
 */
#include "intro/scene_words.h"

#include <array>
#include <cstddef>

namespace zirv::intro {

namespace {

// The position is the scene number less one, so the order matters. With fewer than 21 texts this
// would still compile and leave null pointers at the end.
constexpr std::array<const char*, 21> kWords = {
    "glowing points over noise, fading in",          // 1
    "glowing points over noise, coming closer",      // 2
    "the title coming up over the points",           // 3
    "the title over the points",                     // 4
    "the title going",                               // 5
    "the logo over the wobbling disc, coming up",    // 6
    "the logo over the wobbling disc",               // 7
    "the logo going",                                // 8
    "the cloud of rings fading in with the points",  // 9
    "the cloud of rings alone",                      // 10
    "the cloud flowing into the first name",         // 11
    "greeting names, each cloud flowing on",         // 12
    "the last greeting name",                        // 13
    "the twisting ring in zoom feedback, cloud",     // 14
    "the twisting ring in zoom feedback",            // 15
    "the zoom feedback drifting out",                // 16
    "two rotating checkerboards fading in",          // 17
    "the picture over the textures",                 // 18
    "the picture with the first credit",             // 19
    "the picture with both credits",                 // 20
    "the picture and credits fading to black",       // 21
};

}  // namespace

const char* SceneWords(int scene) {
  if (scene < 1 || scene > int(kWords.size())) return "";
  // Scene 1 reads entry 0 and scene 21 entry 20. The text is a string literal, so the caller never
  // frees it.
  return kWords[size_t(scene - 1)];
}

}  // namespace zirv::intro
