/*
 * Checks the arithmetic behind a ray-cast thickness measurement with small hand-made inputs whose
 * results can be worked out on paper. Per-ray sums and counts go through TakeResults into a
 * Profiles, which FindSurfaces turns into one extent per ray, with the front in x and the back in
 * y; MedianFilter and LargestExtent then work on such lists. A second chain combines a Measurement
 * with a SampleInfo: DeriveQuantities computes the physical values, ResultsText prints them and
 * CsvRow takes the pair directly. The tests share no state, since each builds its own inputs or
 * gets fresh ones from a helper.
 */
#include "projects/raycastmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using RayCastMath::Profiles;

// The outer index is the ray and the inner one the step, the layout TakeResults expects for sums
// and counts alike.
std::vector<std::vector<float>> Rays(size_t rays, size_t steps, float value) {
  return std::vector<std::vector<float>>(rays, std::vector<float>(steps, value));
}

TEST(RayCastMathTest, GridSizeFollowsTheBoxAcrossVoxelsAndStaysWithinOneTo256) {
  struct Case {
    float xColumn;
    glm::vec3 voxel;
    float expected;
  };
  const Case cases[] = {
      {0.0f, glm::vec3(1.0f), 1.0f},        // a flat box still casts one ray
      {10.0f, glm::vec3(1.0f), 16.0f},      // 0.8 x 20 voxels
      {10.0f, glm::vec3(2.0f), 8.0f},       // a coarser level, fewer rays
      {1.0e6f, glm::vec3(1.0f), 256.0f},    // never more than 256 per side
      {10.0f, glm::vec3(0.0f), 1.0f},       // no voxel size: one ray, not infinity
  };
  for (const Case& c : cases) {
    glm::mat4 box(1.0f);
    // Only the x column varies while y and z keep unit length, yet both sides of the grid are
    // expected to be equal.
    box[0] = glm::vec4(c.xColumn, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(RayCastMath::GridSize(box, c.voxel), glm::vec2(c.expected)) << c.xColumn << " " << c.voxel.x;
  }
}

TEST(RayCastMathTest, NineRaysMakeAThreeByThreeGridInRowOrder) {
  Profiles profiles;
  ASSERT_TRUE(RayCastMath::TakeResults(Rays(9, 256, 1.0f), Rays(9, 256, 1.0f), profiles));
  // The positions are the centres of three equal cells across -1 to 1: each cell is 2/3 wide, so
  // the first centre is -1 + 1/3 = -2/3. x runs fastest.
  const float third = 2.0f / 3.0f;
  const std::vector<glm::vec2> expected = {{-third, -third}, {0, -third}, {third, -third},
                                           {-third, 0},      {0, 0},      {third, 0},
                                           {-third, third},  {0, third},  {third, third}};
  ASSERT_EQ(profiles.grid.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(profiles.grid[i].x, expected[i].x, 1e-6f) << i;
    EXPECT_NEAR(profiles.grid[i].y, expected[i].y, 1e-6f) << i;
  }
  // The sample count is the number of steps along a ray, not the number of rays.
  EXPECT_EQ(profiles.samples, 256);
}

TEST(RayCastMathTest, ResultIntakeAveragesCarriesGapsAndNormalisesTheProfile) {
  // Ray 0: sums 4, 0 (no samples), 9 over counts 2, 0, 3; ray 1: 2, 6, 0
  // over 1, 2, 0.
  const std::vector<std::vector<float>> sums = {{4, 0, 9}, {2, 6, 0}};
  const std::vector<std::vector<float>> counts = {{2, 0, 3}, {1, 2, 0}};
  Profiles profiles;
  ASSERT_TRUE(RayCastMath::TakeResults(sums, counts, profiles));
  EXPECT_EQ(profiles.rayMeans[0], (std::vector<float>{2, 2, 3}));  // the gap keeps the step before
  EXPECT_EQ(profiles.rayMeans[1], (std::vector<float>{2, 3, 3}));
  // The profile pools the rays' sums and counts instead of averaging their means. Step 1 shows the
  // difference: (0 + 6) / (0 + 2) = 3, while the mean of the carried 2 and the 3 would be 2.5.
  EXPECT_EQ(profiles.meanProfile, (std::vector<float>{2, 3, 3}));  // 6/3, 6/2, 9/3
  // Steps 0, 1, 2 of 3 land on entries 0, 85 and 170, the largest at 1.
  EXPECT_EQ(profiles.intensity[0], glm::vec4(2.0f / 3.0f));
  EXPECT_EQ(profiles.intensity[85], glm::vec4(1.0f));
  EXPECT_EQ(profiles.intensity[170], glm::vec4(1.0f));
  EXPECT_EQ(profiles.intensity[255], glm::vec4(0.0f));
}

TEST(RayCastMathTest, DeliveriesWithoutSamplesOrRaysChangeNothingOrStayZero) {
  Profiles profiles;
  // A marker value that shows whether a refused delivery wrote to the profiles.
  profiles.samples = 7;
  EXPECT_FALSE(RayCastMath::TakeResults({}, {}, profiles));
  // One ray with no steps is refused just as an empty list is.
  EXPECT_FALSE(RayCastMath::TakeResults({{}}, {{}}, profiles));
  EXPECT_EQ(profiles.samples, 7);
  // All counts zero: no division, zeros throughout.
  ASSERT_TRUE(RayCastMath::TakeResults(Rays(4, 256, 5.0f), Rays(4, 256, 0.0f), profiles));
  for (float m : profiles.meanProfile) EXPECT_EQ(m, 0.0f);
  for (const glm::vec4& entry : profiles.intensity) EXPECT_EQ(entry, glm::vec4(0.0f));
  // A counts list shorter than the sums counts nothing for the missing rays.
  ASSERT_TRUE(RayCastMath::TakeResults(Rays(4, 8, 5.0f), Rays(1, 8, 1.0f), profiles));
  // The sums of all four rays still add up while only the first ray brings a count: 4 x 5 / 1 =
  // 20.
  EXPECT_EQ(profiles.meanProfile[3], 20.0f);
}

// One ray of 256 steps that is bright from step 40 to step 199.
Profiles Layer() {
  std::vector<float> ray(256, 0.0f);
  for (int k = 40; k < 200; ++k) ray[static_cast<size_t>(k)] = 10.0f;
  Profiles profiles;
  // An ASSERT macro returns without a value, so it cannot be used in a function that returns a
  // Profiles; EXPECT can.
  EXPECT_TRUE(RayCastMath::TakeResults({ray}, Rays(1, 256, 1.0f), profiles));
  return profiles;
}

TEST(RayCastMathTest, SurfacesLieOnTheFirstAndLastBrightSteps) {
  const std::vector<glm::vec3> extents = RayCastMath::FindSurfaces(Layer(), 0.0f, 1.0f);
  ASSERT_EQ(extents.size(), 1u);
  // Step k lies at 1 - (2k + 1) / 256, the centre of its slice on an axis that falls from 1 to -1.
  // Step 40 gives 81 / 256 and step 199 gives 399 / 256.
  EXPECT_FLOAT_EQ(extents[0].x, 1.0f - 81.0f / 256.0f);
  EXPECT_FLOAT_EQ(extents[0].y, 1.0f - 399.0f / 256.0f);
  // The extent runs between step centres, so 160 bright steps measure 159 step widths of 2 / 256
  // each.
  EXPECT_FLOAT_EQ(RayCastMath::LargestExtent(extents), 318.0f / 256.0f);
}

TEST(RayCastMathTest, ABackFoundBeforeTheFrontCollapsesTheRayToTheMiddle) {
  // Ray 1 sets the references: dim at the entry, bright at the exit. Ray 0
  // passes the front threshold but never the back one, so its back step
  // (-1) lies before its front.
  std::vector<float> entry(256, 0.0f);
  std::vector<float> exit(256, 0.0f);
  entry[50] = 50.0f;
  exit[0] = 20.0f;
  exit[255] = 2000.0f;
  Profiles profiles;
  ASSERT_TRUE(RayCastMath::TakeResults({entry, exit}, Rays(2, 256, 1.0f), profiles));
  const std::vector<glm::vec3> extents = RayCastMath::FindSurfaces(profiles, 0.0f, 1.0f);
  ASSERT_EQ(extents.size(), 2u);
  // The collapse goes to the middle of the whole ray, not to the front found at step 50. The
  // halved sum is cut to 127, so the position is 1 / 256 and not exactly 0.
  const float middle = 1.0f - (2.0f * 127.0f + 1.0f) / 256.0f;  // (0 + 255) / 2 = 127
  EXPECT_FLOAT_EQ(extents[0].x, extents[0].y);
  EXPECT_FLOAT_EQ(extents[0].x, middle);
  // A ray without any bright step keeps the fallback past the entry face.
  const std::vector<glm::vec3> dark =
      RayCastMath::FindSurfaces([] {
        Profiles p;
        EXPECT_TRUE(RayCastMath::TakeResults(Rays(1, 256, 0.0f), Rays(1, 256, 1.0f), p));
        return p;
      }(), 0.0f, 1.0f);
  EXPECT_EQ(RayCastMath::LargestExtent(dark), 0.0f);
}

TEST(RayCastMathTest, MedianFilterReplacesOutliersInsideTheBorderOnly) {
  std::vector<glm::vec3> extents(25, glm::vec3(0.5f, -0.5f, 0.0f));
  // Index 12 is row 2, column 2. The eight rays around it all hold the common value, so the
  // outlier cannot be their median.
  extents[12] = glm::vec3(0.9f, 0.9f, 0.0f);  // the centre of a 5 x 5 grid
  extents[0] = glm::vec3(0.9f, 0.9f, 0.0f);   // a corner
  // The copy lets both filter widths start from the same extents, as the filter works in place.
  std::vector<glm::vec3> unfiltered = extents;
  RayCastMath::MedianFilter(unfiltered, 5, 0);
  EXPECT_EQ(unfiltered, extents) << "h 0 changes nothing";
  RayCastMath::MedianFilter(extents, 5, 1);
  EXPECT_EQ(extents[12], glm::vec3(0.5f, -0.5f, 0.0f));
  EXPECT_EQ(extents[0], glm::vec3(0.9f, 0.9f, 0.0f)) << "border rays keep theirs";
}

TEST(RayCastMathTest, SolidIsClosedOverTheGrid) {
  // Every edge of a closed triangle mesh is shared by exactly two triangles.
  for (int n : {2, 3, 5}) {
    const std::vector<int32_t> triangles = RayCastMath::SolidTriangles(n);
    std::map<std::pair<int, int>, int> edges;
    for (size_t t = 0; t < triangles.size(); t += 3)
      for (int e = 0; e < 3; ++e) {
        const int a = triangles[t + static_cast<size_t>(e)];
        const int b = triangles[t + static_cast<size_t>((e + 1) % 3)];
        // Neighbouring triangles may run along a shared edge in opposite directions. Ordering the
        // two indices gives both the same key; the winding itself is not checked.
        ++edges[{std::min(a, b), std::max(a, b)}];
      }
    for (const auto& [edge, count] : edges) EXPECT_EQ(count, 2) << n << ": " << edge.first << "-" << edge.second;
    // A grid of n x n points has (n - 1) squared cells of two triangles with three indices each,
    // so n = 3 gives 24 indices.
    EXPECT_EQ(RayCastMath::GridTriangles(n).size(), static_cast<size_t>(2 * (n - 1) * (n - 1) * 3));
  }
}

TEST(RayCastMathTest, UnitsScaleAreasVolumesAndThicknesses) {
  struct Case {
    const char* unit;
    float area;
    double volume;
    double thickness;
  };
  // The letter m ends the hex escape before it; a letter from a to f would be read as part of the
  // byte.
  const Case cases[] = {{"nm", 1e-18f, 1e-21, 1e-3}, {"\xCE\xBCm", 1e-12f, 1e-12, 1.0}, {"mm", 1e-6f, 1e-3, 1e3},
                        {"cm", 1e-4f, 1.0, 1e4},       {"m", 1.0f, 1e6, 1e6},           {"", 1.0f, 1.0, 1.0},
                        {"inch", 1.0f, 1.0, 1.0},
                        // As files spell them: a project in "microns" had
                        // its areas taken for square metres.
                        {"\xC2\xB5m", 1e-12f, 1e-12, 1.0}, {"um", 1e-12f, 1e-12, 1.0},
                        {"microns", 1e-12f, 1e-12, 1.0},   {"nanometers", 1e-18f, 1e-21, 1e-3},
                        {"millimetre", 1e-6f, 1e-3, 1e3}};
  for (const Case& c : cases) {
    // The comparisons are exact, so a factor built up by multiplication could fail through
    // rounding alone. For mm, a cubic unit is 0.1 cubed = 1e-3 cc. An unrecognised unit such as
    // "inch" gets 1 throughout.
    EXPECT_EQ(RayCastMath::SquareMetresPerSquareUnit(c.unit), c.area) << c.unit;
    EXPECT_EQ(RayCastMath::FactorsForUnit(c.unit).volumeToCubicCm, c.volume) << c.unit;
    EXPECT_EQ(RayCastMath::FactorsForUnit(c.unit).thicknessToMicrons, c.thickness) << c.unit;
  }
}

// The numbers agree with each other: 100 core voxels at an average gray level of 50 give the core
// sum of 5000.
RayCastMath::Measurement SomeMeasurement() {
  RayCastMath::Measurement m;
  m.averageThickness = 2.0f;
  m.porosity = 0.25f;
  m.slabGraySum = 4000.0;
  m.crossSectionArea = 0.5f;
  m.coreCount = 100.0;
  m.coreGraySum = 5000.0;
  m.averageGrayLevel = 50.0f;
  return m;
}

TEST(RayCastMathTest, DerivedQuantitiesFollowTheSampleWeightOrTheStoredRatio) {
  RayCastMath::SampleInfo sample;
  sample.voxelUnit = "cm";
  sample.voxelSize = glm::vec3(1.0f, 2.0f, 1.0f);  // 2 cc per voxel
  sample.totalVoxels = 1000.0;
  sample.totalGrayLevel = 20000.0;
  sample.sampleWeight = 10.0;
  const RayCastMath::Derived weighed = RayCastMath::DeriveQuantities(SomeMeasurement(), sample);
  // Core mass 10 / 20000 x 5000 = 2.5 g in 200 cc.
  EXPECT_DOUBLE_EQ(weighed.volumetricDensity, 2.5 / 200.0);
  EXPECT_DOUBLE_EQ(weighed.sampleWeight, 10.0);
  EXPECT_DOUBLE_EQ(weighed.densityRatio, 2.5 / (50.0 * 200.0));
  // The weight per gray level is 10 / 20000 = 0.0005 g, and the slab has 4000 / 0.5 = 8000 gray
  // levels per area, so the basis weight is 4.
  EXPECT_DOUBLE_EQ(weighed.basisWeight, 10.0 / 20000.0 * (4000.0 / 0.5));
  // "cm": the thickness in micrometres is x 1e4.
  EXPECT_DOUBLE_EQ(weighed.capacity, 2.0 * 1e4 * 0.25 / weighed.basisWeight);

  // With the stored ratio in use, the weight of 10 still set in the sample no longer counts. The
  // sample's mean gray level is 20000 / 1000 = 20 and its volume 2000 cc, which gives 40 g.
  sample.useDensityRatio = true;
  sample.densityRatio = 0.001;
  const RayCastMath::Derived ratio = RayCastMath::DeriveQuantities(SomeMeasurement(), sample);
  EXPECT_DOUBLE_EQ(ratio.volumetricDensity, 50.0 * 0.001);
  EXPECT_DOUBLE_EQ(ratio.sampleWeight, 20.0 * 0.001 * 2000.0);
}

TEST(RayCastMathTest, CsvHeadersAreExactForKnownAndEmptyUnits) {
  // The whole line is compared byte for byte, including the empty column and the spacing after
  // commas, which differs between the two headers.
  EXPECT_EQ(RayCastMath::CsvHeader(""),
            "Filename, Site Number, Basis Weight (g/unknown unit), Average Thickness (unknown Unit), Average Porosity, "
            "Volumetric Density (g/unknown unit), Capacity (unknown unit/g), , Average Gray Level, Gray Level Sum, "
            "Cross-Sectional Area (unknown Unit),Site Gray Level / Cross-Sectional Area, Sample Weight (g), Sample "
            "Gray Level Sum\n");
  EXPECT_EQ(RayCastMath::CsvHeader("\xCE\xBCm"),
            "Filename, Site Number, Basis Weight (g/m\xB2), Average Thickness (\xB5m), Average Porosity, Volumetric "
            "Density (g/cc), Capacity (cc/g), , Average Gray Level, Site Gray Level Sum, Cross-Sectional Area "
            "(m\xB2), Site Gray Level / Cross-Sectional Area, Sample Weight (g), Sample Gray Level Sum\n");
  EXPECT_NE(RayCastMath::CsvHeader("mm").find("Average Thickness (mm)"), std::string::npos);
}

TEST(RayCastMathTest, CsvRowsAndLabelsPrintTheSitesValues) {
  RayCastMath::SampleInfo sample;
  sample.totalVoxels = 1000.0;
  sample.totalGrayLevel = 20000.0;
  sample.sampleWeight = 10.0;
  // Site index 0 prints as 1. The density is 2.5 g over 100 voxels of volume 1, and the capacity
  // is 2 x 0.25 / 4 = 0.125.
  EXPECT_EQ(RayCastMath::CsvRow("p", 0, SomeMeasurement(), sample),
            "p, 1, 4, 2, 0.25, 0.025, 0.125, , 50, 4000, 0.5, 8000, 10, 20000\n");
  const std::string label =
      RayCastMath::ResultsText(SomeMeasurement(), RayCastMath::DeriveQuantities(SomeMeasurement(), sample), "");
  // The label prints six fixed decimals, whereas the row drops trailing zeros.
  EXPECT_EQ(label,
            "Average Thickness: 2.000000 \nBasis Weight: 4.000000 g/unknown unit\xC2\xB2\nAverage Porosity: "
            "0.250000\nVolumetric Density: 0.025000 g/cc\nCapacity: 0.125000 unknown unit/g");
}

TEST(RayCastMathTest, ProjectNamesBecomeOneSafeFileNamePart) {
  EXPECT_EQ(RayCastMath::SafeFileNamePart("scan 1"), "scan 1");
  // Each pair of dots becomes a single underscore and so does each slash, which makes four before
  // "etc".
  EXPECT_EQ(RayCastMath::SafeFileNamePart("../../etc/x"), "____etc_x");
  EXPECT_EQ(RayCastMath::SafeFileNamePart("a\\b:c\n"), "a_b_c_");
  EXPECT_EQ(RayCastMath::SafeFileNamePart(""), "project");
}

}  // namespace
