// Placed images as a headset's view shows them: a red picture laid on the
// arc is red where its slot projects, absent while the desktop back end is
// in use, and a highlighted one carries its orange outline.
#include "capture/imagerender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "capture/imagearc.h"
#include "foundation/voxels/raster/raster.h"
#include "geometryrenderer/geometryrenderer.h"
#include "presentations/preview.h"
#include "support/geometrypicture.h"

namespace {

constexpr int kViewSize = 64;

class ImageRenderGLTest : public testing_support::GeometryPictureTest {
 protected:
  void SetUp() override {
    PreparePicture(kViewSize, 0.1f);
    renderer_.LoadShaders();
    image_->SetType(RenderImage::SupplementalFile);
    image_->SetTexture(RedTexture(), glm::vec2(64.0f, 64.0f));
    // A metre wide, so that it covers a good many pixels 3 m ahead.
    image_->SetScale(10.0f);
    list_.AddImage(image_);
    list_.SetTypeActive(RenderImage::SupplementalFile, true);
    arc_.SetEnabled(true);
    arc_.SetPosition(glm::vec3(0.0f, 3.6f, 0.0f));
  }

  static NQ::TexturePtr RedTexture() {
    Raster red = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(64, 64, 1));
    for (int y = 0; y < 64; ++y) {
      uint8_t* row = red.GetScanLinePtr(y);
      for (int x = 0; x < 64; ++x) row[x * 3] = 255;
    }
    return Uploaded(red);
  }
  static NQ::TexturePtr Uploaded(const Raster& picture) {
    NQ::TexturePtr texture = NQ::Texture::Create();
    texture->Bind(0);
    Preview::UploadRaster(picture);
    texture->Unbind();
    return texture;
  }

  // Lays out and queues one frame; the plane's three corners as queued.
  std::vector<glm::vec3> Frame() {
    renderer_.Clear(false);
    arc_.Update();
    list_.Update();
    std::vector<glm::vec3> corners;
    for (size_t i = 0; i < 3 && i < renderer_.GetVertices().size(); ++i) {
      corners.push_back(renderer_.GetVertices()[i].position);
    }
    DrawPicture(renderer_, glm::mat4(1.0f));
    return corners;
  }

  GeometryRenderer renderer_{0};
  bool headset_ = true;
  ImageRender list_{&renderer_, [this] { return headset_; }};
  ImageArc arc_{&list_, [] { return true; }};
  RenderImagePtr image_ = std::make_shared<RenderImage>();
};

TEST_F(ImageRenderGLTest, APictureOnTheArcShowsRedWhereItsSlotProjectsOnlyInAHeadset) {
  const std::vector<glm::vec3> corners = Frame();
  ASSERT_EQ(corners.size(), 3u);
  const glm::vec3 centre = (corners[1] + corners[2]) * 0.5f;
  const Pixel inside = PixelAt(centre);
  EXPECT_GT(inside[0], 200);
  EXPECT_LT(inside[1], 30);
  EXPECT_LT(inside[2], 30);
  // Beside the picture, along its width, the view stays empty.
  EXPECT_TRUE(IsBlack(PixelAt(centre + 1.5f * (corners[2] - corners[0]))));

  headset_ = false;
  Frame();
  EXPECT_TRUE(IsBlack(PixelAt(centre))) << "the desktop back end draws no placed image";
}

