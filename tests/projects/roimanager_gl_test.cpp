// The ROI box as the frame loop draws it on llvmpipe: green wire edges,
// lit handle spheres on the corners and edge midpoints (green where a hand
// highlights one, red elsewhere), and no handles on a locked box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "geometryrenderer/geometryrenderer.h"
#include "projects/roimanager.h"
#include "support/geometrypicture.h"
#include "support/roiboxproject.h"

namespace {

constexpr int kRoiPictureSize = 160;
// The box's near face lies 0.1 ahead of the camera.
const glm::vec3 kRoiPictureMin(-0.03f, 0.1f, -0.03f);
const glm::vec3 kRoiPictureMax(0.03f, 0.16f, 0.03f);
// A corner of the near face whose edges all run inwards.
const glm::vec3 kRoiOuterCorner(kRoiPictureMax.x, kRoiPictureMin.y, kRoiPictureMax.z);
// From a handle's centre towards the sun (+x, +z), off the box's edges.
const glm::vec3 kRoiSunnySide(0.0025f, 0.0f, 0.0025f);

class ROIManagerGLTest : public testing_support::GeometryPictureTest {
 protected:
  void SetUp() override {
    PreparePicture(kRoiPictureSize, 0.01f);
    renderer_.LoadShaders();
    roi_.SetRoiBB(kRoiPictureMin, kRoiPictureMax, true);
  }

  void Draw() {
    roi_.Update(&renderer_);
    DrawPicture(renderer_, glm::mat4(1.0f));
  }

  // Lines are drawn in their colour.
  void ExpectColour(const glm::vec3& point, const glm::ivec3& expected, const char* what) const {
    const Pixel actual = PixelAt(point);
    for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(actual[c] - expected[c]), 12) << what << ", channel " << c;
  }
  // Shading scales a sphere's colour; its proportions stay.
  void ExpectShadeOf(const glm::vec3& point, const glm::ivec3& expected, const char* what) const {
    const Pixel actual = PixelAt(point);
    const float actualTop = static_cast<float>(std::max({actual[0], actual[1], actual[2], 1}));
    const float expectedTop = static_cast<float>(std::max({expected.x, expected.y, expected.z}));
    EXPECT_GT(actualTop, 0.3f * expectedTop) << what;
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(actual[c] / actualTop, expected[c] / expectedTop, 0.05f) << what << ", channel " << c;
  }

  GeometryRenderer renderer_{10};
  testing_support::BoxProject project_{glm::vec3(2.0f)};
  ROIManager roi_{&project_};
};

TEST_F(ROIManagerGLTest, TheBoxHasGreenEdgesAndHandlesThatLightUpWhenHighlighted) {
  roi_.HighlightCorner(0, true);
  Draw();
  ExpectShadeOf(kRoiPictureMin + kRoiSunnySide, glm::ivec3(25, 235, 15), "the highlighted corner");
  ExpectShadeOf(kRoiOuterCorner + kRoiSunnySide, glm::ivec3(158, 43, 17), "another corner");
  // A quarter along the near bottom edge, clear of the handles.
  const glm::vec3 edge(kRoiPictureMin.x + 0.25f * (kRoiPictureMax.x - kRoiPictureMin.x), kRoiPictureMin.y,
                       kRoiPictureMin.z);
  ExpectColour(edge, glm::ivec3(10, 160, 10), "the edge");
}

TEST_F(ROIManagerGLTest, ALockedBoxShowsItsEdgesWithoutHandles) {
  roi_.SetLocked(true);
  roi_.HighlightCorner(0, true);
  Draw();
  // Where the unlocked box shows a lit handle, outside the box's edges.
  EXPECT_TRUE(IsBlack(PixelAt(kRoiOuterCorner + kRoiSunnySide))) << "no handle sphere beside the corner";
  ExpectColour(glm::vec3(0.0f, kRoiPictureMin.y, kRoiPictureMin.z), glm::ivec3(10, 160, 10), "the middle of an edge");
  EXPECT_EQ(roi_.GetRoiCorners().size(), 8u) << "the handles still exist to be dragged while resizing";
}

}  // namespace
