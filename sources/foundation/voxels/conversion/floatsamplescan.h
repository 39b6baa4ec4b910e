#pragma once
// FloatSampleScan: finds the FloatSampleMapping a float source converts
// with, by reading every frame once before the conversion reads it again
// (plane by plane, or in slabs of at most 64 MiB from a source that reads
// any box): each channel's least and greatest finite sample. A
// channel whose samples all lie within 0 to 1 keeps them (least 0, greatest
// 1); one that leaves that range maps from its own least to its greatest,
// and a channel of one value outside it from that value to 0.
//
// Threads: the caller's.
#include <atomic>
#include <string>

#include "foundation/voxels/readers/dataprovider.h"
#include "projectfileio/floatsamplemapping.h"

class FloatSampleScan {
 public:
  // Scans a float source (FLOAT or HALF_FLOAT samples, 1 to 4 channels). False, with
  // `error` naming the planes of the read (and the cause the reader kept,
  // OpenRefusal), when a read fails, or saying so
  // when `stop` turned true first.
  static bool Run(DataProvider& source, const std::atomic<bool>& stop, ProjectIO::FloatSampleMapping& mapping,
                  std::string& error);

 private:
  struct Span;
  static void AddSlab(const Raster& slab, Span& span);
  static ProjectIO::FloatSampleMapping MappingOf(const Span& span, int channels);
};
