/*
 * Holds the arithmetic of the ray caster, free of drawing and project state: functions take plain
 * values and return plain values. Ray sums and counts pass through TakeResults into profiles,
 * FindSurfaces turns these into a front and back height per ray, and MedianFilter smooths the
 * heights. Separate helpers build triangle indices for the ray grid and the slab. Measurements
 * become weights, densities and capacity in DeriveQuantities, which feeds both the on-screen text
 * and the CSV rows. Rays are stored row by row, index = row * n + column, and the filter and
 * triangle helpers rely on that order.
 */
#include "projects/raycastmath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <glm/geometric.hpp>

#include "foundation/voxels/readers/shared/voxelunit.h"

namespace RayCastMath {

namespace {

// The micro sign as the project stores it (UTF-8) and as the CSV writes it
// (one byte of the Western code page, which the spreadsheets reading these
// files expect).
const char* const kMicrometresUtf8 = "\xCE\xBCm";
// The m may follow the escape directly because it is not a hexadecimal digit; a letter from a to f
// would be read as part of the byte.
const char* const kMicrometresCsv = "\xB5m";

// The factors of the units the results know, by metres per unit; a unit
// is found however its file spelt it ("μm", "microns", "um").
struct UnitRow {
  double metres;
  float squareMetres;
  UnitFactors factors;
};
// Each row holds metres, square metres, cubic centimetres and micrometres per unit. For
// micrometres, one unit is 1e-4 cm, so its cube is 1e-12 cubic centimetres.
constexpr UnitRow kUnitRows[] = {{1e-9, 1e-18f, {1e-21, 1e-3}},
                                 {1e-6, 1e-12f, {1e-12, 1.0}},
                                 {1e-3, 1e-6f, {1e-3, 1e3}},
                                 {1e-2, 1e-4f, {1.0, 1e4}},
                                 {1.0, 1.0f, {1e6, 1e6}}};

const UnitRow* UnitRowOf(const std::string& unit) {
  const double metres = VoxelUnit::MetresPer(unit);
  for (const UnitRow& row : kUnitRows)
    if (row.metres == metres) return &row;
  return nullptr;
}

std::string Printf(const char* format, double value) {
  char text[64];
  // snprintf cuts the text at 63 characters, so a huge value printed with %f loses its last digits
  // but cannot overrun the buffer.
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

// The height of a step's centre, from top to bottom: with 4 samples, step 0 is at 0.75 and step 3
// at -0.75.
float StepY(int step, int samples) {
  return 1.0f - static_cast<float>(2 * step + 1) / static_cast<float>(samples);
}

}  // namespace

// Sets 0.8 rays per voxel along the box's X axis. The column is half the box's width, hence the
// factor 2: a half width of 50 with voxels of 1 spans 100 voxels and gives 80 rays, if
// kMaxGridSize allows. A zero voxel size gives no finite number and ends as a single ray.
glm::vec2 GridSize(const glm::mat4& box, const glm::vec3& voxelSize) {
  const glm::vec3 c0(box[0]);
  const float length = glm::length(2.0f * c0 / voxelSize);
  const float d = std::round(0.8f * length);
  if (!std::isfinite(d)) return glm::vec2(1.0f);
  return glm::vec2(std::clamp(d, 1.0f, static_cast<float>(kMaxGridSize)));
}

// Cell centres in -1 to 1: with n = 4, column 0 is at -0.75 and column 3 at 0.75, so no ray runs
// along the box's edge.
glm::vec2 RayPosition(int column, int row, int n) {
  return glm::vec2((column + 0.5f) / n * 2.0f - 1.0f, (row + 0.5f) / n * 2.0f - 1.0f);
}

// Builds the per-ray means, the overall mean profile, the intensity table and the grid positions.
// The first ray sets the number of steps; shorter rays are read as zeros. On failure the caller's
// profiles are untouched, since the result is moved in at the end.
bool TakeResults(const std::vector<std::vector<float>>& sums, const std::vector<std::vector<float>>& counts,
                 Profiles& profiles) {
  if (sums.empty() || sums.front().empty()) return false;
  const size_t steps = sums.front().size();
  Profiles out;
  out.samples = static_cast<int>(steps);
  out.rayMeans.assign(sums.size(), std::vector<float>(steps, 0.0f));
  out.meanProfile.assign(steps, 0.0f);
  std::vector<float> totalCounts(steps, 0.0f);
  for (size_t i = 0; i < sums.size(); ++i) {
    std::vector<float>& means = out.rayMeans[i];
    for (size_t k = 0; k < steps; ++k) {
      const float sum = k < sums[i].size() ? sums[i][k] : 0.0f;
      const float count = i < counts.size() && k < counts[i].size() ? counts[i][k] : 0.0f;
      means[k] = sum;
      totalCounts[k] += count;
      out.meanProfile[k] += sum;
      // A step without samples repeats the mean of the step before it, so a gap does not look like
      // a surface. At step 0 there is nothing to repeat and the raw sum stays.
      if (count != 0.0f) {
        means[k] = count > 0.0f ? sum / count : 0.0f;
      } else if (k > 0) {
        means[k] = means[k - 1];
      }
    }
  }
  for (size_t k = 0; k < steps; ++k)
    out.meanProfile[k] = totalCounts[k] > 0.0f ? out.meanProfile[k] / totalCounts[k] : 0.0f;

  out.intensity.assign(kProfileEntries, glm::vec4(0.0f));
  for (size_t k = 0; k < steps; ++k) {
    // Spreads the steps over entries 0 to 255: with 512 steps, step 511 lands on 255. Where
    // several steps share an entry, the last one stays.
    const long entry = std::lround(static_cast<double>(k) * (255.0 / static_cast<double>(steps)));
    out.intensity[static_cast<size_t>(std::min(255L, entry))] = glm::vec4(out.meanProfile[k]);
  }
  const float largest = *std::max_element(out.meanProfile.begin(), out.meanProfile.end());
  // Dividing by the largest mean brings the entries to at most 1; a profile with nothing above
  // zero is left undivided.
  if (largest > 0.0f)
    for (glm::vec4& entry : out.intensity) entry /= largest;

  const int n = static_cast<int>(std::sqrt(static_cast<double>(sums.size())));
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) out.grid.push_back(RayPosition(c, r, n));
  profiles = std::move(out);
  return true;
}

// Finds where each ray enters and leaves the material, using a tenth of a reference gray taken
// from the mean profile at the near and far depths. Each ray in rayMeans must have at least
// samples entries, as TakeResults ensures.
std::vector<glm::vec3> FindSurfaces(const Profiles& profiles, float nearFraction, float farFraction) {
  const int s = profiles.samples;
  const std::vector<float>& p = profiles.meanProfile;
  if (s <= 0 || static_cast<int>(p.size()) < s) return {};
  const int a = std::clamp(static_cast<int>(std::lround((s - 1) * nearFraction)), 0, s - 1);
  const int b = std::clamp(static_cast<int>(std::lround((s - 1) * farFraction)), 0, s - 1);

  float frontReference = p[a];
  // If the mean at the near depth is not positive, the first positive one towards the far depth
  // serves instead; the back reference searches the other way. With none found, the reference is 0
  // and any positive value counts as a surface.
  if (frontReference <= 0.0f) {
    frontReference = 0.0f;
    for (int j = a + 1; j < b; ++j)
      if (p[j] > 0.0f) {
        frontReference = p[j];
        break;
      }
  }
  float backReference = p[b];
  if (backReference <= 0.0f) {
    backReference = 0.0f;
    for (int j = b - 1; j > a; --j)
      if (p[j] > 0.0f) {
        backReference = p[j];
        break;
      }
  }

  std::vector<glm::vec3> extents;
  extents.reserve(profiles.rayMeans.size());
  for (const std::vector<float>& q : profiles.rayMeans) {
    int front = -1;
    int back = -1;
    // One pass searches from both ends, over the whole ray and not just between the near and far
    // depths, and stops once both surfaces are found.
    for (int j = 0, k = s - 1; j < s && (front < 0 || back < 0); ++j, --k) {
      if (front < 0 && q[j] > 0.1f * frontReference) front = j;
      if (back < 0 && q[k] > 0.1f * backReference) back = k;
    }
    // Crossed surfaces enclose nothing, so both go to the middle of the near and far steps and the
    // ray gets zero thickness.
    if (front > back) front = back = (a + b) / 2;
    extents.emplace_back(StepY(front, s), StepY(back, s), 0.0f);
  }
  return extents;
}

float LargestExtent(const std::vector<glm::vec3>& extents) {
  float largest = 0.0f;
  for (const glm::vec3& e : extents) {
    const float d = e.x - e.y;
    // The running maximum stays the first argument: std::max returns it when d is NaN, so such a
    // ray is passed over.
    if (d != 0.0f) largest = std::max(largest, d);
  }
  return largest;
}

// Replaces each front and back height by the median of its square window of 2h + 1 rays a side,
// the two filtered separately. Rays closer than h to the grid's border keep their values, and z is
// not touched.
void MedianFilter(std::vector<glm::vec3>& extents, int n, int h) {
  if (h <= 0 || n <= 0 || extents.size() < static_cast<size_t>(n) * n) return;
  // The windows read from a copy, so rays already smoothed do not influence their neighbours.
  const std::vector<glm::vec3> source = extents;
  std::vector<float> fronts;
  std::vector<float> backs;
  for (int r = h; r <= n - h - 1; ++r)
    for (int c = h; c <= n - h - 1; ++c) {
      fronts.clear();
      backs.clear();
      for (int dr = -h; dr <= h; ++dr)
        for (int dc = -h; dc <= h; ++dc) {
          const glm::vec3& e = source[static_cast<size_t>((r + dr) * n + c + dc)];
          fronts.push_back(e.x);
          backs.push_back(e.y);
        }
      // The window's count is odd, so this is the true median: with h = 1 there are 9 values and
      // index 4 is the fifth smallest.
      const size_t middle = fronts.size() / 2;
      std::nth_element(fronts.begin(), fronts.begin() + static_cast<long>(middle), fronts.end());
      std::nth_element(backs.begin(), backs.begin() + static_cast<long>(middle), backs.end());
      extents[static_cast<size_t>(r * n + c)].x = fronts[middle];
      extents[static_cast<size_t>(r * n + c)].y = backs[middle];
    }
}

// Each vertex adds the triangle to its right and the one to its lower left, which together fill
// every cell once. With n = 2 the result is 0, 1, 2 and 1, 3, 2.
std::vector<int32_t> GridTriangles(int n) {
  std::vector<int32_t> triangles;
  for (int r = 0; r < n - 1; ++r)
    for (int c = 0; c < n; ++c) {
      const int i = r * n + c;
      if (c < n - 1) triangles.insert(triangles.end(), {i, i + 1, i + n});
      if (c > 0) triangles.insert(triangles.end(), {i, i + n, i + n - 1});
    }
  return triangles;
}

// Expects 2 * n * n vertices, the front sheet first and the back sheet after it in the same order.
// Four walls join the sheets along the grid's borders; n = 2 gives 4 sheet and 8 wall triangles.
std::vector<int32_t> SolidTriangles(int n) {
  const int offset = n * n;
  std::vector<int32_t> triangles = GridTriangles(n);
  // The size is taken before the loop because the loop appends to the same list.
  const size_t front = triangles.size();
  for (size_t i = 0; i < front; ++i) triangles.push_back(triangles[i] + offset);
  for (int column : {0, n - 1})
    for (int r = 0; r < n; ++r) {
      const int c = r * n + column;
      if (r < n - 1) triangles.insert(triangles.end(), {c, c + offset, c + n + offset});
      if (r > 0) triangles.insert(triangles.end(), {c + offset, c, c - n});
    }
  for (int row : {0, n - 1})
    for (int col = 0; col < n; ++col) {
      const int c = row * n + col;
      if (col < n - 1) triangles.insert(triangles.end(), {c, c + offset, c + offset + 1});
      if (col > 0) triangles.insert(triangles.end(), {c + offset, c, c - 1});
    }
  return triangles;
}

// The order matters to SlabTriangles: corners 0 to 3 lie at the near depth and 4 to 7 at the far
// one. Within a face, adding 1 moves along x and adding 2 along z.
std::vector<glm::vec3> SlabCorners(const glm::mat4& box, float nearFraction, float farFraction) {
  std::vector<glm::vec3> corners;
  for (float y : {1.0f - 2.0f * nearFraction, 1.0f - 2.0f * farFraction})
    for (const glm::vec2& xz : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(-1, 1), glm::vec2(1, 1)})
      corners.emplace_back(box * glm::vec4(xz.x, y, xz.y, 1.0f));
  return corners;
}

