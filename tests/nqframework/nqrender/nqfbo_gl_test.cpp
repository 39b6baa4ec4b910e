// Frame buffers on a real context (Mesa's software rasteriser under Xvfb).
#include "nqframework/nqrender/nqfbo.h"

#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "nqframework/nqtexture/nqmultisampletexture.h"
#include "support/glcallspy.h"
#include "support/glcontext.h"
#include "support/logcapture.h"

namespace {

using testing_support::GLCallSpy;
using testing_support::HiddenGLContext;
using testing_support::LogCapture;

// The result stays 0 if GL rejects the name. Use it for single-valued state alone: GL_VIEWPORT
// writes four integers and would overrun value, hence the separate Viewport helper.
GLint Integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

std::array<GLint, 4> Viewport() {
  std::array<GLint, 4> viewport{};
  glGetIntegerv(GL_VIEWPORT, viewport.data());
  return viewport;
}

// Reads level 0 and leaves target unbound on the active unit instead of restoring the earlier
// texture. Checks on a texture binding therefore have to come before a call to this helper.
GLint TextureLevelParameter(GLenum target, GLuint texture, GLenum name) {
  glBindTexture(target, texture);
  GLint value = 0;
  glGetTexLevelParameteriv(target, 0, name, &value);
  glBindTexture(target, 0);
  return value;
}

// Leaves the default framebuffer bound, so a test that checks the current binding must do so
// before calling this.
GLint AttachedName(GLuint framebuffer, GLenum attachment) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  GLint name = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return name;
}

// Clears the bound read/draw framebuffer and reads its pixels back as RGBA.
std::vector<unsigned char> ClearAndRead(GLuint framebuffer, int width, int height, float r, float g,
                                        float b) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Four bytes per pixel, so an 8 by 4 target gives 128. Widening before the product keeps it out
  // of int arithmetic. Rows of whole RGBA pixels also meet GL's default 4-byte pack alignment, so
  // no padding has to be allowed for.
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return pixels;
}

// The tolerance of 1 absorbs rounding: a clear value of 0.5 is 127.5 on the 0 to 255 scale and may
// be stored as 127 or 128. The first bad pixel ends the helper, which keeps a wrong image from
// printing one failure per pixel.
void ExpectAllPixels(const std::vector<unsigned char>& pixels, std::array<int, 4> rgba) {
  for (size_t i = 0; i < pixels.size(); i += 4)
    for (int c = 0; c < 4; ++c) ASSERT_LE(std::abs(pixels[i + c] - rgba[c]), 1) << "pixel " << i / 4;
}

// The frame buffers are locals of the test bodies, so they are destroyed before context_ and can
// still delete their GL objects.
class FBOTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(context_.Valid()); }
  HiddenGLContext context_;
  LogCapture log_;
};

TEST_F(FBOTest, ClearedTargetReadsBackItsClearColour) {
  NQ::FBO fbo;
  // The third argument asks for a depth texture, and the last two choose alpha and sRGB. Init
  // returns 0 on success and then leaves the default framebuffer bound.
  ASSERT_EQ(fbo.Init(8, 4, true, false, true, false), 0);
  int width = 0, height = 0;
  fbo.GetSize(width, height);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 4);
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
  ExpectAllPixels(ClearAndRead(fbo.GetId(), 8, 4, 1.0f, 0.5f, 0.25f), {255, 128, 64, 255});
  EXPECT_EQ(AttachedName(fbo.GetId(), GL_DEPTH_ATTACHMENT), static_cast<GLint>(fbo.GetDepthTexture()->GetId()));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FBOTest, DepthStencilTargetTakesBothFromTheDepthTexture) {
  NQ::FBO fbo;
  // Set before Init, which allocates the depth texture. A packed 24 + 8 bit format lets one
  // texture serve both attachment points, so both must report the same name.
  fbo.SetDepthStencil(true);
  ASSERT_EQ(fbo.Init(4, 4, true, false, true, false), 0);
  const GLint depth = static_cast<GLint>(fbo.GetDepthTexture()->GetId());
  EXPECT_EQ(AttachedName(fbo.GetId(), GL_STENCIL_ATTACHMENT), depth);
  EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D, depth, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH24_STENCIL8);
}

