// Whether this build has the live window and the speakers: a build without SDL2's development
// files has neither, and the tests of what only they do are skipped there.
#pragma once

#include <gtest/gtest.h>

#ifndef ZIRV_LIVE_WINDOW
#define ZIRV_LIVE_WINDOW 1
#endif

#define ZIRV_SKIP_WITHOUT_LIVE_WINDOW()                                                  \
  if (!ZIRV_LIVE_WINDOW)                                                                 \
  GTEST_SKIP() << "this build has no live window or speakers (SDL2's development files " \
                  "were missing)"
