// Plane split and merge of CPU mesh arrays: side assignment, the cut
// vertices both parts share, attribute interpolation, index widths and
// boxes.
#include "foundation/meshset/meshsplitmerge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>

#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

// A mesh owned by the test, viewable as MeshArraysView.
struct SplitTestMesh {
  // Flat storage, `stride` floats per vertex: words 0 to 2 are the position, word 3 is the marker,
  // and the rest are extra attributes. Vertex v starts at float v * stride.
  std::vector<float> vertices;
  // Counted in floats, not bytes. Set it before the first AddVertex, because the padding written
  // there and the vertex count in View both depend on it.
  int32_t stride = 4;
  std::vector<uint16_t> indices16;
  std::vector<uint32_t> indices32;
  // Selects which index array AddTriangle fills and View exposes, so it has to be set before the
  // first triangle is added.
  bool shortIndices = true;

  // The view borrows this mesh's arrays, so the mesh must outlive it and must not grow while it is
  // in use. The box is recomputed from the vertices on each call.
  MeshArraysView View() const {
    MeshArraysView view;
    view.vertices = vertices.data();
    view.vertexCount = static_cast<int32_t>(vertices.size() / size_t(stride));
    view.stride = stride;
    // Exactly one index pointer is chosen by the flag and the other is null, so the width can be
    // told from the pointers.
    view.indices16 = shortIndices ? indices16.data() : nullptr;
    view.indices32 = shortIndices ? nullptr : indices32.data();
    view.indexCount = static_cast<int32_t>(shortIndices ? indices16.size() : indices32.size());
    // The box starts inside out, so the first vertex replaces both corners. A mesh without
    // vertices keeps this inverted box.
    view.boxMin = glm::vec3(1e12f);
    view.boxMax = glm::vec3(-1e24f);
    for (int32_t v = 0; v < view.vertexCount; ++v) {
      const glm::vec3 p(vertices[size_t(v) * stride], vertices[size_t(v) * stride + 1], vertices[size_t(v) * stride + 2]);
      view.boxMin = glm::min(view.boxMin, p);
      view.boxMax = glm::max(view.boxMax, p);
    }
    return view;
  }
  // Writes four words, then zeros up to the stride, so each vertex has its full length. Tests that
  // need attributes overwrite those zeros afterwards by absolute float position.
  void AddVertex(const glm::vec3& p, float marker = 0.0f) {
    vertices.insert(vertices.end(), {p.x, p.y, p.z, marker});
    for (int32_t i = 4; i < stride; ++i) vertices.push_back(0.0f);
  }
  void AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
    if (shortIndices) {
      // The cast would silently wrap an index above 65535, so a mesh with short indices has to
      // stay within that range.
      indices16.insert(indices16.end(), {uint16_t(a), uint16_t(b), uint16_t(c)});
    } else {
      indices32.insert(indices32.end(), {a, b, c});
    }
  }
};

// Steps by the part's own stride, which lets one helper read split results of any layout as well
// as merged ones.
glm::vec3 SplitTestPosition(const MeshArrays& part, uint32_t index) {
  const float* v = part.vertices.data() + size_t(index) * size_t(part.stride);
  return glm::vec3(v[0], v[1], v[2]);
}

// Hides the index width, so the checks read the same for short and wide results. `at` counts
// indices, not triangles.
uint32_t SplitTestIndex(const MeshArrays& part, size_t at) {
  return part.shortIndices ? part.indices16[at] : part.indices32[at];
}

// A tetrahedron with two corners above y = 0.5 and two below, so every
// face straddles the plane.
SplitTestMesh StraddlingTetrahedron() {
  // Corners 0 and 1 lie at y = 0, corners 2 and 3 at y = 1. Edges 0-1 and 2-3 stay on one side,
  // and the other four cross y = 0.5.
  SplitTestMesh mesh;
  mesh.AddVertex({0, 0, 0});
  mesh.AddVertex({1, 0, 1});
  mesh.AddVertex({0, 1, 1});
  mesh.AddVertex({1, 1, 0});
  mesh.AddTriangle(0, 1, 2);
  mesh.AddTriangle(0, 3, 1);
  mesh.AddTriangle(0, 2, 3);
  mesh.AddTriangle(1, 3, 2);
  return mesh;
}

