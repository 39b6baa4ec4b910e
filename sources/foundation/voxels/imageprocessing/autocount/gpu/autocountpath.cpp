/*
 * Chooses between two paths by one yes-or-no test, made on a given renderer name or on the current
 * context.
 */
#include "foundation/voxels/imageprocessing/autocount/gpu/autocountpath.h"

#include "nqframework/nqrender/gldiagnostics.h"

AutoCountPath::Kind AutoCountPath::ForRenderer(std::string_view renderer) {
  return NamesSoftwareRasteriser(renderer) ? Kind::kCpuPasses : Kind::kGpuFilters;
}

AutoCountPath::Kind AutoCountPath::ForCurrentContext() {
  return HasSoftwareRasteriser() ? Kind::kCpuPasses : Kind::kGpuFilters;
}
