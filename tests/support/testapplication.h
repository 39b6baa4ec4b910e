#pragma once
// How a test that draws prepares its vqApplication before Init: the
// engine's own file system, GLFW present (the test's hidden context is
// current), and the 96 DPI the tests' pixel positions assume.
#include "configsettings/configmanager.h"
#include "vqapplication.h"

namespace testing_support {

inline void PrepareTestApplication(vqApplication& app) {
  app.SetupFileSystem();
  app.SetHasGlfw(true);
  app.SetDPI(96, 96);
}

// After Init: the application's pictures plain and flat for the capture
// tests, a 64 x 64 window without multisampling or smoothing, flat photos
// and videos, the plain photo resolution and no sky box.
inline void UsePlainCaptures(vqApplication& app) {
  app.SetScreenViewportSize({64, 64, 64, 64});
  ConfigManager::SetBoolVariable("MSAA", false);
  ConfigManager::SetBoolVariable("useMSAA", false);
  ConfigManager::SetBoolVariable("FXAA", false);
  ConfigManager::SetBoolVariable("cameraToolAnaglyph", false);
  ConfigManager::SetBoolVariable("highResCameraCapture", false);
  ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
  ConfigManager::SetIntVariable("skyboxID", -1);
}

}  // namespace testing_support
