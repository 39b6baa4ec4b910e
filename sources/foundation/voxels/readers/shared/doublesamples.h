#pragma once
// Sources whose samples are 64-bit floats (NumPy's arrays of floats, as
// nibabel, tifffile and other Python writers save them) become projects of
// 32-bit floats: each double is narrowed on reading.
#include <cmath>
#include <limits>

// `value` as a float; beyond a float's range infinite of its sign, as a
// float cannot hold it. NaN stays NaN.
inline float NarrowToFloat(double value) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  if (std::fabs(value) > std::numeric_limits<float>::max()) return value > 0 ? kInfinity : -kInfinity;
  return static_cast<float>(value);
}