std::vector<int32_t> SlabTriangles() {
  return {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 0, 1, 4, 5, 4, 1,
          2, 3, 6, 7, 6, 3, 0, 2, 4, 6, 4, 2, 1, 3, 5, 7, 5, 3};
}

float SquareMetresPerSquareUnit(const std::string& unit) {
  const UnitRow* row = UnitRowOf(unit);
  return row != nullptr ? row->squareMetres : 1.0f;
}

UnitFactors FactorsForUnit(const std::string& unit) {
  const UnitRow* row = UnitRowOf(unit);
  return row != nullptr ? row->factors : UnitFactors{};
}

// Either the density ratio or the sample's weight is given, and the other is derived from it. No
// divisor is checked here, so callers must expect values that are not finite; BuildResultsText
// tests the ratio before storing it.
Derived DeriveQuantities(const Measurement& m, const SampleInfo& sample) {
  const UnitFactors factors = FactorsForUnit(sample.voxelUnit);
  const double voxelVolume = static_cast<double>(sample.voxelSize.x) * sample.voxelSize.y * sample.voxelSize.z *
                             factors.volumeToCubicCm;
  const double thicknessMicrons = m.averageThickness * factors.thicknessToMicrons;
  const double coreVolume = voxelVolume * m.coreCount;
  const double meanCoreGray = m.coreGraySum / m.coreCount;
  Derived d;
  double coreMass = 0.0;
  if (sample.useDensityRatio) {
    coreMass = meanCoreGray * sample.densityRatio * coreVolume;
    d.sampleWeight =
        sample.totalGrayLevel / sample.totalVoxels * sample.densityRatio * (voxelVolume * sample.totalVoxels);
    d.densityRatio = sample.densityRatio;
  } else {
    // The core's share of the weight equals its share of the gray: with 2 g over a total of 1000,
    // a core sum of 100 weighs 0.2 g.
    coreMass = sample.sampleWeight / sample.totalGrayLevel * m.coreGraySum;
    d.sampleWeight = sample.sampleWeight;
    d.densityRatio = coreMass / (meanCoreGray * coreVolume);
  }
  d.basisWeight = d.sampleWeight / sample.totalGrayLevel * (m.slabGraySum / m.crossSectionArea);
  // A layer of one micrometre over one square metre is one cubic centimetre, so no further factor
  // is needed: 100 micrometres at porosity 0.4 and 20 g per square metre give 2 cc/g.
  d.capacity = thicknessMicrons * m.porosity / d.basisWeight;
  d.volumetricDensity = coreMass / coreVolume;
  return d;
}

