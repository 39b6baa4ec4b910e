/*
 * Creates volume files by running Python scripts, and computes the sample values a reader should
 * return for them. A test writes a fixture from a recipe, reads it back, and compares SampleAt
 * with ExpectedSample applied to PatternValue. The arithmetic here has to stay in step with the
 * scripts, or correct readers would fail their tests.
 */
#include "foundation/voxels/volumefixturescripts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <glm/gtc/packing.hpp>

namespace voxel_fixtures {

namespace {

bool RunScript(const char* script, const std::string& target, const std::string& recipe) {
  // The single quotes let the double quotes and spaces of a JSON recipe pass through the shell
  // unchanged.
  const std::string command =
      std::string("/usr/bin/python3 ") + script + " '" + target + "' '" + recipe + "'";
  return std::system(command.c_str()) == 0;
}

// `value` rounded to the nearest half float, ties to even, as NumPy
// rounds (normal and subnormal halves; no overflow).
double HalfRounded(double value) {
  if (value == 0) return 0;
  int exponent = 0;
  std::frexp(value, &exponent);
  // A half float has 11 significant bits, and frexp returns a fraction from 0.5 up to 1, so
  // neighbours lie 2^(exponent - 11) apart, but never closer than 2^-24, the subnormal step. For
  // 2049 the exponent is 12 and the spacing 2; the tie at 1024.5 goes to 1024, giving 2048.
  const double spacing = std::ldexp(1.0, std::max(exponent - 11, -24));
  return std::nearbyint(value / spacing) * spacing;
}

}  // namespace

bool WriteImarisFixture(const std::string& path, const std::string& recipe) {
  return RunScript(VOXEL_IMARIS_FIXTURE_SCRIPT, path, recipe);
}

bool WriteZarrFixture(const std::string& folder, const std::string& recipe) {
  return RunScript(VOXEL_ZARR_FIXTURE_SCRIPT, folder, recipe);
}

bool WriteTCFFixture(const std::string& path, const std::string& recipe) {
  return RunScript(VOXEL_TCF_FIXTURE_SCRIPT, path, recipe);
}

uint64_t PatternValue(int t, int c, int z, int y, int x, int level) {
  return uint64_t(level) * 17011 + uint64_t(t) * 7001 + uint64_t(c) * 1031 + uint64_t(z) * 131 +
         uint64_t(y) * 13 + uint64_t(x);
}

double ExpectedSample(uint64_t pattern, int bytes, bool isSigned, bool isFloat) {
  if (isFloat && bytes == 2) return HalfRounded(pattern * 0.25);
  if (isFloat) return static_cast<double>(static_cast<float>(pattern * 0.25));
  const uint64_t range = bytes == 4 ? (uint64_t(1) << 32) : (uint64_t(1) << (8 * bytes));
  uint64_t value = pattern % range;
  // For 16 bits, 40000 becomes (40000 + 32768) % 65536 = 7232.
  if (isSigned) value = (value + range / 2) % range;
  return static_cast<double>(value);
}

double SampleAt(const Raster& raster, int x, int y, int z, int channel) {
  const int bytes = Raster::GetSampleSize(raster.GetDataType());
  const uint8_t* voxel =
      raster.GetScanLinePtr(y, z) + x * raster.GetBytesPerVoxel() + channel * bytes;
  const Raster::DataType type = raster.GetDataType();
  // The range test relies on the half-float types standing next to each other in the enumeration,
  // as does the one for floats below.
  if (type >= Raster::RHF && type <= Raster::RGBAHF) {
    uint16_t bits;
    std::memcpy(&bits, voxel, 2);
    return glm::unpackHalf1x16(bits);
  }
  if (type >= Raster::RF && type <= Raster::RGBAF) {
    float value;
    std::memcpy(&value, voxel, 4);
    return value;
  }
  // Starting from zero matters, since one- and two-byte samples fill only the low bytes on a
  // little-endian machine.
  uint32_t value = 0;
  std::memcpy(&value, voxel, bytes);
  return value;
}

}  // namespace voxel_fixtures