TEST_F(FBOTest, ColourFormatsFollowAlphaAndSRGB) {
  const struct {
    bool alpha, sRGB;
    GLint format;
  } cases[] = {{false, false, GL_RGB8}, {false, true, GL_SRGB8}, {true, false, GL_RGBA8},
               {true, true, GL_SRGB8_ALPHA8}};
  for (const auto& c : cases) {
    NQ::FBO fbo;
    ASSERT_EQ(fbo.Init(4, 4, false, true, c.alpha, c.sRGB), 0);
    EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D, fbo.GetColorTexture()->GetId(), GL_TEXTURE_INTERNAL_FORMAT),
              c.format)
        << c.alpha << c.sRGB;
  }
}

TEST_F(FBOTest, SecondInitReusesItsNames) {
  NQ::FBO fbo;
  ASSERT_EQ(fbo.Init(4, 4, true, false, false, false), 0);
  const uint32_t id = fbo.GetId();
  const uint32_t colour = fbo.GetColorTexture()->GetId();
  const uint32_t depth = fbo.GetDepthTexture()->GetId();
  // Created after the first Init, so it counts the names generated by the second one alone. The
  // new width of 6 further down shows that the storage was still reallocated under the old name.
  GLCallSpy spy;
  ASSERT_EQ(fbo.Init(6, 2, true, false, true, false), 0);
  EXPECT_EQ(spy.NamesGenerated(), 0);
  EXPECT_EQ(fbo.GetId(), id);
  EXPECT_EQ(fbo.GetColorTexture()->GetId(), colour);
  EXPECT_EQ(fbo.GetDepthTexture()->GetId(), depth);
  EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D, colour, GL_TEXTURE_WIDTH), 6);
}

TEST_F(FBOTest, ResizeToTheSameSizeMakesNoGLCallUnlessTheTargetIsIncomplete) {
  NQ::FBO fbo;
  ASSERT_EQ(fbo.Init(4, 4, true, false, false, false), 0);
  {
    GLCallSpy spy;
    fbo.Resize(4, 4);
    // The same-size shortcut holds for the multisample variant too, even on a target that was made
    // without multisampling.
    fbo.ResizeMultisample(4, 4);
    EXPECT_EQ(spy.Calls(), 0);
  }
  // One the GL refused is tried again: it may have the memory now.
  NQ::FBO refused;
  // A 0 by 0 image makes the framebuffer incomplete. The following Resize asks for the size
  // already recorded, so the GL calls counted there show that completeness is considered as well
  // as size.
  EXPECT_EQ(refused.Init(0, 0, false, false, true, false), -1);
  GLCallSpy spy;
  refused.Resize(0, 0);
  EXPECT_GT(spy.Calls(), 0);
  EXPECT_FALSE(refused.IsComplete());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(FBOTest, ResizeRestoresTheBindingAndViewportThatWereCurrent) {
  NQ::FBO fbo, other;
  ASSERT_EQ(fbo.Init(4, 4, true, true, true, true), 0);
  ASSERT_EQ(other.Init(4, 4, false, false, false, false), 0);
  other.Bind();
  // Four different numbers, so a viewport restored with any two values swapped would fail the
  // comparison.
  glViewport(1, 2, 3, 4);
  fbo.Resize(16, 8);
  // Binding and viewport are checked first because ClearAndRead at the end changes both. Its
  // colour uses just 0 and 1, which sRGB encoding leaves unchanged, so the expected bytes hold for
  // this sRGB target with or without conversion.
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(other.GetId()));
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{1, 2, 3, 4}));
  EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D, fbo.GetColorTexture()->GetId(), GL_TEXTURE_WIDTH), 16);
  EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D, fbo.GetColorTexture()->GetId(), GL_TEXTURE_INTERNAL_FORMAT),
            GL_SRGB8_ALPHA8);
  ExpectAllPixels(ClearAndRead(fbo.GetId(), 16, 8, 0.0f, 1.0f, 0.0f), {0, 255, 0, 255});
}

