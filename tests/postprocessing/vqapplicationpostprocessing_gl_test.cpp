// The application's start-up and frame around the post-processing: resource
// roots, the pass built at Init, the program record reset after each frame.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "vqapplication.h"

namespace {

TEST(ApplicationPostProcessingTest, FramesDrawThePassAndForgetTheCurrentProgram) {
  testing_support::RedirectedUserFolders folders;
  testing_support::HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  testing_support::LogCapture log;
  vqApplication application;
  application.SetHasGlfw(true);
  NQ::ScreenBufferSizes sizes;
  sizes.m_framebufferWidth = sizes.m_framebufferHeight = 64;
  application.SetScreenViewportSize(sizes);
  application.SetupFileSystem();
  EXPECT_EQ(NQ::ShaderManager::GetInstance().GetRootPath(), "shaders/");
  EXPECT_EQ(NQ::TextureManager::GetInstance().GetRootPath(), "Textures/");
  ASSERT_EQ(application.Init(), 0);
  ASSERT_TRUE(ConfigManager::GetBoolVariable("FXAA"));

  for (int frame = 0; frame < 2; ++frame) {
    application.DrawAll();
    EXPECT_EQ(NQ::Shader::GetCurrentProgram(), NQ::Shader::kNoProgram);
  }
  ConfigManager::SetBoolVariable("FXAA", false);
  application.DrawAll();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // No warning or error line: their prefixes reach the sink as calls of
  // their own.
  const std::vector<std::string> calls = log.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "E: "), 0) << log.Text();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "W: "), 0) << log.Text();
  application.Free();
}

}  // namespace
