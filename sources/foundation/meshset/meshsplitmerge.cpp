/*
 * Cuts a triangle mesh in two along a plane, and joins two meshes into one. The split first gives
 * each source vertex a side and a new index on that side; the triangle pass relies on both and
 * appends cut vertices behind the copied ones. Index width is chosen only after a result's last
 * vertex is in place, because it depends on the vertex count. The merge keeps four words per
 * vertex and shifts the second mesh's indices.
 */
#include "foundation/meshset/meshsplitmerge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include <glm/geometric.hpp>

namespace {

// Word 4 of a stride-5 or stride-7 vertex holds colour bytes, not a float.
constexpr int32_t kSplitColourWord = 4;

// At these strides word 4 must be blended byte by byte, because a linear mix of the word as a
// float would scramble the colours.
bool SplitHasPackedColour(int32_t stride) { return stride == 5 || stride == 7; }

// The work of one split: the per-vertex side assignment and the cut
// vertices shared by the two parts.
class PlaneSplitter {
 public:
  PlaneSplitter(const MeshArraysView& source, const SplitPlane& plane, MeshArrays& positive, MeshArrays& negative)
      : m_source(source), m_plane(plane), m_parts{&negative, &positive} {}

  void Run() {
    // The reset drops the parts' old arrays before the source is read, so the source must not view
    // arrays of either part.
    for (MeshArrays* part : m_parts) {
      *part = MeshArrays();
      part->stride = m_source.stride;
      part->transform = m_source.transform;
    }
    AssignVertices();
    const size_t triangles = size_t(m_source.indexCount) / 3;
    m_cuts.reserve(triangles / 8 + 16);
    for (size_t t = 0; t < triangles; ++t) {
      SplitTriangle(m_source.Index(3 * t), m_source.Index(3 * t + 1), m_source.Index(3 * t + 2));
    }
    // Runs after the last triangle, since cut vertices may push a part past the 16-bit limit.
    for (int side = 0; side < 2; ++side) m_parts[side]->StoreIndices(m_indices[side]);
  }

 private:
  // A cut vertex's index in the negative (0) and the positive (1) part.
  using CutIndices = std::pair<uint32_t, uint32_t>;

  const float* Vertex(uint32_t v) const { return m_source.vertices + size_t(v) * size_t(m_source.stride); }

  bool IsPositive(const float* vertex) const {
    const glm::vec3 position(vertex[0], vertex[1], vertex[2]);
    return glm::dot(position - m_plane.point, m_plane.normal) > 0.0f;
  }

  // Works in two passes: the first chooses sides, numbers the vertices and grows the boxes, the
  // second copies the vertices in the same order, so that m_sideIndex matches their place in the
  // part. Sides 1, 0, 1 give the indices 0, 0, 1. It must finish before a cut vertex is appended,
  // or those numbers would be off.
  void AssignVertices() {
    const size_t count = size_t(m_source.vertexCount);
    const size_t stride = size_t(m_source.stride);
    m_side.resize(count);
    m_sideIndex.resize(count);
    uint32_t next[2] = {0, 0};
    for (size_t v = 0; v < count; ++v) {
      const float* vertex = Vertex(uint32_t(v));
      const int side = IsPositive(vertex) ? 1 : 0;
      m_side[v] = uint8_t(side);
      m_sideIndex[v] = next[side]++;
      MeshArrays& part = *m_parts[side];
      const glm::vec3 position(vertex[0], vertex[1], vertex[2]);
      part.boxMin = glm::min(part.boxMin, position);
      part.boxMax = glm::max(part.boxMax, position);
    }
    for (int side = 0; side < 2; ++side) m_parts[side]->vertices.reserve(size_t(next[side]) * stride);
    for (size_t v = 0; v < count; ++v) {
      const float* vertex = Vertex(uint32_t(v));
      std::vector<float>& out = m_parts[m_side[v]]->vertices;
      out.insert(out.end(), vertex, vertex + stride);
    }
  }