// Point first, then normal. The normal has length 2 on purpose for the checks: a cut that took it
// for a unit vector could land away from y = 0.5.
const SplitPlane kSplitHalfHeightPlane{{0.0f, 0.5f, 0.0f}, {0.0f, 2.0f, 0.0f}};

// Sums in double, since adding many small float areas would lose digits that the tight tolerances
// need. Degenerate triangles add zero.
double SplitTestArea(const MeshArrays& part) {
  double area = 0.0;
  for (size_t t = 0; t + 2 < size_t(part.IndexCount()); t += 3) {
    const glm::dvec3 a(SplitTestPosition(part, SplitTestIndex(part, t)));
    const glm::dvec3 b(SplitTestPosition(part, SplitTestIndex(part, t + 1)));
    const glm::dvec3 c(SplitTestPosition(part, SplitTestIndex(part, t + 2)));
    area += 0.5 * glm::length(glm::cross(b - a, c - a));
  }
  return area;
}

TEST(MeshSplitMergeTest, TetrahedronCutThroughItsMiddleMeetsAlongTheCut) {
  const SplitTestMesh mesh = StraddlingTetrahedron();
  MeshArrays positive, negative;
  SplitMeshByPlane(mesh.View(), kSplitHalfHeightPlane, positive, negative);
  // Two assigned corners each, and the four crossing edges' cut vertices.
  ASSERT_EQ(positive.VertexCount(), 6);
  ASSERT_EQ(negative.VertexCount(), 6);
  // Corners assigned to a part come first and cut vertices follow in the same order in both parts,
  // so equal indices from 2 on name the same cut point. The comparison is exact because any
  // difference would open a crack along the cut.
  for (uint32_t i = 2; i < 6; ++i) {
    EXPECT_EQ(SplitTestPosition(positive, i), SplitTestPosition(negative, i)) << i;
    EXPECT_FLOAT_EQ(SplitTestPosition(positive, i).y, 0.5f);
  }
  // Every face gives two triangles to one side and one to the other.
  EXPECT_EQ(positive.IndexCount() + negative.IndexCount(), 4 * 9);
  EXPECT_TRUE(positive.shortIndices);
  const SplitTestMesh whole = mesh;
  MeshArrays unsplit, nothing;
  // All corners lie above y = -5, so the whole mesh goes to the positive part. Its area is the
  // reference for the two halves, and the other part must come out completely empty.
  SplitMeshByPlane(whole.View(), SplitPlane{{0, -5, 0}, {0, 1, 0}}, unsplit, nothing);
  EXPECT_NEAR(SplitTestArea(positive) + SplitTestArea(negative), SplitTestArea(unsplit), 1e-6);
  EXPECT_EQ(nothing.IndexCount(), 0);
  EXPECT_EQ(nothing.VertexCount(), 0);
}

// The source triangle runs counterclockwise in the z = 0 plane, so its cross product points along
// +z. The planes at x = 0.5, y = 0.5 and x + y = 0.3 isolate corners 1, 2 and 0, each with the
// normal both ways. The strict comparison also rejects triangles of zero area.
TEST(MeshSplitMergeTest, PartsKeepTheWindingOfTheirSourceTriangles) {
  SplitTestMesh mesh;
  for (const glm::vec3& p : {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)}) mesh.AddVertex(p);
  mesh.AddTriangle(0, 1, 2);
  // Each lone corner in turn, on either side.
  for (const SplitPlane& plane : {SplitPlane{{0.5f, 0, 0}, {1, 0, 0}}, SplitPlane{{0.5f, 0, 0}, {-1, 0, 0}},
                                  SplitPlane{{0, 0.5f, 0}, {0, 1, 0}}, SplitPlane{{0, 0.5f, 0}, {0, -1, 0}},
                                  SplitPlane{{0.3f, 0, 0}, {1, 1, 0}}, SplitPlane{{0.3f, 0, 0}, {-1, -1, 0}}}) {
    MeshArrays positive, negative;
    SplitMeshByPlane(mesh.View(), plane, positive, negative);
    for (const MeshArrays* part : {&positive, &negative}) {
      for (size_t t = 0; t < size_t(part->IndexCount()); t += 3) {
        const glm::vec3 a = SplitTestPosition(*part, SplitTestIndex(*part, t));
        const glm::vec3 b = SplitTestPosition(*part, SplitTestIndex(*part, t + 1));
        const glm::vec3 c = SplitTestPosition(*part, SplitTestIndex(*part, t + 2));
        EXPECT_GT(glm::cross(b - a, c - a).z, 0.0f) << plane.normal.x << " " << plane.normal.y;
      }
    }
  }
}

