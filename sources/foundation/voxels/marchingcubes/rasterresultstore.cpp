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
