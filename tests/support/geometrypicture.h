#pragma once
// Pictures of geometry renderers on llvmpipe: one hidden context per suite
// (the shader manager keeps the programs it made for the whole run), the
// test resources and settings, a square frame buffer and a camera at the
// room origin looking along +y with z up (60 degrees). A suite derives,
// prepares the picture in its SetUp and draws renderers into it.
#include <array>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "support/glcontext.h"
#include "support/restoredmounts.h"

class GeometryRenderer;

namespace testing_support {

class GeometryPictureTest : public testing::Test {
 public:
  using Pixel = std::array<int, 3>;

 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  // Fails the test without a context; `size` pixels a side, the near clip
  // plane `nearPlane` ahead of the camera.
  void PreparePicture(int size, float nearPlane);
  // Clears the picture to black and draws `renderer` placed by `model`.
  void DrawPicture(GeometryRenderer& renderer, const glm::mat4& model);
  // The same with a drawing of the suite's own, given the camera.
  void DrawPictureWith(const std::function<void(const NQ::Camera&)>& draw);
  // The colour where the camera puts a room point (a point off the picture
  // fails the test and reads the nearest edge).
  Pixel PixelAt(const glm::vec3& point) const;
  static bool IsBlack(const Pixel& p) { return p[0] < 8 && p[1] < 8 && p[2] < 8; }

  NQ::Camera camera_;

 private:
  static HiddenGLContext* s_context;
  RestoredMounts m_mounts;
  NQ::FBO m_frame;
  int m_size = 0;
  std::vector<unsigned char> m_pixels;
};

}  // namespace testing_support
