// The glTF reader against files other programs wrote (Debian's
// assimp-testmodels, compared with what `assimp info` of assimp-utils
// reads from the same files), models written here with several primitives,
// node transforms, sparse accessors, strips and fans, damaged copies, and
// models that name files outside their folder.
#include <tiny_gltf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "misc/memorybudget.h"
#include "support/meshreaderfixture.h"
#include "support/pythonoutput.h"

#if defined(__SANITIZE_ADDRESS__)
#define COUNTED_BY_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define COUNTED_BY_ALLOCATOR 1
#endif
#endif
#ifdef COUNTED_BY_ALLOCATOR
// The sanitizer runtime's hooks (sanitizer/allocator_interface.h).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

namespace {

using mesh_reader_testing::kReaderFixtures;
using mesh_reader_testing::kReaderModels;
using mesh_reader_testing::MeshFileReaderTest;
using mesh_reader_testing::StoredCorners;

// What assimp reads from a model: the triangle meshes' vertices and faces
// summed over the nodes that place them (`assimp info -r`, no
// post-processing), and the box of the vertices that its own exporter
// writes moved by the node transforms (`assimp export -ptv`: the box that
// `assimp info` prints applies a child's transform before its parent's).
struct AssimpCounts {
  size_t vertices = 0;
  size_t triangles = 0;
  glm::vec3 low{INFINITY};
  glm::vec3 high{-INFINITY};
};

void AssimpBox(const std::string& path, const std::string& obj, AssimpCounts& counts) {
  testing_support::CommandOutput("/usr/bin/assimp export " + path + " " + obj + " -ptv >/dev/null 2>&1");
  std::ifstream lines(obj);
  for (std::string line; std::getline(lines, line);) {
    glm::vec3 p;
    if (std::sscanf(line.c_str(), "v %f %f %f", &p.x, &p.y, &p.z) != 3) continue;
    counts.low = glm::min(counts.low, p);
    counts.high = glm::max(counts.high, p);
  }
}

AssimpCounts AssimpInfo(const std::string& path, const std::string& obj) {
  std::istringstream lines(testing_support::CommandOutput("/usr/bin/assimp info " + path + " -r 2>/dev/null"));
  const std::regex mesh(R"(^\s+(\d+) \(.*\): \[(\d+) / \d+ / (\d+) \| (\w+)\])");
  const std::regex placed(R"(\(mesh ([\d, ]+)\)$)");
  std::vector<std::pair<size_t, size_t>> triangleMeshes;  // (vertices, faces), 0 for other meshes
  AssimpCounts counts;
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, mesh)) {
      const bool triangles = match[4] == "triangle";
      triangleMeshes.emplace_back(triangles ? std::stoul(match[2]) : 0, triangles ? std::stoul(match[3]) : 0);
    } else if (std::regex_search(line, match, placed)) {
      std::istringstream list(match[1].str());
      for (std::string index; std::getline(list, index, ',');) {
        counts.vertices += triangleMeshes.at(std::stoul(index)).first;
        counts.triangles += triangleMeshes.at(std::stoul(index)).second;
      }
    }
  }
  AssimpBox(path, obj, counts);
  return counts;
}

// One image of one pixel and the texture that shows it, for the models'
// materials.
const std::string kOnePixelTexture =
    "g[\"images\"] = [{\"uri\": \"data:image/png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC\"}]\n"
    "g[\"textures\"] = [{\"source\": 0}]\n";

// The texture coordinates of a stored vertex, the last two words of its
// stride.
glm::vec2 StoredUv(SurfaceMesh& mesh, int vertex) {
  const float* v = mesh.GetVertices() + size_t(mesh.GetStride()) * size_t(vertex);
  return {v[mesh.GetStride() - 2], v[mesh.GetStride() - 1]};
}

// The stored mesh's box, over its vertices.
std::pair<glm::vec3, glm::vec3> StoredBox(SurfaceMesh& mesh) {
  glm::vec3 low(INFINITY);
  glm::vec3 high(-INFINITY);
  for (int v = 0; v < mesh.GetVertexCount(); ++v) {
    const float* p = mesh.GetVertices() + size_t(mesh.GetStride()) * size_t(v);
    low = glm::min(low, glm::vec3(p[0], p[1], p[2]));
    high = glm::max(high, glm::vec3(p[0], p[1], p[2]));
  }
  return {low, high};
}

