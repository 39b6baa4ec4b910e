#pragma once
// KeyTransform: the value of a camera key frame, 16 floats in this order:
// position (vec3), rotation (quaternion x, y, z, w), scale, then a second
// triple of the same three. The default is the identity twice. Only the
// first triple places anything; the second is stored and interpolated with
// it. The field order is the order of the stored record (16 float32).
//
// The matrix helpers convert between 4x4 transforms and the first triple:
// a matrix is translation x rotation x uniform scale.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

struct KeyTransform {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float scale = 1.0f;
  glm::vec3 position2{0.0f};
  glm::quat rotation2{1.0f, 0.0f, 0.0f, 0.0f};
  float scale2 = 1.0f;
};

// Position from the fourth column, scale = length of the first column (all
// four components), rotation of the upper 3x3 divided by that scale. The
// second triple stays at its defaults.
KeyTransform DecomposeTransform(const glm::mat4& matrix);
// The rotation of the upper 3x3 as it stands (no scale removed).
glm::quat RotationOfMatrix(const glm::mat4& matrix);
// Translation(position) x rotation x ScaleMatrix(scale, scale, scale) of the
// first triple.
glm::mat4 ComposeTransform(const KeyTransform& value);
// Whether DecomposeTransform gives the matrix back: finite, an affine
// bottom row (0, 0, 0, 1) and a first column of some length. The world
// state's unfilled slots (the all-zero mesh transforms, the unplaced
// project's marker with 1.2 in its corner) are no placement.
bool IsPlacement(const glm::mat4& matrix);
// The identity with the fourth column (v, 1).
glm::mat4 TranslationMatrix(const glm::vec3& v);
// The identity with the diagonal (v, 1).
glm::mat4 ScaleMatrix(const glm::vec3& v);
