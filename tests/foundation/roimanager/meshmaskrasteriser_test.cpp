#include "foundation/roimanager/meshmaskrasteriser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqcollision/nqcollisionmesh.h"

namespace {

// A closed latitude-longitude sphere; its faces lie within
// radius * (1 - cos(pi / rings)) of the true sphere.
void MakeSphereMesh(NQ::CollisionMesh& mesh, const glm::vec3& centre, float radius, int rings, int segments) {
  std::vector<float> vertices;
  std::vector<int32_t> indices;
  for (int ring = 0; ring <= rings; ++ring) {
    const float polar = static_cast<float>(M_PI) * static_cast<float>(ring) / static_cast<float>(rings);
    for (int segment = 0; segment < segments; ++segment) {
      const float azimuth = 2.0f * static_cast<float>(M_PI) * static_cast<float>(segment) / static_cast<float>(segments);
      const glm::vec3 point = centre + radius * glm::vec3(std::sin(polar) * std::cos(azimuth),
                                                          std::sin(polar) * std::sin(azimuth), std::cos(polar));
      vertices.insert(vertices.end(), {point.x, point.y, point.z});
    }
  }
  for (int ring = 0; ring < rings; ++ring) {
    for (int segment = 0; segment < segments; ++segment) {
      const int32_t a = ring * segments + segment;
      const int32_t b = ring * segments + (segment + 1) % segments;
      const int32_t c = a + segments;
      const int32_t d = b + segments;
      if (ring != 0) indices.insert(indices.end(), {a, b, d});
      if (ring != rings - 1) indices.insert(indices.end(), {a, d, c});
    }
  }
  mesh.SetGeometry(vertices, indices);
}

uint16_t MaskVoxel(const Raster& raster, int x, int y, int z) {
  return reinterpret_cast<const uint16_t*>(raster.GetScanLinePtr(y, z))[x];
}

// A sphere of radius 10 voxels in a 32^3 mask, placed off the grid so no
// row runs through a vertex: every voxel centre farther than the faceting
// from the surface is classified as the sphere says.
TEST(MeshMaskRasteriserTest, TheVoxelsInsideASphereTakeTheIdAndNoOthers) {
  struct Case {
    glm::mat4 transform;  // voxel index to mesh coordinates
    glm::vec3 centre;     // of the sphere, in mesh coordinates
    float radius;
  };
  const Case cases[] = {
      {glm::mat4(1.0f), glm::vec3(16.37f, 15.83f, 16.21f), 10.0f},
      // Voxels half a unit apart, the grid offset: the same sphere in index terms.
      {glm::translate(glm::mat4(1.0f), glm::vec3(-8.0f, 2.0f, 0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)),
       glm::vec3(-8.0f, 2.0f, 0.5f) + 0.5f * glm::vec3(16.37f, 15.83f, 16.21f), 5.0f},
  };
  for (const Case& c : cases) {
    NQ::CollisionMesh mesh;
    MakeSphereMesh(mesh, c.centre, c.radius, 48, 96);
    Raster mask = Raster::ConstructEmpty(Raster::R16, glm::ivec3(32));
    const std::atomic<bool> running{false};
    ASSERT_TRUE(MeshMaskRasteriser::Fill(mask, mesh, c.transform, 7, running));
    const float facet = c.radius * (1.0f - std::cos(static_cast<float>(M_PI) / 48.0f)) + 1e-3f * c.radius;
    int wrong = 0, inside = 0;
    for (int z = 0; z < 32; ++z)
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          const glm::vec3 point(c.transform * glm::vec4(x, y, z, 1.0f));
          const float depth = c.radius - glm::length(point - c.centre);
          const uint16_t value = MaskVoxel(mask, x, y, z);
          if (std::abs(depth) <= facet) continue;
          wrong += value != (depth > 0.0f ? 7 : 0);
          inside += value == 7;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_NEAR(inside, 4.0 / 3.0 * M_PI * 1000.0, 150.0);
  }
}

TEST(MeshMaskRasteriserTest, OtherIdsOutsideStayAndAStopLeavesTheRest) {
  NQ::CollisionMesh mesh;
  MakeSphereMesh(mesh, glm::vec3(8.3f, 8.1f, 8.2f), 4.0f, 24, 48);
  Raster mask = Raster::ConstructEmpty(Raster::R16, glm::ivec3(16));
  reinterpret_cast<uint16_t*>(mask.GetScanLinePtr(0, 0))[0] = 3;
  const std::atomic<bool> running{false};
  ASSERT_TRUE(MeshMaskRasteriser::Fill(mask, mesh, glm::mat4(1.0f), 9, running));
  EXPECT_EQ(MaskVoxel(mask, 0, 0, 0), 3) << "a voxel outside keeps its id";
  EXPECT_EQ(MaskVoxel(mask, 8, 8, 8), 9);

  Raster stopped = Raster::ConstructEmpty(Raster::R16, glm::ivec3(16));
  const std::atomic<bool> stopping{true};
  EXPECT_FALSE(MeshMaskRasteriser::Fill(stopped, mesh, glm::mat4(1.0f), 9, stopping));
  EXPECT_EQ(MaskVoxel(stopped, 8, 8, 8), 0);
  Raster bytes = Raster::ConstructEmpty(Raster::R8, glm::ivec3(16));
  EXPECT_FALSE(MeshMaskRasteriser::Fill(bytes, mesh, glm::mat4(1.0f), 9, running));
}

}  // namespace
