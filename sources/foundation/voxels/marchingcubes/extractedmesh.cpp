#include "foundation/voxels/marchingcubes/extractedmesh.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "taskmanager/assemblythreads.h"
#include "foundation/voxels/marchingcubes/vertexsets.h"
#include "misc/hugepages.h"

namespace {

glm::vec3 ExtractedVertexPosition(const MeshVertex& vertex) { return {vertex.x, vertex.y, vertex.z}; }

// Below this many triangles the packed normals stay on one thread.
constexpr uint64_t kParallelNormalTriangles = uint64_t{1} << 16;

using CornerPair = std::pair<uint64_t, uint64_t>;

// The corner pairs of one stretch of triangles that joined two sets when
// its triangles were united in order on sets of the stretch's own, in that
// order: `own` the pairs of the sets whose vertices no other stretch's
// triangles use (whole components), `reaching` the rest.
struct StretchComponentPairs {
  std::vector<CornerPair> own;
  std::vector<CornerPair> reaching;
};

// Stretches of triangles or vertices a thread of the component search.
constexpr size_t kStretchesPerThread = 4;

// The stretches of a listing of `triangles` triangles on `threads` threads.
size_t StretchesFor(size_t threads, uint64_t triangles) {
  return threads == 1 ? 1 : std::max<size_t>(1, std::min<uint64_t>(kStretchesPerThread * threads, triangles));
}

// The bits set in `word`, counted in registers: the build targets no
// popcount instruction, and std::popcount then calls a library routine
// that looks bytes up in a table, a cost paid for every triangle corner.
uint64_t CountBits(uint64_t word) {
  word -= (word >> 1) & 0x5555555555555555ull;
  word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
  word = (word + (word >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return (word * 0x0101010101010101ull) >> 56;
}

// The vertices a stretch of triangles uses, numbered 0, 1, ... in
// ascending order: one bit per vertex of [low, high] and the count of bits
// set before each word. A stretch's triangles may come from rasters across
// the whole mesh, so sets over [low, high] itself would be nearly the
// mesh's size in every stretch, fresh memory first touched each time.
class UsedVertexNumbers {
 public:
  UsedVertexNumbers(const MeshIndex* corners, uint64_t count, uint64_t low, uint64_t high)
      : m_low(low), m_words((high - low) / 64 + 1, 0), m_before(m_words.size()) {
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t bit = corners[i] - low;
      m_words[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    for (size_t w = 0; w < m_words.size(); ++w) {
      m_before[w] = m_count;
      m_count += CountBits(m_words[w]);
    }
  }
  uint64_t Count() const { return m_count; }
  // Calls visit(vertex, number) for every used vertex, in ascending order.
  template <typename Visit>
  void ForEachUsed(Visit visit) const {
    uint64_t number = 0;
    for (size_t w = 0; w < m_words.size(); ++w) {
      for (uint64_t bits = m_words[w]; bits != 0; bits &= bits - 1) {
        visit(m_low + 64 * w + static_cast<uint64_t>(std::countr_zero(bits)), number++);
      }
    }
  }
  // The number of a vertex the stretch uses.
  uint64_t NumberOf(uint64_t vertex) const {
    const uint64_t bit = vertex - m_low;
    const uint64_t lower = m_words[bit / 64] & ((uint64_t{1} << (bit % 64)) - 1);
    return m_before[bit / 64] + CountBits(lower);
  }

 private:
  uint64_t m_low;
  std::vector<uint64_t> m_words;
  std::vector<uint64_t, UnwrittenAllocator<uint64_t>> m_before;
  uint64_t m_count = 0;
};

// Unites the corner pairs (0, 1) and (1, 2) of triangles [first, last) in
// `sets`, corner c being set element elementOf(c); with `joined`, appends
// the pairs (as mesh vertices) that joined two sets, in order. The third
// pair of a triangle never joins: its corners meet through the second.
// Corner 1's root is found once, for both of its pairs.
template <typename ElementOf>
void UniteCornerPairs(VertexSets& sets, const MeshIndex* indices, uint64_t first, uint64_t last, ElementOf elementOf,
                      std::vector<CornerPair>* joined) {
  for (uint64_t t = first; t < last; ++t) {
    const MeshIndex* corner = indices + 3 * t;
    const uint64_t elements[3] = {elementOf(corner[0]), elementOf(corner[1]), elementOf(corner[2])};
    uint64_t root = sets.FindRoot(elements[0]);
    for (int k = 0; k < 2; ++k) {
      const uint64_t next = sets.FindRoot(elements[k + 1]);
      VertexSets::Union found;
      const bool joins = sets.UniteRoots(root, next, found);
      root = joins ? found.top : next;
      if (joins && joined != nullptr) joined->emplace_back(corner[k], corner[k + 1]);
    }
  }
}

void UniteEach(VertexSets& sets, const std::vector<CornerPair>& pairs) {
  for (const auto& [a, b] : pairs) sets.Unite(a, b);
}

// Which stretch of triangles uses a vertex, per vertex: none, one (its
// number) or several.
constexpr uint32_t kNoStretch = UINT32_MAX;
constexpr uint32_t kSeveralStretches = UINT32_MAX - 1;

// Marks `vertex` in `users` as used by `stretch`, or by several stretches
// once another one has marked it; every stretch marks on its own thread at
// once, and a stretch may mark a vertex more than once.
void MarkUser(uint32_t* users, uint64_t vertex, uint32_t stretch) {
  std::atomic_ref<uint32_t> user(users[vertex]);
  uint32_t seen = user.load(std::memory_order_relaxed);
  if (seen == stretch || seen == kSeveralStretches) return;
  if (seen == kNoStretch && user.compare_exchange_strong(seen, stretch, std::memory_order_relaxed)) return;
  if (seen != stretch) user.store(kSeveralStretches, std::memory_order_relaxed);
}

UsedVertexNumbers VerticesUsedBy(const MeshIndex* indices, uint64_t first, uint64_t last) {
  if (first == last) return UsedVertexNumbers(indices, 0, 0, 0);
  const auto [low, high] = std::minmax_element(indices + 3 * first, indices + 3 * last);
  return UsedVertexNumbers(indices + 3 * first, 3 * (last - first), *low, *high);
}

// A stretch of triangles [first, last) united on sets of its own, over the
// vertices it uses, and the corner pairs that joined two of them, in order.
// Every pair left out joins corners that an earlier pair of the same
// stretch has joined, so uniting just these pairs, stretch by stretch in
// triangle order, builds the sets and representatives that uniting every
// triangle does. A set of the stretch whose vertices no other stretch uses
// is a whole component that no other stretch's pairs reach: its pairs (its
// own pairs) can be united apart from the rest, on another thread, and
// only the reaching pairs need the order across stretches.
class StretchUnions {
 public:
  StretchUnions(const MeshIndex* indices, uint64_t first, uint64_t last)
      : m_used(VerticesUsedBy(indices, first, last)), m_sets(m_used.Count()) {
    // A joining pair joins two of the used vertices' sets: fewer pairs than
    // used vertices, so the list never grows by copying.
    m_reaching.reserve(m_used.Count());
    UniteCornerPairs(m_sets, indices, first, last, [this](uint64_t vertex) { return m_used.NumberOf(vertex); },
                     &m_reaching);
  }
  // Marks every vertex the stretch uses in `users` (one entry a mesh
  // vertex, kNoStretch until a stretch marks it), as MarkUser does.
  void MarkUsers(uint32_t* users, uint32_t stretch) const {
    m_used.ForEachUsed([users, stretch](uint64_t vertex, uint64_t) { MarkUser(users, vertex, stretch); });
  }
  // Once every stretch has marked `users`: moves the pairs of the sets
  // that only this stretch's vertices make up to the own pairs, keeping
  // the order of both lists.
  void SeparateOwnPairs(const uint32_t* users, uint32_t stretch) {
    std::vector<uint8_t> reaches(m_used.Count(), 0);
    m_used.ForEachUsed([&](uint64_t vertex, uint64_t number) {
      if (users[vertex] != stretch) reaches[m_sets.RootOf(number)] = 1;
    });
    // Never touched beyond the pairs written, so reserving them all is free.
    m_own.reserve(m_reaching.size());
    size_t kept = 0;
    for (const CornerPair& pair : m_reaching) {
      if (reaches[m_sets.RootOf(m_used.NumberOf(pair.first))]) {
        m_reaching[kept++] = pair;
      } else {
        m_own.push_back(pair);
      }
    }
    m_reaching.resize(kept);
  }
  // The pairs, split; the stretch keeps none.
  StretchComponentPairs TakePairs() { return {std::move(m_own), std::move(m_reaching)}; }

 private:
  UsedVertexNumbers m_used;
  VertexSets m_sets;
  std::vector<CornerPair> m_reaching;
  std::vector<CornerPair> m_own;
};

// Triangles a representative has, counted over a stretch of triangles:
// neighbouring triangles mostly share one, so runs are counted first.
std::unordered_map<uint64_t, uint64_t> CountTrianglesOfRepresentatives(const uint64_t* triangleComponent,
                                                                       uint64_t first, uint64_t last) {
  std::unordered_map<uint64_t, uint64_t> counts;
  uint64_t t = first;
  while (t < last) {
    const uint64_t representative = triangleComponent[t];
    const uint64_t runStart = t;
    while (t < last && triangleComponent[t] == representative) ++t;
    counts[representative] += t - runStart;
  }
  return counts;
}

}  // namespace

std::shared_ptr<ExtractedMesh> ExtractedMesh::Create(uint64_t vertexCount, uint64_t triangleCount) {
  if (vertexCount > std::numeric_limits<MeshIndex>::max()) {
    throw std::length_error("an extracted mesh of " + std::to_string(vertexCount) + " vertices has more than its indices number");
  }
  auto mesh = std::make_shared<ExtractedMesh>();
  mesh->vertexCount = vertexCount;
  // Left unwritten: the callers write every vertex and index, on several
  // threads. A large mesh's arrays go on huge pages, whose first touches
  // cost a fraction of small pages'.
  mesh->vertices.resize(vertexCount);
  mesh->triangleCount = triangleCount;
  mesh->indices = std::make_unique_for_overwrite<MeshIndex[]>(3 * triangleCount);
  AdviseHugePages(mesh->vertices.data(), vertexCount * sizeof(MeshVertex));
  AdviseHugePages(mesh->indices.get(), 3 * triangleCount * sizeof(MeshIndex));
  return mesh;
}

void ExtractedMesh::ComputePackedNormals(size_t threads) {
  std::vector<glm::vec3, UnwrittenAllocator<glm::vec3>> sums(vertexCount);
  threads = AssemblyThreads::Count(threads, triangleCount, kParallelNormalTriangles);
  const size_t stretches = threads == 1 ? 1 : std::min<uint64_t>(kStretchesPerThread * threads, triangleCount);
  // Each vertex's sum takes its triangles' normals in triangle order, as
  // one pass over the triangles would, so the packed bytes do not depend
  // on the threads: a vertex only one stretch's triangles use is summed by
  // that stretch alone, and the normals bound for a vertex several
  // stretches use are added afterwards in stretch order.
  std::vector<uint32_t, UnwrittenAllocator<uint32_t>> users(vertexCount);
  AssemblyThreads::RunStretches(vertexCount, stretches, threads, [&](size_t, uint64_t first, uint64_t last) {
    std::fill(sums.begin() + first, sums.begin() + last, glm::vec3(0.0f));
    std::fill(users.begin() + first, users.begin() + last, kNoStretch);
  });
  if (stretches > 1) {
    AssemblyThreads::RunStretches(triangleCount, stretches, threads, [&](size_t s, uint64_t first, uint64_t last) {
      for (uint64_t c = 3 * first; c < 3 * last; ++c) MarkUser(users.data(), indices[c], static_cast<uint32_t>(s));
    });
  }
  std::vector<std::vector<std::pair<uint64_t, glm::vec3>>> shared(stretches);
  AssemblyThreads::RunStretches(triangleCount, stretches, threads, [&](size_t s, uint64_t first, uint64_t last) {
    for (uint64_t t = first; t < last; ++t) {
      const MeshIndex* corner = &indices[3 * t];
      const glm::vec3 p0 = ExtractedVertexPosition(vertices[corner[0]]);
      const glm::vec3 p1 = ExtractedVertexPosition(vertices[corner[1]]);
      const glm::vec3 p2 = ExtractedVertexPosition(vertices[corner[2]]);
      const glm::vec3 faceNormal = MeshTriangleNormal(p0, p1, p2);
      for (int k = 0; k < 3; ++k) {
        if (stretches == 1 || users[corner[k]] == s) {
          sums[corner[k]] += faceNormal;
        } else {
          shared[s].emplace_back(corner[k], faceNormal);
        }
      }
    }
  });
  for (const auto& stretch : shared) {
    for (const auto& [vertex, faceNormal] : stretch) sums[vertex] += faceNormal;
  }
  AssemblyThreads::RunStretches(vertexCount, stretches, threads, [&](size_t, uint64_t first, uint64_t last) {
    uint64_t v = first;
    for (uint32_t words[4]; v + 4 <= last; v += 4) {
      PackFourMeshNormals(&sums[v], words);
      for (int k = 0; k < 4; ++k) std::memcpy(vertices[v + k].normal, &words[k], sizeof(words[k]));
    }
    for (; v < last; ++v) PackMeshNormal(sums[v], vertices[v].normal);
  });
}

void ExtractedMesh::FindComponents(size_t threads) {
  threads = std::clamp<size_t>(threads, 1, std::max<uint64_t>(triangleCount, 1));
  // Several stretches a thread, so that a thread slowed down by others on
  // the machine leaves its later stretches to the rest.
  const size_t stretches = threads == 1 ? 1 : std::min<uint64_t>(kStretchesPerThread * threads, triangleCount);
  if (stretches == 1) {
    VertexSets sets(vertexCount);
    UniteCornerPairs(sets, indices.get(), 0, triangleCount, [](uint64_t vertex) { return vertex; }, nullptr);
    ListComponents(sets, 1);
    return;
  }
  std::vector<uint32_t, UnwrittenAllocator<uint32_t>> users(vertexCount);
  AssemblyThreads::RunStretches(vertexCount, stretches, threads, [&](size_t, uint64_t first, uint64_t last) {
    std::fill(users.begin() + first, users.begin() + last, kNoStretch);
  });
  std::vector<std::unique_ptr<StretchUnions>> unions(stretches);
  AssemblyThreads::RunStretches(triangleCount, stretches, threads, [&](size_t s, uint64_t first, uint64_t last) {
    unions[s] = std::make_unique<StretchUnions>(indices.get(), first, last);
    unions[s]->MarkUsers(users.data(), static_cast<uint32_t>(s));
  });
  std::vector<StretchComponentPairs> pairs(stretches);
  AssemblyThreads::Run(stretches, threads, [&](size_t s) {
    unions[s]->SeparateOwnPairs(users.data(), static_cast<uint32_t>(s));
    pairs[s] = unions[s]->TakePairs();
  });
  VertexSets sets(vertexCount, threads);
  // The first task unites the reaching pairs in stretch order while each
  // other task unites one stretch's own pairs: the sets they touch are apart.
  AssemblyThreads::Run(stretches + 1, threads, [&](size_t part) {
    if (part > 0) return UniteEach(sets, pairs[part - 1].own);
    for (const auto& stretch : pairs) UniteEach(sets, stretch.reaching);
  });
  ListComponents(sets, threads);
}

void ExtractedMesh::ListComponents(const VertexSets& sets, size_t threads) {
  threads = std::max<size_t>(threads, 1);
  const size_t stretches = StretchesFor(threads, triangleCount);
  std::vector<uint64_t, UnwrittenAllocator<uint64_t>> rootOf(vertexCount);
  AdviseHugePages(rootOf.data(), vertexCount * sizeof(uint64_t));
  // Per stretch of vertices, its representatives of sets large enough to
  // be listed, in vertex order.
  std::vector<std::vector<std::pair<uint64_t, uint64_t>>> largeSets(stretches);
  AssemblyThreads::RunStretches(vertexCount, stretches, threads, [&](size_t s, uint64_t first, uint64_t last) {
    for (uint64_t v = first; v < last; ++v) {
      rootOf[v] = sets.RepresentativeOf(v);
      if (rootOf[v] == v && sets.SizeOf(v) > kComponentMinimum) largeSets[s].emplace_back(v, sets.SizeOf(v));
    }
  });
  std::vector<std::pair<uint64_t, uint64_t>> large;
  for (const auto& stretch : largeSets) large.insert(large.end(), stretch.begin(), stretch.end());
  ListComponents(
      [&](uint64_t first, uint64_t last, uint64_t* out) {
        for (uint64_t t = first; t < last; ++t) out[t - first] = rootOf[indices[3 * t]];
      },
      large, threads);
}

void ExtractedMesh::ListComponents(const RepresentativesOf& representativesOf,
                                   const std::vector<std::pair<uint64_t, uint64_t>>& large, size_t threads) {
  threads = std::max<size_t>(threads, 1);
  const size_t stretches = StretchesFor(threads, triangleCount);
  triangleComponent = std::make_unique_for_overwrite<uint64_t[]>(triangleCount);
  AdviseHugePages(triangleComponent.get(), triangleCount * sizeof(uint64_t));
  std::vector<std::unordered_map<uint64_t, uint64_t>> stretchCounts(stretches);
  AssemblyThreads::RunStretches(triangleCount, stretches, threads, [&](size_t s, uint64_t first, uint64_t last) {
    representativesOf(first, last, triangleComponent.get() + first);
    stretchCounts[s] = CountTrianglesOfRepresentatives(triangleComponent.get(), first, last);
  });
  std::unordered_map<uint64_t, uint64_t> trianglesOfRoot = std::move(stretchCounts[0]);
  for (size_t s = 1; s < stretches; ++s) {
    for (const auto& [representative, count] : stretchCounts[s]) trianglesOfRoot[representative] += count;
  }
  // Listed by representative vertex, so component numbers are reproducible.
  componentCount = 0;
  componentRoots.clear();
  componentVertexCounts.clear();
  componentTriangleCounts.clear();
  for (const auto& [root, vertices] : large) {
    const auto counted = trianglesOfRoot.find(root);
    const uint64_t triangles = counted == trianglesOfRoot.end() ? 0 : counted->second;
    if (triangles <= kComponentMinimum) continue;
    componentRoots.push_back(root);
    componentVertexCounts.push_back(vertices);
    componentTriangleCounts.push_back(triangles);
    ++componentCount;
  }
}

void ExtractedMesh::GrowBounds(float x, float y, float z) {
  const float position[3] = {x, y, z};
  for (int axis = 0; axis < 3; ++axis) {
    boundsMin[axis] = std::min(boundsMin[axis], position[axis]);
    boundsMax[axis] = std::max(boundsMax[axis], position[axis]);
  }
}

NormalMapping NormalMappingOf(const glm::mat4& transform) {
  const glm::mat3 linear(transform);
  const float scale = linear[0][0];
  if (linear == glm::mat3(scale) && scale > 0.0f) return {};
  // A flattened axis (a voxel size of 0) has no inverse: the normals are
  // left as they were rather than made of infinities.
  const float determinant = glm::determinant(linear);
  if (!std::isfinite(determinant) || determinant == 0.0f) return {};
  return {false, glm::transpose(glm::inverse(linear))};
}

void TransformMeshVertices(ExtractedMesh& mesh, const glm::mat4& transform, bool growBounds, size_t threads) {
  const NormalMapping normals = NormalMappingOf(transform);
  threads = AssemblyThreads::Count(threads, mesh.vertexCount, kParallelNormalTriangles);
  const size_t stretches = threads == 1 ? 1 : std::min<uint64_t>(kStretchesPerThread * threads, mesh.vertexCount);
  // Each stretch grows bounds of its own; the lowest and highest of them
  // are those of one pass.
  std::vector<std::pair<glm::vec3, glm::vec3>> bounds(stretches, {glm::vec3(1.0e12f), glm::vec3(-1.0e24f)});
  AssemblyThreads::RunStretches(mesh.vertexCount, stretches, threads, [&](size_t s, uint64_t first, uint64_t last) {
    for (uint64_t v = first; v < last; ++v) {
      MeshVertex& vertex = mesh.vertices[v];
      const glm::vec4 mapped = transform * glm::vec4(vertex.x, vertex.y, vertex.z, 1.0f);
      vertex.x = mapped.x;
      vertex.y = mapped.y;
      vertex.z = mapped.z;
      if (!normals.keeps) MapPackedNormal(normals.matrix, vertex.normal);
      if (!growBounds) continue;
      bounds[s].first = glm::min(bounds[s].first, glm::vec3(mapped));
      bounds[s].second = glm::max(bounds[s].second, glm::vec3(mapped));
    }
  });
  if (!growBounds) return;
  for (const auto& [low, high] : bounds) {
    for (int axis = 0; axis < 3; ++axis) {
      mesh.boundsMin[axis] = std::min(mesh.boundsMin[axis], low[axis]);
      mesh.boundsMax[axis] = std::max(mesh.boundsMax[axis], high[axis]);
    }
  }
}