TEST_F(FBOTest, MultisampledTargetResolvesToItsClearColour) {
  NQ::FBO multisampled, resolved;
  ASSERT_EQ(multisampled.InitMultisample(8, 8, true, false, true, false), 0);
  ASSERT_EQ(resolved.Init(8, 8, false, false, true, false), 0);
  const GLuint colour = multisampled.GetColorTexture()->GetId();
  const GLint samples = TextureLevelParameter(GL_TEXTURE_2D_MULTISAMPLE, colour, GL_TEXTURE_SAMPLES);
  EXPECT_GE(samples, 1);
  EXPECT_LE(samples, 16);
  // One depth-stencil image: the depth texture holds the stencil too.
  const GLint depth = static_cast<GLint>(multisampled.GetDepthTexture()->GetId());
  EXPECT_EQ(AttachedName(multisampled.GetId(), GL_DEPTH_ATTACHMENT), depth);
  EXPECT_EQ(AttachedName(multisampled.GetId(), GL_STENCIL_ATTACHMENT), depth);
  EXPECT_EQ(multisampled.GetRenderbuffer(), 0u);

  multisampled.Bind();
  glViewport(0, 0, 8, 8);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // GL does not allow glReadPixels on a multisampled framebuffer, so the samples are first
  // resolved by a blit into a single-sampled one. The rectangles have equal size, as a multisample
  // resolve requires.
  multisampled.BindRead();
  resolved.BindDraw();
  glBlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // The blit left the multisampled target bound for reading, so the resolved one has to take its
  // place before the pixels are fetched.
  resolved.BindRead();
  std::vector<unsigned char> pixels(8 * 8 * 4);
  glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  ExpectAllPixels(pixels, {0, 0, 255, 255});
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FBOTest, SampleCountBelowSixteenIsLoggedOnce) {
  NQ::FBO first, second;
  ASSERT_EQ(first.InitMultisample(4, 4, false, false, false, false), 0);
  ASSERT_EQ(second.InitMultisample(4, 4, true, false, false, false), 0);
  const GLint samples = TextureLevelParameter(GL_TEXTURE_2D_MULTISAMPLE, first.GetColorTexture()->GetId(),
                                              GL_TEXTURE_SAMPLES);
  const std::string text = log_.Text();
  size_t lines = 0;
  // Restarting one past each hit counts every occurrence in the captured text. Two targets were
  // made, so logging per target would give 2; a driver that offers the full 16 samples must give
  // 0.
  for (size_t at = text.find("Multisampled frame buffers use"); at != std::string::npos;
       at = text.find("Multisampled frame buffers use", at + 1))
    ++lines;
  EXPECT_EQ(lines, samples < 16 ? 1u : 0u);
}

TEST_F(FBOTest, MultisampleResizeAlwaysAddsDepth) {
  NQ::FBO fbo;
  ASSERT_EQ(fbo.InitMultisample(4, 4, false, false, false, false), 0);
  EXPECT_FALSE(fbo.GetDepthTexture());
  // Without a depth texture, a renderbuffer supplies the stencil attachment. The resize replaces
  // it with a depth texture, and the old renderbuffer must be deleted, not just detached.
  const uint32_t oldRenderbuffer = fbo.GetRenderbuffer();
  ASSERT_NE(oldRenderbuffer, 0u);
  EXPECT_EQ(AttachedName(fbo.GetId(), GL_STENCIL_ATTACHMENT), static_cast<GLint>(oldRenderbuffer));
  fbo.ResizeMultisample(8, 8);
  ASSERT_TRUE(fbo.GetDepthTexture());
  EXPECT_EQ(AttachedName(fbo.GetId(), GL_DEPTH_ATTACHMENT), static_cast<GLint>(fbo.GetDepthTexture()->GetId()));
  EXPECT_EQ(TextureLevelParameter(GL_TEXTURE_2D_MULTISAMPLE, fbo.GetColorTexture()->GetId(), GL_TEXTURE_WIDTH), 8);
  EXPECT_FALSE(glIsRenderbuffer(oldRenderbuffer));
  glBindFramebuffer(GL_FRAMEBUFFER, fbo.GetId());
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(FBOTest, UnbindBindsTheDefaultFramebufferAndLeavesTheFBO) {
  NQ::FBO fbo;
  ASSERT_EQ(fbo.Init(4, 4, false, false, false, false), 0);
  const uint32_t id = fbo.GetId();
  fbo.BindDraw();
  // Queries the draw binding because BindDraw is the call under test.
  EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(id));
  fbo.Unbind();
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
  EXPECT_EQ(fbo.GetId(), id);
  EXPECT_TRUE(glIsFramebuffer(id));
}

TEST_F(FBOTest, BindTextureBindsTheColourOnTheUnit) {
  NQ::FBO fbo;
  ASSERT_EQ(fbo.Init(4, 4, false, false, false, false), 0);
  fbo.BindTexture(3);
  // BindTexture leaves unit 3 active, and the next query depends on that, since
  // GL_TEXTURE_BINDING_2D reports the active unit's texture. Unit 0 is made active again
  // afterwards.
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(fbo.GetColorTexture()->GetId()));
  glActiveTexture(GL_TEXTURE0);
}