// A distance of exactly zero counts as negative, so the triangle still straddles the plane with
// corner 2 alone on the positive side. Negative holds 2 corners plus 2 cuts, positive 1 plus 2.
// The negative part's two triangles have no area but are still emitted.
TEST(MeshSplitMergeTest, VerticesOnThePlaneGoNegativeAndCutWithZeroT) {
  SplitTestMesh mesh;
  mesh.AddVertex({0, 0, 0}, 1.0f);
  mesh.AddVertex({1, 0, 0}, 2.0f);
  mesh.AddVertex({0, 1, 0}, 3.0f);
  mesh.AddTriangle(0, 1, 2);
  MeshArrays positive, negative;
  SplitMeshByPlane(mesh.View(), SplitPlane{{0, 0, 0}, {0, 1, 0}}, positive, negative);
  // Corners 0 and 1 lie on the plane (negative); the two cuts sit on them.
  ASSERT_EQ(negative.VertexCount(), 4);
  ASSERT_EQ(positive.VertexCount(), 3);
  EXPECT_EQ(SplitTestPosition(negative, 2), glm::vec3(0, 0, 0));
  EXPECT_EQ(SplitTestPosition(negative, 3), glm::vec3(1, 0, 0));
  EXPECT_EQ(SplitTestPosition(positive, 1), glm::vec3(0, 0, 0));
  EXPECT_EQ(SplitTestPosition(positive, 2), glm::vec3(1, 0, 0));
  EXPECT_EQ(negative.IndexCount(), 6);
  EXPECT_EQ(positive.IndexCount(), 3);
  // The positive part's box holds its one assigned corner only.
  EXPECT_EQ(positive.boxMin, glm::vec3(0, 1, 0));
  EXPECT_EQ(positive.boxMax, glm::vec3(0, 1, 0));
  // Here the cut vertices coincide with corners 0 and 1, so the box is the same with or without
  // them. The positive box above is the one that tells the two apart.
  EXPECT_EQ(negative.boxMin, glm::vec3(0, 0, 0));
  EXPECT_EQ(negative.boxMax, glm::vec3(1, 0, 0));
}

// Corners 0 and 1 share a side and form the pair, corner 2 is alone. Word 3 of a cut vertex is
// copied from the pair-side corner, while the position and the words after the marker are blended.
// Blending the marker would give -1.5 + 0.25 * 8.5 = 0.625, which belongs to neither corner.
TEST(MeshSplitMergeTest, CutVertexInterpolatesAttributesAndKeepsThePairSideMarker) {
  SplitTestMesh mesh;
  mesh.stride = 6;
  const float hidden = -1.5f;
  mesh.AddVertex({0, 0, 0}, hidden);
  mesh.AddVertex({1, 0, 0}, hidden);
  mesh.AddVertex({0, 4, 0}, 7.0f);
  // With a stride of 6, corner 0 owns floats 0 to 5 and corner 2 owns floats 12 to 17, so words 4
  // and 5 of corner 2 are floats 16 and 17.
  mesh.vertices[4] = 0.0f, mesh.vertices[5] = 10.0f;  // corner 0
  mesh.vertices[16] = 8.0f, mesh.vertices[17] = 2.0f;  // corner 2
  mesh.AddTriangle(0, 1, 2);
  MeshArrays positive, negative;
  SplitMeshByPlane(mesh.View(), SplitPlane{{0, 1, 0}, {0, 1, 0}}, positive, negative);
  ASSERT_EQ(negative.VertexCount(), 4);
  // Edge (0, 2) is cut at t = 0.25 from the pair-side corner 0.
  const float* cut = negative.vertices.data() + 2 * 6;
  // At t = 0.25 the height is 0.25 * 4 = 1, word 4 is 0 + 0.25 * 8 = 2, and word 5 is 10 + 0.25 *
  // (2 - 10) = 8.
  EXPECT_FLOAT_EQ(cut[1], 1.0f);
  EXPECT_FLOAT_EQ(cut[3], hidden);
  EXPECT_FLOAT_EQ(cut[4], 2.0f);
  EXPECT_FLOAT_EQ(cut[5], 8.0f);
  EXPECT_EQ(positive.stride, 6);
  // The positive part has one assigned corner, so the same cut vertex is its vertex 1, at float 6.
  // All six words must match exactly, not just the position.
  EXPECT_TRUE(std::equal(cut, cut + 6, positive.vertices.data() + 6));
}