TEST_F(MeshFileReaderTest, GltfSamplesOfOtherProgramsComeInAsAssimpPlacesThem) {
  const char* const samples[] = {
      // 83 nodes 7 deep, meshes of two primitives, some placed by several
      // nodes.
      "2CylinderEngine-glTF-Binary/2CylinderEngine.glb",
      // Non-indexed and indexed strips, fans and lists of each index width.
      "glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_04.gltf",
      "glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_05.gltf",
      "glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_06.gltf",
      "glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_11.gltf",
      "glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_12.gltf",
      "glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_13.gltf",
      "glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_14.gltf",
      "glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_15.gltf",
      // A rotated node beside two cameras; a scaled and rotated node.
      "cameras/Cameras.gltf",
      "glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf",
      // A hierarchy of three nodes under a skin (drawn unskinned).
      "simple_skin/simple_skin.gltf",
      // Buffers and images in data: URIs, in files beside the model.
      "BoxTextured-glTF-Embedded/BoxTextured.gltf",
      "BoxTextured-glTF/BoxTextured.gltf",
      "BoxTexcoords-glTF/boxTexcoords.gltf",
      // Twelve and 33 nodes placing meshes side by side.
      "textureTransform/TextureTransformTest.gltf",
      "ClearCoat-glTF/ClearCoatTest.gltf",
  };
  for (const char* sample : samples) {
    SCOPED_TRACE(sample);
    const std::string path = kReaderModels + "glTF2/" + sample;
    const AssimpCounts assimp = AssimpInfo(path, (folder_ / "assimp.obj").string());
    ASSERT_GT(assimp.triangles, 0u);
    ASSERT_TRUE(ReadGlb("m", path)) << refusal_;
    EXPECT_EQ(Meta("m"), glm::ivec2(int(assimp.vertices), int(assimp.triangles)));
    const auto stored = Stored("m");
    ASSERT_TRUE(stored && stored->IsLoaded());
    const auto [low, high] = StoredBox(*stored);
    const float tolerance = 1e-4f * std::max(1.0f, glm::length(assimp.high - assimp.low));
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(low[axis], assimp.low[axis], tolerance) << "axis " << axis;
      EXPECT_NEAR(high[axis], assimp.high[axis], tolerance) << "axis " << axis;
    }
    MeshRecordStore(db_, meshes_).DeleteMesh("m");
  }
}

// Writes the model `name` into `folder` from `spec` (python filling g, see
// fixtures/write_gltf.py); returns its path.
std::string WriteModel(const boost::filesystem::path& folder, const std::string& name, const std::string& spec) {
  boost::filesystem::create_directories(folder);
  const std::string specPath = (folder / (name + ".spec.py")).string();
  std::ofstream(specPath) << spec;
  const std::string path = (folder / name).string();
  testing_support::CommandOutput("/usr/bin/python3 " + kReaderFixtures + "write_gltf.py " + path + " " + specPath);
  return path;
}

// Sum of the triangles' areas; their summed normal (area-weighted) in `normal`.
float StoredArea(SurfaceMesh& mesh, glm::vec3& normal) {
  const std::vector<glm::vec3> corners = StoredCorners(mesh);
  float area = 0.0f;
  normal = glm::vec3(0.0f);
  for (size_t t = 0; t + 2 < corners.size(); t += 3) {
    const glm::vec3 n = glm::cross(corners[t + 1] - corners[t], corners[t + 2] - corners[t]);
    area += 0.5f * glm::length(n);
    normal += 0.5f * n;
  }
  return area;
}

// A unit square in z = 0 (corners counter-clockwise seen from +z).
const std::string kSquare = "square = acc([(0,0,0),(1,0,0),(1,1,0),(0,1,0)])\n";