TEST_F(FBOTest, IncompleteTargetIsLoggedByStatusAndStaysBound) {
  NQ::FBO fbo;
  EXPECT_FALSE(fbo.IsComplete()) << "before any Init";
  EXPECT_EQ(fbo.Init(0, 0, false, false, true, false), -1);
  EXPECT_FALSE(fbo.IsComplete());
  EXPECT_THAT(log_.Calls(), testing::Contains("INCOMPLETE_ATTACHMENT"));
  EXPECT_TRUE(log_.Contains("E: "));
  // Unlike a successful Init, a failed one leaves its own framebuffer bound.
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo.GetId()));
  // The objects stay: a later Init succeeds on them.
  const uint32_t id = fbo.GetId();
  EXPECT_EQ(fbo.Init(4, 4, false, false, true, false), 0);
  EXPECT_TRUE(fbo.IsComplete());
  EXPECT_EQ(fbo.GetId(), id);
}

TEST_F(FBOTest, SharedColourTextureReceivesTheRendering) {
  NQ::FBO fbo;
  ASSERT_EQ(fbo.Init(4, 4, false, false, true, false), 0);
  NQ::FBO source;
  ASSERT_EQ(source.Init(4, 4, false, false, true, false), 0);
  // From here both frame buffers refer to the same texture. The pixels are later fetched from the
  // texture through source, not read back through fbo, which proves that the clear reached the
  // shared image.
  fbo.SetColorTexture(source.GetColorTexture());
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
  ClearAndRead(fbo.GetId(), 4, 4, 1.0f, 1.0f, 0.0f);
  std::vector<unsigned char> pixels(4 * 4 * 4);
  glBindTexture(GL_TEXTURE_2D, source.GetColorTexture()->GetId());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  ExpectAllPixels(pixels, {255, 255, 0, 255});
}

TEST_F(FBOTest, RecreateReplacesEveryObjectAndKeepsTheBinding) {
  NQ::FBO fbo;
  ASSERT_EQ(fbo.InitMultisample(4, 4, true, false, true, false), 0);
  const uint32_t oldId = fbo.GetId();
  const uint32_t oldColour = fbo.GetColorTexture()->GetId();
  // Bound on purpose: Recreate has to notice that the framebuffer it replaces is current and bind
  // the new one instead of leaving 0. The small viewport must also survive.
  fbo.Bind();
  glViewport(0, 0, 2, 2);
  fbo.Recreate(true);
  EXPECT_NE(fbo.GetId(), oldId);
  EXPECT_NE(fbo.GetColorTexture()->GetId(), oldColour);
  // The old framebuffer is gone, and whoever had it bound has the new one.
  EXPECT_FALSE(glIsFramebuffer(oldId));
  EXPECT_FALSE(glIsTexture(oldColour));
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo.GetId()));
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 2, 2}));
  glBindFramebuffer(GL_FRAMEBUFFER, fbo.GetId());
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // This time the result is single-sampled, as ClearAndRead needs: reading pixels from a
  // multisampled target would fail and leave the zero-filled buffer unchanged.
  fbo.Recreate(false);
  ExpectAllPixels(ClearAndRead(fbo.GetId(), 4, 4, 1.0f, 0.0f, 1.0f), {255, 0, 255, 255});
}

TEST_F(FBOTest, DestructionDeletesTheGLObjects) {
  // The names are kept as plain numbers outside the scope, because the object that could report
  // them is gone when they are checked.
  GLuint id = 0, colour = 0, renderbuffer = 0;
  {
    NQ::FBO fbo;
    ASSERT_EQ(fbo.InitMultisample(4, 4, false, false, false, false), 0);
    id = fbo.GetId();
    colour = fbo.GetColorTexture()->GetId();
    renderbuffer = fbo.GetRenderbuffer();
  }
  EXPECT_FALSE(glIsFramebuffer(id));
  EXPECT_FALSE(glIsTexture(colour));
  EXPECT_FALSE(glIsRenderbuffer(renderbuffer));
}

TEST_F(FBOTest, DestructionWithoutACurrentContextLeavesGLAlone) {
  // Held by pointer so that it can be destroyed at a chosen moment, while no context is current.
  // The destructor must then skip its GL deletions, and the framebuffer is still there once the
  // context is current again.
  auto fbo = std::make_unique<NQ::FBO>();
  ASSERT_EQ(fbo->Init(4, 4, true, false, false, false), 0);
  const GLuint id = fbo->GetId();
  HiddenGLContext::ReleaseCurrent();
  fbo.reset();
  context_.MakeCurrent();
  EXPECT_TRUE(glIsFramebuffer(id));
}

}  // namespace
