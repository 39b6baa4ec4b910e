// The FXAA pass with the engine's own shaders, drawn on llvmpipe.
#include "postprocessing/postprocessing.h"

#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "configsettings/configmanager.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/userfolders.h"

namespace {

using testing::ElementsAre;

// Draws the FXAA pass into a 64 by 64 frame and checks the uniforms it sets, the GL state it
// leaves behind and the pixels it writes. The fixture readies the GL context, shader root,
// settings and target frame before PostProcessing::Init runs. The picture tests feed in one
// diagonal image, as a texture or as the frame's own content, then read the frame back and judge
// it by a count of greys along the edge and by single points far from it. The last test stands
// outside the fixture because it needs a shader root without the shaders.
constexpr int kFrameSize = 64;

// White where y > x (rows counted from the bottom), black elsewhere: one
// hard diagonal edge.
std::vector<unsigned char> DiagonalImage() {
  std::vector<unsigned char> pixels;
  for (int y = 0; y < kFrameSize; ++y)
    for (int x = 0; x < kFrameSize; ++x) {
      // The first row pushed is the bottom one, the order in which GL takes texture rows. In
      // column 5, row 5 is still black and row 6 is white.
      const unsigned char value = y > x ? 255 : 0;
      pixels.insert(pixels.end(), {value, value, value, 255});
    }
  return pixels;
}

std::vector<unsigned char> ReadFrame(NQ::FBO& frame) {
  std::vector<unsigned char> pixels(kFrameSize * kFrameSize * 4);
  frame.BindRead();
  // Rows of 64 * 4 = 256 bytes meet GL's default pack alignment of 4, so the buffer has no gaps
  // and can be compared byte for byte with DiagonalImage.
  glReadPixels(0, 0, kFrameSize, kFrameSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// Pixels on either side of the edge whose red lies strictly between black
// and white.
int SoftEdgePixels(const std::vector<unsigned char>& pixels) {
  int soft = 0;
  // In column i, row i is the topmost black pixel and row i + 1 the lowest white one. Columns 4 to
  // 59 are looked at, so at most 112 pixels can count.
  for (int i = 4; i < kFrameSize - 4; ++i)
    for (int y : {i, i + 1}) {
      const unsigned char red = pixels[(y * kFrameSize + i) * 4];
      // Values up to 8 and from 247 on still pass as black and white, so rounding does not count
      // as softening.
      if (red > 8 && red < 247) ++soft;
    }
  return soft;
}

unsigned char RedAt(const std::vector<unsigned char>& pixels, int x, int y) { return pixels[(y * kFrameSize + x) * 4]; }

class PostProcessingTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    NQ::FileSystem::AddResourcesSearchPath(VELQUOR_TEST_RESOURCES);
    NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
    // The program record outlives a test's context, so it is cleared before this context draws
    // anything.
    NQ::Shader::ResetCurrentProgram();
    ConfigManager::LoadConfig();
    ASSERT_EQ(frame_.Init(kFrameSize, kFrameSize, false, false, true, false), 0);
    post_.Init();
  }
  void TearDown() override { post_.Release(); }

  // The diagonal image as a texture on unit 0.
  NQ::TexturePtr DiagonalTexture() {
    NQ::TexturePtr texture = NQ::Texture::Create();
    texture->Bind(0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kFrameSize, kFrameSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, DiagonalImage().data());
    // GL's default minifying filter wants mipmaps. This texture has one level only and would be
    // incomplete without the change.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return texture;
  }
  // The diagonal image as the frame's content.
  void DrawDiagonalFrame() {
    frame_.GetColorTexture()->Bind(0);
    // Replaces the pixels of the texture the frame already owns, so its storage and size stay as
    // Init made them.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFrameSize, kFrameSize, GL_RGBA, GL_UNSIGNED_BYTE, DiagonalImage().data());
    frame_.Bind();
    glViewport(0, 0, kFrameSize, kFrameSize);
  }
  NQ::Shader* Program() { return NQ::ShaderManager::GetInstance().GetShader("FxaaFilter.fs", "FxaaFilter.vs", ""); }

  testing_support::RedirectedUserFolders folders_;
  testing_support::RestoredMounts mounts_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  NQ::FBO frame_;
  PostProcessing post_;
};

TEST_F(PostProcessingTest, TheShaderGetsTheReciprocalFrameSize) {
  EXPECT_FALSE(log_.Contains("Error")) << log_.Text();
  post_.SetEnabled(PostProcessing::kFXAA, true);
  post_.SetTextureSize(glm::vec2(1920.0f, 1080.0f));
  frame_.Bind();
  post_.Draw();
  NQ::Shader* program = Program();
  std::vector<float> inverse(3);
  glGetUniformfv(program->GetProgramId(), program->GetUniformLocation("u_inverseFilterTextureSize").location,
                 inverse.data());
  // These are 1 / 1920 and 1 / 1080 as floats, for the size set above rather than the 64 by 64
  // frame drawn into.
  EXPECT_THAT(inverse, ElementsAre(0.00052083336f, 0.00092592591f, 0.0f));
  std::vector<float> tuning(3);
  for (int i = 0; i < 3; ++i) {
    const char* names[] = {"u_fxaaSpanMax", "u_fxaaReduceMin", "u_fxaaReduceMul"};
    glGetUniformfv(program->GetProgramId(), program->GetUniformLocation(names[i]).location, &tuning[i]);
  }
  EXPECT_THAT(tuning, ElementsAre(16.0f, 0.083333336f, 0.0625f));
  EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
}

TEST_F(PostProcessingTest, TheDepthWriteMaskIsRestored) {
  post_.SetEnabled(PostProcessing::kFXAA, true);
  post_.SetTextureSize(glm::vec2(kFrameSize));
  frame_.Bind();
  for (GLboolean mask : {GL_TRUE, GL_FALSE, GL_TRUE}) {
    glDepthMask(mask);
    post_.Draw();
    // Starts as the opposite of the expected value, so a query that wrote nothing would fail the
    // comparison.
    GLboolean after = !mask;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &after);
    EXPECT_EQ(after, mask);
  }
}

