/*
 * Splits a 4x4 matrix into position, rotation and uniform scale and builds it again from them.
 * DecomposeTransform divides by the length of the first column, so a matrix that may be empty is
 * put to IsPlacement before it is split.
 */
#include "keyframes/keytransform.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

KeyTransform DecomposeTransform(const glm::mat4& matrix) {
  KeyTransform value;
  value.position = glm::vec3(matrix[3]);
  value.scale = glm::length(matrix[0]);
  const glm::mat3 unscaled(glm::vec3(matrix[0]) / value.scale, glm::vec3(matrix[1]) / value.scale,
                           glm::vec3(matrix[2]) / value.scale);
  value.rotation = glm::quat_cast(unscaled);
  return value;
}

bool IsPlacement(const glm::mat4& matrix) {
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      if (!std::isfinite(matrix[column][row])) return false;
    }
  }
  const bool affine = matrix[0][3] == 0.0f && matrix[1][3] == 0.0f && matrix[2][3] == 0.0f && matrix[3][3] == 1.0f;
  return affine && glm::length(glm::vec3(matrix[0])) > 1e-6f;
}

glm::quat RotationOfMatrix(const glm::mat4& matrix) { return glm::quat_cast(glm::mat3(matrix)); }

glm::mat4 ComposeTransform(const KeyTransform& value) {
  // The rightmost factor acts first: with no rotation, scale 2 and position (1, 0, 0), the point
  // (1, 0, 0) goes to (3, 0, 0).
  return TranslationMatrix(value.position) * glm::mat4_cast(value.rotation) * ScaleMatrix(glm::vec3(value.scale));
}

glm::mat4 TranslationMatrix(const glm::vec3& v) {
  glm::mat4 matrix(1.0f);
  matrix[3] = glm::vec4(v, 1.0f);
  return matrix;
}

glm::mat4 ScaleMatrix(const glm::vec3& v) {
  glm::mat4 matrix(1.0f);
  matrix[0][0] = v.x;
  matrix[1][1] = v.y;
  matrix[2][2] = v.z;
  return matrix;
}
