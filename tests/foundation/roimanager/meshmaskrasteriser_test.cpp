/*
 * Checks which voxels of a 16-bit mask take an id when a closed triangle mesh is filled into it.
 * Each test builds a mesh, fills a zeroed raster through a voxel-to-mesh transform and reads
 * voxels back by index. The expected answer comes from the sphere equation in one test and from
 * VTK, run in a Python process, in another. Voxels too close to the surface are left out of both
 * comparisons, since rounding or faceting could put them on either side. The remaining test covers
 * ids already in the mask, the stop flag and a raster of the wrong type.
 */
#include "foundation/roimanager/meshmaskrasteriser.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqcollision/nqcollisionmesh.h"
#include "support/icosphere.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

// A closed latitude-longitude sphere; its faces lie within
// radius * (1 - cos(pi / rings)) of the true sphere.
void MakeSphereMesh(NQ::CollisionMesh& mesh, const glm::vec3& centre, float radius, int rings, int segments) {
  std::vector<float> vertices;
  std::vector<int32_t> indices;
  // Both poles get a full row of vertices, so there are rings + 1 rows and each row starts at a
  // multiple of segments. With 48 rings and 96 segments that makes 49 * 96 = 4704 vertices.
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
      // The modulo joins the last segment to the first. Without it the mesh would have an open
      // seam and no defined inside.
      const int32_t b = ring * segments + (segment + 1) % segments;
      const int32_t c = a + segments;
      const int32_t d = b + segments;
      // The corners a and b meet at the pole on the first ring, as c and d do on the last. The
      // triangle that would have no area is left out there, and the other one closes the cap.
      if (ring != 0) indices.insert(indices.end(), {a, b, d});
      if (ring != rings - 1) indices.insert(indices.end(), {a, d, c});
    }
  }
  mesh.SetGeometry(vertices, indices);
}

// The scan line is picked by y and z and then indexed in 16-bit steps, so the raster must be R16
// and x must lie inside the row.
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
  // In the second case voxel i lies at offset + 0.5 * i, so a mesh radius of 5 is again 10 voxels.
  // Both cases can therefore share the expected voxel count below.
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
    // The band is the deepest a face can lie below the true sphere, plus a thousandth of the
    // radius for rounding. For radius 10 that is about 0.021 + 0.01 = 0.031, a small part of a
    // voxel.
    const float facet = c.radius * (1.0f - std::cos(static_cast<float>(M_PI) / 48.0f)) + 1e-3f * c.radius;
    int wrong = 0, inside = 0;
    for (int z = 0; z < 32; ++z)
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          const glm::vec3 point(c.transform * glm::vec4(x, y, z, 1.0f));
          // Depth is positive inside the sphere and negative outside, in mesh units like the facet
          // band it is compared with.
          const float depth = c.radius - glm::length(point - c.centre);
          const uint16_t value = MaskVoxel(mask, x, y, z);
          if (std::abs(depth) <= facet) continue;
          wrong += value != (depth > 0.0f ? 7 : 0);
          inside += value == 7;
        }
    EXPECT_EQ(wrong, 0);
    // The sphere holds about 4189 voxels, counted in voxel units for both cases. The margin of 150
    // covers the voxels skipped near the surface and the coarseness of the grid.
    EXPECT_NEAR(inside, 4.0 / 3.0 * M_PI * 1000.0, 150.0);
  }
}

TEST(MeshMaskRasteriserTest, OtherIdsOutsideStayAndAStopLeavesTheRest) {
  NQ::CollisionMesh mesh;
  MakeSphereMesh(mesh, glm::vec3(8.3f, 8.1f, 8.2f), 4.0f, 24, 48);
  Raster mask = Raster::ConstructEmpty(Raster::R16, glm::ivec3(16));
  // Voxel (0, 0, 0) is about 14 voxels from the centre of a sphere of radius 4, so the fill has no
  // reason to touch it. Voxel (8, 8, 8) is less than half a voxel from that centre.
  reinterpret_cast<uint16_t*>(mask.GetScanLinePtr(0, 0))[0] = 3;
  const std::atomic<bool> running{false};
  ASSERT_TRUE(MeshMaskRasteriser::Fill(mask, mesh, glm::mat4(1.0f), 9, running));
  EXPECT_EQ(MaskVoxel(mask, 0, 0, 0), 3) << "a voxel outside keeps its id";
  EXPECT_EQ(MaskVoxel(mask, 8, 8, 8), 9);

  Raster stopped = Raster::ConstructEmpty(Raster::R16, glm::ivec3(16));
  // The flag is already set when Fill starts, so it must return false and leave even the central
  // voxel at 0.
  const std::atomic<bool> stopping{true};
  EXPECT_FALSE(MeshMaskRasteriser::Fill(stopped, mesh, glm::mat4(1.0f), 9, stopping));
  EXPECT_EQ(MaskVoxel(stopped, 8, 8, 8), 0);
  // An R8 raster has one byte per voxel and cannot hold 16-bit ids, so Fill refuses it although
  // the flag lets it run.
  Raster bytes = Raster::ConstructEmpty(Raster::R8, glm::ivec3(16));
  EXPECT_FALSE(MeshMaskRasteriser::Fill(bytes, mesh, glm::mat4(1.0f), 9, running));
}

