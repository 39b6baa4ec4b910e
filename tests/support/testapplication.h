#pragma once
// How a test that draws prepares its vqApplication before Init: the
// engine's own file system, GLFW present (the test's hidden context is
// current), and the 96 DPI the tests' pixel positions assume.
#include "vqapplication.h"

namespace testing_support {

inline void PrepareTestApplication(vqApplication& app) {
  app.SetupFileSystem();
  app.SetHasGlfw(true);
  app.SetDPI(96, 96);
}

}  // namespace testing_support
