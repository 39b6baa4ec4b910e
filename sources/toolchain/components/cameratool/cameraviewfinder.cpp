/*
 * Builds the photo's view volume in world space and draws its outline and the shutter flash
 * through the geometry renderer. WorldCorners carries the corners of the clip-space cube through
 * the inverse projection and then the head's placement; DrawFrame relies on the corner numbering
 * of CubeCorner. The functions are static and keep no state between frames.
 */
#include "toolchain/components/cameratool/cameraviewfinder.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "geometryrenderer/geometryrenderer.h"

namespace {

// The flash plane: 1.5 x 0.35 ahead of the eyes, a quarter unit from its
// centre to each corner along the unit direction (0.8715758, 0.4902608).
constexpr float kFlashDistance = 0.525f;
constexpr float kFlashReach = 0.25f;
// Scaled by the reach, the half width is about 0.218 and the half height about 0.123, a 16:9
// plane.
constexpr float kFlashAcross = 0.8715758f;
constexpr float kFlashUp = 0.4902608f;
constexpr glm::ivec4 kFlashWhite(255, 255, 255, 255);
constexpr glm::ivec2 kFlashPixels(16, 16);
constexpr glm::ivec2 kFlashOffset(8, 8);

}  // namespace

glm::mat4 CameraViewfinder::Projection() {
  return glm::perspective(glm::radians(kFieldOfViewDegrees), kAspect, kNear, kFar);
}

glm::mat4 CameraViewfinder::Unprojection() { return glm::inverse(Projection()); }

glm::vec3 CameraViewfinder::CubeCorner(int k) {
  // Bit 0 of k selects x, bit 1 y and bit 2 z. Corner 6, for example, is (-1, 1, 1).
  const bool lowY = k == 0 || k == 1 || k == 4 || k == 5;
  return glm::vec3(k % 2 == 0 ? -1.0f : 1.0f, lowY ? -1.0f : 1.0f, k < 4 ? -1.0f : 1.0f);
}

std::array<glm::vec3, 8> CameraViewfinder::WorldCorners(const glm::vec3& headPosition, const glm::mat4& headMatrix) {
  const glm::mat4 unprojection = Unprojection();
  // Cutting the matrix to 3x3 drops its translation; otherwise the head's offset would be applied
  // on top of headPosition.
  const glm::mat4 place = glm::translate(glm::mat4(1.0f), headPosition) * glm::mat4(glm::mat3(headMatrix));
  std::array<glm::vec3, 8> corners{};
  for (int k = 0; k < 8; ++k) {
    const glm::vec4 view = unprojection * glm::vec4(CubeCorner(k), 1.0f);
    // The inverse projection yields homogeneous points, so the division by w must precede the
    // placement. Corner 0 becomes about (-0.065, -0.040, -0.07) in view space.
    corners[static_cast<size_t>(k)] = glm::vec3(place * glm::vec4(glm::vec3(view) / view.w, 1.0f));
  }
  return corners;
}

void CameraViewfinder::DrawFrame(GeometryRenderer& renderer, const std::array<glm::vec3, 8>& corners,
                                 const glm::ivec4& color) {
  // Corner 3 comes before 2 to walk around the rectangle; in numeric order the line would cross it
  // diagonally.
  for (const int k : {0, 1, 3, 2, 0}) renderer.AddVertex(corners[static_cast<size_t>(k)], kVertexSize, color);
  renderer.EndLines();
  for (const auto& [from, to] : {std::pair{0, 4}, {1, 5}, {3, 7}, {2, 6}}) {
    renderer.AddVertex(corners[static_cast<size_t>(from)], kVertexSize, color);
    renderer.AddVertex(corners[static_cast<size_t>(to)], kVertexSize, color);
    renderer.EndLines();
  }
}

void CameraViewfinder::DrawFlash(GeometryRenderer& renderer, const glm::vec3& headPosition, const glm::mat4& headMatrix,
                                 const NQ::TexturePtr& flash) {
  const glm::vec3 across(headMatrix[0]);
  const glm::vec3 up(headMatrix[1]);
  // The head looks along its negative z axis, so subtracting the third column moves the plane
  // forward.
  const glm::vec3 base = headPosition - kFlashDistance * glm::vec3(headMatrix[2]);
  for (const auto& [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}})
    renderer.AddVertex(base + kFlashReach * (x * kFlashAcross * across + y * kFlashUp * up), kVertexSize, kFlashWhite);
  renderer.SetBillboardTexture(flash, kFlashPixels, kFlashOffset);
  renderer.EndPlanes();
}
