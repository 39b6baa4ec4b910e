#pragma once
// How key-frame values move between key frames.
//
// The spline is the centripetal Catmull-Rom curve (alpha 0.5) through four
// neighbouring values P0..P3, evaluated between P1 (u = 0) and P2 (u = 1).
// Equal neighbours would give zero knot intervals, so P0 = P1 uses
// P0 - 0.01 and P3 = P2 uses P3 + 0.01; P1 = P2 gives P1 for every u.
// Vectors compare and nudge component-wise; a quaternion is splined
// component by component and then normalised (length 0 gives the
// identity). A KeyTransform's rotations are first brought into one
// hemisphere (P2 against P1, P0 against P1, P3 against P2) so q and -q
// move as the same rotation.
//
// The eased blend uses w = 3 s^2 - 2 s^3 of s = (t - start) / (end - start):
// vectors and floats P1 + (P2 - P1) w, rotations by slerp along the shorter
// arc (a component-wise blend when the quaternions are almost equal).
#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "keyframes/keytransform.h"

float CatmullRom(float p0, float p1, float p2, float p3, float u);
glm::vec3 CatmullRomVec3(glm::vec3 p0, const glm::vec3& p1, const glm::vec3& p2, glm::vec3 p3, float u);
glm::quat CatmullRomQuat(const glm::quat& p0, const glm::quat& p1, const glm::quat& p2, const glm::quat& p3, float u);
// Both triples along the spline at u = (t - start) / (end - start).
KeyTransform InterpolateKeyTransform(const KeyTransform& p0, const KeyTransform& p1, const KeyTransform& p2,
                                     const KeyTransform& p3, int32_t start, int32_t end, int32_t t);

// The eased weight of s.
float SmoothStepWeight(float s);
// The eased weight at t of the span [start, end).
float SmoothStepWeightAt(int32_t start, int32_t end, int32_t t);
glm::vec3 SmoothStepVec3(const glm::vec3& p1, const glm::vec3& p2, int32_t start, int32_t end, int32_t t);
// The eased blend with weight `w`: positions and scales linear, rotations slerped.
glm::quat SlerpShorterArc(const glm::quat& p1, glm::quat p2, float w);
KeyTransform SmoothStepKeyTransformByWeight(const KeyTransform& p1, const KeyTransform& p2, float w);
KeyTransform SmoothStepKeyTransform(const KeyTransform& p1, const KeyTransform& p2, int32_t start, int32_t end,
                                    int32_t t);
