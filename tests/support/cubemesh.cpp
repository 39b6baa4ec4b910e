/*
 * Builds a cube as a compressed mesh record and wraps such a record in a surface mesh. Each face
 * brings four vertices of its own and two triangles; corners are not shared between faces, because
 * a vertex carries its face's normal. The byte counts in the record are those before compression.
 */
#include "support/cubemesh.h"

#include <lz4.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace testing_support {
namespace {

// The buffer starts at LZ4's worst case, so the block fits, and is then cut to the bytes written.
std::vector<char> CompressCubeBlock(const void* bytes, int size) {
  std::vector<char> block(size_t(LZ4_compressBound(size)));
  block.resize(size_t(LZ4_compress_default(static_cast<const char*>(bytes), block.data(), size, int(block.size()))));
  return block;
}

// Each face: its normal axis and sign; four corners counter-clockwise seen
// from outside.
struct CubeFace {
  glm::vec3 normal;
  // Relative to the cube's centre, in units of half an edge.
  glm::vec3 corners[4];
};

const CubeFace kCubeFaces[6] = {
    {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
    {{1, 0, 0}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}},
    {{-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}},
    {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
    {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
    {{0, 0, -1}, {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}},
};

}  // namespace

MeshDataRecord CubeMeshRecord(const glm::vec3& centre, float half, bool insideOut, int faceCount) {
  std::vector<float> words;
  std::vector<uint16_t> indices;
  for (int f = 0; f < faceCount && f < 6; ++f) {
    const CubeFace& face = kCubeFaces[f];
    // A vertex takes four floats, so the second face finds 16 words and starts at vertex 4.
    const auto first = uint16_t(words.size() / 4);
    const glm::vec3 normal = insideOut ? -face.normal : face.normal;
    for (const glm::vec3& corner : face.corners) {
      const glm::vec3 p = centre + corner * half;
      words.insert(words.end(), {p.x, p.y, p.z, 0.0f});
      const int8_t packed[4] = {int8_t(normal.x * 127), int8_t(normal.y * 127), int8_t(normal.z * 127), 0};
      // Replaces the 0.0f just pushed with the normal's four bytes, copied as raw bits; a
      // component of 1 is stored as 127.
      std::memcpy(&words.back(), packed, 4);
    }
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
      // Swaps the last two corners of each triangle to reverse the winding: 0, 1, 2, 0, 2, 3
      // becomes 0, 2, 1, 0, 3, 2.
      const int k = insideOut ? (i % 3 == 1 ? i + 1 : (i % 3 == 2 ? i - 1 : i)) : i;
      indices.push_back(uint16_t(first + quad[k]));
    }
  }
  MeshDataRecord record;
  record.vertexByteCount = int32_t(words.size() * 4);
  record.vertexData = CompressCubeBlock(words.data(), record.vertexByteCount);
  record.vertexStride = 4;
  record.indexByteCount = int32_t(indices.size() * 2);
  record.indexData = CompressCubeBlock(indices.data(), record.indexByteCount);
  record.indexSize = 2;
  record.bounds = {centre - half, centre + half};
  return record;
}

std::shared_ptr<SurfaceMesh> MakeCubeMesh(const std::string& name, const glm::vec3& centre, float half,
                                          bool insideOut, int faceCount) {
  // Static, so the flag outlives the call along with the mesh that was given it.
  static const bool kKeepGoing = false;
  return std::make_shared<SurfaceMesh>(CubeMeshRecord(centre, half, insideOut, faceCount), name, kKeepGoing);
}

}  // namespace testing_support