TEST_F(PostProcessingTest, AHardDiagonalEdgeComesOutSofter) {
  NQ::TexturePtr texture = DiagonalTexture();
  // The input has no greys of its own, so those counted after the pass come from the pass.
  EXPECT_EQ(SoftEdgePixels(DiagonalImage()), 0);
  post_.SetEnabled(PostProcessing::kFXAA, true);
  post_.SetTextureSize(glm::vec2(kFrameSize));
  frame_.Bind();
  glViewport(0, 0, kFrameSize, kFrameSize);
  texture->Bind(0);
  post_.Draw();
  const std::vector<unsigned char> after = ReadFrame(frame_);
  EXPECT_GT(SoftEdgePixels(after), kFrameSize / 2);
  // Upright and untouched away from the edge.
  EXPECT_EQ(RedAt(after, 2, kFrameSize - 3), 255);
  // Together with the point above this fixes the picture's orientation. Turned upside down, the
  // pixel at (2, 61) would come from (2, 2), which is black.
  EXPECT_EQ(RedAt(after, kFrameSize - 3, 2), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PostProcessingTest, TheSettingSwitchesThePassFromTheNextFrame) {
  // As the application makes it: linearly filtered, so that the pass can
  // sample between pixels.
  NQ::FBO copy;
  copy.Init(1, 1, false, true, true, false);
  ConfigManager::SetBoolVariable(PostProcessing::kFXAASetting, false);
  DrawDiagonalFrame();
  post_.DrawFrame(copy, kFrameSize, kFrameSize);
  // Nothing here calls SetEnabled, so the switch can only have followed the setting inside
  // DrawFrame.
  EXPECT_FALSE(post_.IsAnyEnabled());
  EXPECT_EQ(ReadFrame(frame_), DiagonalImage());

  ConfigManager::SetBoolVariable(PostProcessing::kFXAASetting, true);
  DrawDiagonalFrame();
  post_.DrawFrame(copy, kFrameSize, kFrameSize);
  EXPECT_TRUE(post_.IsAnyEnabled());
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  // The frame must still be the draw target after the pass has used the copy, or later drawing
  // would land elsewhere.
  EXPECT_EQ(static_cast<uint32_t>(bound), frame_.GetId());
  const std::vector<unsigned char> after = ReadFrame(frame_);
  EXPECT_GT(SoftEdgePixels(after), kFrameSize / 2);
  EXPECT_EQ(RedAt(after, 2, kFrameSize - 3), 255);
  EXPECT_EQ(RedAt(after, kFrameSize - 3, 2), 0);
}

TEST_F(PostProcessingTest, ReleaseDropsPassesAndSwitches) {
  post_.SetEnabled(PostProcessing::kFXAA, true);
  // TearDown calls Release once more, so this test also runs it twice in a row.
  post_.Release();
  EXPECT_FALSE(post_.IsAnyEnabled());
  frame_.Bind();
  post_.Draw();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Without the shader files the pass must leave the view alone (a program
// that did not link would otherwise draw a plain quad over it).
TEST(PostProcessingWithoutShadersTest, AFailedProgramLeavesTheFrameAsDrawn) {
  testing_support::HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  testing_support::LogCapture log;
  // The shader manager is shared by the whole process and keeps this root. The fixture sets its
  // own root again in SetUp.
  NQ::ShaderManager::GetInstance().SetRootPath("no-such-folder/");
  testing::internal::CaptureStdout();
  PostProcessing post;
  post.Init();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(log.Contains("Missing fragment shader file")) << log.Text();
  NQ::FBO frame;
  ASSERT_EQ(frame.Init(kFrameSize, kFrameSize, false, false, true, false), 0);
  frame.GetColorTexture()->Bind(0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFrameSize, kFrameSize, GL_RGBA, GL_UNSIGNED_BYTE, DiagonalImage().data());
  frame.Bind();
  glViewport(0, 0, kFrameSize, kFrameSize);
  // The pass is switched on although its program failed, so it is Draw that has to leave the frame
  // alone.
  post.SetEnabled(PostProcessing::kFXAA, true);
  post.SetTextureSize(glm::vec2(kFrameSize));
  post.Draw();
  EXPECT_EQ(ReadFrame(frame), DiagonalImage());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  post.Release();
}

}  // namespace
