/*
 * Computes poses between key frames in two ways: a Catmull-Rom spline through four neighbours, and
 * an eased blend between two. The spline entry points remove zero-length knot intervals and then
 * share one evaluation; rotations are first brought to matching signs and are normalised
 * afterwards. The eased blend turns time into a weight and applies it to every part of the pose.
 * Callers that turn times into a fraction must pass an end different from the start, as both ways
 * divide by the difference.
 */
#include "keyframes/keyinterpolation.h"

#include <cmath>

#include <glm/geometric.hpp>

namespace {

// Moves an outer point off its equal neighbour, since a knot interval of 0 would be a divisor in
// EvaluateCatmullRom.
constexpr float kSplineNudge = 0.01f;
// Centripetal: each knot interval is the distance to the power alpha = 0.5,
// taken as pow(d^2, alpha / 2).
constexpr float kSplineHalfAlpha = 0.25f;
// Above this dot product two rotations are blended linearly (GLM's slerp).
constexpr float kSlerpLinearThreshold = 0.99999988f;

// Taking the squared distance saves a square root: a distance of 4 arrives as 16, and 16 to the
// power 0.25 is 2, the root of 4.
float KnotInterval(float squaredDistance) { return std::pow(squaredDistance, kSplineHalfAlpha); }

// The Catmull-Rom evaluation shared by floats and vectors, once the knots
// are known.
template <typename T>
T EvaluateCatmullRom(const T& p0, const T& p1, const T& p2, const T& p3, float t1, float t2, float t3, float u) {
  // The knots must rise strictly, 0 < t1 < t2 < t3, because their differences are the divisors
  // below.
  const float t0 = 0.0f;
  // Maps u from 0..1 onto t1..t2. At u = 0, a1, a2 and b1 all equal p1 and b2 has weight 0, so the
  // curve passes through p1; at u = 1 it passes through p2 likewise.
  const float tau = t1 + u * (t2 - t1);
  const T a1 = ((t1 - tau) * p0 + (tau - t0) * p1) / (t1 - t0);
  const T a2 = ((t2 - tau) * p1 + (tau - t1) * p2) / (t2 - t1);
  const T a3 = ((t3 - tau) * p2 + (tau - t2) * p3) / (t3 - t2);
  const T b1 = ((t2 - tau) * a1 + (tau - t0) * a2) / (t2 - t0);
  const T b2 = ((t3 - tau) * a2 + (tau - t1) * a3) / (t3 - t1);
  return ((t2 - tau) * b1 + (tau - t1) * b2) / (t2 - t1);
}

// Brings `candidate` into the hemisphere of `reference`.
glm::quat AlignedTo(const glm::quat& candidate, const glm::quat& reference) {
  return glm::dot(candidate, reference) >= 0.0f ? candidate : -candidate;
}

glm::quat InterpolateRotations(glm::quat p0, const glm::quat& p1, glm::quat p2, glm::quat p3, float u) {
  // A quaternion and its negative are the same rotation, but blending them by component would pass
  // near zero. p2 is aligned first because p3 is compared with the aligned p2.
  p2 = AlignedTo(p2, p1);
  p0 = AlignedTo(p0, p1);
  p3 = AlignedTo(p3, p2);
  return CatmullRomQuat(p0, p1, p2, p3, u);
}

}  // namespace

// For 0, 0, 4, 4 the outer values become -0.01 and 4.01, and the knots are 0.1, 2.1 and 2.2.
float CatmullRom(float p0, float p1, float p2, float p3, float u) {
  if (p0 == p1) p0 -= kSplineNudge;
  if (p3 == p2) p3 += kSplineNudge;
  // Equal middle values hold still whatever the outer ones are; without this, t2 - t1 would be 0.
  if (p1 == p2) return p1;
  const float t1 = KnotInterval((p1 - p0) * (p1 - p0));
  const float t2 = t1 + KnotInterval((p2 - p1) * (p2 - p1));
  const float t3 = t2 + KnotInterval((p3 - p2) * (p3 - p2));
  return EvaluateCatmullRom(p0, p1, p2, p3, t1, t2, t3, u);
}

glm::vec3 CatmullRomVec3(glm::vec3 p0, const glm::vec3& p1, const glm::vec3& p2, glm::vec3 p3, float u) {
  // The comparison is true only when all three components match, so points that differ along one
  // axis are left alone.
  if (p0 == p1) p0 -= glm::vec3(kSplineNudge);
  if (p3 == p2) p3 += glm::vec3(kSplineNudge);
  if (p1 == p2) return p1;
  const float t1 = KnotInterval(glm::dot(p1 - p0, p1 - p0));
  const float t2 = t1 + KnotInterval(glm::dot(p2 - p1, p2 - p1));
  const float t3 = t2 + KnotInterval(glm::dot(p3 - p2, p3 - p2));
  return EvaluateCatmullRom(p0, p1, p2, p3, t1, t2, t3, u);
}

