#pragma once
// MaskColorTable: the colour of every 16-bit mask id, packed R (bits 0-7),
// G, B, A (bits 24-31). Empty until a colour map is assigned: every query
// then answers 0 or an empty string and every store does nothing.
#include <cstdint>
#include <string>
#include <vector>

class Raster;

class MaskColorTable {
 public:
  // One colour per 16-bit id; a 256 x 256 RGBA8 map holds exactly these.
  static constexpr size_t kColorCount = 65536;

  // Takes the colours from `map` when it is a 256 x 256 RGBA8 raster (id 0
  // is transparent whatever it stores) and returns true. Any other raster
  // empties the table and returns false, reading nothing of it.
  bool Assign(const Raster& map);
  size_t GetCount() const { return m_colors.size(); }
  // 0 for an id the table does not hold.
  uint32_t Get(uint32_t id) const;
  // Nothing for an id the table does not hold.
  void Set(uint32_t color, uint32_t id);
  // The bytes R, G, B as lower-case hexadecimal, two digits each, then
  // "ff": the stored alpha is not shown. Empty for an id the table does not
  // hold.
  std::string GetHexString(uint32_t id) const;

 private:
  std::vector<uint32_t> m_colors;
};
