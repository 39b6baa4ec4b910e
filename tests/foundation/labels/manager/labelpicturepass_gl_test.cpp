// Label pictures on a real context: their size from the wrapped text, line
// breaks, the text's colour, circles hidden in leader pictures, the GL
// state put back, and the half size the frame hands the renderer.
#include "foundation/labels/manager/labelpicturepass.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core.h"
#include "foundation/labels/manager/labelmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/usercoordinateframetransformation.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/restoredmounts.h"

namespace {

using testing_support::GLPixels;
using testing_support::Rgba;

// Renders label pictures in a hidden GL context and reads their pixels back to check size, colour,
// circles and restored state. SetUp goes from the context to the mounted archive, then to the
// fonts and the text shader, and creates the pass last, since each step uses what came before. The
// text engine is a singleton that outlives the test, so TearDown takes the shader and the fonts
// from it again. It drops the pass first, while the context, a member destroyed later, still
// exists.
class LabelPicturePassGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_context.Valid());
    m_archive = testing_support::MountTestDataArchive();
    ASSERT_NE(m_archive, nullptr);
    testing_support::UseArchiveResourceFolders();
    NQ::Shader::ResetCurrentProgram();
    Core::LoadFontStyles();
    ASSERT_TRUE(TextEngine::GetInstance().IsInitialised());
    TextEngine::GetInstance().SetShader(
        NQ::ShaderManager::GetInstance().GetShader("textShader.fs", "textShader.vs", ""));
    m_pass = std::make_unique<LabelPicturePass>();
  }
  void TearDown() override {
    m_pass.reset();
    TextEngine::GetInstance().SetShader(nullptr);
    TextEngine::GetInstance().Free();
    GUILoader::GetInstance().SetRootPath("");
  }
  static GLPixels Pixels(const LabelPicture& picture) {
    return GLPixels::OfTexture(picture.texture->GetId(), picture.size.x, picture.size.y);
  }
  // Pixels with any coverage in a band through the picture's centre, wide
  // enough for both circles and clear of the text plate.
  static int CoveredAtCentre(const LabelPicture& picture) {
    // The band is 29 by 7 pixels, 203 in all, and a pixel counts as soon as its alpha is above 0,
    // so faint edges of a circle count too.
    const GLPixels pixels = Pixels(picture);
    const int cx = picture.size.x / 2, cy = picture.size.y / 2;
    int covered = 0;
    for (int y = cy - 3; y <= cy + 3; ++y) {
      for (int x = cx - 14; x <= cx + 14; ++x) covered += pixels.At(x, y)[3] > 0 ? 1 : 0;
    }
    return covered;
  }

  testing_support::HiddenGLContext m_context;
  std::unique_ptr<testing_support::ScopedMount> m_archive;
  std::unique_ptr<LabelPicturePass> m_pass;
};

TEST(LabelPictureSizeTest, TheWrappedWidthIsCappedAndMarginsAdded) {
  const struct {
    glm::ivec2 measured;
    glm::ivec2 picture;
  } cases[] = {{{421, 30}, {440, 120}}, {{101, 30}, {141, 120}}, {{399, 1}, {439, 62}}};
  for (const auto& c : cases) EXPECT_EQ(LabelPicturePass::PictureSize(c.measured), c.picture) << c.measured.x;
  // The tag "<n>" turns into a line feed and a carriage return is dropped, so "\r\n" leaves a
  // single break.
  EXPECT_EQ(LabelPicturePass::PrepareText("one<n>two\r\n"), "one\ntwo\n");
}

TEST_F(LabelPicturePassGLTest, APictureIsSizedFromItsWrappedTextAndLineBreaksAddHeight) {
  TextEngine& engine = TextEngine::GetInstance();
  const int font = engine.GetFontIndex("Large");
  const glm::ivec2 callerDpi = engine.GetDPI();
  const LabelPicture picture = m_pass->Render("Nucleus", false);
  ASSERT_NE(picture.texture, nullptr);
  EXPECT_EQ(engine.GetDPI(), callerDpi) << "the pass puts the caller's resolution back";
  // Render has put the caller's resolution back, so the test must set the pass's own before
  // measuring; at another one the text would have another size.
  engine.SetDPI(LabelPicturePass::kTextDpi, LabelPicturePass::kTextDpi);
  const glm::ivec2 measured =
      engine.MeasureString(engine.GetWordWrappedString("Nucleus", 400, font), glm::ivec4(255), font);
  EXPECT_EQ(picture.size, LabelPicturePass::PictureSize(measured));
  EXPECT_GT(m_pass->Render("Nuc<n>leus", false).size.y, picture.size.y);
  // The lone carriage return vanishes instead of breaking the line, so the picture is as big as
  // that of "Nucleus".
  EXPECT_EQ(m_pass->Render("Nuc\rleus", false).size, picture.size);
  // A word wider than the wrap width is cut into lines that fit it.
  EXPECT_LE(m_pass->Render(std::string(300, 'w'), false).size.x, 440);
}

