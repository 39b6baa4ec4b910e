// The spline, the eased blend and the matrix conversions of key-frame
// values, checked against values worked out by hand from their definitions.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "keyframes/keyinterpolation.h"
#include "keyframes/keytransform.h"

namespace {

// An absolute bound. Floats near 5 are about 4.8e-7 apart, so it leaves room for roughly twenty
// such steps of rounding.
constexpr float kInterpolationTolerance = 1e-5f;

// The centripetal Catmull-Rom point written out with its knots, for four
// values whose neighbours differ (no nudges apply).
float HandCatmullRom(float p0, float p1, float p2, float p3, float u) {
  // Knots start at 0 and grow by the square root of the distance between neighbours: 0, 1, 5, 9
  // gives 0, 1, 3, 5. Two equal neighbours would make an interval zero and divide by zero below.
  const float t1 = std::sqrt(std::abs(p1 - p0));
  const float t2 = t1 + std::sqrt(std::abs(p2 - p1));
  const float t3 = t2 + std::sqrt(std::abs(p3 - p2));
  const float tau = t1 + u * (t2 - t1);
  // With the knots 0, 1, 3, 5 and u = 0.5, tau is 2. Then a1 = 2, a2 = 3, a3 = 3, b1 = 8/3, b2 =
  // 3, and the point is 17/6, about 2.833.
  const float a1 = ((t1 - tau) * p0 + tau * p1) / t1;
  const float a2 = ((t2 - tau) * p1 + (tau - t1) * p2) / (t2 - t1);
  const float a3 = ((t3 - tau) * p2 + (tau - t2) * p3) / (t3 - t2);
  const float b1 = ((t2 - tau) * a1 + tau * a2) / t2;
  const float b2 = ((t3 - tau) * a2 + (tau - t1) * a3) / (t3 - t1);
  return ((t2 - tau) * b1 + (tau - t1) * b2) / (t2 - t1);
}

TEST(KeyInterpolationTest, SplinePassesThroughItsEndsAndFollowsTheCentripetalKnots) {
  // The curve runs between the two middle values; the outer two shape its slope but are not
  // reached for u from 0 to 1.
  EXPECT_NEAR(CatmullRom(0.0f, 1.0f, 5.0f, 6.0f, 0.0f), 1.0f, kInterpolationTolerance);
  EXPECT_NEAR(CatmullRom(0.0f, 1.0f, 5.0f, 6.0f, 1.0f), 5.0f, kInterpolationTolerance);
  for (const float u : {0.25f, 0.5f, 0.75f}) {
    EXPECT_NEAR(CatmullRom(0.0f, 1.0f, 5.0f, 9.0f, u), HandCatmullRom(0.0f, 1.0f, 5.0f, 9.0f, u),
                kInterpolationTolerance)
        << u;
  }
  // Two key frames only: the outer neighbours are the ends themselves and
  // the nudges keep every knot interval above zero.
  EXPECT_NEAR(CatmullRom(0.0f, 0.0f, 4.0f, 4.0f, 0.5f), HandCatmullRom(-0.01f, 0.0f, 4.0f, 4.01f, 0.5f),
              kInterpolationTolerance);
  // Without a nudge the first knot interval would be 0 and a1 would come out as 0 / 0, which is
  // NaN.
  EXPECT_TRUE(std::isfinite(CatmullRom(0.0f, 0.0f, 4.0f, 4.0f, 0.5f)));
  const glm::vec3 a(0.0f), b(4.0f, 0.0f, 0.0f);
  EXPECT_TRUE(std::isfinite(CatmullRomVec3(a, a, b, b, 0.5f).x));
}

TEST(KeyInterpolationTest, EqualMiddleValuesStayPutWhateverTheNeighbours) {
  for (const float u : {0.0f, 0.3f, 0.9f}) {
    // Equal middle values leave no knot interval to divide by, so they need a path of their own.
    // The comparison is exact: not even rounding may move a value that is held.
    EXPECT_EQ(CatmullRom(-7.0f, 2.0f, 2.0f, 40.0f, u), 2.0f);
    EXPECT_EQ(CatmullRomVec3(glm::vec3(9.0f), glm::vec3(1, 2, 3), glm::vec3(1, 2, 3), glm::vec3(-5.0f), u),
              glm::vec3(1, 2, 3));
  }
}

TEST(KeyInterpolationTest, OppositeQuaternionsMoveAsOneRotationAndAZeroSplineIsTheIdentity) {
  const glm::quat q = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1.0f, 2.0f, 3.0f)));
  KeyTransform p1, p2;
  p1.rotation = q;
  // q and -q are the same rotation, but a blend of their raw components would pass through zero
  // halfway. The signs have to be aligned before the spline is taken.
  p2.rotation = -q;
  p2.rotation2 = -p1.rotation2;
  for (const int32_t t : {0, 250, 999}) {
    const KeyTransform result = InterpolateKeyTransform(p1, p1, p2, p2, 0, 1000, t);
    // The absolute value accepts either sign of the result, since both stand for the same
    // rotation.
    EXPECT_NEAR(std::abs(glm::dot(result.rotation, q)), 1.0f, kInterpolationTolerance) << t;
    EXPECT_NEAR(std::abs(result.rotation2.w), 1.0f, kInterpolationTolerance) << t;
  }
  // A key frame stored as -r moves from q to r as if it had been stored as r.
  const glm::quat r = glm::angleAxis(0.9f, glm::normalize(glm::vec3(1.0f, 2.0f, 2.5f)));
  KeyTransform towardsR = p2;
  KeyTransform towardsMinusR = p2;
  towardsR.rotation = r;
  towardsMinusR.rotation = -r;
  // Times inside the segment are what matter here: at its ends the curve meets q or r whichever
  // sign was stored.
  for (const int32_t t : {300, 500, 700}) {
    const glm::quat expected = InterpolateKeyTransform(p1, p1, towardsR, towardsR, 0, 1000, t).rotation;
    const glm::quat flipped = InterpolateKeyTransform(p1, p1, towardsMinusR, towardsMinusR, 0, 1000, t).rotation;
    EXPECT_NEAR(std::abs(glm::dot(flipped, expected)), 1.0f, kInterpolationTolerance) << t;
  }
  const glm::quat zero(0.0f, 0.0f, 0.0f, 0.0f);
  // Four zero quaternions give a sum without a direction to normalise. The constructor takes w
  // first, so the expected value is the identity.
  const glm::quat identity = CatmullRomQuat(zero, zero, zero, zero, 0.5f);
  EXPECT_EQ(identity, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

TEST(KeyInterpolationTest, EasedBlendWeighsByThreeSSquaredMinusTwoSCubed) {
  EXPECT_FLOAT_EQ(SmoothStepWeight(0.5f), 0.5f);
  // 3 x 0.0625 - 2 x 0.015625 = 0.1875 - 0.03125 = 0.15625.
  EXPECT_FLOAT_EQ(SmoothStepWeight(0.25f), 0.15625f);
  EXPECT_FLOAT_EQ(SmoothStepWeightAt(1000, 2000, 1250), 0.15625f);
  // 100 of 400 is again s = 0.25, so each component covers 0.15625 of its way: 8 becomes 1.25 and
  // 16 becomes 2.5.
  const glm::vec3 eased = SmoothStepVec3(glm::vec3(0.0f), glm::vec3(8.0f, -8.0f, 16.0f), 0, 400, 100);
  EXPECT_NEAR(eased.x, 1.25f, kInterpolationTolerance);
  EXPECT_NEAR(eased.y, -1.25f, kInterpolationTolerance);
  EXPECT_NEAR(eased.z, 2.5f, kInterpolationTolerance);

  KeyTransform p1, p2;
  p2.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
  p2.scale = 3.0f;
  // The weight at the midpoint is 0.5, so the turn is 45 of 90 degrees and the scale is halfway
  // from the default 1 to 3.
  const KeyTransform half = SmoothStepKeyTransform(p1, p2, 0, 1000, 500);
  const glm::quat expected = glm::angleAxis(glm::radians(45.0f), glm::vec3(0.0f, 0.0f, 1.0f));
  EXPECT_NEAR(glm::dot(half.rotation, expected), 1.0f, kInterpolationTolerance);
  EXPECT_FLOAT_EQ(half.scale, 2.0f);
  // The shorter arc: -p2 blends as p2 does.
  const glm::quat flipped = SlerpShorterArc(p1.rotation, -p2.rotation, 0.5f);
  // The long way round would be a turn of -270 degrees, with -135 at its middle. Its dot product
  // with the expected 45 degrees is 0, so this check tells the two arcs apart.
  EXPECT_NEAR(std::abs(glm::dot(flipped, expected)), 1.0f, kInterpolationTolerance);
}

TEST(KeyInterpolationTest, MatricesOfRotationAndUniformScaleDecomposeAndRecompose) {
  const glm::mat4 scaled = ScaleMatrix(glm::vec3(2.0f));
  const KeyTransform two = DecomposeTransform(scaled);
  EXPECT_FLOAT_EQ(two.scale, 2.0f);
  EXPECT_NEAR(std::abs(two.rotation.w), 1.0f, kInterpolationTolerance);
  // The scale has to leave the columns before the rotation is read. With 2 still on the diagonal,
  // w = sqrt(1 + 6) / 2 would be about 1.32.
  EXPECT_NEAR(glm::length(two.rotation), 1.0f, kInterpolationTolerance);

  // Scale applies first, then rotation, then translation. The last column therefore holds the
  // position unchanged, which allows the exact comparison below, and the other three columns each
  // have length 2.5.
  const glm::mat4 matrix = TranslationMatrix(glm::vec3(1.0f, -2.0f, 3.0f)) *
                           glm::mat4_cast(glm::angleAxis(1.1f, glm::normalize(glm::vec3(0.3f, 1.0f, -0.2f)))) *
                           ScaleMatrix(glm::vec3(2.5f));
  const KeyTransform value = DecomposeTransform(matrix);
  EXPECT_EQ(value.position, glm::vec3(1.0f, -2.0f, 3.0f));
  EXPECT_FLOAT_EQ(value.scale, 2.5f);
  const glm::mat4 recomposed = ComposeTransform(value);
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(recomposed[c][r], matrix[c][r], 1e-5f) << c << "," << r;
  }
  // One matrix fills just the first set of values; the second set keeps its neutral offset and
  // scale.
  EXPECT_EQ(value.position2, glm::vec3(0.0f));
  EXPECT_EQ(value.scale2, 1.0f);
}

}  // namespace