TEST_F(MeshFileReaderTest, GltfPrimitivesArePlacedByTheirNodesAndTriangulatedByTheirMode) {
  struct ModelCase {
    const char* what;
    std::string spec;
    glm::ivec2 meta;  // vertices, triangles
    float area;
    glm::vec3 normal;  // the area-weighted sum of the triangles' normals
  };
  const ModelCase cases[] = {
      {"a strip and a list of one mesh under a parent's translation, a child's scale and a matrix",
       kSquare +
           "strip = acc([0,1,3,2], 5123, \"SCALAR\")\n"
           "tri = acc([(0,0,0),(1,0,0),(0,1,0)])\n"
           "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": {\"POSITION\": square}, \"indices\": strip, "
           "\"mode\": 5}, {\"attributes\": {\"POSITION\": tri}}]}]\n"
           "g[\"nodes\"] = [{\"translation\": [10,0,0], \"children\": [1]}, {\"mesh\": 0, \"scale\": [2,2,2]},"
           " {\"mesh\": 0, \"matrix\": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,5,1]}, {\"mesh\": 0}]\n"
           "g[\"scenes\"] = [{\"nodes\": [3]}, {\"nodes\": [0, 2]}]\n"
           "g[\"scene\"] = 1\n",
       {14, 6}, 4.0f + 2.0f + 1.0f + 0.5f, {0, 0, 7.5f}},
      {"a fan, lines and points, no scene: every root placed",
       kSquare +
           "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": {\"POSITION\": square}, \"mode\": 6}]},"
           " {\"primitives\": [{\"attributes\": {\"POSITION\": square}, \"mode\": 1},"
           " {\"attributes\": {\"POSITION\": square}, \"mode\": 0}]}]\n"
           "g[\"nodes\"] = [{\"mesh\": 0}, {\"mesh\": 1, \"children\": [2]}, {\"mesh\": 0, \"rotation\": [1,0,0,0]}]\n",
       {8, 4}, 2.0f, {0, 0, 0}},
      {"sparse positions over a view and over zeros",
       "a = sparse(3, [2], [(0,3,0)], base=[(0,0,0),(1,0,0),(0,1,0)])\n"
       "b = sparse(3, [1,2], [(2,0,0),(0,2,0)])\n"
       "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": {\"POSITION\": a}}, {\"attributes\": {\"POSITION\": b}}]}]\n"
       "g[\"nodes\"] = [{\"mesh\": 0}]\n",
       {6, 2}, 1.5f + 2.0f, {0, 0, 3.5f}},
      {"a mirroring node keeps the triangles' front",
       "tri = acc([(0,0,0),(1,0,0),(0,1,0)], pad=4)\n"
       "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": {\"POSITION\": tri}}]}]\n"
       "g[\"nodes\"] = [{\"mesh\": 0, \"scale\": [-1,1,1]}]\n",
       {3, 1}, 0.5f, {0, 0, 0.5f}},
      {"a mesh no node places is left out",
       "tri = acc([(0,0,0),(1,0,0),(0,1,0)])\n"
       "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": {\"POSITION\": tri}}]},"
       " {\"primitives\": [{\"attributes\": {\"POSITION\": tri}}]}]\n"
       "g[\"nodes\"] = [{\"mesh\": 0}]\n",
       {3, 1}, 0.5f, {0, 0, 0.5f}},
      {"a model without nodes places each mesh once",
       "tri = acc([(0,0,0),(1,0,0),(0,1,0)])\n"
       "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": {\"POSITION\": tri}}]}]\n",
       {3, 1}, 0.5f, {0, 0, 0.5f}},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRecordStore(db_, meshes_).DeleteMesh("t.glb");
    ASSERT_TRUE(ReadGlb("t.glb", WriteModel(folder_.Path(), "t.glb", c.spec))) << refusal_;
    EXPECT_EQ(Meta("t.glb"), c.meta);
    const auto mesh = Stored("t.glb");
    ASSERT_TRUE(mesh && mesh->IsLoaded());
    glm::vec3 normal;
    EXPECT_NEAR(StoredArea(*mesh, normal), c.area, 1e-5f);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(normal[axis], c.normal[axis], 1e-5f) << "axis " << axis;
  }
  // What the scene leaves out is named: the first model's node of another
  // scene, the unplaced mesh.
  EXPECT_TRUE(log_.Contains("t.glb: outside the file's scene, left out: node 3 (mesh 0)")) << log_.Text();
  EXPECT_TRUE(log_.Contains("t.glb: outside the file's scene, left out: mesh 1")) << log_.Text();
  // The fan's model: the left-out primitives are named once.
  EXPECT_TRUE(log_.Contains("t.glb: points and lines left out (they are no surface): "
                            "mesh 1 primitive 0 (lines), mesh 1 primitive 1 (points)"))
      << log_.Text();
}

TEST_F(MeshFileReaderTest, GltfVertexAttributesKeepTheirValuesThroughStridesAndNormalizedIntegers) {
  // Texture coordinates of normalized bytes in a strided view, colours of
  // normalized 16-bit vec4 and of floats beyond [0, 1].
  const std::string spec =
      "tri = acc([(0,0,0),(1,0,0),(0,1,0)], pad=8)\n"
      "uv = acc([(0,255),(255,0),(51,102)], 5121, \"VEC2\", normalized=True, pad=2)\n"
      "rgba = acc([(65535,0,32768,65535),(0,0,0,0),(0,65535,0,1)], 5123, \"VEC4\", normalized=True)\n"
      "rgb = acc([(2.0,-1.0,0.5),(1,1,1),(0,0,0)], 5126, \"VEC3\")\n"
      "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": {\"POSITION\": tri, \"TEXCOORD_0\": uv, \"COLOR_0\": rgba}},"
      " {\"attributes\": {\"POSITION\": tri, \"TEXCOORD_0\": uv, \"COLOR_0\": rgb}}]}]\n"
      "g[\"nodes\"] = [{\"mesh\": 0}]\n"
      + kOnePixelTexture;
  ASSERT_TRUE(ReadGlb("t.glb", WriteModel(folder_.Path(), "t.glb", spec))) << refusal_;
  const auto mesh = Stored("t.glb");
  ASSERT_TRUE(mesh && mesh->IsLoaded() && mesh->HasColors());
  struct Expected {
    int vertex;
    glm::vec2 uv;  // v flipped
    glm::ivec3 colour;
  };
  const Expected expected[] = {
      {0, {0.0f, 0.0f}, {255, 0, 127}}, {2, {0.2f, 0.6f}, {0, 255, 0}}, {3, {0.0f, 0.0f}, {255, 0, 127}},
      {4, {1.0f, 1.0f}, {255, 255, 255}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.vertex);
    const float* v = mesh->GetVertices() + size_t(mesh->GetStride()) * size_t(e.vertex);
    uint8_t rgb[4];
    std::memcpy(rgb, v + 4, 4);
    EXPECT_EQ(glm::ivec3(rgb[0], rgb[1], rgb[2]), e.colour);
    EXPECT_NEAR(StoredUv(*mesh, e.vertex).x, e.uv.x, 1e-6f);
    EXPECT_NEAR(StoredUv(*mesh, e.vertex).y, e.uv.y, 1e-6f);
  }
}

// A base-colour texture's KHR_texture_transform moves the coordinates:
// scale (2, 3), a quarter turn, then offset (0.5, 0.25), v then turned as
// every glTF coordinate is. It was left out, so atlas regions and repeats
// showed the whole image once.
TEST_F(MeshFileReaderTest, GltfTextureTransformsMoveTheTextureCoordinates) {
  const std::string spec =
      "tri = acc([(0,0,0),(1,0,0),(0,1,0)])\n"
      "uv = acc([(0,0),(1,0),(0,1)], 5126, \"VEC2\")\n"
      "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": {\"POSITION\": tri, \"TEXCOORD_0\": uv},"
      " \"material\": 0}]}]\n"
      "g[\"nodes\"] = [{\"mesh\": 0}]\n"
      "g[\"materials\"] = [{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 0, \"extensions\":"
      " {\"KHR_texture_transform\": {\"offset\": [0.5, 0.25], \"rotation\": 1.5707963267948966,"
      " \"scale\": [2, 3]}}}}}]\n"
      "g[\"extensionsUsed\"] = [\"KHR_texture_transform\"]\n"
      + kOnePixelTexture;
  ASSERT_TRUE(ReadGlb("t.glb", WriteModel(folder_.Path(), "t.glb", spec))) << refusal_;
  const auto mesh = Stored("t.glb");
  ASSERT_TRUE(mesh && mesh->IsLoaded() && mesh->HasTextureCoordinates());
  // (0, 0) stays at the offset; (1, 0) scales to (2, 0) and turns to
  // (0, -2); (0, 1) scales to (0, 3) and turns to (3, 0).
  const glm::vec2 expected[] = {{0.5f, 1.0f - 0.25f}, {0.5f, 1.0f - (0.25f - 2.0f)}, {3.5f, 1.0f - 0.25f}};
  for (int vertex = 0; vertex < 3; ++vertex) {
    SCOPED_TRACE(vertex);
    EXPECT_NEAR(StoredUv(*mesh, vertex).x, expected[vertex].x, 1e-5f);
    EXPECT_NEAR(StoredUv(*mesh, vertex).y, expected[vertex].y, 1e-5f);
  }
}

// The texture coordinates are the set the base-colour texture names, by
// its texCoord or its transform's: TEXCOORD_0 was read whatever it named.
TEST_F(MeshFileReaderTest, GltfTextureCoordinatesAreTheSetTheTextureNames) {
  const std::string spec =
      "tri = acc([(0,0,0),(1,0,0),(0,1,0)])\n"
      "first = acc([(0,0),(0,0),(0,0)], 5126, \"VEC2\")\n"
      "second = acc([(0.25,0.5),(0.75,0.5),(0.5,1)], 5126, \"VEC2\")\n"
      "attributes = {\"POSITION\": tri, \"TEXCOORD_0\": first, \"TEXCOORD_1\": second}\n"
      "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": attributes, \"material\": 0},"
      " {\"attributes\": attributes, \"material\": 1}]}]\n"
      "g[\"nodes\"] = [{\"mesh\": 0}]\n"
      "g[\"materials\"] = [{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 0, \"texCoord\": 1}}},"
      " {\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 0, \"extensions\":"
      " {\"KHR_texture_transform\": {\"texCoord\": 1}}}}}]\n"
      + kOnePixelTexture;
  ASSERT_TRUE(ReadGlb("t.glb", WriteModel(folder_.Path(), "t.glb", spec))) << refusal_;
  const auto mesh = Stored("t.glb");
  ASSERT_TRUE(mesh && mesh->IsLoaded() && mesh->HasTextureCoordinates());
  ASSERT_EQ(mesh->GetVertexCount(), 6);
  const glm::vec2 expected[] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 0.0f}};  // v turned
  for (int vertex = 0; vertex < 6; ++vertex) {
    SCOPED_TRACE(vertex);
    EXPECT_NEAR(StoredUv(*mesh, vertex).x, expected[vertex % 3].x, 1e-6f);
    EXPECT_NEAR(StoredUv(*mesh, vertex).y, expected[vertex % 3].y, 1e-6f);
  }
}

TEST_F(MeshFileReaderTest, GltfHierarchiesThatAreNoTreeCompressedAndVersionOneModelsAreRefused) {
  struct TreeCase {
    const char* what;
    std::string path;
    const char* reason;
  };
  const std::string tri =
      "tri = acc([(0,0,0),(1,0,0),(0,1,0)])\n"
      "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": {\"POSITION\": tri}}]}]\n";
  const TreeCase cases[] = {
      {"assimp's sample of two nodes each the other's child", kReaderModels + "glTF2/RecursiveNodes/RecursiveNodes.gltf",
       "scene 0 names node 0, a child of node 1: the node hierarchy is no tree"},
      {"a node of two parents",
       WriteModel(folder_.Path(), "parents.glb",
                  tri + "g[\"nodes\"] = [{\"children\": [2]}, {\"children\": [2]}, {\"mesh\": 0}]\n"
                        "g[\"scenes\"] = [{\"nodes\": [0, 1]}]\ng[\"scene\"] = 0\n"),
       "node 2 is a child of node 0 and of node 1: the node hierarchy is no tree"},
      {"a scene naming a node twice",
       WriteModel(folder_.Path(), "twice.glb",
                  tri + "g[\"nodes\"] = [{\"mesh\": 0}]\ng[\"scenes\"] = [{\"nodes\": [0, 0]}]\ng[\"scene\"] = 0\n"),
       "scene 0 names node 0 twice: the node hierarchy is no tree"},
      {"a scene placing no mesh", kReaderModels + "glTF2/TestNoRootNode/SceneWithoutNodes.gltf",
       "no triangles placed in the file's scene"},
      {"assimp's Draco-compressed sample", kReaderModels + "glTF2/draco/2CylinderEngine.gltf",
       "needs the glTF extension KHR_draco_mesh_compression, which is not read"},
      // glTF 1.0, which the parser takes for an empty or unreadable 2.0 model.
      {"assimp's glTF 1.0 binary sample", kReaderModels + "glTF/BoxTextured-glTF-Binary/BoxTextured.glb",
       "the model is glTF version 1; only glTF 2.0 models are read"},
      {"assimp's glTF 1.0 text sample", kReaderModels + "glTF/BoxTextured-glTF/BoxTextured.gltf",
       "the model is glTF version 1.0; only glTF 2.0 models are read"},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ReadGlb("t", c.path));
    EXPECT_NE(refusal_.find(c.reason), std::string::npos) << refusal_;
    EXPECT_EQ(Meta("t"), glm::ivec2(0));
  }
}

// A .gltf model in folder_/model whose buffer is named by `uri`; its .bin
// is written to `bin` (relative to folder_; none when empty).
std::string WriteConfinedModel(const testing_support::TempFolder& folder, const std::string& uri,
                               const std::string& bin, const std::string& extra = "") {
  const std::string binPath = bin.empty() ? "None" : "\"" + (folder / bin).string() + "\"";
  return WriteModel(folder / "model", "t.gltf",
                    "tri = acc([(0,0,0),(1,0,0),(0,1,0)])\n"
                    "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": {\"POSITION\": tri}}]}]\n"
                    "g[\"nodes\"] = [{\"mesh\": 0}]\n"
                    "uri = \"" + uri + "\"\nbin_path = " + binPath + "\n" + extra);
}

TEST_F(MeshFileReaderTest, AGltfModelReadsOnlyFilesOfItsOwnFolder) {
  // Every refused uri names a file that exists and holds the right buffer:
  // only the check keeps it from being read.
  boost::filesystem::create_directories(folder_ / "model" / "sub dir");
  struct UriCase {
    const char* what;
    std::string uri;
    std::string bin;
    const char* reason;  // "" when the model is stored
  };
  const std::string outside = (folder_ / "outside.bin").string();
  const UriCase cases[] = {
      {"a file beside the model", "t.bin", "model/t.bin", ""},
      {"a + that is a + (not a blank)", "a+b.bin", "model/a+b.bin", ""},
      {"percent-escapes of a folder and a blank", "sub%20dir/a%20b.bin", "model/sub dir/a b.bin", ""},
      {"a .. that stays inside", "sub%20dir/../t2.bin", "model/t2.bin", ""},
      {"a climb out of the folder", "../outside.bin", "outside.bin",
       "buffer 0: ../outside.bin lies outside the model's folder"},
      {"a climb out in escapes", "%2E%2E/outside.bin", "outside.bin", "buffer 0: ../outside.bin lies outside"},
      {"the password file", "../../../../../../etc/passwd", "", "../../../../../../etc/passwd lies outside"},
      {"an absolute path", outside, "outside.bin", "is an absolute path"},
      {"a file: URI", "file://" + outside, "outside.bin", "not a file of the model's folder"},
      {"a malformed escape", "t%zz.bin", "model/t.bin", "malformed %-escape"},
      {"a file of the folder that is missing", "none.bin", "", "File not found : none.bin"},
  };
  for (const UriCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRecordStore(db_, meshes_).DeleteMesh("t.gltf");
    const bool stored = ReadGlb("t.gltf", WriteConfinedModel(folder_, c.uri, c.bin));
    EXPECT_EQ(stored, *c.reason == 0) << refusal_;
    EXPECT_EQ(Meta("t.gltf").x, stored ? 3 : 0);
    if (*c.reason != 0) {
      EXPECT_EQ(refusal_.rfind("Failed reading glTF file: t.gltf ; ", 0), 0u) << refusal_;
      EXPECT_NE(refusal_.find(c.reason), std::string::npos) << refusal_;
    }
  }
  // A link in the folder to a file outside it, and an image out of the
  // folder, are refused the same way.
  boost::filesystem::remove(folder_ / "model" / "link.bin");
  boost::filesystem::create_symlink(outside, folder_ / "model" / "link.bin");
  EXPECT_FALSE(ReadGlb("t.gltf", WriteConfinedModel(folder_, "link.bin", "outside.bin")));
  EXPECT_NE(refusal_.find("buffer 0: link.bin lies outside the model's folder"), std::string::npos) << refusal_;
  Image("outside.png", "4x4 xc:red");
  EXPECT_FALSE(ReadGlb("t.gltf", WriteConfinedModel(folder_, "t.bin", "model/t.bin",
                                                    "g[\"images\"] = [{\"uri\": \"../outside.png\"}]\n")));
  EXPECT_NE(refusal_.find("image 0: ../outside.png lies outside"), std::string::npos) << refusal_;
  // An image the folder lacks: the parser only warns, and the model would
  // go on without its pixels.
  EXPECT_FALSE(ReadGlb("t.gltf", WriteConfinedModel(folder_, "t.bin", "model/t.bin",
                                                    "g[\"images\"] = [{\"uri\": \"none.png\"}]\n")));
  EXPECT_NE(refusal_.find("image 0: the file none.png is not found beside the model"), std::string::npos) << refusal_;
}

TEST_F(MeshFileReaderTest, AnObjModelReadsItsMaterialsOnlyFromItsOwnFolder) {
  boost::filesystem::create_directories(folder_ / "model");
  folder_.WriteFile("outside.mtl", "newmtl red\nKd 1 0 0\n");
  Image("outside.png", "4x4 xc:red");
  Image("model/inside.png", "4x4 xc:blue");
  const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl m\nf 1/1 2/2 3/3\n";
  struct ObjCase {
    const char* what;
    std::string mtllib;
    std::string mtl;   // written as model/inside.mtl when not empty
    const char* refusal;  // "" when stored
    const char* logged;
  };
  const ObjCase cases[] = {
      {"an MTL file out of the folder", "../outside.mtl", "", "mtllib ../outside.mtl lies outside the model's folder",
       ""},
      {"an MTL file by an absolute path", (folder_ / "outside.mtl").string(), "", "is an absolute path", ""},
      {"an image out of the folder is left out", "inside.mtl", "newmtl m\nmap_Kd ../outside.png\n", "",
       "the texture image is left out: ../outside.png lies outside the model's folder"},
      {"an image of the folder is read", "inside.mtl", "newmtl m\nmap_Kd inside.png\n", "",
       "Image file inside.png found"},
  };
  for (const ObjCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRecordStore(db_, meshes_).DeleteMesh("t.obj");
    if (!c.mtl.empty()) folder_.WriteFile("model/inside.mtl", c.mtl);
    const std::string path = folder_.WriteFile("model/t.obj", "mtllib " + c.mtllib + "\n" + obj).string();
    const bool stored = ReadObj("t.obj", path);
    EXPECT_EQ(stored, *c.refusal == 0) << refusal_;
    EXPECT_NE(refusal_.find(c.refusal), std::string::npos) << refusal_;
    EXPECT_TRUE(log_.Contains(c.logged)) << log_.Text();
  }
  EXPECT_EQ(Texture("t.obj").size, glm::ivec3(4, 4, 1));
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PutWord(std::string& bytes, size_t at, uint32_t word) { std::memcpy(&bytes[at], &word, 4); }

TEST_F(MeshFileReaderTest, DamagedGltfFilesAreRefusedCleanly) {
  // Whatever a damaged file holds, the read ends with the mesh stored or
  // with a refusal saying why; the sanitizers see any read out of bounds.
  const std::string sparse = WriteModel(folder_.Path(), "sparse.glb",
                                        "a = sparse(4, [1,3], [(1,0,0),(1,1,0)], base=[(0,0,0)]*4)\n"
                                        "uv = acc([(0,0),(1,0),(0,1),(1,1)], 5123, \"VEC2\", normalized=True, pad=4)\n"
                                        "i = acc([0,1,3,2], 5121, \"SCALAR\")\n"
                                        "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": {\"POSITION\": a, "
                                        "\"TEXCOORD_0\": uv}, \"indices\": i, \"mode\": 5}]}]\n"
                                        "g[\"nodes\"] = [{\"mesh\": 0, \"children\": [1]}, {\"mesh\": 0, "
                                        "\"rotation\": [0,0,1,0]}]\n");
  const std::string sources[] = {kReaderModels + "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
                                 kReaderModels + "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", sparse};
  std::mt19937 random(167);
  for (const std::string& source : sources) {
    const std::string whole = FileBytes(source);
    ASSERT_GT(whole.size(), 100u);
    for (const int percent : {10, 50, 90}) {
      SCOPED_TRACE(source + " cut at " + std::to_string(percent) + "%");
      folder_.WriteFile("cut.glb", whole.substr(0, whole.size() * size_t(percent) / 100));
      EXPECT_FALSE(ReadGlb("cut.glb", (folder_ / "cut.glb").string()));
      EXPECT_EQ(Meta("cut.glb"), glm::ivec2(0));
    }
    for (int copy = 0; copy < 12; ++copy) {
      SCOPED_TRACE(source + " flipped, copy " + std::to_string(copy));
      std::string flipped = whole;
      for (int k = 0; k < 6; ++k) flipped[random() % flipped.size()] ^= char(1 + random() % 255);
      folder_.WriteFile("flipped.glb", flipped);
      ReadGlb("flipped.glb", (folder_ / "flipped.glb").string());
      MeshRecordStore(db_, meshes_).DeleteMesh("flipped.glb");
    }
  }
  // Lying lengths in the binary container.
  const std::string box = FileBytes(sources[0]);
  struct Lie {
    const char* what;
    size_t at;
    uint32_t word;
  };
  const Lie lies[] = {{"a total length past the end", 8, uint32_t(box.size() + 4096)},
                      {"a total length short of the chunks", 8, 40},
                      {"a JSON chunk past the end", 12, uint32_t(box.size())},
                      {"a JSON chunk of no bytes", 12, 0}};
  for (const Lie& lie : lies) {
    SCOPED_TRACE(lie.what);
    std::string lying = box;
    PutWord(lying, lie.at, lie.word);
    folder_.WriteFile("lying.glb", lying);
    EXPECT_FALSE(ReadGlb("lying.glb", (folder_ / "lying.glb").string()));
    EXPECT_FALSE(refusal_.empty());
  }
}

// One accessor named by many primitives (and many primitives by many
// nodes) is valid glTF, and lets a small file claim any amount of
// geometry: what the primitives claim is summed against the memory budget
// before they are read, and the read stops at the first one past it.
TEST_F(MeshFileReaderTest, AModelWhosePrimitivesClaimMoreThanTheBudgetIsRefusedBeforeTheyAreRead) {
  // 400 primitives of the same 1200 vertices: about 8 MB read from 14 kB.
  const std::string path = WriteModel(folder_.Path(), "many.glb",
                                      "a = acc([(0,0,0),(1,0,0),(0,1,0)] * 400)\n"
                                      "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": {\"POSITION\": a}}] * 400}]\n"
                                      "g[\"nodes\"] = [{\"mesh\": 0}]\ng[\"scenes\"] = [{\"nodes\": [0]}]\ng[\"scene\"] = 0\n");
  MemoryBudget::Set(uint64_t{1} << 20);
  const bool read = ReadGlb("many.glb", path);
  MemoryBudget::Set(0);
  EXPECT_FALSE(read);
  // 24 kB a primitive: the 43rd crosses the MiB, and nothing after it is read.
  EXPECT_EQ(refusal_, "Failed reading GLB file: many.glb ; mesh 0 primitive 43: the primitives up to it claim "
                      "1056000 bytes, more than the memory budget of 1048576 bytes");
  EXPECT_EQ(Meta("many.glb"), glm::ivec2(0));
  ASSERT_TRUE(ReadGlb("many.glb", path)) << refusal_;
  EXPECT_EQ(Meta("many.glb"), glm::ivec2(400 * 1200, 400 * 400));
}

#ifdef COUNTED_BY_ALLOCATOR
std::atomic<int64_t> g_heldBytes{0};
std::atomic<int64_t> g_peakBytes{0};

void CountAllocated(const volatile void*, size_t bytes) {
  const int64_t held = g_heldBytes += int64_t(bytes);
  int64_t peak = g_peakBytes;
  while (held > peak && !g_peakBytes.compare_exchange_weak(peak, held)) {
  }
}

void CountFreed(const volatile void* block) { g_heldBytes -= int64_t(__sanitizer_get_allocated_size(block)); }

// The most the process's blocks took at once while `body` ran, above what
// they took when it started (the hooks stay for the rest of the process).
int64_t PeakBytesOf(const std::function<void()>& body) {
  static const int installed = __sanitizer_install_malloc_and_free_hooks(CountAllocated, CountFreed);
  EXPECT_NE(installed, 0);
  g_heldBytes = 0;
  g_peakBytes = 0;
  body();
  return g_peakBytes;
}
#endif

// The merged mesh is built from the primitives read, not from the file's
// buffers, which go before it is allocated: 4 MiB the buffer holds beyond
// the geometry (a view nothing uses) do not raise the import's peak, which
// the merged and stored mesh set (about 24 MB; other threads move it by
// half a MiB). It rose by the padding while the buffers stayed.
TEST_F(MeshFileReaderTest, AGltfModelsBuffersAreLetGoBeforeItsMergedMeshIsMade) {
#ifndef COUNTED_BY_ALLOCATOR
  GTEST_SKIP() << "counts the sanitizer allocator's blocks";
#else
  const std::string model =
      "n = 200000\n"
      "a = acc([(v, v % 7, 0) for v in range(n)])\n"
      "i = acc([v + k for v in range(n - 2) for k in range(3)], 5125, \"SCALAR\")\n"
      "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": {\"POSITION\": a}, \"indices\": i}]}]\n"
      "g[\"nodes\"] = [{\"mesh\": 0}]\ng[\"scenes\"] = [{\"nodes\": [0]}]\ng[\"scene\"] = 0\n";
  const std::string plain = WriteModel(folder_.Path(), "plain.glb", model);
  const std::string padded = WriteModel(folder_.Path(), "padded.glb", model + "view(bytes(4 << 20))\n");
  bool read = false;
  const int64_t plainPeak = PeakBytesOf([&] { read = ReadGlb("plain.glb", plain); });
  ASSERT_TRUE(read) << refusal_;
  const int64_t paddedPeak = PeakBytesOf([&] { read = ReadGlb("padded.glb", padded); });
  ASSERT_TRUE(read) << refusal_;
  EXPECT_EQ(Meta("padded.glb"), Meta("plain.glb"));
  EXPECT_LT(paddedPeak - plainPeak, int64_t{2} << 20) << plainPeak << " bytes at most for the plain file";
#endif
}

// A member of another type than glTF gives it is refused too: the parser
// passes over an optional one as if it were missing, and each such model was
// read as another one (a view at offset 0, no indices, an identity
// placement) and called done.
TEST_F(MeshFileReaderTest, GltfModelsThatLieAboutTheirCountsOrTypesAreRefusedBeforeTheyAreRead) {
  const std::string model =
      "a = acc([(0,0,0),(1,0,0),(0,1,0),(1,1,0)], pad=4)\n"
      "i = acc([0,1,2,1,3,2], 5123, \"SCALAR\")\n"
      "s = sparse(4, [1], [(2,0,0)], base=[(0,0,0),(1,0,0),(0,1,0),(1,1,0)])\n"
      "g[\"meshes\"] = [{\"primitives\": [{\"attributes\": {\"POSITION\": a}, \"indices\": i},"
      " {\"attributes\": {\"POSITION\": s}}]}]\n"
      "g[\"nodes\"] = [{\"mesh\": 0}]\ng[\"scenes\"] = [{\"nodes\": [0]}]\ng[\"scene\"] = 0\n";
  struct LieCase {
    const char* what;
    const char* post;  // python changing g
    const char* named = "";  // in the refusal
  };
  const LieCase cases[] = {
      {"an accessor count past its view", "g[\"accessors\"][0][\"count\"] = 1 << 40"},
      {"an index count past its view", "g[\"accessors\"][1][\"count\"] = 7"},
      {"a view past its buffer", "g[\"bufferViews\"][0][\"byteLength\"] = 1 << 20"},
      {"a view offset past its buffer", "g[\"bufferViews\"][0][\"byteOffset\"] = (1 << 32) - 4"},
      {"a stride below the element", "g[\"bufferViews\"][0][\"byteStride\"] = 4"},
      {"a stride past the largest", "g[\"bufferViews\"][0][\"byteStride\"] = 256"},
      {"a buffer longer than the binary chunk", "g[\"buffers\"][0][\"byteLength\"] += 64"},
      {"a sparse count past its accessor", "g[\"accessors\"][2][\"sparse\"][\"count\"] = 9"},
      {"a sparse part without a view of its own count", "g[\"accessors\"][2][\"count\"] = 1 << 31; "
       "del g[\"accessors\"][2][\"bufferView\"]"},
      {"an index accessor of floats", "g[\"accessors\"][1][\"componentType\"] = 5126"},
      {"a child out of range", "g[\"nodes\"][0][\"children\"] = [5]"},
      {"a mesh out of range", "g[\"nodes\"][0][\"mesh\"] = 3"},
      {"a default scene out of range", "g[\"scene\"] = 2"},
      {"a mode out of range", "g[\"meshes\"][0][\"primitives\"][0][\"mode\"] = 9"},
      {"a material out of range", "g[\"meshes\"][0][\"primitives\"][0][\"material\"] = 0"},
      {"a negative count", "g[\"accessors\"][0][\"count\"] = -1"},
      {"a negative byte offset", "g[\"bufferViews\"][1][\"byteOffset\"] = -1",
       "bufferViews[1] byteOffset is -1, not a whole number of 0 or more"},
      {"a byte offset as text", "g[\"bufferViews\"][1][\"byteOffset\"] = \"48\"",
       "bufferViews[1] byteOffset is \"48\""},
      {"a byte offset with a fraction", "g[\"bufferViews\"][1][\"byteOffset\"] = 48.0",
       "bufferViews[1] byteOffset is 48.0"},
      {"indices as text", "g[\"meshes\"][0][\"primitives\"][0][\"indices\"] = \"x\"",
       "meshes[0] primitives[0] indices is \"x\""},
      {"an attribute as a list", "g[\"meshes\"][0][\"primitives\"][0][\"attributes\"][\"POSITION\"] = [0]",
       "meshes[0] primitives[0] attribute POSITION is [0]"},
      {"a material with a fraction", "g[\"meshes\"][0][\"primitives\"][0][\"material\"] = 0.5",
       "primitives[0] material is 0.5"},
      {"a primitive that is no object", "g[\"meshes\"][0][\"primitives\"].append(5)",
       "meshes[0] primitives[2] is 5, not an object"},
      {"a matrix holding a text", "g[\"nodes\"][0][\"matrix\"] = [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,\"1\"]",
       "nodes[0] matrix is [1,0,0,0,"},
      {"a scale of two numbers", "g[\"nodes\"][0][\"scale\"] = [2, 2]",
       "nodes[0] scale is [2,2], not a list of numbers of 3"},
      {"children as texts", "g[\"nodes\"][0][\"children\"] = [\"1\"]", "nodes[0] children is [\"1\"]"},
      {"a sparse count of true", "g[\"accessors\"][2][\"sparse\"][\"count\"] = True",
       "accessors[2] sparse count is true"},
      {"a default scene as text", "g[\"scene\"] = \"0\"", "the model's scene is \"0\""},
      {"nodes as an object", "g[\"nodes\"] = {\"0\": {\"mesh\": 0}}", "nodes is {\"0\":{\"mesh\":0}}, not a list"},
  };
  for (const LieCase& c : cases) {
    SCOPED_TRACE(c.what);
    MeshRecordStore(db_, meshes_).DeleteMesh("lie.glb");
    const std::string path =
        WriteModel(folder_.Path(), "lie.glb", model + "def post(g):\n    " + std::string(c.post) + "\n");
    EXPECT_FALSE(ReadGlb("lie.glb", path));
    EXPECT_EQ(refusal_.rfind("Failed reading GLB file: lie.glb ; ", 0), 0u) << refusal_;
    EXPECT_NE(refusal_.find(c.named), std::string::npos) << refusal_;
    EXPECT_EQ(Meta("lie.glb"), glm::ivec2(0));
  }
  // The same model unchanged is read, and JSON nested deeper than any
  // model's is refused before the parser meets it.
  EXPECT_TRUE(ReadGlb("lie.glb", WriteModel(folder_.Path(), "lie.glb", model))) << refusal_;
  folder_.WriteFile("deep.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"extras\": " + std::string(100000, '[') +
                                     std::string(100000, ']') + "}");
  EXPECT_FALSE(ReadGlb("deep.gltf", (folder_ / "deep.gltf").string()));
  EXPECT_NE(refusal_.find("the model's JSON does not parse"), std::string::npos) << refusal_;
}

}  // namespace
