// The extraction against VTK's discrete marching cubes on the same volume.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include <glm/geometric.hpp>

#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/marchingcubes/maskvolumes.h"
#include "support/tempfolder.h"

using testing_support::ExtractWholeRaster;
using testing_support::MakeMaskRaster;
using testing_support::TempFolder;

namespace {

// Edge length of the cubic volume in voxels. With one byte per voxel it is also the number of
// bytes taken from each scan line below.
constexpr int kPeerVolumeSize = 64;

// Random balls that keep two voxels clear of every face, so neither side
// needs padding to close the surface.
Raster MakeRandomBlobRaster() {
  // A fixed seed repeats the same balls from run to run. The distributions may draw differently in
  // another standard library, so no vertex or triangle count is written into the test.
  std::mt19937 random(1983);
  // Centres lie in 12..52 and radii stay below 9, so set voxels lie within 3..61: 12 - 9 = 3
  // leaves 0 to 2 empty, and 52 + 9 = 61 leaves 62 and 63.
  std::uniform_real_distribution<float> centre(12.0f, kPeerVolumeSize - 12.0f);
  std::uniform_real_distribution<float> radius(3.0f, 9.0f);
  std::vector<std::pair<glm::vec3, float>> blobs;
  for (int i = 0; i < 24; ++i) blobs.push_back({glm::vec3(centre(random), centre(random), centre(random)), radius(random)});
  return MakeMaskRaster(Raster::R8, glm::ivec3(kPeerVolumeSize), [&](int x, int y, int z) -> uint16_t {
    const glm::vec3 p(x, y, z);
    for (const auto& [c, r] : blobs) {
      if (glm::length(p - c) <= r) return 1;
    }
    return 0;
  });
}

// Positions doubled, exact for the half-voxel grid both sides produce.
using DoubledPoint = std::tuple<int, int, int>;
// Integer keys let a set compare points exactly: (3.5, 4, 10) becomes (7, 8, 20), and rounding
// absorbs small errors from the peer's decimal text.
DoubledPoint Doubled(float x, float y, float z) {
  return {static_cast<int>(std::lround(2.0f * x)), static_cast<int>(std::lround(2.0f * y)),
          static_cast<int>(std::lround(2.0f * z))};
}

TEST(MarchingCubesPeerTest, SurfaceMatchesVtkDiscreteMarchingCubes) {
  const Raster raster = MakeRandomBlobRaster();
  TempFolder folder;
  std::string bytes;
  for (int z = 0; z < kPeerVolumeSize; ++z) {
    for (int y = 0; y < kPeerVolumeSize; ++y) {
      // Rows are copied one at a time, so alignment bytes at the end of a scan line stay out of
      // the file, which holds exactly 64 * 64 * 64 bytes with x running fastest.
      bytes.append(reinterpret_cast<const char*>(raster.GetScanLinePtr(y, z)), kPeerVolumeSize);
    }
  }
  const auto volume = folder.WriteFile("volume.raw", bytes);
  const auto output = folder / "peer.txt";
  const std::string size = std::to_string(kPeerVolumeSize);
  const std::string command = std::string("/usr/bin/python3 ") + MARCHING_CUBES_PEER_SCRIPT + " '" +
                              volume.string() + "' " + size + " " + size + " " + size + " '" + output.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::ifstream peer(output.string());
  std::string word;
  size_t peerTriangles = 0;
  peer >> word >> peerTriangles;
  ASSERT_EQ(word, "triangles");
  std::set<DoubledPoint> peerPoints;
  // The half-voxel shift brings the peer's points into the frame of our mesh. The set drops
  // repeated points, and the loop ends at the first failed read.
  for (float x, y, z; peer >> x >> y >> z;) peerPoints.insert(Doubled(x + 0.5f, y + 0.5f, z + 0.5f));

  RasterResultStore store;
  store.Reset(false);
  ExtractWholeRaster(raster, store);
  const auto mesh = MarchingCubes::MergeRasterResults(store, 0, 1);
  std::set<DoubledPoint> ours;
  for (const MeshVertex& v : mesh->vertices) ours.insert(Doubled(v.x, v.y, v.z));
  // A set as large as the vertex list proves that no position occurs twice, so neighbouring cubes
  // share their vertices.
  EXPECT_EQ(ours.size(), mesh->vertexCount);
  EXPECT_EQ(ours, peerPoints);
  const double triangles = static_cast<double>(mesh->triangleCount);
  // The points must agree exactly, but the count has 1% of slack, as the same points can be joined
  // into triangles in different ways.
  EXPECT_NEAR(triangles, static_cast<double>(peerTriangles), 0.01 * static_cast<double>(peerTriangles));

  // The case areas sum to the area of the triangles.
  const auto areas = MarchingCubes::BuildCaseAreaTable(glm::vec3(1.0f));
  double caseArea = 0.0;
  const uint8_t* data = raster.GetData();
  const glm::ivec3 stride(1, static_cast<int>(raster.GetScanLineSizeAligned()),
                          static_cast<int>(raster.GetScanLineSizeAligned()) * kPeerVolumeSize);
  // Corner c sets bit c of the case number, so this order must match the one the area table is
  // indexed by. If only the voxel at (x + 1, y + 1, z) is set, the case is 1 << 2 = 4.
  const glm::ivec3 corners[8] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
  // A cube reaches one voxel further on each axis, so 64 voxels give 63 cubes.
  for (int z = 0; z + 1 < kPeerVolumeSize; ++z) {
    for (int y = 0; y + 1 < kPeerVolumeSize; ++y) {
      for (int x = 0; x + 1 < kPeerVolumeSize; ++x) {
        int cube = 0;
        for (int c = 0; c < 8; ++c) {
          const glm::ivec3 at = glm::ivec3(x, y, z) + corners[c];
          if (data[at.x * stride.x + at.y * stride.y + at.z * stride.z] != 0) cube |= 1 << c;
        }
        caseArea += (*areas)[cube];
      }
    }
  }
  double meshArea = 0.0;
  for (uint64_t t = 0; t < mesh->triangleCount; ++t) {
    glm::dvec3 p[3];
    for (int k = 0; k < 3; ++k) {
      const MeshVertex& v = mesh->vertices[mesh->indices[3 * t + k]];
      p[k] = glm::dvec3(v.x, v.y, v.z);
    }
    meshArea += 0.5 * glm::length(glm::cross(p[1] - p[0], p[2] - p[0]));
  }
  EXPECT_NEAR(caseArea, meshArea, 1e-6 * meshArea);
}

}  // namespace
