#pragma once
// PlaneRowSource: a reader that can hand over a z plane row by row from
// where it decodes it, so that a conversion copies each row once, straight
// into its blocks, with no plane raster in between. A reader offers it by
// also deriving from this class; callers find it with dynamic_cast on the
// reader a DataProvider holds and fall back to ReadBlock when it is absent
// or declines a plane.
//
// Threads: as the reader's ReadBlock (several planes at once).
#include <cstdint>
#include <functional>

class PlaneRowSource {
 public:
  // Row y (0 to height - 1) of the plane: width voxels of the reader's
  // voxel type, unpadded. The pointer is valid during the call only.
  using RowSink = std::function<void(int y, const uint8_t* row)>;

  // Hands every row of plane z of `frame` to `sink`, each at least once and
  // in any order (a later delivery of a row replaces an earlier one); a
  // page that cannot be decoded ends with zero rows throughout, as
  // ReadBlock gives a zero plane. False, with nothing delivered, when the
  // plane is not read this way (the caller uses ReadBlock).
  virtual bool ReadPlaneRows(int z, int frame, const RowSink& sink) = 0;

 protected:
  ~PlaneRowSource() = default;
};