// A picture reads as it was made: its upper half red above its lower half
// blue, and its left quarter green, not turned on its side.
TEST_F(ImageRenderGLTest, APictureOnTheArcStandsUprightWithItsLeftOnTheLeft) {
  Raster marked = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(64, 64, 1));
  for (int y = 0; y < 64; ++y) {
    uint8_t* row = marked.GetScanLinePtr(y);  // bottom row first
    for (int x = 0; x < 64; ++x) row[x * 3 + (x < 16 ? 1 : y >= 32 ? 0 : 2)] = 255;
  }
  image_->SetTexture(Uploaded(marked), glm::vec2(64.0f, 64.0f));
  const std::vector<glm::vec3> corners = Frame();
  ASSERT_EQ(corners.size(), 3u);
  // The camera looks along +y with z up: the picture's left edge is its
  // corners of least x, its edges are level.
  const auto [leftmost, rightmost] = std::minmax_element(
      corners.begin(), corners.end(), [](const glm::vec3& p, const glm::vec3& q) { return p.x < q.x; });
  const auto [lowest, highest] = std::minmax_element(
      corners.begin(), corners.end(), [](const glm::vec3& p, const glm::vec3& q) { return p.z < q.z; });
  // `across` of the way from the left edge to the right, `up` of the way
  // from the bottom edge to the top.
  const auto at = [&](float across, float up) {
    const glm::vec3 level = *leftmost + across * (*rightmost - *leftmost);
    return glm::vec3(level.x, level.y, lowest->z + up * (highest->z - lowest->z));
  };
  const Pixel upperRight = PixelAt(at(0.75f, 0.75f));
  const Pixel lowerRight = PixelAt(at(0.75f, 0.25f));
  const Pixel leftEdge = PixelAt(at(0.08f, 0.5f));
  EXPECT_GT(upperRight[0], 200) << upperRight[0] << " " << upperRight[1] << " " << upperRight[2];
  EXPECT_LT(upperRight[2], 30);
  EXPECT_GT(lowerRight[2], 200) << lowerRight[0] << " " << lowerRight[1] << " " << lowerRight[2];
  EXPECT_LT(lowerRight[0], 30);
  EXPECT_GT(leftEdge[1], 200) << leftEdge[0] << " " << leftEdge[1] << " " << leftEdge[2];
}

TEST_F(ImageRenderGLTest, AHighlightedPictureHasAnOrangeOutline) {
  // The outline is 5 mm thick: the picture comes close enough (about 0.2 m
  // ahead) for it to cover whole pixels.
  image_->SetScale(1.0f);
  arc_.SetRadius(0.05f);
  arc_.SetPosition(glm::vec3(0.0f, 0.7f, -0.1f));
  image_->SetHighlighted(true);
  const std::vector<glm::vec3> corners = Frame();
  ASSERT_EQ(corners.size(), 3u);
  // Just above the picture's top edge, where the plane does not cover the
  // line. The plane's corners: lower left, upper left, lower right.
  const glm::vec3 outward = glm::normalize(corners[1] - corners[0]);
  const glm::vec3 topMiddle = corners[1] + 0.5f * (corners[2] - corners[0]);
  Pixel edge{0, 0, 0};
  for (float offset : {0.0005f, 0.001f, 0.0015f, 0.002f}) {
    const Pixel p = PixelAt(topMiddle + offset * outward);
    if (p[1] > edge[1]) edge = p;
  }
  EXPECT_GT(edge[0], 150);
  EXPECT_GT(edge[1], 60);
  EXPECT_LT(edge[1], edge[0]);
  EXPECT_LT(edge[2], 60);
  // Inside, the picture stays red.
  const Pixel inside = PixelAt((corners[1] + corners[2]) * 0.5f);
  EXPECT_GT(inside[0], 200);
  EXPECT_LT(inside[1], 30);
}

// Each picture in its own sample type: grey shows grey, and wider samples
// are read as such, not as bytes.
TEST_F(ImageRenderGLTest, PicturesOfEverySampleWidthShowTheirColour) {
  struct Case {
    const char* name;
    Raster::DataType type;
    std::function<void(uint8_t*)> fillPixel;
    Pixel expected;
  };
  const std::vector<Case> cases = {
      {"grey 8-bit", Raster::R8, [](uint8_t* p) { p[0] = 200; }, {200, 200, 200}},
      {"red 16-bit", Raster::RGB16,
       [](uint8_t* p) {
         const uint16_t red[3] = {65535, 0, 0};
         std::memcpy(p, red, sizeof(red));
       },
       {255, 0, 0}},
      {"green float", Raster::RGBF,
       [](uint8_t* p) {
         const float green[3] = {0.0f, 1.0f, 0.0f};
         std::memcpy(p, green, sizeof(green));
       },
       {0, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster picture = Raster::ConstructEmpty(c.type, glm::ivec3(8, 8, 1));
    const int pixelBytes = Raster::GetChannelCount(c.type) * Raster::GetSampleSize(c.type);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) c.fillPixel(picture.GetScanLinePtr(y) + x * pixelBytes);
    }
    image_->SetTexture(Uploaded(picture), glm::vec2(8.0f, 8.0f));
    const std::vector<glm::vec3> corners = Frame();
    ASSERT_EQ(corners.size(), 3u);
    const Pixel inside = PixelAt((corners[1] + corners[2]) * 0.5f);
    for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(inside[channel], c.expected[channel], 40) << channel;
  }
}

}  // namespace
