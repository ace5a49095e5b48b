// What each scene of the show draws, in a few words, for whatever shows the show's workings
// (the inspector). The program itself never reads them.
#pragma once

namespace zirv::intro {

// Scene 1..21; an empty text for any other number (0: before the first scene).
const char* SceneWords(int scene);

}  // namespace zirv::intro