// With a stride of 5, word 4 carries four packed bytes instead of a number. Interpolating it as a
// float would mix exponent and mantissa bits and give unrelated colours.
TEST(MeshSplitMergeTest, PackedColourOfACutVertexMixesByteWise) {
  SplitTestMesh mesh;
  mesh.stride = 5;
  mesh.AddVertex({0, 0, 0});
  mesh.AddVertex({1, 0, 0});
  mesh.AddVertex({0, 2, 0});
  const uint8_t red[4] = {200, 0, 0, 9};
  const uint8_t blue[4] = {0, 0, 100, 3};
  // memcpy places the raw bytes in the float slot without any numeric conversion. Floats 4 and 14
  // are word 4 of corners 0 and 2.
  std::memcpy(&mesh.vertices[4], red, 4);
  std::memcpy(&mesh.vertices[14], blue, 4);
  mesh.AddTriangle(0, 1, 2);
  MeshArrays positive, negative;
  SplitMeshByPlane(mesh.View(), SplitPlane{{0, 1, 0}, {0, 1, 0}}, positive, negative);
  uint8_t mixed[4];
  std::memcpy(mixed, negative.vertices.data() + 2 * 5 + 4, 4);
  // The plane y = 1 halves the edge from y = 0 to y = 2, so 200 mixes with 0 to 100, and 0 with
  // 100 to 50. The last byte is not mixed: it stays 9 from the pair-side corner, where the mean
  // would be 6.
  EXPECT_EQ(mixed[0], 100);
  EXPECT_EQ(mixed[2], 50);
  EXPECT_EQ(mixed[3], 9);
}

// Both triangles cut the shared edge at (0.5, 0.5, 0), and each part must store that point once.
// Cutting per triangle would give four cut vertices per side instead of three and leave the parts
// unconnected along that edge.
TEST(MeshSplitMergeTest, SharedCrossingEdgeGetsOneCutVertexPerSide) {
  // Two triangles sharing edge (0, 1), which crosses x = 0.5.
  SplitTestMesh mesh;
  mesh.AddVertex({0, 0, 0});
  mesh.AddVertex({1, 1, 0});
  mesh.AddVertex({0, 1, 0});
  mesh.AddVertex({1, 0, 0});
  mesh.AddTriangle(0, 1, 2);
  mesh.AddTriangle(0, 3, 1);
  MeshArrays positive, negative;
  SplitMeshByPlane(mesh.View(), SplitPlane{{0.5f, 0, 0}, {1, 0, 0}}, positive, negative);
  // Three crossing edges: (0,1), (1,2), (0,3); source order first.
  EXPECT_EQ(negative.VertexCount(), 2 + 3);
  EXPECT_EQ(positive.VertexCount(), 2 + 3);
  for (const MeshArrays* part : {&negative, &positive}) {
    int copies = 0;
    // The comparison yields 0 or 1, so the sum counts the vertices at the shared edge's midpoint.
    for (uint32_t v = 0; v < uint32_t(part->VertexCount()); ++v) copies += SplitTestPosition(*part, v) == glm::vec3(0.5f, 0.5f, 0);
    EXPECT_EQ(copies, 1);
  }
}

