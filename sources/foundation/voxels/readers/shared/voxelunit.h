#pragma once
// The unit in which a reader states voxel sizes it knows in metres: the
// largest of nm, micrometres and mm that keeps the smaller of x and y at or
// above 1, else metres (no unit text). The micrometre text is the two bytes
// B5 6D (code page 1252 micro sign, then "m").
//
// MetresPer reads a length unit as files and projects spell it: symbols
// ("nm", "mm", the micrometre with either micro sign, in UTF-8 or code page
// 1252, or "um"), names ("micron", "micrometre", "nanometers", ...) and the
// angstrom; 0 for any other text ("pixel", "").
#include <string>

#include <glm/vec3.hpp>

struct VoxelUnit {
  glm::vec3 dimensions;  // x and y scaled to the unit; z as given
  std::string unit;
  double factor = 1.0;  // what x and y were multiplied by (metres to the unit)

  static VoxelUnit FromMetres(double x, double y, float z);
  static double MetresPer(const std::string& unit);
  // The unit as projects and hosts keep it, in UTF-8: the micrometre
  // spelled with either micro sign (UTF-8 or code page 1252) or "um" as
  // "μm" (Greek mu); any other text unchanged.
  static std::string AsUtf8(const std::string& unit);
};

inline constexpr const char* kMicrometreUnit = "\xB5m";
