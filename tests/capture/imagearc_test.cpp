// The image arc: the window of shown images, the scroll by one image at
// either end, the re-spacing of the slots, the drag by a held hand and the
// tap it leaves. Positions are read back as angles about the arc's base
// point; nothing here touches GL.
#include "capture/imagearc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "capture/imagerender.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivebox.h"

using testing::ElementsAreArray;
using testing::Pointwise;
using testing::FloatNear;

namespace {

// With the identity frame and a mirrored arc the base point is 0.1 up and
// 0.6 back.
const glm::vec3 kBase(0.0f, -0.6f, 0.1f);

class ImageArcTest : public testing::Test {
 protected:
  ImageArcTest() {
    mirror_->SetType(RenderImage::DroneMirror);
    list_.AddImage(mirror_);
    list_.SetTypeActive(RenderImage::SupplementalFile, true);
    arc_.SetEnabled(true);
  }

  void AddImages(int count) {
    for (int i = 0; i < count; ++i) {
      auto image = std::make_shared<RenderImage>();
      image->SetType(RenderImage::SupplementalFile);
      image->SetTexture(nullptr, glm::vec2(100.0f));
      image->SetInteractive(true);
      images_.push_back(image);
      list_.AddImage(image);
    }
  }

  std::vector<bool> Visibility() const {
    std::vector<bool> visible;
    for (const RenderImagePtr& image : images_) visible.push_back(image->GetVisible());
    return visible;
  }

  // The image's angle on the arc in degrees.
  static float AngleOf(const RenderImage& image) {
    const glm::vec3 offset = image.GetPosition() - kBase;
    return std::atan2(offset.y, offset.x) * 57.29578f;
  }

  std::vector<float> ShownAngles() const {
    std::vector<float> angles;
    for (const RenderImagePtr& image : images_) {
      if (image->GetVisible()) angles.push_back(AngleOf(*image));
    }
    return angles;
  }

  // A hand on the arc's circle at `degrees`.
  static glm::vec3 HandAt(float degrees) {
    const float radians = degrees * 0.017453292f;
    return kBase + glm::vec3(0.5f * std::cos(radians), 0.5f * std::sin(radians), 0.2f);
  }

  GeometryRenderer renderer_{0};
  ImageRender list_{&renderer_, [] { return true; }};
  ImageArc arc_{&list_, [] { return true; }};
  RenderImagePtr mirror_ = std::make_shared<RenderImage>();
  std::vector<RenderImagePtr> images_;
};

TEST_F(ImageArcTest, ADisabledArcHidesAllButTheMirrorAndRestsItsSlots) {
  AddImages(3);
  arc_.SetAngles({151.0f, 131.0f, 111.0f, 91.0f, 71.0f});
  arc_.SetEnabled(false);
  arc_.Update();
  EXPECT_THAT(Visibility(), ElementsAreArray({false, false, false}));
  EXPECT_TRUE(mirror_->GetVisible());
  EXPECT_THAT(arc_.GetAngles(), ElementsAreArray({130.0f, 110.0f, 90.0f, 70.0f, 50.0f}));

  // Switched on again, the window's images show without another switch of
  // the active types.
  arc_.SetEnabled(true);
  arc_.Update();
  EXPECT_THAT(Visibility(), ElementsAreArray({true, true, true}));
}

struct WindowCase {
  const char* name;
  int images;
  int first;
  std::vector<float> angles;
  int firstAfter;
  std::vector<float> anglesAfter;
  std::vector<bool> visibleAfter;
};

TEST_F(ImageArcTest, TheWindowScrollsByOneImageAtEitherEndOrReSpacesItsSlots) {
  const std::vector<WindowCase> cases = {
      {"eight at rest", 8, 0, {130, 110, 90, 70, 50}, 0, {130, 110, 90, 70, 50},
       {true, true, true, true, true, false, false, false}},
      {"past 150 moves on", 8, 0, {151, 131, 111, 91, 71}, 1, {131, 111, 91, 71, 50},
       {false, true, true, true, true, true, false, false}},
      {"past 150 at the end snaps back", 8, 3, {151, 131, 111, 91, 71}, 3, {150, 131, 111, 91, 71},
       {false, false, false, true, true, true, true, true}},
      {"below 130 moves back", 8, 2, {129, 109, 89, 69, 49}, 1, {150, 129, 109, 89, 69},
       {false, true, true, true, true, true, false, false}},
      {"the last below 30 re-spaces", 8, 0, {120, 100, 80, 60, 29}, 0, {110, 90, 70, 50, 30},
       {true, true, true, true, true, false, false, false}},
      {"a first left past a shorter list", 3, 6, {130, 110, 90, 70, 50}, 0, {130, 110, 90, 70, 50},
       {true, true, true}},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const RenderImagePtr& image : images_) list_.RemoveImage(image);
    images_.clear();
    AddImages(c.images);
    arc_.SetVisibleCount(5);
    arc_.SetFirstVisible(RenderImage::SupplementalFile, c.first);
    arc_.SetAngles(c.angles);
    arc_.Update();
    EXPECT_EQ(arc_.GetFirstVisible(RenderImage::SupplementalFile), c.firstAfter);
    EXPECT_THAT(arc_.GetAngles(), Pointwise(FloatNear(1e-4f), c.anglesAfter));
    EXPECT_THAT(Visibility(), ElementsAreArray(c.visibleAfter));
    const size_t shown = std::min<size_t>(c.images, 5);
    const std::vector<float> placed(c.anglesAfter.begin(), c.anglesAfter.begin() + shown);
    EXPECT_THAT(ShownAngles(), Pointwise(FloatNear(1e-3f), placed));
  }
}

