// The scale bar as the frame loop draws it on llvmpipe: the three tubes in
// their axis colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>


#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/measuringtoolmanager/manager/measuredproject.h"
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projectfileio/dbaccessor.h"
#include "support/dataarchive.h"
#include "support/geometrypicture.h"
#include "support/scopedmount.h"

namespace {

constexpr int kMeasurePictureSize = 200;

// The project at the room's origin in front of the camera, in micrometres.
class PictureMeasuredProject : public MeasuredProject {
 public:
  glm::mat4 GetMeasuredModelMatrix() const override { return glm::mat4(1.0f); }
  float GetMeasuredScale() const override { return 1.0f; }
  BoundingBox GetMeasuredBounds() const override { return {glm::vec3(-0.05f, 0.15f, -0.05f), glm::vec3(0.05f)}; }
  std::string GetProjectUnit() const override { return "μm"; }
  bool GetIsMeasuredCurrent() const override { return true; }
};

class MeasurementPictureTest : public testing_support::GeometryPictureTest {
 protected:
  // One Core and one text engine start for the suite: starting them again
  // on the same context renders blank labels.
  static void TearDownTestSuite() {
    delete s_core;
    s_core = nullptr;
    TextEngine::GetInstance().SetShader(nullptr);
    TextEngine::GetInstance().Free();
    GeometryPictureTest::TearDownTestSuite();
  }
  void SetUp() override {
    PreparePicture(kMeasurePictureSize, 0.01f);
    m_archive = testing_support::MountTestDataArchive();
    ASSERT_NE(m_archive, nullptr);
    if (!TextEngine::GetInstance().IsInitialised()) Core::LoadFontStyles();
    ASSERT_TRUE(TextEngine::GetInstance().IsInitialised());
    TextEngine::GetInstance().SetShader(
        NQ::ShaderManager::GetInstance().GetShader("textShader.fs", "textShader.vs", ""));
    renderer_.LoadShaders();
    if (s_core == nullptr) s_core = new Core(glm::ivec2(96, 96), true, false);
    ASSERT_NE(s_core->GetLabelTextureFactory(), nullptr);
    manager_ = std::make_unique<MeasuringToolManager>();
    manager_->InjectCore(s_core);
    manager_->InjectProject(&project_);
    manager_->InjectDB(db_);
    ConfigManager::SetBoolVariable("scaleBar", true);
  }
  void TearDown() override {
    manager_.reset();
  }
  void Draw() {
    manager_->Update(renderer_, glm::mat4(1.0f), project_.GetProjectUnit(), s_core->GetLabelTextureFactory());
    DrawPicture(renderer_, glm::mat4(1.0f));
  }
  // Lit tubes are shaded: their colour's proportions stay.
  void ExpectTubeShade(const glm::vec3& point, const glm::ivec3& expected, const char* what) const {
    const Pixel actual = PixelAt(point);
    const float top = static_cast<float>(std::max({actual[0], actual[1], actual[2], 1}));
    EXPECT_GT(top, 0.3f * 255.0f) << what;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c] / top, expected[c] / 255.0f, 0.06f) << what << ", channel " << c;
  }

  // Pixels of white text in a distance billboard's box about a room point,
  // sampled on a grid over x and z.
  int WhitePixelsAbout(const glm::vec3& centre) const {
    int white = 0;
    for (float dx = -0.045f; dx <= 0.045f; dx += 0.001f) {
      for (float dz = -0.009f; dz <= 0.009f; dz += 0.001f) {
        const Pixel p = PixelAt(centre + glm::vec3(dx, 0.0f, dz));
        white += p[0] > 200 && p[1] > 200 && p[2] > 200;
      }
    }
    return white;
  }

  std::unique_ptr<testing_support::ScopedMount> m_archive;
  PictureMeasuredProject project_;
  // Nothing is stored: the pictures need no database.
  ProjectIO::DBAccessor db_;
  GeometryRenderer renderer_{10};
  static Core* s_core;
  std::unique_ptr<MeasuringToolManager> manager_;
};

Core* MeasurementPictureTest::s_core = nullptr;

TEST_F(MeasurementPictureTest, TheScaleBarsTubesShowInTheirAxisColours) {
  manager_->InitScaleBar();
  EXPECT_EQ(manager_->GetScaleBarText(), "100 nm");
  Draw();
  // The bar starts at the box's minimum corner, 0.1 long along each axis.
  const glm::vec3 corner(-0.05f, 0.15f, -0.05f);
  ExpectTubeShade(corner + glm::vec3(0.05f, 0, 0), {50, 255, 255}, "x tube");
  ExpectTubeShade(corner + glm::vec3(0, 0.05f, 0), {255, 50, 255}, "y tube");
  ExpectTubeShade(corner + glm::vec3(0, 0, 0.05f), {255, 255, 50}, "z tube");
}

// Drawn after the scale bar's test in the same process: the label textures
// of a later picture must not come out blank.
TEST_F(MeasurementPictureTest, TheWhiteTextOfADistanceShowsBesideItsHandle) {
  ConfigManager::SetBoolVariable("scaleBar", false);
  const glm::vec3 from(-0.02f, 0.3f, 0.0f);
  const glm::vec3 to(0.02f, 0.3f, 0.0f);
  manager_->SaveDistanceMeasurement({from, to}, {0.0f, 0.04f});
  Draw();
  // The label hangs below the last point: 75 x 15 pixels of 1.2 mm each.
  const glm::vec3 label = to + MeasuringToolManager::DefaultLabelOffset(glm::mat4(1.0f));
  EXPECT_GT(WhitePixelsAbout(label), 10);
  EXPECT_EQ(WhitePixelsAbout(label + glm::vec3(0.0f, 0.0f, 0.05f)), 0) << "nothing white away from it";
}

}  // namespace