std::string ResultsText(const Measurement& m, const Derived& d, const std::string& unit) {
  const bool known = !unit.empty();
  return "Average Thickness: " + Printf("%f", m.averageThickness) + " " + unit + "\n" +
         "Basis Weight: " + Printf("%f", d.basisWeight) + (known ? " g/m\xC2\xB2" : " g/unknown unit\xC2\xB2") + "\n" +
         "Average Porosity: " + Printf("%f", m.porosity) + "\n" +
         "Volumetric Density: " + Printf("%f", d.volumetricDensity) + " g/cc\n" +
         "Capacity: " + Printf("%f", d.capacity) + (known ? " cc/g" : " unknown unit/g");
}

// The columns have to stay in step with CsvRow, including the empty one after the capacity. The
// superscript two is a single byte here, whereas ResultsText writes it as UTF-8.
std::string CsvHeader(const std::string& unit) {
  if (unit.empty())
    return "Filename, Site Number, Basis Weight (g/unknown unit), Average Thickness (unknown Unit), Average "
           "Porosity, Volumetric Density (g/unknown unit), Capacity (unknown unit/g), , Average Gray Level, Gray "
           "Level Sum, Cross-Sectional Area (unknown Unit),Site Gray Level / Cross-Sectional Area, Sample Weight "
           "(g), Sample Gray Level Sum\n";
  const std::string written = unit == kMicrometresUtf8 ? kMicrometresCsv : unit;
  return "Filename, Site Number, Basis Weight (g/m\xB2), Average Thickness (" + written +
         "), Average Porosity, Volumetric Density (g/cc), Capacity (cc/g), , Average Gray Level, Site Gray Level "
         "Sum, Cross-Sectional Area (m\xB2), Site Gray Level / Cross-Sectional Area, Sample Weight (g), Sample Gray "
         "Level Sum\n";
}