glm::quat CatmullRomQuat(const glm::quat& p0, const glm::quat& p1, const glm::quat& p2, const glm::quat& p3,
                         float u) {
  glm::quat result;
  // Each component gets knots from its own differences, so the four results do not form a unit
  // quaternion until divided by their length.
  for (int i = 0; i < 4; ++i) result[i] = CatmullRom(p0[i], p1[i], p2[i], p3[i], u);
  const float length = glm::length(result);
  // Written as a negation so that a NaN length also gives the identity.
  if (!(length > 0.0f)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  return result / length;
}

KeyTransform InterpolateKeyTransform(const KeyTransform& p0, const KeyTransform& p1, const KeyTransform& p2,
                                     const KeyTransform& p3, int32_t start, int32_t end, int32_t t) {
  // p1 belongs to start and p2 to end, while p0 and p3 only shape the curve. With start 1000, end
  // 3000 and t 1500, u is 0.25.
  const float u = static_cast<float>(t - start) / static_cast<float>(end - start);
  KeyTransform result;
  result.position = CatmullRomVec3(p0.position, p1.position, p2.position, p3.position, u);
  result.rotation = InterpolateRotations(p0.rotation, p1.rotation, p2.rotation, p3.rotation, u);
  result.scale = CatmullRom(p0.scale, p1.scale, p2.scale, p3.scale, u);
  result.position2 = CatmullRomVec3(p0.position2, p1.position2, p2.position2, p3.position2, u);
  result.rotation2 = InterpolateRotations(p0.rotation2, p1.rotation2, p2.rotation2, p3.rotation2, u);
  result.scale2 = CatmullRom(p0.scale2, p1.scale2, p2.scale2, p3.scale2, u);
  return result;
}

// Runs from 0 to 1 with slope 0 at both ends, so motion starts and stops gently; s is not clamped.
float SmoothStepWeight(float s) { return 3.0f * s * s - 2.0f * s * s * s; }

float SmoothStepWeightAt(int32_t start, int32_t end, int32_t t) {
  return SmoothStepWeight(static_cast<float>(t - start) / static_cast<float>(end - start));
}

glm::vec3 SmoothStepVec3(const glm::vec3& p1, const glm::vec3& p2, int32_t start, int32_t end, int32_t t) {
  return p1 + (p2 - p1) * SmoothStepWeightAt(start, end, t);
}

glm::quat SlerpShorterArc(const glm::quat& p1, glm::quat p2, float w) {
  float cosine = glm::dot(p1, p2);
  // A negative dot product means the two signs give the longer arc, so p2 is negated, which leaves
  // its rotation unchanged.
  if (cosine < 0.0f) {
    p2 = -p2;
    cosine = -cosine;
  }
  // Near a cosine of 1 the sine used as divisor below approaches 0; the rotations are then so
  // close that a straight blend stays practically unit length.
  if (cosine > kSlerpLinearThreshold) {
    return glm::quat(p1.w + w * (p2.w - p1.w), p1.x + w * (p2.x - p1.x), p1.y + w * (p2.y - p1.y),
                     p1.z + w * (p2.z - p1.z));
  }
  const float angle = std::acos(cosine);
  // For rotations 90 degrees apart, angle is 45 degrees; at w = 0.5 both weights are sin(22.5) /
  // sin(45), about 0.541.
  return (std::sin((1.0f - w) * angle) * p1 + std::sin(w * angle) * p2) / std::sin(angle);
}

// Uses w as given, so a caller wanting the easing passes a weight that already has it.
KeyTransform SmoothStepKeyTransformByWeight(const KeyTransform& p1, const KeyTransform& p2, float w) {
  KeyTransform result;
  result.position = p1.position + (p2.position - p1.position) * w;
  result.rotation = SlerpShorterArc(p1.rotation, p2.rotation, w);
  result.scale = (1.0f - w) * p1.scale + w * p2.scale;
  result.position2 = p1.position2 + (p2.position2 - p1.position2) * w;
  result.rotation2 = SlerpShorterArc(p1.rotation2, p2.rotation2, w);
  result.scale2 = (1.0f - w) * p1.scale2 + w * p2.scale2;
  return result;
}

KeyTransform SmoothStepKeyTransform(const KeyTransform& p1, const KeyTransform& p2, int32_t start, int32_t end,
                                    int32_t t) {
  // With start 0, end 1000 and t 250, s is 0.25 and the weight 0.1875 - 0.03125 = 0.15625.
  return SmoothStepKeyTransformByWeight(p1, p2, SmoothStepWeightAt(start, end, t));
}