TEST(MeshSplitMergeTest, PartOverShortIndexLimitStoresWideIndices) {
  // 65,534 positive corners in a strip of triangles whose last one
  // straddles the plane: 65,534 assigned + 2 cut = 65,536.
  SplitTestMesh mesh;
  // The lone negative corner gets index 65534, so the source still fits short indices and the wide
  // result comes from the cut vertices alone.
  const uint32_t strip = 65534;
  for (uint32_t v = 0; v < strip; ++v) mesh.AddVertex({float(v % 2), float(v / 2) * 0.001f, 1.0f});
  mesh.AddVertex({0.5f, 0.0f, -1.0f});
  // The last triangle of this loop is (65530, 65531, 65532), so vertex 65533 is used by none. The
  // expected count of 65,536 therefore also requires that unreferenced vertices are assigned to a
  // part.
  for (uint32_t v = 0; v + 2 < strip; v += 2) mesh.AddTriangle(v, v + 1, v + 2);
  mesh.AddTriangle(0, 1, strip);
  MeshArrays positive, negative;
  SplitMeshByPlane(mesh.View(), SplitPlane{{0, 0, 0}, {0, 0, 1}}, positive, negative);
  EXPECT_EQ(positive.VertexCount(), 65536);
  EXPECT_FALSE(positive.shortIndices);
  EXPECT_TRUE(positive.indices16.empty());
  // The final index refers to the last cut vertex. The value 65535 would fit 16 bits, yet a part
  // of 65,536 vertices is expected to go wide.
  EXPECT_EQ(SplitTestIndex(positive, positive.IndexCount() - 1), 65535u);
  // Width is decided per part: this one has a single corner and two cut vertices.
  EXPECT_TRUE(negative.shortIndices);
}

// Two meshes of `count` vertices and one triangle each, the second's
// vertices at x = 10.
std::pair<SplitTestMesh, SplitTestMesh> MergeTestPair(uint32_t countA, uint32_t countB, bool shortA) {
  // Mesh b keeps the default short indices, so only A's width varies. The markers are v and -v,
  // which makes the origin of a vertex visible for v above zero.
  SplitTestMesh a, b;
  a.shortIndices = shortA;
  for (uint32_t v = 0; v < countA; ++v) a.AddVertex({0, float(v), 0}, float(v));
  for (uint32_t v = 0; v < countB; ++v) b.AddVertex({10, -float(v), 1}, -float(v));
  // The last corner is the mesh's highest vertex, so the merged indices reach both ends of each
  // source's range. The count must be at least 1, or the subtraction wraps.
  a.AddTriangle(0, 1, countA - 1);
  b.AddTriangle(0, 1, countB - 1);
  return {a, b};
}

// 80,000 vertices need wide indices and 60,000 do not. The third case also totals 60,000 but stays
// wide because A already is, so a wide input is not narrowed. 65,000 + 535 = 65,535 is the largest
// total still stored short.
TEST(MeshSplitMergeTest, MergeChoosesIndexWidthByTheTotal) {
  struct Case {
    uint32_t countA, countB;
    bool shortA;
    bool shortResult;
  };
  for (const Case& c : {Case{40000, 40000, true, false}, Case{30000, 30000, true, true},
                        Case{30000, 30000, false, false}, Case{65000, 535, true, true}}) {
    const auto [a, b] = MergeTestPair(c.countA, c.countB, c.shortA);
    MeshArrays merged;
    MergeMeshes(a.View(), b.View(), merged);
    EXPECT_EQ(merged.shortIndices, c.shortResult) << c.countA << "+" << c.countB;
    EXPECT_EQ(merged.VertexCount(), int32_t(c.countA + c.countB));
    ASSERT_EQ(merged.IndexCount(), 6);
    EXPECT_EQ(SplitTestIndex(merged, 2), c.countA - 1);
    // B's indices are offset by A's vertex count.
    EXPECT_EQ(SplitTestIndex(merged, 3), c.countA);
    EXPECT_EQ(SplitTestIndex(merged, 5), c.countA + c.countB - 1);
    EXPECT_EQ(SplitTestPosition(merged, c.countA).x, 10.0f);
    // The merged box is the union of both: A contributes the low x and z and the high y, B
    // contributes the low y and the high x and z.
    EXPECT_EQ(merged.boxMin, glm::vec3(0, -float(c.countB - 1), 0));
    EXPECT_EQ(merged.boxMax, glm::vec3(10, float(c.countA - 1), 1));
  }
}