// VTK (python3-vtk9) classifies the same voxel centres against the same
// icosphere: "1" inside, "0" outside, "-" within 1e-3 of the surface.
constexpr const char* kEnclosedPointsScript =
    "import sys, vtk\n"
    "words = open(sys.argv[1]).read().split()\n"
    "nv, nt = int(words[0]), int(words[1])\n"
    "points = vtk.vtkPoints()\n"
    "for i in range(nv):\n"
    "    points.InsertNextPoint(*[float(w) for w in words[2 + 3 * i:5 + 3 * i]])\n"
    "cells = vtk.vtkCellArray()\n"
    "for i in range(nt):\n"
    "    cells.InsertNextCell(3, [int(w) for w in words[2 + 3 * nv + 3 * i:5 + 3 * nv + 3 * i]])\n"
    "mesh = vtk.vtkPolyData()\n"
    "mesh.SetPoints(points)\n"
    "mesh.SetPolys(cells)\n"
    "grid = vtk.vtkPoints()\n"
    "for z in range(32):\n"
    "    for y in range(32):\n"
    "        for x in range(32):\n"
    "            grid.InsertNextPoint(x, y, z)\n"
    "probe = vtk.vtkPolyData()\n"
    "probe.SetPoints(grid)\n"
    "select = vtk.vtkSelectEnclosedPoints()\n"
    "select.SetInputData(probe)\n"
    "select.SetSurfaceData(mesh)\n"
    "select.Update()\n"
    "distance = vtk.vtkImplicitPolyDataDistance()\n"
    "distance.SetInput(mesh)\n"
    "marks = []\n"
    "for i in range(grid.GetNumberOfPoints()):\n"
    "    near = abs(distance.EvaluateFunction(grid.GetPoint(i))) < 1e-3\n"
    "    marks.append(\"-\" if near else (\"1\" if select.IsInside(i) else \"0\"))\n"
    "print(\"\".join(marks))\n";

TEST(MeshMaskRasteriserTest, AnIcosphereMasksTheVoxelCentresVtkFindsEnclosed) {
  std::vector<glm::vec3> unit;
  std::vector<std::array<int32_t, 3>> triangles;
  testing_support::MakeIcosphere(unit, triangles, 3);
  const glm::vec3 centre(16.37f, 15.83f, 16.21f);
  std::vector<float> vertices;
  for (const glm::vec3& v : unit) {
    const glm::vec3 point = centre + 10.0f * v;
    vertices.insert(vertices.end(), {point.x, point.y, point.z});
  }
  std::vector<int32_t> indices;
  for (const auto& triangle : triangles) indices.insert(indices.end(), triangle.begin(), triangle.end());
  testing_support::TempFolder folder;
  {
    // The inner block closes the stream, which flushes the text to disk before Python opens it.
    std::ofstream out((folder / "icosphere.txt").string());
    // Nine significant digits bring any float back exactly, so VTK works on the same vertices as
    // the rasteriser.
    out.precision(9);
    out << unit.size() << ' ' << triangles.size() << '\n';
    for (float value : vertices) out << value << ' ';
    for (int32_t index : indices) out << index << ' ';
  }
  NQ::CollisionMesh mesh;
  mesh.SetGeometry(vertices, indices);
  Raster mask = Raster::ConstructEmpty(Raster::R16, glm::ivec3(32));
  const std::atomic<bool> running{false};
  ASSERT_TRUE(MeshMaskRasteriser::Fill(mask, mesh, glm::mat4(1.0f), 3, running));
  const std::string marks = testing_support::Python3Output(kEnclosedPointsScript, (folder / "icosphere.txt").string());
  // The script prints one mark per voxel and a newline: 32768 + 1 characters. If Python or VTK
  // fails, the output itself is shown as the message.
  ASSERT_EQ(marks.size(), 32u * 32u * 32u + 1u) << marks;
  int differing = 0, inside = 0;
  for (int z = 0; z < 32; ++z)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // The script adds its points with x running fastest, then y, then z. Voxel (1, 2, 3) is
        // therefore mark (3 * 32 + 2) * 32 + 1 = 3137.
        const char mark = marks[static_cast<size_t>((z * 32 + y) * 32 + x)];
        if (mark == '-') continue;
        differing += (MaskVoxel(mask, x, y, z) == 3) != (mark == '1');
        inside += mark == '1';
      }
  EXPECT_EQ(differing, 0);
  // Two empty masks would also agree, so a minimum is asked for. It sits well below the 4189
  // voxels of a full sphere, because the icosphere is slightly smaller and near voxels are
  // skipped.
  EXPECT_GT(inside, 3500);
}

}  // namespace
