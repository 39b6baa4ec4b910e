/*
 * Builds, checks and edits the rasters that map mask ids to colours. UpdateMaskColorMap runs the
 * whole path: it reads the stored map, brings it into RGBA8 form through ToMaskColorMap, falls
 * back to the default map, changes the given ids and stores the result. An invalid raster is the
 * sign of failure between these steps, so each step tests for it before touching texels.
 */
#include "projectfileio/maskcolormap.h"

#include <algorithm>
#include <array>
#include <exception>

#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/dbaccessor.h"

namespace ProjectIO {

namespace {

// Neighbouring ids differ in hue and brightness, so touching masks stay
// apart; packed as 0xAABBGGRR (red in the low byte).
constexpr std::array<uint32_t, kDefaultMaskColorCount> kDefaultColors{
    0xFF3C3CE6, 0xFF4BB43C, 0xFF19E1FF, 0xFFD86343, 0xFF3182F5, 0xFFB41E91, 0xFFF4D442, 0xFFE632F0,
    0xFF0CCFBF, 0xFFD4BEFA, 0xFF808000, 0xFFFFBEDC, 0xFF24639A, 0xFFC8FAFF, 0xFF000080, 0xFFC3FFAA,
    0xFF008080, 0xFFB1D8FF, 0xFF750000, 0xFFA9A9A9, 0xFF7A96FF, 0xFF5FD3A0, 0xFFE0A0C0, 0xFF40C0FF};

constexpr glm::ivec3 kMapSize{kMaskColorMapSide, kMaskColorMapSide, 1};

// The high byte of the id picks the row and the low byte the column, at four bytes a texel: id 259
// is row 1, column 3, byte 12. It fits RGBA8 maps of the full size only, and ids from 0 to 65,535.
uint8_t* Texel(Raster& map, int id) { return map.GetScanLinePtr(id >> 8) + (id & 255) * 4; }

bool HasMapShape(const Raster& map, Raster::DataType type) {
  return map.Valid() && map.GetDataType() == type && map.GetSize() == kMapSize;
}

// Gives an invalid raster alike for a map that is absent, unreadable or of the wrong shape, so the
// caller has one case to handle.
Raster ReadStored(const DBAccessor& database, const std::string& key) {
  try {
    const Raster stored = database.GetRaster(key, Raster());
    return stored.Valid() ? ToMaskColorMap(stored) : Raster();
  } catch (const std::exception& error) {
    LOG_WARNING("The mask colour map \"%s\" cannot be read (%s); the default map is used.", key.c_str(),
                error.what());
    return Raster();
  }
}

}  // namespace

std::string MaskColorMapName(int mapNumber) { return "maskColorMap::" + std::to_string(mapNumber); }

uint32_t DefaultMaskColor(int index) {
  const int entry = index % kDefaultMaskColorCount;
  // The remainder of a negative number is negative in C++: index -1 gives -1, which becomes entry
  // 23.
  return kDefaultColors[static_cast<size_t>(entry < 0 ? entry + kDefaultMaskColorCount : entry)];
}

Raster DefaultMaskColorMap() {
  Raster map = Raster::ConstructEmpty(Raster::RGBA8, kMapSize);
  if (!map.Valid()) return map;
  for (int id = 0; id < kMaskColorMapSide * kMaskColorMapSide; ++id) {
    const uint32_t color = DefaultMaskColor(id);
    uint8_t* texel = Texel(map, id);
    // The low byte goes first whatever the machine's byte order: 0xFF3C3CE6 is laid down as E6,
    // 3C, 3C, FF.
    for (int byte = 0; byte < 4; ++byte) texel[byte] = static_cast<uint8_t>(color >> (8 * byte));
  }
  return map;
}

Raster ToMaskColorMap(const Raster& map) {
  if (HasMapShape(map, Raster::RGBA8)) return map;
  if (HasMapShape(map, Raster::RGB8)) {
    Raster converted = Raster::ConstructEmpty(Raster::RGBA8, kMapSize);
    if (!converted.Valid()) return converted;
    for (int y = 0; y < kMaskColorMapSide; ++y) {
      const uint8_t* from = map.GetScanLinePtr(y);
      uint8_t* to = converted.GetScanLinePtr(y);
      for (int x = 0; x < kMaskColorMapSide; ++x) {
        to[x * 4] = from[x * 3];
        to[x * 4 + 1] = from[x * 3 + 1];
        to[x * 4 + 2] = from[x * 3 + 2];
        to[x * 4 + 3] = 255;
      }
    }
    return converted;
  }
  const glm::ivec3 size = map.GetSize();
  LOG_WARNING("A mask colour map of %d x %d x %d texels of type %d is not a 256 x 256 RGBA map; it is not used.",
              size.x, size.y, size.z, static_cast<int>(map.GetDataType()));
  return Raster();
}

bool UpdateMaskColorMap(DBAccessor& database, const std::string& experiment, const std::vector<uint16_t>& ids,
                        const std::vector<uint8_t>& rgba, uint8_t mapNumber) {
  if (!database.DoesDirectoryExist(experiment)) return false;
  const std::string key = experiment + "::" + MaskColorMapName(mapNumber);
  // A key that is too long is refused before anything is read or changed.
  if (key.size() >= DBAccessor::kMaxKeyBytes) return false;
  Raster map = ReadStored(database, key);
  if (!map.Valid()) map = DefaultMaskColorMap();
  if (!map.Valid()) return false;
  if (rgba.size() / 4 < ids.size()) {
    LOG_WARNING("%zu mask ids come with colours for %zu; the others keep theirs.", ids.size(), rgba.size() / 4);
  }
  // The division drops an incomplete colour at the end: 10 bytes for 3 ids colour the first 2.
  // Where an id occurs twice, its later colour wins.
  const size_t colored = std::min(ids.size(), rgba.size() / 4);
  for (size_t i = 0; i < colored; ++i) {
    uint8_t* texel = Texel(map, ids[i]);
    // Byte 3 is skipped, so the texel keeps the alpha it had.
    for (int byte = 0; byte < 3; ++byte) texel[byte] = rgba[i * 4 + static_cast<size_t>(byte)];
  }
  database.PutValue(key, map);
  return true;
}

}  // namespace ProjectIO