// The merged layout has four words per vertex whatever the sources use. Reading the 8-word source
// at the wrong stride would take its zero padding for positions, so the nonzero x of 5 and the
// marker of 42 expose it.
TEST(MeshSplitMergeTest, MergeReadsFourWordsPerVertexAtTheSourceStride) {
  auto [a, b] = MergeTestPair(3, 3, true);
  SplitTestMesh wide;
  wide.stride = 8;
  for (uint32_t v = 0; v < 3; ++v) wide.AddVertex({5, float(v), 0}, 42.0f);
  wide.AddTriangle(0, 1, 2);
  MeshArrays merged;
  MergeMeshes(a.View(), wide.View(), merged);
  EXPECT_EQ(merged.stride, 4);
  ASSERT_EQ(merged.VertexCount(), 6);
  for (uint32_t v = 3; v < 6; ++v) {
    EXPECT_EQ(SplitTestPosition(merged, v), glm::vec3(5, float(v - 3), 0));
    EXPECT_EQ(merged.vertices[v * 4 + 3], 42.0f);
  }
  // The merged arrays carry the identity transform, in keeping with positions that were copied
  // unchanged.
  EXPECT_EQ(merged.transform, glm::mat4(1.0f));
}

// VTK writes the surface as OBJ, clips it with the plane (both parts) and
// prints: triangles, area, the two parts' areas and the lengths of their
// boundary loops.
const char* const kSplitPeerScript = R"PEER(
import sys, vtk
kind, path = sys.argv[1], sys.argv[2]
if kind == "sphere":
    src = vtk.vtkSphereSource(); src.SetThetaResolution(250); src.SetPhiResolution(402); src.SetRadius(1.0)
else:
    f = vtk.vtkParametricTorus(); f.SetRingRadius(1.0); f.SetCrossSectionRadius(0.3)
    src = vtk.vtkParametricFunctionSource(); src.SetParametricFunction(f); src.SetUResolution(300); src.SetVResolution(120)
    src.GenerateTextureCoordinatesOff()
clean = vtk.vtkCleanPolyData(); clean.SetInputConnection(src.GetOutputPort())
tri = vtk.vtkTriangleFilter(); tri.SetInputConnection(clean.GetOutputPort()); tri.Update()
mesh = tri.GetOutput()
w = vtk.vtkOBJWriter(); w.SetFileName(path); w.SetInputData(mesh); w.Write()
plane = vtk.vtkPlane(); plane.SetOrigin(0.1, 0.05, 0.02); plane.SetNormal(0.3, 1.0, 0.2)
clip = vtk.vtkClipPolyData(); clip.SetInputData(mesh); clip.SetClipFunction(plane); clip.GenerateClippedOutputOn(); clip.Update()
def area(pd):
    t = vtk.vtkTriangleFilter(); t.SetInputData(pd); t.Update(); p = t.GetOutput(); s = 0.0
    for i in range(p.GetNumberOfCells()):
        s += p.GetCell(i).ComputeArea()
    return s
def loop(pd):
    c = vtk.vtkCleanPolyData(); c.SetInputData(pd)
    e = vtk.vtkFeatureEdges(); e.SetInputConnection(c.GetOutputPort()); e.BoundaryEdgesOn(); e.FeatureEdgesOff(); e.NonManifoldEdgesOff(); e.ManifoldEdgesOff(); e.Update()
    o = e.GetOutput(); s = 0.0
    for i in range(o.GetNumberOfCells()):
        ids = o.GetCell(i).GetPointIds(); a = o.GetPoint(ids.GetId(0)); b = o.GetPoint(ids.GetId(1))
        s += ((a[0]-b[0])**2 + (a[1]-b[1])**2 + (a[2]-b[2])**2) ** 0.5
    return s
print(mesh.GetNumberOfPolys(), repr(area(mesh)), repr(area(clip.GetOutput())), repr(area(clip.GetClippedOutput())), repr(loop(clip.GetOutput())), repr(loop(clip.GetClippedOutput())))
)PEER";

