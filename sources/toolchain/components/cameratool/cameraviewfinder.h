#pragma once
// CameraViewfinder: what the camera tool draws in front of the eyes, in
// world space: while the trigger is held, the near rectangle of the photo's
// view volume and its four edges toward the far corners (the frame of what
// the photo will show); for four frames after the shutter, a white flash
// billboard half a metre ahead. The volume is that of a 60 degree, 1.6
// aspect perspective from 0.07 to 100 units, placed at the head (its world
// position and orientation), so the frame follows the user's gaze.
//
// Thread: render thread (the geometry renderer's).
#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqtexture/nqtexture.h"

class GeometryRenderer;

class CameraViewfinder {
 public:
  static constexpr float kFieldOfViewDegrees = 60.0f;
  static constexpr float kAspect = 1.6f;
  static constexpr float kNear = 0.07f;
  static constexpr float kFar = 100.0f;
  static constexpr float kVertexSize = 0.001f;

  // The perspective of the volume and its inverse.
  static glm::mat4 Projection();
  static glm::mat4 Unprojection();
  // Corner k of the cube from -1 to 1: x -1 for even k, y -1 for k in
  // {0, 1, 4, 5}, z -1 below 4.
  static glm::vec3 CubeCorner(int k);
  // The eight corners of the volume in world space for a head at
  // `headPosition` whose world axes are the first three columns of
  // `headMatrix` (its translation is not used).
  static std::array<glm::vec3, 8> WorldCorners(const glm::vec3& headPosition, const glm::mat4& headMatrix);
  // The near rectangle (corners 0, 1, 3, 2, 0) and the edges 0-4, 1-5, 3-7
  // and 2-6 in `color` (0 to 255).
  static void DrawFrame(GeometryRenderer& renderer, const std::array<glm::vec3, 8>& corners, const glm::ivec4& color);
  // Three white corners of the flash plane 0.525 ahead of the head, with
  // `flash` as its texture.
  static void DrawFlash(GeometryRenderer& renderer, const glm::vec3& headPosition, const glm::mat4& headMatrix,
                        const NQ::TexturePtr& flash);
};
