// The assisted estimate on patches whose answer is known: SciPy's centre
// of mass of v^4 on random patches, the benchmark's NumPy twin on noisy
// discs, a uniform disc (its centre and sqrt((R - 1) R)), the empty and
// the saturated patch, and a reused workspace giving the same answer as a
// fresh one.
#include "toolchain/components/swctool/assistedestimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

// The SciPy script reshapes its input to a literal 512 by 512, so that text has to change together
// with this constant.
constexpr int kEstimateSide = 512;

// Builds a row-major square patch that is 0 outside the disc. The strict comparison leaves pixels
// at exactly `radius` dark: with radius 10 the centre row is lit from column - 9 to column + 9.
// The disc is symmetric about (column, row), so that pixel is its exact centroid as long as the
// border does not clip it.
std::vector<uint8_t> AssistedDiscPatch(int side, int column, int row, int radius, uint8_t value) {
  std::vector<uint8_t> patch(static_cast<size_t>(side) * side, 0);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int dx = x - column;
      const int dy = y - row;
      if (dx * dx + dy * dy < radius * radius) patch[static_cast<size_t>(y) * side + x] = value;
    }
  }
  return patch;
}

TEST(AssistedEstimateTest, TheCentroidIsSciPysCentreOfMassOfTheFourthPowerTruncated) {
  testing_support::TempFolder folder;
  // The fixed seed makes the noise, and so any mismatch, repeat from run to run with the same
  // standard library.
  std::mt19937 random(20261219);
  struct Fixture {
    const char* what;
    int brightColumn;
    int brightRow;
  };
  for (const Fixture& fixture : {Fixture{"noise with a bright blob up left", 100, 80},
                                 Fixture{"noise with a bright blob down right", 430, 470},
                                 Fixture{"noise only", -1, -1}}) {
    std::vector<uint8_t> patch(static_cast<size_t>(kEstimateSide) * kEstimateSide);
    std::uniform_int_distribution<int> noise(0, 60);
    for (uint8_t& value : patch) value = static_cast<uint8_t>(noise(random));
    // A negative column marks the fixture that keeps its noise alone.
    if (fixture.brightColumn >= 0) {
      const std::vector<uint8_t> blob = AssistedDiscPatch(kEstimateSide, fixture.brightColumn, fixture.brightRow, 12, 230);
      // Noise ends at 60, so blob pixels become exactly 230. The fourth power favours them by
      // about 216 to 1 over the brightest noise, yet the noise covers far more pixels and still
      // pulls the centroid towards the middle. The expected pixel therefore has to come from SciPy
      // and is not the blob's centre.
      for (size_t i = 0; i < patch.size(); ++i) patch[i] = std::max(patch[i], blob[i]);
    }
    const auto path = folder.WriteFile("patch.raw", std::string(patch.begin(), patch.end()));
    // The conversion to float64 comes before the power because uint8 arithmetic would wrap. SciPy
    // returns the row first, so the script swaps the pair, and int() cuts the fraction off instead
    // of rounding.
    const std::string script =
        "import sys, numpy; from scipy import ndimage; "
        "v = numpy.fromfile(sys.argv[1], dtype=numpy.uint8).reshape(512, 512).astype(numpy.float64); "
        "r, c = ndimage.center_of_mass(v ** 4); print(int(c), int(r))";
    std::istringstream scipy(testing_support::Python3Output(script, path.string()));
    // With no output from Python the extraction stores nothing, and the -1 left here trips the
    // assertion below before any comparison.
    int column = -1;
    int row = -1;
    scipy >> column >> row;
    ASSERT_GE(column, 0) << fixture.what << ": SciPy answered";
    AssistedEstimateWorkspace workspace;
    const AssistedEstimate estimate = EstimateAssistedTarget(patch.data(), kEstimateSide, workspace);
    EXPECT_EQ(estimate.column, column) << fixture.what;
    EXPECT_EQ(estimate.row, row) << fixture.what;
  }
}

