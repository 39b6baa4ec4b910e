// velquor render <project>: the picture in the look opening the project
// shows, the one the user stored when there is one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <boost/filesystem/operations.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/voxels/renderschemes/palettepng.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "projectfileio/dbaccessor.h"
#include "projectrender.h"
#include "projectsettings.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/texturerefusal.h"
#include "vqapplication.h"

namespace {

struct LitPixels {
  int grey = 0;
  int red = 0;
  int other = 0;
};

// The pixels the volume lights, by their tint.
LitPixels CountLitPixels(const std::string& bytes) {
  PalettePng picture;
  EXPECT_TRUE(DecodePalettePng(bytes, picture));
  LitPixels lit;
  const size_t stride = static_cast<size_t>(picture.channels);
  for (size_t i = 0; i + 2 < picture.pixels.size(); i += stride) {
    const int r = picture.pixels[i], g = picture.pixels[i + 1], b = picture.pixels[i + 2];
    if (std::max(r, std::max(g, b)) < 40) continue;
    if (std::abs(r - g) < 8 && std::abs(g - b) < 8) {
      ++lit.grey;
    } else if (r > 2 * g && r > 2 * b) {
      ++lit.red;
    } else {
      ++lit.other;
    }
  }
  return lit;
}

// What saving the look in the application stores: here a red ramp in
// place of a palette.
void StoreRedRamp(const std::string& projectPath) {
  ProjectIO::Project project = ProjectSettings::OpenStandardProject(projectPath);
  ASSERT_TRUE(project.Valid());
  RenderSchemes schemes;
  const glm::vec3 red(1.0f, 0.0f, 0.0f);
  schemes.GetTransferFunction()->SetPoints({{0.0f, red}, {1.0f, red}}, {{0.0f, 0.0f}, {1.0f, 1.0f}});
  schemes.SetCurrentPalette(RenderSchemes::k_transferFunctionPaletteID);
  ProjectIO::DBAccessor database = project.GetDBAccessor();
  schemes.SaveShaderSettings(database, 0);
  project.Close();
}

void RenderPlainThenInTheStoredLook() {
  const testing_support::TempFolder folder;
  const std::string project = testing_support::ConvertTubeProject(folder.Path(), "tube");
  const std::string out = (folder / "tube.png").string();
  ASSERT_THAT(ProjectRender::RenderProjectToPng(project, out, 96, 64, false), testing::HasSubstr("saved "));
  const LitPixels plain = CountLitPixels(folder.ReadFile("tube.png"));
  EXPECT_GT(plain.grey, 100);
  EXPECT_EQ(plain.red + plain.other, 0);

  StoreRedRamp(project);
  ASSERT_THAT(ProjectRender::RenderProjectToPng(project, out, 96, 64, false), testing::HasSubstr("saved "));
  const LitPixels stored = CountLitPixels(folder.ReadFile("tube.png"));
  EXPECT_GT(stored.red, 100);
  EXPECT_LT(stored.grey + stored.other, stored.red / 10);
}

TEST(ProjectRenderGLTest, APictureShowsTheLookTheUserStoredElseTheSourcesGrey) { RenderPlainThenInTheStoredLook(); }

// A host that ran the engine in its window and stopped it, then renders a
// project off screen: the engine freed what it drew with, and the render
// must not find the palettes gone and draw the grey volume black.
TEST(ProjectRenderGLTest, AnEngineThatRanInTheProcessBeforeLeavesThePictureAsItWas) {
  {
    testing_support::HiddenGLContext context;
    ASSERT_TRUE(context.Valid());
    vqApplication app;
    testing_support::PrepareTestApplication(app);
    ASSERT_EQ(app.Init(), 0);
    app.Update(0.016f);
    app.DrawAll();
    app.Free();
  }
  RenderPlainThenInTheStoredLook();
}

// Volume targets the GL cannot make (its float depth target, here) would
// give a picture without the volume: none is written, and the report ends
// saying why.
TEST(ProjectRenderGLTest, APictureWithoutTheVolumesTargetsIsNotWritten) {
  const testing_support::TempFolder folder;
  const std::string project = testing_support::ConvertTubeProject(folder.Path(), "tube");
  const std::string out = (folder / "tube.png").string();
  testing_support::HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  const testing_support::TextureRefusal refusal(glm::ivec2(96, 64), GL_R32F);
  const std::string report = ProjectRender::RenderProjectToPng(project, out, 96, 64, false);
  EXPECT_THAT(report, testing::EndsWith("Could not write " + out +
                                        ": the volume's render targets of 96 x 64 pixels could not be made\n"));
  EXPECT_THAT(report, testing::Not(testing::HasSubstr("saved ")));
  EXPECT_FALSE(boost::filesystem::exists(out));
}

}  // namespace
