#include "foundation/voxels/marchingcubes/walkcornerplaces.h"

#include <limits>

#include "misc/hugepages.h"

namespace {

// Owner of the thread's places of a map's insertions.
struct InsertionPlaces;

// Slots of a plane of the walk's grid points: three edges a point.
int64_t PlaneSlots(const glm::ivec3& regionStart, const glm::ivec3& regionEnd) {
  const int64_t pointsX = static_cast<int64_t>(regionEnd.x) - regionStart.x + 1;
  const int64_t pointsY = static_cast<int64_t>(regionEnd.y) - regionStart.y + 1;
  return 3 * pointsX * pointsY;
}

}  // namespace

bool WalkCornerPlaces::Fits(const glm::ivec3& regionStart, const glm::ivec3& regionEnd) {
  return regionEnd.x >= regionStart.x && regionEnd.y >= regionStart.y &&
         PlaneSlots(regionStart, regionEnd) <= kPlaneSlotsAtMost;
}

WalkCornerPlaces::WalkCornerPlaces(const glm::ivec3& regionStart, const glm::ivec3& regionEnd,
                                   const CubeEdgeEnds& edges, const EdgeVertexMap& vertices,
                                   const EdgeTriangleList& triangles)
    : m_start(regionStart),
      m_pointsX(static_cast<int64_t>(regionEnd.x) - regionStart.x + 1),
      m_planeSlots(static_cast<size_t>(PlaneSlots(regionStart, regionEnd))),
      m_vertices(vertices),
      m_tables(3 * m_planeSlots),
      m_corners(triangles.capacity()),
      m_cubeSlice(std::numeric_limits<int32_t>::min()) {
  for (size_t e = 0; e < edges.size(); ++e) {
    const glm::ivec3& end = edges[e].lowerEnd;
    m_steps[e] = static_cast<uint32_t>((end.y * m_pointsX + end.x) * 3 + edges[e].axis);
    m_nextPlane[e] = end.z;
    m_cornerSteps[e] = (end.z != 0 ? kNextPlane : 0) | m_steps[e];
  }
  // Left as the last walk wrote them: every slot a corner reads is written
  // by this walk first (see Finish).
  m_tables->resize(3 * m_planeSlots);
  // As much room as the walk's triangles have (unwritten room costs
  // nothing), unless the thread's list kept from a walk has it already.
  m_corners->clear();
  if (m_corners->capacity() < triangles.capacity()) {
    m_corners->reserve(triangles.capacity());
    AdviseHugePages(m_corners->data(), m_corners->capacity() * sizeof(EntryTriangle));
  }
}

void WalkCornerPlaces::EnterSlice(int32_t z) {
  ResolveBelow(z);
  m_pending.push_back({z, m_corners->size()});
  m_cubeSlice = z;
  m_planeStart = {static_cast<size_t>(z % 3) * m_planeSlots, static_cast<size_t>((z + 1) % 3) * m_planeSlots};
}

void WalkCornerPlaces::ResolveBelow(int32_t z) {
  const size_t inserted = m_vertices.Entries().size();
  EntryTriangle* const corners = m_corners->data();
  const uint32_t* const tables = m_tables->data();
  bool complete = true;
  size_t done = 0;
  // A slice's corners reach the plane above it, whose edges the next slice
  // of cubes inserts; two slices on, both planes are complete.
  for (; done < m_pending.size() && m_pending[done].z < z - 1; ++done) {
    const int32_t plane = m_pending[done].z;
    const uint32_t* const planes[2] = {tables + static_cast<size_t>(plane % 3) * m_planeSlots,
                                       tables + static_cast<size_t>((plane + 1) % 3) * m_planeSlots};
    const size_t end = done + 1 < m_pending.size() ? m_pending[done + 1].first : m_corners->size();
    for (size_t t = m_pending[done].first; t < end; ++t) {
      for (uint32_t& corner : corners[t]) {
        const uint32_t number = planes[corner >> kNextPlaneBit][corner & ~kNextPlane];
        complete &= number < inserted;
        corner = number;
      }
    }
  }
  if (!complete) m_complete = false;
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(done));
}

EntryTriangleList WalkCornerPlaces::Finish(EdgeVertexMap& vertices, bool keep) {
  ResolveBelow(std::numeric_limits<int32_t>::max());
  const KeptScratch<std::vector<uint32_t>, InsertionPlaces> places(m_vertices.Entries().size());
  vertices.Seal(&*places);
  if (!keep || !m_complete) return {};
  for (EntryTriangle& corners : *m_corners) {
    for (uint32_t& corner : corners) corner = (*places)[corner];
  }
  // The list itself goes to the store: the thread's next walk starts a
  // fresh one.
  return std::move(*m_corners);
}
