#pragma once
// RasterResultStore: the per-raster results of one mask-to-mesh run, one
// slot per label (label L fills slot L - 1). Raster jobs append under the
// mutex (MarchingCubes::AppendRasterResult); the assembly reads the slots
// without it once every job has finished.
//
// Ownership: a member of the mesh manager, reset before each run.
// Thread: Reset and the appends on any thread, under m_mutex; the reads of
// the assembly only after the last append.
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/voxels/marchingcubes/edgevertexmap.h"

// Three EdgeKeys in emission order.
using EdgeTriangle = std::array<EdgeKey, 3>;
using EdgeTriangleList = std::vector<EdgeTriangle>;
// The same triangle as the places of its corners' keys in the raster's
// sealed vertex map.
using EntryTriangle = std::array<uint32_t, 3>;
using EntryTriangleList = std::vector<EntryTriangle>;

struct RasterResultStore {
  // Slots with one surface per label, and with a single surface (label 1).
  static constexpr size_t kPerLabelSlotCount = 65535;

  // Guards the four per-slot fields below.
  std::mutex mutex;
  // The three lists below reach as far as the last slot appended to (a
  // run of one label L holds L of them, not 65535: sizing them all at each
  // run's start took some 3 ms of fresh memory); `counts` holds every slot.
  // Per slot, one triangle list per appended raster.
  std::vector<std::vector<EdgeTriangleList>> triangleLists;
  // Per slot, the vertex maps in the order of triangleLists.
  std::vector<std::vector<EdgeVertexMap>> vertexMaps;
  // Per slot, in the order of triangleLists: each raster's triangles as
  // places in its map, found by its walk, or an empty list when the walk
  // did not find them (the assembly then looks the keys up).
  std::vector<std::vector<EntryTriangleList>> entryTriangleLists;
  // Per slot, the number of appended rasters.
  std::vector<int32_t> counts;
  bool perLabel = false;

  // Empties every slot and sizes the store for one surface per label
  // (kPerLabelSlotCount slots) or a single one.
  void Reset(bool perLabelSlots);
  // Appends one raster's lists to `slot` (below SlotCount()), the caller
  // holding the mutex.
  void Append(size_t slot, EdgeVertexMap vertices, EdgeTriangleList triangles, EntryTriangleList entryTriangles);
  // One slot's lists, taken out of the store.
  struct SlotLists {
    std::vector<EdgeTriangleList> triangleLists;
    std::vector<EdgeVertexMap> vertexMaps;
    std::vector<EntryTriangleList> entryTriangleLists;
  };
  // Moves `slot`'s lists out (its count stays; an unknown slot gives
  // none). A run's lists are its largest memory, some 560 MB for a dense
  // mask of 512^3: the assembly takes a slot's once it is welded and frees
  // them when it likes, instead of the store keeping them until the next
  // run. Thread: while no one else reads or appends to that slot.
  SlotLists TakeSlot(size_t slot);
  size_t SlotCount() const { return counts.size(); }
};