TEST_F(ImageArcTest, FewerImagesThanSlotsShrinkTheCountAndFaceTheBasePoint) {
  AddImages(3);
  arc_.Update();
  EXPECT_EQ(arc_.GetVisibleCount(), 3);
  EXPECT_THAT(ShownAngles(), Pointwise(FloatNear(1e-3f), std::vector<float>{130, 110, 90}));
  EXPECT_NEAR(glm::length(images_[0]->GetPosition() - kBase), 0.6f, 1e-5f);
  // The mirrored frame points the third axis down; the picture turns with
  // its slot, its first axis along the arc's tangent.
  const glm::mat4& pose = images_[2]->GetTransform();
  EXPECT_NEAR(glm::length(glm::vec3(pose[0]) - glm::vec3(1, 0, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(glm::vec3(pose[2]) - glm::vec3(0, 0, -1)), 0.0f, 1e-5f);
  const glm::vec3 first(images_[0]->GetTransform()[0]);
  EXPECT_NEAR(glm::length(first - glm::vec3(std::cos(0.6981317f), std::sin(0.6981317f), 0)), 0.0f, 1e-5f);
}

TEST_F(ImageArcTest, AnUnmirroredArcSitsHigherAndKeepsTheFramesThirdAxis) {
  AddImages(1);
  ImageArc arc(&list_, [] { return false; });
  arc.SetEnabled(true);
  // A frame turned a quarter about z, placed at (1, 2, 0).
  glm::mat4 frame = glm::rotate(glm::mat4(1.0f), 1.5707964f, glm::vec3(0, 0, 1));
  frame[3] = glm::vec4(1.0f, 2.0f, 0.0f, 1.0f);
  arc.SetTransform(frame);
  arc.Update();
  // Base point: F3 + 0.3 f2 - 0.6 f1 with f1 = -x; the slot at 130
  // degrees from f0 = y.
  const glm::vec3 base(1.6f, 2.0f, 0.3f);
  const float theta = 130.0f * 0.017453292f;
  const glm::vec3 expected = base + 0.6f * (std::cos(theta) * glm::vec3(0, 1, 0) + std::sin(theta) * glm::vec3(-1, 0, 0));
  EXPECT_NEAR(glm::length(images_[0]->GetPosition() - expected), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(glm::vec3(images_[0]->GetTransform()[2]) - glm::vec3(0, 0, 1)), 0.0f, 1e-5f);
}

TEST_F(ImageArcTest, AHeldImageTurnsEverySlotAndStaysTappedWithinFiveDegrees) {
  AddImages(5);
  arc_.Update();
  InteractiveBox& handle = *images_[1]->GetInteractive();
  handle.m_grabbed = true;
  arc_.SetGrabbingHand(1);
  arc_.BeginDrag(HandAt(100.0f));

  // Two degrees a frame: the sweep counts once however many slots turn.
  arc_.SetRightHandPosition(HandAt(102.0f));
  arc_.Update();
  EXPECT_NEAR(arc_.GetDragAngle(), 2.0f, 1e-3f);
  EXPECT_TRUE(images_[1]->GetTapped());
  EXPECT_THAT(arc_.GetAngles(), Pointwise(FloatNear(1e-3f), std::vector<float>{132, 112, 92, 72, 52}));
  EXPECT_NEAR(AngleOf(*images_[1]), 112.0f, 1e-3f);

  arc_.SetRightHandPosition(HandAt(104.5f));
  arc_.Update();
  EXPECT_TRUE(images_[1]->GetTapped());
  arc_.SetRightHandPosition(HandAt(105.5f));
  arc_.Update();
  EXPECT_FALSE(images_[1]->GetTapped()) << "a sweep of 5.5 degrees";
  // The left hand moving does not drag while the right one holds.
  arc_.SetLeftHandPosition(HandAt(60.0f));
  arc_.Update();
  EXPECT_NEAR(arc_.GetDragAngle(), 5.5f, 1e-3f);

  // Sweeping back within 5 degrees of the start is a tap again.
  arc_.SetRightHandPosition(HandAt(99.0f));
  arc_.Update();
  EXPECT_TRUE(images_[1]->GetTapped());
  EXPECT_NEAR(arc_.GetAngles()[0], 129.0f, 1e-3f);
}

}  // namespace
