#pragma once
// RayCastMath: the arithmetic of the ray caster, kept free of the engine's
// services so that every step can be checked on plain numbers.
//
// Box frame: the cube [-1, 1]^3, placed in project units by the box
// transform T. Rays run along the box's y axis, entering at y = +1; the ray
// grid spans x and z, n rays per side, ray r * n + c at
// x = (c + 0.5) / n * 2 - 1, z = (r + 0.5) / n * 2 - 1. A ray extent is
// (front y, back y or thickness, normalised thickness or -1).
//
// Pure functions and value types; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace RayCastMath {

constexpr int kMaxGridSize = 256;
constexpr int kProfileEntries = 256;

// Rays per side for a box T over voxels of `voxelSize` (about one ray per
// 1.25 voxels across the box's x edge), in [1, 256], both components equal.
glm::vec2 GridSize(const glm::mat4& box, const glm::vec3& voxelSize);
// The (x, z) of the ray in `column` and `row` of an n x n grid.
glm::vec2 RayPosition(int column, int row, int n);

// The profiles made from one delivery of per-ray, per-step sums and counts.
struct Profiles {
  int samples = kProfileEntries;
  std::vector<std::vector<float>> rayMeans;  // per ray, mean intensity per step
  std::vector<float> meanProfile;            // per step, over all rays
  std::vector<glm::vec4> intensity;          // 256 entries, largest 1
  std::vector<glm::vec2> grid;               // per ray, its (x, z)
};
// False, `profiles` untouched, when `sums` is empty or its first ray is.
// Rays with fewer steps than the first are read as zeros beyond their end;
// a missing counts list counts nothing.
bool TakeResults(const std::vector<std::vector<float>>& sums, const std::vector<std::vector<float>>& counts,
                 Profiles& profiles);

// Front and back surface of every ray (box y), between the thresholds
// `nearFraction` and `farFraction` of the ray length.
std::vector<glm::vec3> FindSurfaces(const Profiles& profiles, float nearFraction, float farFraction);
// The largest non-zero (front y - back y); 0 when every ray has none.
float LargestExtent(const std::vector<glm::vec3>& extents);
// Each ray whose column and row lie in [h, n - h - 1] takes the median of
// the front and of the back values of its (2h + 1)^2 window, read from the
// unfiltered values.
void MedianFilter(std::vector<glm::vec3>& extents, int n, int h);

// Two triangles per grid cell over the grid vertices r * n + c.
std::vector<int32_t> GridTriangles(int n);
// The closed layer between the front points (0 .. n^2 - 1) and the back
// points (n^2 .. 2 n^2 - 1): both grids and the four walls.
std::vector<int32_t> SolidTriangles(int n);
// The slab between the thresholds: 8 corners (T applied) and 12 triangles.
std::vector<glm::vec3> SlabCorners(const glm::mat4& box, float nearFraction, float farFraction);
std::vector<int32_t> SlabTriangles();

// The factor that turns a square of the voxel unit into square metres; 1
// for units it does not know (and empty). Units are nm, micrometres, mm, cm
// and m however a file spelt them ("μm", "µm", "um", "microns",
// "nanometers": VoxelUnit::MetresPer).
float SquareMetresPerSquareUnit(const std::string& unit);

// Unit factors of the results: cubic centimetres per cubic unit, and
// micrometres per unit, of the units above. Both 1 for unknown or empty
// units.
struct UnitFactors {
  double volumeToCubicCm = 1.0;
  double thicknessToMicrons = 1.0;
};
UnitFactors FactorsForUnit(const std::string& unit);

// What one measurement holds, in the order of a saved site.
struct Measurement {
  float averageThickness = 0.0f;  // project units
  float averageGrayLevel = 0.0f;
  float porosity = 0.0f;
  double slabGraySum = 0.0;
  float crossSectionArea = 0.0f;  // square metres for known units
  double coreCount = 0.0;
  double coreGraySum = 0.0;
};

// The project values the derived quantities use.
struct SampleInfo {
  glm::vec3 voxelSize{1.0f};
  std::string voxelUnit;
  double totalVoxels = 0.0;     // voxels of the whole project
  double totalGrayLevel = 0.0;  // estimate over the whole project, source units
  double sampleWeight = 0.0;    // grams
  bool useDensityRatio = false;
  double densityRatio = 0.0;
};

// Quantities a user reads. Infinite or not-a-number where a count or total
// is zero, as printed.
struct Derived {
  double basisWeight = 0.0;        // g/m^2
  double capacity = 0.0;           // cc/g
  double volumetricDensity = 0.0;  // g/cc
  double sampleWeight = 0.0;       // W', grams
  double densityRatio = 0.0;       // R' (meaningful without the stored ratio)
};
Derived DeriveQuantities(const Measurement& m, const SampleInfo& sample);

// The five lines of a results label.
std::string ResultsText(const Measurement& m, const Derived& d, const std::string& unit);
// The CSV header line (with its line break) for a voxel unit. The unit is
// written in the file's single-byte form (micrometres as B5 6D, squared as
// B2).
std::string CsvHeader(const std::string& unit);
// One CSV row (with its line break) of site `siteNumber` (0-based).
std::string CsvRow(const std::string& projectName, int siteNumber, const Measurement& m, const SampleInfo& sample);
// A project name as one safe file-name part: separators, control
// characters and ".." runs become '_'; empty becomes "project".
std::string SafeFileNamePart(const std::string& name);

}  // namespace RayCastMath
