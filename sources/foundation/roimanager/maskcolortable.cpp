/*
 * Copies a colour map raster into a flat table indexed by mask id; lookups and stores test the id
 * against the table's size, which is either zero or the full colour count.
 */
#include "foundation/roimanager/maskcolortable.h"

#include <cstdio>
#include <cstring>

#include "foundation/voxels/raster/raster.h"

namespace {

constexpr int kMaskColorTableSide = 256;

bool IsMaskColorMapRaster(const Raster& map) {
  // The byte length is tested too, because Assign copies exactly that many bytes.
  return map.Valid() && map.GetDataType() == Raster::RGBA8 &&
         map.GetSize() == glm::ivec3(kMaskColorTableSide, kMaskColorTableSide, 1) &&
         map.GetLength() == MaskColorTable::kColorCount * sizeof(uint32_t);
}

}  // namespace

bool MaskColorTable::Assign(const Raster& map) {
  if (!IsMaskColorMapRaster(map)) {
    m_colors.clear();
    return false;
  }
  m_colors.assign(kColorCount, 0);
  std::memcpy(m_colors.data(), map.GetData(), kColorCount * sizeof(uint32_t));
  m_colors[0] = 0;
  return true;
}

uint32_t MaskColorTable::Get(uint32_t id) const { return id < m_colors.size() ? m_colors[id] : 0; }

void MaskColorTable::Set(uint32_t color, uint32_t id) {
  if (id < m_colors.size()) m_colors[id] = color;
}

std::string MaskColorTable::GetHexString(uint32_t id) const {
  if (id >= m_colors.size()) return {};
  const uint32_t color = m_colors[id];
  char text[9];
  // Red is the lowest byte, so 0x800010ff gives "ff1000ff"; the ninth character of the buffer is
  // the terminator.
  std::snprintf(text, sizeof(text), "%02x%02x%02xff", color & 0xffu, (color >> 8) & 0xffu, (color >> 16) & 0xffu);
  return text;
}
