#include "foundation/voxels/marchingcubes/rasterresultstore.h"

void RasterResultStore::Reset(bool perLabelSlots) {
  std::lock_guard<std::mutex> lock(mutex);
  perLabel = perLabelSlots;
  const size_t slots = perLabelSlots ? kPerLabelSlotCount : 1;
  triangleLists.assign(slots, {});
  vertexMaps.assign(slots, {});
  entryTriangleLists.assign(slots, {});
  counts.assign(slots, 0);
}

RasterResultStore::SlotLists RasterResultStore::TakeSlot(size_t slot) {
  SlotLists taken;
  if (slot >= counts.size()) return taken;
  taken.triangleLists.swap(triangleLists[slot]);
  taken.vertexMaps.swap(vertexMaps[slot]);
  taken.entryTriangleLists.swap(entryTriangleLists[slot]);
  return taken;
}
