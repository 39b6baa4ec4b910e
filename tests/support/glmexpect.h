/*
 * Compares two float vectors one component at a time against an absolute tolerance, so a failure
 * reports which of x, y and z differs.
 */
#pragma once
// GoogleTest helpers for GLM values.
#include <gtest/gtest.h>

#include <glm/vec3.hpp>

namespace testing_support {

constexpr float kVectorTolerance = 1e-5f;

inline void ExpectNear(const glm::vec3& actual, const glm::vec3& expected,
                       float tolerance = kVectorTolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace testing_support
