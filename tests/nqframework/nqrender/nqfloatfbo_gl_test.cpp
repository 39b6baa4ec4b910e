// The float frame buffer on a real context (Mesa under Xvfb).
#include "nqframework/nqrender/nqfloatfbo.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/glcallspy.h"
#include "support/glcontext.h"
#include "support/logcapture.h"

namespace {

using testing_support::HiddenGLContext;

GLint FboInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// As locals of the tests, the buffers are destroyed while context_ still exists.
class FloatFBOTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(context_.Valid()); }
  HiddenGLContext context_;
  testing_support::LogCapture log_;
};

TEST_F(FloatFBOTest, HoldsUnclampedSingleChannelFloats) {
  NQ::FloatFBO fbo;
  ASSERT_EQ(fbo.Init(4, 2), 0);
  EXPECT_EQ(FboInteger(GL_FRAMEBUFFER_BINDING), 0);
  fbo.Bind();
  glViewport(0, 0, 4, 2);
  // 2.5 lies outside the 0 to 1 range of a normalised format, which would clamp it to 1. Getting
  // it back unchanged takes a float target.
  glClearColor(2.5f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::vector<float> values(8, 0.0f);
  glReadPixels(0, 0, 4, 2, GL_RED, GL_FLOAT, values.data());
  fbo.Unbind();
  for (float v : values) EXPECT_FLOAT_EQ(v, 2.5f);
  glBindTexture(GL_TEXTURE_2D, fbo.GetFloatTexture());
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(format, GL_R32F);
}

TEST_F(FloatFBOTest, ResizeRenewsTheObjectsAndRestoresTheBinding) {
  NQ::FloatFBO fbo, other;
  ASSERT_EQ(fbo.Init(4, 4), 0);
  ASSERT_EQ(other.Init(2, 2), 0);
  const uint32_t oldId = fbo.GetId();
  const uint32_t oldTexture = fbo.GetFloatTexture();
  {
    testing_support::GLCallSpy spy;
    fbo.Resize(4, 4);
    EXPECT_EQ(spy.Calls(), 0);
  }
  other.Bind();
  glViewport(1, 1, 1, 1);
  // Through the base, as owners of mixed targets hold them.
  NQ::FBO& base = fbo;
  // Called through a base reference, so it reaches the float version only by virtual dispatch.
  base.Resize(8, 8);
  // GL may hand a deleted name out again, so an old name that is still live is a failure only if
  // fbo does not own it now.
  EXPECT_FALSE(glIsFramebuffer(oldId) && oldId != fbo.GetId());
  EXPECT_FALSE(glIsTexture(oldTexture) && oldTexture != fbo.GetFloatTexture());
  EXPECT_EQ(FboInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(other.GetId()));
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 1);
  int width = 0, height = 0;
  fbo.GetSize(width, height);
  EXPECT_EQ(width, 8);
  // Also through the base: the texture bound on unit 2 must be the float one.
  base.BindTexture(2);
  EXPECT_EQ(FboInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
  EXPECT_EQ(FboInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(fbo.GetFloatTexture()));
  glActiveTexture(GL_TEXTURE0);
}

TEST_F(FloatFBOTest, IncompleteTargetIsLoggedAndReportedAsOne) {
  NQ::FloatFBO fbo;
  // Failure is reported as 1 here, where NQ::FBO returns -1. The incomplete framebuffer likewise
  // stays bound.
  EXPECT_EQ(fbo.Init(0, 0), 1);
  EXPECT_FALSE(fbo.IsComplete());
  EXPECT_TRUE(log_.Contains("FAILED to init float point buffer"));
  EXPECT_EQ(FboInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo.GetId()));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Tried again at the same size, which the GL may make now, as every
  // frame's resize does: logged once while the GL goes on refusing it, and
  // again once it has been made and is refused anew.
  const auto refusals = [this] {
    const std::string text = log_.Text();
    size_t count = 0;
    for (size_t at = text.find("FAILED to init"); at != std::string::npos; at = text.find("FAILED to init", at + 1))
      ++count;
    return count;
  };
  // Three refused retries add no log entry, so the count stays at the one made by Init.
  for (int frame = 0; frame < 3; ++frame) fbo.Resize(0, 0);
  EXPECT_FALSE(fbo.IsComplete());
  EXPECT_EQ(refusals(), 1u) << log_.Text();
  fbo.Resize(2, 2);
  EXPECT_TRUE(fbo.IsComplete());
  // The successful 2 by 2 resize ended the earlier run of refusals, so this one is logged again
  // and the count becomes 2.
  fbo.Resize(0, 0);
  EXPECT_EQ(refusals(), 2u) << log_.Text();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(FloatFBOTest, DestructionDeletesFramebufferAndTexture) {
  // Copied out of the scope so the names can still be tested after the buffer's destructor has
  // run.
  GLuint id = 0, texture = 0;
  {
    NQ::FloatFBO fbo;
    ASSERT_EQ(fbo.Init(2, 2), 0);
    id = fbo.GetId();
    texture = fbo.GetFloatTexture();
  }
  EXPECT_FALSE(glIsFramebuffer(id));
  EXPECT_FALSE(glIsTexture(texture));
}

}  // namespace