// The triangles of an OBJ file VTK wrote (positions and "f a//a ..." faces).
SplitTestMesh ReadSplitPeerObj(const std::string& path) {
  SplitTestMesh mesh;
  // Has to come before the first face: the sphere has roughly 100,000 vertices, more than 16-bit
  // indices can address.
  mesh.shortIndices = false;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    // Lines of any other kind, such as normals, comments and blank lines, fall through both
    // branches and are ignored.
    if (kind == "v") {
      glm::vec3 p;
      fields >> p.x >> p.y >> p.z;
      mesh.AddVertex(p);
    } else if (kind == "f") {
      uint32_t corners[3];
      for (uint32_t& corner : corners) {
        std::string token;
        fields >> token;
        // stoul stops at the first slash, so "12//12" reads as 12. OBJ counts vertices from 1,
        // hence the subtraction, which gives index 11.
        corner = static_cast<uint32_t>(std::stoul(token)) - 1;
      }
      mesh.AddTriangle(corners[0], corners[1], corners[2]);
    }
  }
  return mesh;
}

// The summed length of the edges only one triangle uses.
double SplitTestBoundaryLength(const MeshArrays& part) {
  // Each edge is keyed by its smaller index in the high 32 bits and its larger in the low ones, so
  // 3 to 7 and 7 to 3 fall on one key. This works on indices, not positions: a cut vertex stored
  // twice would make inner edges look like boundary and lengthen the result.
  std::unordered_map<uint64_t, int> uses;
  for (size_t t = 0; t + 2 < size_t(part.IndexCount()); t += 3) {
    for (int e = 0; e < 3; ++e) {
      const uint32_t a = SplitTestIndex(part, t + e);
      const uint32_t b = SplitTestIndex(part, t + (e + 1) % 3);
      ++uses[(uint64_t(std::min(a, b)) << 32) | std::max(a, b)];
    }
  }
  double length = 0.0;
  for (const auto& [key, count] : uses) {
    // An edge used twice lies inside the surface. On a part of a closed mesh, what remains is the
    // loop along the cut.
    if (count != 1) continue;
    length += glm::length(glm::dvec3(SplitTestPosition(part, uint32_t(key >> 32))) -
                          glm::dvec3(SplitTestPosition(part, uint32_t(key & 0xFFFFFFFFu))));
  }
  return length;
}

// Sphere and torus are closed surfaces, so the boundary of either part is just the cut. Areas
// check where triangles were cut, and loop lengths check that cut vertices are shared between
// neighbouring triangles.
TEST(MeshSplitMergeTest, SplitAreasAndCutLoopsMatchVtkClipping) {
  testing_support::TempFolder folder;
  for (const char* kind : {"sphere", "torus"}) {
    const std::string path = (folder.Path() / (std::string(kind) + ".obj")).string();
    std::istringstream peer(testing_support::Python3Output(kSplitPeerScript, std::string(kind) + " " + path));
    size_t triangles = 0;
    double area = 0, positiveArea = 0, negativeArea = 0, positiveLoop = 0, negativeLoop = 0;
    // Extraction fails if the script printed too little, which ends the test before the zero
    // defaults are compared.
    ASSERT_TRUE(peer >> triangles >> area >> positiveArea >> negativeArea >> positiveLoop >> negativeLoop) << kind;
    const SplitTestMesh mesh = ReadSplitPeerObj(path);
    // Guards the comparison: both sides must work on the same triangles, and a short or misread
    // OBJ would shift the areas.
    ASSERT_EQ(mesh.indices32.size(), 3 * triangles) << kind;
    MeshArrays positive, negative;
    // Point and normal repeat the plane in the script and must change together with it. VTK's main
    // clip output is the side the normal points to, which matches `positive`.
    SplitMeshByPlane(mesh.View(), SplitPlane{{0.1f, 0.05f, 0.02f}, {0.3f, 1.0f, 0.2f}}, positive, negative);
    // Tolerances scale with the expected value, since the OBJ text and the float positions both
    // round the coordinates VTK measured.
    EXPECT_NEAR(SplitTestArea(positive), positiveArea, 1e-6 * positiveArea) << kind;
    EXPECT_NEAR(SplitTestArea(negative), negativeArea, 1e-6 * negativeArea) << kind;
    EXPECT_NEAR(SplitTestArea(positive) + SplitTestArea(negative), area, 1e-6 * area) << kind;
    EXPECT_NEAR(SplitTestBoundaryLength(positive), positiveLoop, 1e-6 * positiveLoop) << kind;
    EXPECT_NEAR(SplitTestBoundaryLength(negative), negativeLoop, 1e-6 * negativeLoop) << kind;
  }
}

}  // namespace