std::string CsvRow(const std::string& projectName, int siteNumber, const Measurement& m, const SampleInfo& sample) {
  const Derived d = DeriveQuantities(m, sample);
  std::ostringstream row;
  // Site numbers are stored from 0 and written from 1.
  row << projectName << ", " << siteNumber + 1 << ", " << d.basisWeight << ", " << m.averageThickness << ", "
      << m.porosity << ", " << d.volumetricDensity << ", " << d.capacity << ", , " << m.averageGrayLevel << ", "
      << m.slabGraySum << ", " << m.crossSectionArea << ", " << m.slabGraySum / m.crossSectionArea << ", "
      << d.sampleWeight << ", ";
  // A total of stored integer samples is a whole number, written whole; one
  // in a source's units (a float or signed source) as the other values.
  const double total = sample.totalGrayLevel;
  // The bound is 2 to the power 64, beyond which the cast is undefined. Without the cast, the
  // stream's six digits would turn 12345678 into 1.23457e+07.
  if (total >= 0.0 && total < 18446744073709551616.0 && std::trunc(total) == total) {
    row << static_cast<uint64_t>(total);
  } else {
    row << total;
  }
  row << "\n";
  return row.str();
}

// Replaces path separators, control characters and other characters with a meaning in paths, so
// "a/b:c" becomes "a_b_c". Bytes above 0x7F pass through, which keeps UTF-8 names whole.
std::string SafeFileNamePart(const std::string& name) {
  std::string safe;
  for (char ch : name) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    const bool unsafe = byte < 0x20 || ch == '/' || ch == '\\' || ch == ':' || ch == '*' || ch == '?' ||
                        ch == '"' || ch == '<' || ch == '>' || ch == '|';
    safe.push_back(unsafe ? '_' : ch);
  }
  // Each replacement shortens the text by one, so the loop ends; "a..b" becomes "a_b", and single
  // dots stay.
  for (size_t dots = safe.find(".."); dots != std::string::npos; dots = safe.find("..")) safe.replace(dots, 2, 1, '_');
  return safe.empty() ? "project" : safe;
}

}  // namespace RayCastMath