  // A triangle on one side is only renumbered. Otherwise two corners share a side and the third is
  // alone, which leaves one shape to cut after the rotation below.
  void SplitTriangle(uint32_t a, uint32_t b, uint32_t c) {
    const int sa = m_side[a];
    const int sb = m_side[b];
    const int sc = m_side[c];
    if (sa == sb && sb == sc) {
      std::vector<uint32_t>& out = m_indices[sa];
      out.push_back(m_sideIndex[a]);
      out.push_back(m_sideIndex[b]);
      out.push_back(m_sideIndex[c]);
      return;
    }
    // Rotate cyclically (keeping the winding) so that the corner alone on
    // its side comes last.
    uint32_t u = a, w = b, s = c;
    // With sides a=0, b=1, c=1 the order becomes b, c, a, and a is the lone corner. When neither
    // test holds, a and b are the pair and the order is already right.
    if (sb == sc) {
      u = b, w = c, s = a;
    } else if (sa == sc) {
      u = c, w = a, s = b;
    }
    const int pairSide = m_side[u];
    const int loneSide = 1 - pairSide;
    const CutIndices e1 = CutVertex(u, s);
    const CutIndices e2 = CutVertex(w, s);
    // The same cut vertex has a different index in each part, so each side must pick its own
    // member of the pair.
    const uint32_t e1Pair = pairSide == 1 ? e1.second : e1.first;
    const uint32_t e2Pair = pairSide == 1 ? e2.second : e2.first;
    const uint32_t e1Lone = loneSide == 1 ? e1.second : e1.first;
    const uint32_t e2Lone = loneSide == 1 ? e2.second : e2.first;
    std::vector<uint32_t>& pair = m_indices[pairSide];
    // The pair's side is the quad u, w, e2, e1, divided along the diagonal from w to e1; the lone
    // side keeps e1, e2, s. All three triangles wind like u, w, s.
    pair.insert(pair.end(), {m_sideIndex[u], m_sideIndex[w], e1Pair, e1Pair, m_sideIndex[w], e2Pair});
    std::vector<uint32_t>& lone = m_indices[loneSide];
    lone.insert(lone.end(), {e1Lone, e2Lone, m_sideIndex[s]});
  }

  // The cut vertex of edge (from, to), made on first use with `from` (a
  // corner of the side holding two corners) as the start of the
  // interpolation and appended to both parts.
  CutIndices CutVertex(uint32_t from, uint32_t to) {
    // The smaller index goes in the high half, so edges (7, 3) and (3, 7) share a key.
    // Neighbouring triangles may name the edge from opposite ends; the first to need it decides
    // which end is the start, and the second reuses that vertex.
    const uint64_t key = (uint64_t(std::min(from, to)) << 32) | uint64_t(std::max(from, to));
    const auto found = m_cuts.find(key);
    if (found != m_cuts.end()) return found->second;
    const size_t stride = size_t(m_source.stride);
    m_cut.resize(stride);
    Interpolate(Vertex(from), Vertex(to), m_cut.data());
    CutIndices indices;
    for (int side = 0; side < 2; ++side) {
      std::vector<float>& out = m_parts[side]->vertices;
      // Taken before the append, the size in whole vertices is the index the new vertex will have.
      const uint32_t index = static_cast<uint32_t>(out.size() / stride);
      out.insert(out.end(), m_cut.begin(), m_cut.end());
      (side == 1 ? indices.second : indices.first) = index;
    }
    m_cuts.emplace(key, indices);
    return indices;
  }

  void Interpolate(const float* a, const float* b, float* out) const {
    const glm::vec3 pa(a[0], a[1], a[2]);
    const glm::vec3 pb(b[0], b[1], b[2]);
    // The fraction of the way from a to b at which the plane is met: at signed distances -1 and 3
    // it is 1 / 4 = 0.25. The normal's length cancels out, so it need not be 1. The ends must lie
    // on different sides, as an edge parallel to the plane would divide by zero.
    const float t = glm::dot(m_plane.point - pa, m_plane.normal) / glm::dot(pb - pa, m_plane.normal);
    for (int i = 0; i < 3; ++i) out[i] = a[i] + t * (b[i] - a[i]);
    // The packed normal and the hidden marker come from the start corner.
    out[3] = a[3];
    const int32_t stride = m_source.stride;
    // For packed colours this also writes word 4 as a float, so InterpolateColour has to come
    // afterwards to overwrite it.
    for (int32_t i = 4; i < stride; ++i) out[i] = a[i] + t * (b[i] - a[i]);
    if (SplitHasPackedColour(stride)) InterpolateColour(a, b, t, out);
  }

