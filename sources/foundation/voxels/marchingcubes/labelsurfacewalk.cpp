/*
 * Sorts cubes into one surface per distinct label by reducing their corners to an 8-bit case index
 * for each label. The constructor indexes the list by label value, so a corner's value leads to
 * its surface in one lookup. Polygonise then picks the labels a cube may concern, and
 * PolygoniseFor passes on the cases that have triangles. AppendTo comes after the last cube, since
 * it empties the surfaces.
 */
#include "foundation/voxels/marchingcubes/labelsurfacewalk.h"

#include <utility>

#include "foundation/voxels/marchingcubes/marchingcubes.h"

namespace {

// One entry for each 16-bit value, so any label or corner value indexes the position tables
// without a range check.
constexpr size_t kLabelValues = 65536;

// Label 1 gives 0x0001 and label 16 gives 0x8000; label 33 wraps round to 0x0001 again. Labels 17
// to 32, and 0, lose their bit in the cast and give 0, which every corner satisfies, so their
// cubes all come out as case 255 and yield no surface.
uint16_t LabelTargetBits(uint16_t label) {
  return static_cast<uint16_t>(uint32_t{1} << ((static_cast<uint32_t>(label) - 1u) % 32u));
}

}  // namespace

LabelSurfaceWalk::LabelSurfaceWalk(const std::vector<uint16_t>& labels, bool labelsAsBits)
    : m_labels(labels),
      m_labelsAsBits(labelsAsBits),
      m_firstPosition(kLabelValues, -1),
      m_lastPosition(kLabelValues, -1),
      m_surfaces(labels.size()) {
  m_targets.reserve(labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    // For the list {5, 9, 5}, label 5 gets first position 0 and last position 2.
    if (m_firstPosition[labels[i]] < 0) m_firstPosition[labels[i]] = static_cast<int32_t>(i);
    m_lastPosition[labels[i]] = static_cast<int32_t>(i);
    m_targets.push_back(LabelTargetBits(labels[i]));
  }
}

int LabelSurfaceWalk::CubeIndexOfValue(const uint16_t corners[8], uint16_t value) {
  int index = 0;
  for (int c = 0; c < 8; ++c) {
    if (corners[c] == value) index |= 1 << c;
  }
  return index;
}

int LabelSurfaceWalk::CubeIndexOfBits(const uint16_t corners[8], uint16_t target) {
  int index = 0;
  for (int c = 0; c < 8; ++c) {
    if ((corners[c] & target) == target) index |= 1 << c;
  }
  return index;
}

void LabelSurfaceWalk::Polygonise(const uint16_t corners[8], const glm::ivec3& origin, const glm::ivec3& levelSize,
                                  const glm::ivec3& regionEnd) {
  if (m_labelsAsBits) {
    for (size_t i = 0; i < m_labels.size(); ++i) {
      if (m_firstPosition[m_labels[i]] != static_cast<int32_t>(i)) continue;
      PolygoniseFor(i, CubeIndexOfBits(corners, m_targets[i]), origin, levelSize, regionEnd);
    }
    return;
  }
  // Only the values the corners hold can be separated, each once.
  for (int c = 0; c < 8; ++c) {
    const uint16_t value = corners[c];
    bool seen = false;
    for (int earlier = 0; earlier < c && !seen; ++earlier) seen = corners[earlier] == value;
    const int32_t position = m_firstPosition[value];
    if (seen || position < 0) continue;
    PolygoniseFor(static_cast<size_t>(position), CubeIndexOfValue(corners, value), origin, levelSize, regionEnd);
  }
}

void LabelSurfaceWalk::PolygoniseFor(size_t position, int cubeIndex, const glm::ivec3& origin,
                                     const glm::ivec3& levelSize, const glm::ivec3& regionEnd) {
  // With all corners on one side there is nothing to separate.
  if (cubeIndex == 0 || cubeIndex == 255) return;
  Surface& surface = m_surfaces[position];
  MarchingCubes::PolygoniseCube(surface.vertices, surface.triangles, cubeIndex, origin, levelSize, regionEnd);
}

void LabelSurfaceWalk::AppendTo(RasterResultStore& store) {
  for (size_t i = 0; i < m_labels.size(); ++i) {
    const uint16_t label = m_labels[i];
    // Every listing reads the surface at the label's first position, so the move must wait for the
    // last listing or later ones would find it emptied.
    Surface& surface = m_surfaces[static_cast<size_t>(m_firstPosition[label])];
    if (surface.triangles.empty()) continue;
    // A label listed more than once gets copies until its last listing.
    if (m_lastPosition[label] == static_cast<int32_t>(i)) {
      MarchingCubes::AppendRasterResult(store, std::move(surface.vertices), std::move(surface.triangles), label);
    } else {
      MarchingCubes::AppendRasterResult(store, surface.vertices, surface.triangles, label);
    }
  }
}
