// The teleport ray: where it meets the floor, how many dashes it draws
// above it, the shared phase, and rays that cannot meet the floor.
#include "toolchain/components/teleportray.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "support/glmexpect.h"

namespace {

size_t TeleportRayLineVertices(const GeometryRenderer& renderer) {
  return renderer.GetIndices(GeometryRenderer::GlowLines).size();
}

TEST(TeleportRayTest, ARayDownTheDiagonalMeetsTheFloorAndDrawsTheDashesAboveIt) {
  struct Case {
    float phase;
    // Distances along the ray of the first dash's two ends.
    float firstStart;
    float firstEnd;
  };
  // Six dashes of 0.18 m before the floor, 2.12 m along the ray; a phase
  // past one dash puts a partial dash at the start.
  for (const Case& c : {Case{0.0f, 0.0f, 0.18f}, Case{0.02f, 0.12f, 0.30f}, Case{0.05f, 0.0f, 0.12f}}) {
    TeleportRay::SetPhase(c.phase);
    TeleportRay ray;
    const glm::vec3 origin(0.0f, 0.0f, 1.5f);
    ray.Set(origin, glm::vec3(1.0f, 0.0f, -1.0f));
    GeometryRenderer renderer(0);
    ray.Draw(renderer, 0.0f);
    testing_support::ExpectNear(ray.GetHitPoint(), glm::vec3(1.5f, 0.0f, 0.0f));
    EXPECT_EQ(TeleportRayLineVertices(renderer), 12u) << "phase " << c.phase;
    ASSERT_GE(renderer.GetVertices().size(), 2u);
    EXPECT_NEAR(glm::distance(renderer.GetVertices()[0].position, origin), c.firstStart, 1e-5f) << c.phase;
    EXPECT_NEAR(glm::distance(renderer.GetVertices()[1].position, origin), c.firstEnd, 1e-5f) << c.phase;
    for (const GeometryVertex& vertex : renderer.GetVertices()) EXPECT_GE(vertex.position.z, 0.0f);
  }
}

TEST(TeleportRayTest, TheSharedPhaseAdvancesWithEveryDrawAndWraps) {
  TeleportRay::SetPhase(0.0f);
  TeleportRay first;
  TeleportRay second;
  GeometryRenderer renderer(0);
  first.Set(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, 1.0f, -1.0f));
  second.Set(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, 1.0f, -1.0f));
  first.Draw(renderer, 0.2f);
  second.Draw(renderer, 0.2f);
  EXPECT_NEAR(TeleportRay::GetPhase(), 0.04f, 1e-6f);
  first.Draw(renderer, 0.3f);
  EXPECT_EQ(TeleportRay::GetPhase(), 0.0f) << "0.07 is past 0.06";
}

TEST(TeleportRayTest, ARayThatCannotMeetTheFloorMissesAndOneBeyondTheDashesKeepsItsHit) {
  struct Case {
    glm::vec3 origin;
    glm::vec3 direction;
  };
  TeleportRay::SetPhase(0.0f);
  for (const Case& c : {Case{{0.0f, 0.0f, 1.5f}, {1.0f, 0.0f, 1.0f}}, Case{{0.0f, 0.0f, -0.5f}, {0.0f, 0.0f, -1.0f}},
                        Case{{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, -1.0f}}}) {
    TeleportRay ray;
    GeometryRenderer renderer(0);
    ray.Set(c.origin, c.direction);
    ray.Draw(renderer, 0.0f);
    testing_support::ExpectNear(ray.GetHitPoint(), glm::vec3(-1000.0f));
  }
  // Nearly level from 1.5 m: the floor lies beyond 50 dashes and gaps.
  TeleportRay ray;
  GeometryRenderer renderer(0);
  ray.Set(glm::vec3(0.0f, 0.0f, 1.5f), glm::vec3(1.0f, 0.0f, -1.0f));
  ray.Draw(renderer, 0.0f);
  ray.Set(glm::vec3(0.0f, 0.0f, 1.5f), glm::vec3(1.0f, 0.0f, -0.01f));
  ray.Draw(renderer, 0.0f);
  testing_support::ExpectNear(ray.GetHitPoint(), glm::vec3(1.5f, 0.0f, 0.0f));
}

}  // namespace
