/*
 * Keeps three lists per slot in step, so that one index names the same raster in each, and hands a
 * whole slot over by swapping.
 */
#include "foundation/voxels/marchingcubes/rasterresultstore.h"

#include <utility>

void RasterResultStore::Reset(bool perLabelSlots) {
  // Reset locks for itself, unlike Append, so its caller must not hold the mutex.
  std::lock_guard<std::mutex> lock(mutex);
  perLabel = perLabelSlots;
  const size_t slots = perLabelSlots ? kPerLabelSlotCount : 1;
  const size_t listed = perLabelSlots ? 0 : 1;
  triangleLists.assign(listed, {});
  vertexMaps.assign(listed, {});
  entryTriangleLists.assign(listed, {});
  counts.assign(slots, 0);
}

void RasterResultStore::Append(size_t slot, EdgeVertexMap vertices, EdgeTriangleList triangles,
                               EntryTriangleList entryTriangles) {
  // A first append to slot 4 makes five entries, four of them empty. `counts` does not grow here.
  if (slot >= triangleLists.size()) {
    triangleLists.resize(slot + 1);
    vertexMaps.resize(slot + 1);
    entryTriangleLists.resize(slot + 1);
  }
  triangleLists[slot].push_back(std::move(triangles));
  vertexMaps[slot].push_back(std::move(vertices));
  entryTriangleLists[slot].push_back(std::move(entryTriangles));
  ++counts[slot];
}

RasterResultStore::SlotLists RasterResultStore::TakeSlot(size_t slot) {
  SlotLists taken;
  // A slot past the last one appended to has no lists.
  if (slot >= triangleLists.size()) return taken;
  taken.triangleLists.swap(triangleLists[slot]);
  taken.vertexMaps.swap(vertexMaps[slot]);
  taken.entryTriangleLists.swap(entryTriangleLists[slot]);
  return taken;
}
