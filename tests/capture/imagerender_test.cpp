// The placed-image list: which types are shown, the highlight, and the
// planes, outlines and grab handles it queues for a headset. Nothing here
// touches GL: the pictures have no texture and the renderer only queues.
#include "capture/imagerender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivebox.h"

using testing::ElementsAre;

namespace {

// The texture stays null, so the size passed here is what gives the plane its shape: the longer
// side sets the scale and the other follows the ratio.
RenderImagePtr MakeImage(int type, glm::vec2 size = glm::vec2(100.0f, 100.0f)) {
  auto image = std::make_shared<RenderImage>();
  image->SetType(type);
  image->SetTexture(nullptr, size);
  return image;
}

std::vector<bool> Visibility(const std::vector<RenderImagePtr>& images) {
  std::vector<bool> visible;
  for (const RenderImagePtr& image : images) visible.push_back(image->GetVisible());
  return visible;
}

// Answers in the order of the vector passed in, so an expected list reads by position: the first
// flag belongs to the mirror wherever it was added first.
std::vector<bool> Highlights(const std::vector<RenderImagePtr>& images) {
  std::vector<bool> highlighted;
  for (const RenderImagePtr& image : images) highlighted.push_back(image->GetHighlighted());
  return highlighted;
}

class ImageRenderTest : public testing::Test {
 protected:
  // The mirror first, as the studio camera adds it before the previews.
  void AddImages(const std::vector<int>& types) {
    // Each image goes into both the fixture's vector and the list, so an index into images_ is
    // also the list entry until a test removes an image.
    for (int type : types) {
      images_.push_back(MakeImage(type));
      list_.AddImage(images_.back());
    }
  }
  // The index is not checked: a test must assert the vertex count before it reads a corner.
  glm::vec3 Vertex(size_t i) const { return renderer_.GetVertices()[i].position; }