  static void InterpolateColour(const float* a, const float* b, float t, float* out) {
    uint8_t ca[4];
    uint8_t cb[4];
    std::memcpy(ca, a + kSplitColourWord, 4);
    std::memcpy(cb, b + kSplitColourWord, 4);
    // The fourth byte is the material, which is copied from the start corner and not mixed.
    uint8_t mixed[4] = {0, 0, 0, ca[3]};
    for (int i = 0; i < 3; ++i) {
      // Worked in float because the difference may be negative: from 200 to 100 at t = 0.25 gives
      // 175.
      const float value = std::round(float(ca[i]) + t * (float(cb[i]) - float(ca[i])));
      mixed[i] = static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
    }
    std::memcpy(out + kSplitColourWord, mixed, 4);
  }

  const MeshArraysView& m_source;
  const SplitPlane m_plane;
  // Ordered by side number, 0 negative and 1 positive, so that a side indexes its part directly.
  MeshArrays* const m_parts[2];
  std::vector<uint8_t> m_side;
  std::vector<uint32_t> m_sideIndex;
  std::vector<uint32_t> m_indices[2];
  std::unordered_map<uint64_t, CutIndices> m_cuts;
  std::vector<float> m_cut;
};

// A stride of 4 is copied as one block; for wider vertices the words from 4 on are left out.
void AppendMergedVertices(const MeshArraysView& source, std::vector<float>& out) {
  const size_t stride = size_t(source.stride);
  if (stride == 4) {
    out.insert(out.end(), source.vertices, source.vertices + size_t(source.vertexCount) * 4);
    return;
  }
  for (size_t v = 0; v < size_t(source.vertexCount); ++v) {
    const float* vertex = source.vertices + v * stride;
    out.insert(out.end(), vertex, vertex + 4);
  }
}

// Adds in 32 bits, then narrows to Index. The caller picks 16 bits only when the merged vertex
// count fits, so valid indices lose nothing. With an offset of 100, index 5 becomes 105.
template <typename Index>
void AppendMergedIndices(const MeshArraysView& source, uint32_t offset, std::vector<Index>& out) {
  const size_t start = out.size();
  out.resize(start + size_t(source.indexCount));
  Index* target = out.data() + start;
  if (source.indices16 != nullptr) {
    for (int32_t i = 0; i < source.indexCount; ++i) target[i] = static_cast<Index>(source.indices16[i] + offset);
  } else {
    for (int32_t i = 0; i < source.indexCount; ++i) target[i] = static_cast<Index>(source.indices32[i] + offset);
  }
}

}  // namespace

// Call it once the vertices and stride are final. At the limit of 65535 vertices the highest index
// is 65534, so narrowing is lossless.
void MeshArrays::StoreIndices(const std::vector<uint32_t>& indices) {
  shortIndices = VertexCount() <= kMaxShortIndexVertices;
  if (shortIndices) {
    indices16.assign(indices.begin(), indices.end());
    indices32.clear();
  } else {
    indices32 = indices;
    indices16.clear();
  }
}

void SplitMeshByPlane(const MeshArraysView& source, const SplitPlane& plane, MeshArrays& positive,
                      MeshArrays& negative) {
  PlaneSplitter(source, plane, positive, negative).Run();
}

void MergeMeshes(const MeshArraysView& a, const MeshArraysView& b, MeshArrays& merged) {
  merged = MeshArrays();
  merged.vertices.reserve((size_t(a.vertexCount) + size_t(b.vertexCount)) * 4);
  AppendMergedVertices(a, merged.vertices);
  AppendMergedVertices(b, merged.vertices);
  const bool bothShort = a.indices16 != nullptr && b.indices16 != nullptr;
  // Needs both vertex sets appended already: two 16-bit meshes of 40000 vertices make 80000, which
  // calls for 32 bits.
  merged.shortIndices = bothShort && merged.VertexCount() <= MeshArrays::kMaxShortIndexVertices;
  const uint32_t offset = static_cast<uint32_t>(a.vertexCount);
  if (merged.shortIndices) {
    merged.indices16.reserve(size_t(a.indexCount) + size_t(b.indexCount));
    AppendMergedIndices(a, 0, merged.indices16);
    AppendMergedIndices(b, offset, merged.indices16);
  } else {
    merged.indices32.reserve(size_t(a.indexCount) + size_t(b.indexCount));
    AppendMergedIndices(a, 0, merged.indices32);
    AppendMergedIndices(b, offset, merged.indices32);
  }
  merged.boxMin = glm::min(glm::min(merged.boxMin, a.boxMin), glm::min(a.boxMax, glm::min(b.boxMin, b.boxMax)));
  merged.boxMax = glm::max(glm::max(merged.boxMax, a.boxMin), glm::max(a.boxMax, glm::max(b.boxMin, b.boxMax)));
}
