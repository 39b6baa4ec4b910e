/*
 * Converts between metres and the units voxel sizes are written in: picks a readable unit for a
 * size, looks up the metres in a named unit, and settles on one spelling of the micrometre.
 */
#include "foundation/voxels/readers/shared/voxelunit.h"

#include <algorithm>
#include <map>

VoxelUnit VoxelUnit::FromMetres(double x, double y, float z) {
  struct Scale {
    double below;
    double factor;
    const char* unit;
  };
  static constexpr Scale kScales[] = {{1e-6, 1e9, "nm"}, {0.001, 1e6, kMicrometreUnit}, {1.0, 1000.0, "mm"}};
  const double smaller = std::min(x, y);
  // The bounds ascend, so the first match is the smallest fitting unit. The smaller of x and y
  // decides for both: 2.5e-7 and 3e-6 become 250 and 3000 nm. z passes through unscaled, and from
  // 1 metre up the unit stays empty.
  for (const Scale& scale : kScales) {
    if (smaller < scale.below) {
      return {glm::vec3(float(x * scale.factor), float(y * scale.factor), z), scale.unit,
              scale.factor};
    }
  }
  return {glm::vec3(float(x), float(y), z), "", 1.0};
}

double VoxelUnit::MetresPer(const std::string& unit) {
  // Matching is exact, including case. The micro sign is accepted as UTF-8, as a single Latin-1
  // byte and as a literal backslash escape; 0 marks an unknown unit, so check before dividing.
  static const std::map<std::string, double> kUnits = {
      {"m", 1.0},           {"meter", 1.0},        {"meters", 1.0},       {"metre", 1.0},
      {"metres", 1.0},      {"cm", 1e-2},          {"centimeter", 1e-2},  {"centimeters", 1e-2},
      {"centimetre", 1e-2}, {"centimetres", 1e-2}, {"mm", 1e-3},          {"millimeter", 1e-3},
      {"millimeters", 1e-3}, {"millimetre", 1e-3}, {"millimetres", 1e-3}, {"micron", 1e-6},
      {"microns", 1e-6},    {"micrometer", 1e-6},  {"micrometers", 1e-6}, {"micrometre", 1e-6},
      {"micrometres", 1e-6}, {"um", 1e-6},         {"\\u00B5m", 1e-6},   {"\xC2\xB5m", 1e-6},
      {"\xCE\xBCm", 1e-6},  {"\xB5m", 1e-6},       {"nm", 1e-9},          {"nanometer", 1e-9},
      {"nanometers", 1e-9}, {"nanometre", 1e-9},   {"nanometres", 1e-9},  {"pm", 1e-12},
      {"\xC3\x85", 1e-10},  {"\xE2\x84\xAB", 1e-10}, {"angstrom", 1e-10}};
  const auto known = kUnits.find(unit);
  return known == kUnits.end() ? 0.0 : known->second;
}

std::string VoxelUnit::AsUtf8(const std::string& unit) {
  if (unit == kMicrometreUnit || unit == "\xC2\xB5m" || unit == "um") return "\xCE\xBCm";
  return unit;
}