  GeometryRenderer renderer_{0};
  bool headset_ = true;
  // The callback reads headset_ through the fixture when it is called, so a test can switch back
  // ends after the list is built. The list keeps a pointer to renderer_, which is declared first
  // and so outlives it.
  ImageRender list_{&renderer_, [this] { return headset_; }};
  std::vector<RenderImagePtr> images_;
};

// The list starts with the mirror's type, 2, as its one active type. It is also the primary type
// until another is added: with type 0 appended, the primary type becomes 0.
TEST_F(ImageRenderTest, ActiveTypesKeepTheMirrorFirstAndDecideWhichImagesShow) {
  EXPECT_THAT(list_.GetActiveTypes(), ElementsAre(2));
  EXPECT_EQ(list_.GetPrimaryActiveType(), 2);
  AddImages({RenderImage::DroneMirror, RenderImage::SupplementalFile, RenderImage::Slide, RenderImage::SupplementalFile});

  list_.SetTypeActive(RenderImage::SupplementalFile, true);
  // Slides were never active, so this call changes nothing; the slide is already hidden by the
  // call before it, which shows one type and hides the others.
  list_.SetTypeActive(RenderImage::Slide, false);
  EXPECT_THAT(list_.GetActiveTypes(), ElementsAre(2, 0));
  EXPECT_EQ(list_.GetPrimaryActiveType(), 0);
  EXPECT_THAT(Visibility(images_), ElementsAre(true, true, false, true));

  // Again: nothing appended, but the type's images show and the others
  // hide; the mirror keeps whatever it had.
  images_[0]->SetVisible(false);
  images_[1]->SetVisible(false);
  images_[2]->SetVisible(true);
  list_.SetTypeActive(RenderImage::SupplementalFile, true);
  EXPECT_THAT(list_.GetActiveTypes(), ElementsAre(2, 0));
  EXPECT_THAT(Visibility(images_), ElementsAre(false, true, false, true));

  // An inactive type switched off changes no image.
  images_[2]->SetVisible(true);
  list_.SetTypeActive(RenderImage::Slide, false);
  EXPECT_THAT(Visibility(images_), ElementsAre(false, true, true, true));

  // With all four images visible beforehand, the next call has to hide three of them. It leaves
  // the active types at 2 and 0, so a type can be active while its images are hidden.
  images_[0]->SetVisible(true);
  list_.SetTypeActive(RenderImage::AllExceptDroneMirror, true);
  EXPECT_THAT(list_.GetActiveTypes(), ElementsAre(2, 0));
  EXPECT_THAT(Visibility(images_), ElementsAre(true, false, false, false));

  list_.SetTypeActive(RenderImage::SupplementalFile, false);
  EXPECT_THAT(list_.GetActiveTypes(), ElementsAre(2));
  // The flag decides whether the mirror is counted: with only its type active, the answer is one
  // image with it and none without.
  EXPECT_EQ(list_.GetActiveImages(true).size(), 1u);
  EXPECT_TRUE(list_.GetActiveImages(false).empty());
}

// Index n marks entry n + 1 and clears the mark set before, so with four entries 0 to 2 name an
// image and 3 is one past the last.
TEST_F(ImageRenderTest, HighlightCountsFromTheEntryAfterTheMirror) {
  AddImages({RenderImage::DroneMirror, RenderImage::SupplementalFile, RenderImage::SupplementalFile,
             RenderImage::SupplementalFile});
  list_.HighlightImage(0);
  EXPECT_THAT(Highlights(images_), ElementsAre(false, true, false, false));
  list_.HighlightImage(2);
  EXPECT_THAT(Highlights(images_), ElementsAre(false, false, false, true));
  // One past the last clears them all; further on, or before the first,
  // changes nothing.
  list_.HighlightImage(4);
  // Both out-of-range calls run while an image is still marked; otherwise "changes nothing" could
  // not be told from "clears them all".
  list_.HighlightImage(-2);
  EXPECT_THAT(Highlights(images_), ElementsAre(false, false, false, true));
  list_.HighlightImage(3);
  EXPECT_THAT(Highlights(images_), ElementsAre(false, false, false, false));
}

TEST_F(ImageRenderTest, RemovingTakesOutOnlyTheListedImage) {
  AddImages({RenderImage::DroneMirror, RenderImage::Slide, RenderImage::Slide});
  images_[1]->SetName("b");
  images_[2]->SetName("c");
  // This slide has the same type as two listed ones but is a different object, so a removal that
  // matched by type would drop the count below 3.
  list_.RemoveImage(MakeImage(RenderImage::Slide));
  EXPECT_EQ(list_.GetImageNames().size(), 3u);
  list_.RemoveImage(images_[1]);
  EXPECT_THAT(list_.GetImageNames(), ElementsAre("", "c"));
  ASSERT_EQ(list_.GetImagesOfType(RenderImage::Slide).size(), 1u);
  EXPECT_EQ(list_.GetImagesOfType(RenderImage::Slide)[0].image, images_[2]);
}

// The longer side is 0.1 and the lower edge stays at -0.1 on the third axis. For 200 x 100 the
// height is 0.05, so the upper edge is at -0.05; for 50 x 100 it is 0.1, so the edge reaches 0 and
// the width shrinks to 0.05.
TEST_F(ImageRenderTest, AnImageIsAPlaneAlongItsAxesKeepingItsAspectRatio) {
  struct Case {
    const char* name;
    glm::vec2 size;
    float farEdge;
  };
  for (const Case& c : {Case{"square", {64.0f, 64.0f}, 0.0f}, Case{"200 x 100", {200.0f, 100.0f}, -0.05f},
                        Case{"portrait 50 x 100", {50.0f, 100.0f}, 0.0f}}) {
    SCOPED_TRACE(c.name);
    // Vertices pile up in the renderer until it is cleared, and the count of 3 below must be this
    // case's alone. The fresh list likewise keeps earlier images out.
    renderer_.Clear(false);
    ImageRender list(&renderer_, [] { return true; });
    RenderImagePtr image = MakeImage(RenderImage::DroneMirror, c.size);
    list.AddImage(image);
    list.Update();
    ASSERT_EQ(renderer_.GetVertices().size(), 3u);
    ASSERT_EQ(renderer_.GetTextured(GeometryRenderer::Planes).size(), 3u);
    // The plane's corners as it takes them: lower left A, the corner C
    // above it, lower right B.
    const glm::vec3 a = Vertex(0);
    const glm::vec3 cc = Vertex(1);
    const glm::vec3 b = Vertex(2);
    const float width = 0.1f * c.size.x / std::max(c.size.x, c.size.y);
    EXPECT_NEAR(b.x - a.x, width, 1e-6f);
    EXPECT_NEAR(a.x, -width / 2.0f, 1e-6f);
    EXPECT_NEAR(a.z, -0.1f, 1e-6f);
    EXPECT_NEAR(cc.z, c.farEdge, 1e-6f);
    EXPECT_NEAR(cc.x, a.x, 1e-6f);
    // The plane lies 0.1 along the second axis.
    for (const glm::vec3& corner : {a, b, cc}) EXPECT_NEAR(corner.y, 0.1f, 1e-6f);
    EXPECT_TRUE(renderer_.GetIndices(GeometryRenderer::GlowLines).empty());
  }
}

TEST_F(ImageRenderTest, ThePlaneFollowsThePoseScaleAndPositionAndCarriesItsHandle) {
  RenderImagePtr image = MakeImage(RenderImage::DroneMirror, {200.0f, 100.0f});
  image->SetInteractive(true);
  // Axes turned a quarter about z: c0 = y, c1 = -x, c2 = z.
  glm::mat4 pose(0.0f);
  pose[0] = glm::vec4(0, 1, 0, 0);
  pose[1] = glm::vec4(-1, 0, 0, 0);
  pose[2] = glm::vec4(0, 0, 1, 0);
  pose[3] = glm::vec4(1, 2, 3, 1);
  image->SetTransform(pose);
  image->SetPosition(glm::vec3(0.0f, 0.0f, 1.0f));
  image->SetScale(2.0f);
  list_.AddImage(image);
  list_.Update();
  ASSERT_EQ(renderer_.GetVertices().size(), 3u);
  // The position adds to the pose's translation, giving (1, 2, 4), and the plane's offset of 0.1
  // along the second axis, here -x, gives x = 0.9. The scale of 2 doubles the width to 0.2 and the
  // lower edge to -0.2, but not that offset.
  const glm::vec3 base(1.0f - 0.1f, 2.0f, 4.0f);
  EXPECT_NEAR(glm::length(Vertex(0) - (base + glm::vec3(0, -0.1f, -0.2f))), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(Vertex(1) - (base + glm::vec3(0, -0.1f, -0.1f))), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(Vertex(2) - (base + glm::vec3(0, 0.1f, -0.2f))), 0.0f, 1e-5f);
  // The height vector runs from the upper edge down to the lower one, hence the minus sign.
  EXPECT_NEAR(glm::length(image->GetHeightVector() - glm::vec3(0, 0, -0.1f)), 0.0f, 1e-6f);

  const InteractiveBox& handle = *image->GetInteractive();
  EXPECT_NEAR(glm::length(handle.GetSize() - glm::vec3(0.1f, -0.03f, 0.1f)), 0.0f, 1e-6f);
  EXPECT_NEAR(glm::length(handle.GetPosition() - Vertex(0)), 0.0f, 1e-6f);
  // The handle's rotation carries no translation; its place comes from GetPosition alone, which is
  // the plane's lower left corner.
  EXPECT_EQ(handle.GetRotation()[3], glm::vec4(0, 0, 0, 1));
  EXPECT_EQ(glm::vec3(handle.GetRotation()[0]), glm::vec3(0, 1, 0));
  // Hiding the image disables its handle.
  image->SetVisible(false);
  EXPECT_FALSE(handle.m_enabled);
}

TEST_F(ImageRenderTest, AHighlightedImageAddsAnOrangeOutline) {
  RenderImagePtr image = MakeImage(RenderImage::DroneMirror);
  image->SetHighlighted(true);
  list_.AddImage(image);
  list_.Update();
  // Three corners of the plane come first, then four lines of two vertices each: 3 + 8 = 11. The
  // outline therefore starts at vertex 3.
  ASSERT_EQ(renderer_.GetVertices().size(), 11u);
  EXPECT_EQ(renderer_.GetIndices(GeometryRenderer::GlowLines).size(), 8u);
  const GeometryVertex& corner = renderer_.GetVertices()[3];
  EXPECT_THAT(corner.color, ElementsAre(255, 153, 5, 255));
  EXPECT_FLOAT_EQ(corner.size, 0.005f);
  // A-B, A-C, C-D, B-D: the outline ends where the picture's corners are.
  EXPECT_EQ(renderer_.GetVertices()[3].position, Vertex(0));
  EXPECT_EQ(renderer_.GetVertices()[4].position, Vertex(2));
  EXPECT_EQ(renderer_.GetVertices()[6].position, Vertex(1));
}

// The renderer is not cleared between the steps, so each expectation also relies on the earlier
// ones having queued nothing.
TEST_F(ImageRenderTest, NothingIsQueuedWithoutAHeadsetAVisibleActiveImageOrASize) {
  AddImages({RenderImage::DroneMirror, RenderImage::SupplementalFile});
  images_[0]->SetInteractive(true);
  headset_ = false;
  list_.Update();
  EXPECT_TRUE(renderer_.GetVertices().empty()) << "the desktop back end";

  headset_ = true;
  images_[0]->SetVisible(false);
  list_.Update();
  EXPECT_TRUE(renderer_.GetVertices().empty()) << "a hidden image; type 0 is not active";

  images_[0]->SetVisible(true);
  // With both sides 0 there is no longer side to divide by, so the image is passed over before any
  // vertex or textured entry is queued.
  images_[0]->SetTexture(nullptr, glm::vec2(0.0f));
  list_.Update();
  EXPECT_TRUE(renderer_.GetVertices().empty()) << "a size of (0, 0)";
  EXPECT_TRUE(renderer_.GetTextured(GeometryRenderer::Planes).empty());
}

}  // namespace
