#pragma once
// The colour maps of mask ids, kept in a project's metadata database: a
// 256 x 256 raster of RGBA8 texels in which texel (id & 255, id >> 8)
// holds the colour of mask id `id`, so one map covers all 65,536 ids. A
// project may hold several maps, numbered 0 to 255, each under the
// experiment key "maskColorMap::<number>".
//
// A map that was never stored starts from the default one: the colours of
// a fixed 24-entry palette repeated over the ids (id i gets entry i mod 24),
// fully opaque.
//
// Thread: any (the database serialises its own access).
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/voxels/raster/raster.h"

namespace ProjectIO {

class DBAccessor;

constexpr int kMaskColorMapSide = 256;
constexpr int kDefaultMaskColorCount = 24;

// "maskColorMap::" and the number in decimal (the name under an experiment).
std::string MaskColorMapName(int mapNumber);
// Red, green, blue and alpha of entry `index` mod 24 of the default palette.
uint32_t DefaultMaskColor(int index);
Raster DefaultMaskColorMap();
// `map` as a map of the right shape: a 256 x 256 RGBA8 raster is kept as it
// is, a 256 x 256 RGB8 one gains opaque alpha; anything else (another size,
// another type, an empty raster) gives an empty raster and a warning.
Raster ToMaskColorMap(const Raster& map);
// Reads map `mapNumber` of `experiment` (the default map when none is
// stored or the stored one cannot be used), sets red, green and blue of
// each id in `ids` from `rgba` (four bytes per id, alpha ignored), and
// stores the map again. Nothing happens when the experiment does not
// exist; ids without their four colour bytes are left alone (warned).
// False when nothing was stored.
bool UpdateMaskColorMap(DBAccessor& database, const std::string& experiment, const std::vector<uint16_t>& ids,
                        const std::vector<uint8_t>& rgba, uint8_t mapNumber);

}  // namespace ProjectIO