TEST_F(LabelPicturePassGLTest, TheTextIsLightGreyAndLeaderPicturesHideTheCircles) {
  const LabelPicture plain = m_pass->Render("WWW", false);
  const GLPixels pixels = Pixels(plain);
  int grey = 0;
  for (int y = 0; y < plain.size.y; ++y) {
    for (int x = 0; x < plain.size.x; ++x) {
      const Rgba p = pixels.At(x, y);
      // Compares with a tolerance of 2 per channel. Blended edges of the letters fall outside it,
      // so only a small number of matches is asked for below.
      grey += std::abs(p[0] - 0xE1) <= 2 && std::abs(p[1] - 0xE0) <= 2 && std::abs(p[2] - 0xE0) <= 2 ? 1 : 0;
    }
  }
  EXPECT_GT(grey, 10);
  // Cleared to transparent black where nothing is drawn.
  EXPECT_EQ(pixels.At(1, 1), (Rgba{0, 0, 0, 0}));
  EXPECT_GT(CoveredAtCentre(plain), 4);
  const LabelPicture leader = m_pass->Render("WWW", true);
  // Hiding the circles must not change the layout: the picture keeps its size and just the band at
  // its centre becomes empty.
  EXPECT_EQ(leader.size, plain.size);
  EXPECT_EQ(CoveredAtCentre(leader), 0);
}

TEST_F(LabelPicturePassGLTest, ThePassPutsBackTheStateItChanges) {
  NQ::FBO target;
  target.Init(64, 32, false, false, true, false);
  target.Bind();
  // The viewport, the culling and the clear colour all differ from a new context's state, so a
  // pass that merely went back to the defaults would fail.
  glViewport(3, 4, 50, 20);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glClearColor(0.5f, 0.25f, 0.125f, 1.0f);
  m_pass->Render("state", false);
  GLint framebuffer = 0, viewport[4] = {};
  GLfloat clear[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(static_cast<uint32_t>(framebuffer), target.GetId());
  EXPECT_EQ(viewport[0], 3);
  EXPECT_EQ(viewport[3], 20);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // 0.25 has an exact binary form, so the value can be compared without a tolerance.
  EXPECT_EQ(clear[1], 0.25f);
  target.Unbind();
}

TEST_F(LabelPicturePassGLTest, TheFrameHandsTheRendererThePictureAndItsHalfSize) {
  Core core{glm::ivec2(96, 96), true, false};
  LabelManager manager(&core);
  // The two labels differ in text and only the second has its anchors apart, so both kinds of
  // picture are made in one frame and must have textures of their own.
  manager.LoadLabels({"Cell"}, {{3, {0, 0, 0}, "Cell", 1.0f, {0, 0, 0}}, {3, {0, 0, 0}, "Axon", 1.0f, {0, 1, 0}}});
  EXPECT_NE(manager.GetCurrentLabel().texture, nullptr);
  GeometryRenderer renderer(0);
  UserCoordinateFrameTransformation frame;
  manager.Update(renderer, &frame);
  const auto& billboards = renderer.GetTextured(GeometryRenderer::Billboards);
  ASSERT_EQ(billboards.size(), 2u);
  for (const TexturedPrimitive& billboard : billboards) {
    ASSERT_NE(billboard.texture, nullptr);
    // Measured widths are odd: the half is rounded toward zero.
    EXPECT_EQ(billboard.pixels.z, billboard.pixels.x / 2);
    EXPECT_EQ(billboard.pixels.w, billboard.pixels.y / 2);
  }
  EXPECT_NE(billboards[0].texture, billboards[1].texture);
}

}  // namespace