TEST(AssistedEstimateTest, TheBenchmarksNumPyTwinAgreesOnNoisyDiscs) {
  testing_support::TempFolder folder;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(0, 30);
  const std::string twin = std::string(VELQUOR_TESTS_SOURCE_DIR) + "/../bench/toolchain/assistedestimate_numpy.py";
  for (const int side : {256, 512}) {
    // Integer division sets the discs: side 256 gives centre (85, 128) and radius 25, side 512
    // gives (170, 256) and 51.
    std::vector<uint8_t> patch = AssistedDiscPatch(side, side / 3, side / 2, side / 10, 210);
    // Taking the larger value leaves the disc at a flat 210, since the noise ends at 30, and fills
    // only the background.
    for (uint8_t& value : patch) value = static_cast<uint8_t>(std::max<int>(value, noise(random)));
    const auto path = folder.WriteFile("noisy.raw", std::string(patch.begin(), patch.end()));
    const std::string script =
        "import sys, numpy, importlib.machinery; "
        "twin = importlib.machinery.SourceFileLoader(\"twin\", \"" + twin + "\").load_module(); "
        "v = numpy.fromfile(sys.argv[1], dtype=numpy.uint8).reshape(" + std::to_string(side) + ", -1); "
        "print(\"%d %d %.6f\" % twin.estimate(v))";
    std::istringstream numpy(testing_support::Python3Output(script, path.string()));
    int column = -1;
    int row = -1;
    float radius = 0.0f;
    numpy >> column >> row >> radius;
    ASSERT_GE(column, 0) << "side " << side << ": the twin answered";
    AssistedEstimateWorkspace workspace;
    const AssistedEstimate estimate = EstimateAssistedTarget(patch.data(), side, workspace);
    EXPECT_EQ(estimate.column, column) << "side " << side;
    EXPECT_EQ(estimate.row, row) << "side " << side;
    // The tolerance is relative, a thousandth of the twin's radius.
    EXPECT_NEAR(estimate.radius, radius, 1e-3f * radius) << "side " << side;
  }
}

TEST(AssistedEstimateTest, KnownPatchesGiveTheirCentreAndRadius) {
  struct Case {
    const char* what;
    std::vector<uint8_t> patch;
    int column;
    int row;
    float radius;  // NaN: not finite
  };
  // A uniform disc is expected at the geometric mean of its last lit radius and the first dark
  // one: radius 40 gives sqrt(40 * 39), about 39.50.
  const std::vector<Case> cases = {
      {"a disc of 200, radius 40, at (300, 200)", AssistedDiscPatch(kEstimateSide, 300, 200, 40, 200), 300, 200,
       std::sqrt(40.0f * 39.0f)},
      {"a disc of 90, radius 10, at (60, 450)", AssistedDiscPatch(kEstimateSide, 60, 450, 10, 90), 60, 450,
       std::sqrt(10.0f * 9.0f)},
      {"all zeros: the centre and 5 pixels", std::vector<uint8_t>(kEstimateSide * kEstimateSide, 0), 256, 256, 5.0f},
      {"all 255: every median reads 0", std::vector<uint8_t>(kEstimateSide * kEstimateSide, 255), 255, 255, NAN},
      // Value 1 counts with value 2: its rings' median is 2, not 0.
      {"a disc of 1", AssistedDiscPatch(kEstimateSide, 200, 200, 30, 1), 200, 200, std::sqrt(30.0f * 29.0f)}};
  // One workspace serves all the cases in turn, so a value left over from an earlier patch would
  // show up as a wrong answer.
  AssistedEstimateWorkspace workspace;
  for (const Case& c : cases) {
    const AssistedEstimate estimate = EstimateAssistedTarget(c.patch.data(), kEstimateSide, workspace);
    EXPECT_EQ(estimate.column, c.column) << c.what;
    EXPECT_EQ(estimate.row, c.row) << c.what;
    // NaN compares unequal to everything, so EXPECT_NEAR could not pass here. The check accepts an
    // infinite radius as well as NaN.
    if (std::isnan(c.radius))
      EXPECT_FALSE(std::isfinite(estimate.radius)) << c.what;
    else
      EXPECT_NEAR(estimate.radius, c.radius, 1e-3f) << c.what;
  }
}

TEST(AssistedEstimateTest, AWorkspaceReusedAfterALargerPatchAnswersAsAFreshOne) {
  AssistedEstimateWorkspace reused;
  // The value 254 stays just below 255, the level at which the saturated patch above has its
  // medians read 0.
  const std::vector<uint8_t> large = AssistedDiscPatch(1024, 700, 300, 50, 255 - 1);
  EstimateAssistedTarget(large.data(), 1024, reused);
  const std::vector<uint8_t> small = AssistedDiscPatch(256, 100, 140, 20, 180);
  AssistedEstimateWorkspace fresh;
  const AssistedEstimate again = EstimateAssistedTarget(small.data(), 256, reused);
  const AssistedEstimate first = EstimateAssistedTarget(small.data(), 256, fresh);
  EXPECT_EQ(again.column, first.column);
  EXPECT_EQ(again.row, first.row);
  // Exact equality is meant: the same patch must give the same float whatever the workspace held
  // before. Only the comparison with the formula, sqrt(20 * 19) or about 19.49, has a tolerance.
  EXPECT_EQ(again.radius, first.radius);
  EXPECT_NEAR(first.radius, std::sqrt(20.0f * 19.0f), 1e-3f);
  // 510 is not a multiple of four, so each of the 3 rows takes 512 bytes, 1536 in all.
  EXPECT_EQ(reused.ReadBackBuffer(510, 3).size(), 512u * 3u) << "rows rounded up to four bytes";
}

}  // namespace
