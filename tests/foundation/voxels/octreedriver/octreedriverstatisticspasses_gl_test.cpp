// The statistics passes end to end on Mesa's software rasteriser: a
// synthetic project streamed by the octree driver, drawn, and measured by
// the compute programs from the packed data archive. The results are
// checked against sums computed here from the very rasters the driver drew.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <map>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/drawingrig.h"
#include "foundation/voxels/fakestreamingproject.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/streaming/octreetree.h"
#include "foundation/voxels/octreedriver/raycasttarget.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "projectfileio/maskfile.h"
#include "support/volumeglfixture.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

using testing_support::FakeStreamingProject;

constexpr int kPassBlock = 8;
constexpr int kPassSide = 64;
const OctreeBox kPassBox{glm::vec3(-0.5f), glm::vec3(0.5f)};

// Two 8-bit channels; channel c of a voxel at model position p.
using VoxelValue = uint8_t (*)(int c, const glm::vec3& p, int64_t node);

// The bytes of `value`, or for float samples each byte / 255, the dark
// voxels (0) of the first channel NaN (no value).
Raster BlockOf(const OctreeBox& box, int64_t node, VoxelValue value, ProjectIO::DataType type) {
  const bool floats = type == ProjectIO::FLOAT;
  Raster raster = Raster::ConstructEmpty(floats ? Raster::RGF : Raster::RG8, glm::ivec3(kPassBlock));
  const glm::vec3 step = (box.max - box.min) / static_cast<float>(kPassBlock);
  for (int z = 0; z < kPassBlock; ++z)
    for (int y = 0; y < kPassBlock; ++y) {
      uint8_t* row = raster.GetScanLinePtr(y, z);
      for (int x = 0; x < kPassBlock; ++x) {
        const glm::vec3 centre = box.min + (glm::vec3(x, y, z) + 0.5f) * step;
        for (int c = 0; c < 2; ++c) {
          const uint8_t byte = value(c, centre, node);
          if (!floats) {
            row[2 * x + c] = byte;
            continue;
          }
          const float sample = byte == 0 && c == 0 ? std::numeric_limits<float>::quiet_NaN() : byte / 255.0f;
          std::memcpy(row + (2 * x + c) * sizeof sample, &sample, sizeof sample);
        }
      }
    }
  return raster;
}

// Channel c of voxel (x, y, z) of a block of BlockOf, in bytes; NaN for none.
double SampleOf(const Raster& raster, int x, int y, int z, int c) {
  const uint8_t* row = raster.GetScanLinePtr(y, z);
  if (raster.GetDataType() == Raster::RG8) return row[2 * x + c];
  float sample;
  std::memcpy(&sample, row + (2 * x + c) * sizeof sample, sizeof sample);
  return std::round(sample * 255.0);
}

// Scrambled but reproducible values, different per block.
uint8_t Scrambled(int c, const glm::vec3& p, int64_t node) {
  const uint32_t seed = static_cast<uint32_t>((p.x + 1.0f) * 977.0f) * 73856093u ^
                        static_cast<uint32_t>((p.y + 1.0f) * 983.0f) * 19349663u ^
                        static_cast<uint32_t>((p.z + 1.0f) * 991.0f) * 83492791u ^ static_cast<uint32_t>(node * 31 + c);
  const uint32_t hashed = (seed ^ (seed >> 13)) * 0x5bd1e995u;
  // A quarter of each channel is dark, so some voxels are pores; channel 1
  // keeps to the lower half, so the two channels differ.
  if ((hashed & 3u) == 0) return 0;
  return static_cast<uint8_t>(c == 0 ? (hashed >> 7) & 255u : (hashed >> 9) & 127u);
}

// A profile fixture: bright only where x and y are both positive.
uint8_t UpperRight(int c, const glm::vec3& p, int64_t) { return c == 0 && p.x > 0.0f && p.y > 0.0f ? 255 : 0; }

// Records what the pass hands a ray caster; the grid stays as set.
class RecordingCaster : public RayCastTarget {
 public:
  bool HasMap() const override { return false; }
  void UploadMapTexture() override {}
  void UpdateGridSize(const glm::vec3&) override { ++gridUpdates; }
  glm::vec2 GetGridSize() const override { return grid; }
  void SetGridSize(const glm::vec2& size) override { grid = size; }
  float GetMaxGridSize() const override { return maxGrid; }
  glm::mat4 GetTransform() const override { return transform; }
  void SetTransform(const glm::mat4& t) override { transform = t; }
  void SetGridExpansion(bool expanded, const glm::mat4&) override { this->expanded = expanded; }
  void SetRayResults(const std::vector<std::vector<float>>& sums, const std::vector<std::vector<float>>& kept,
                     const std::vector<std::vector<float>>& counts) override {
    greySums = sums;
    keptCounts = kept;
    voxelCounts = counts;
    ++deliveries;
  }

  glm::vec2 grid{4.0f};
  float maxGrid = 4.0f;  // no room to widen: the grid stays 4 x 4
  glm::mat4 transform = glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));  // the whole volume
  bool expanded = false;
  int gridUpdates = 0;
  int deliveries = 0;
  std::vector<std::vector<float>> greySums, keptCounts, voxelCounts;
};

class StatisticsPassesTest : public testing_support::VolumeGLTest {
 protected:
  static void SetUpTestSuite() {
    VolumeGLTest::SetUpTestSuite();
    UseDataArchive();
  }

  void SetUp() override {
    VolumeGLTest::SetUp();
    if (HasFatalFailure()) return;
    renderer_.InitShaders(DenseVoxelRenderer::kGridColumns, DenseVoxelRenderer::kGridRows);
    for (int p = 0; p < static_cast<int>(DenseVoxelRenderer::kComputeProgramCount); ++p) {
      const NQ::Shader* program = renderer_.GetComputeProgram(static_cast<DenseVoxelRenderer::ComputeProgram>(p));
      ASSERT_TRUE(program != nullptr && program->IsLinked())
          << DenseVoxelRenderer::ComputeProgramName(static_cast<DenseVoxelRenderer::ComputeProgram>(p));
    }
    ASSERT_TRUE(rig_.Init(kPassSide));
  }

  // A two-channel 8-bit project of the given height, every block filled
  // by `value`, except the nodes in `absent`, which the project lacks.
  // `image`: the size of the image in the padded volume ((0, 0, 0): not
  // recorded).
  void Open(int height, VoxelValue value, const std::vector<int64_t>& absent = {},
            const glm::ivec3& image = glm::ivec3(0), ProjectIO::DataType type = ProjectIO::UINT8) {
    ProjectIO::ProjectLayout layout = FakeStreamingProject::Layout(8, height, kPassBlock);
    layout.channels = ProjectIO::TwoChannels;
    layout.unpaddedSize = image;
    layout.dataType = type;
    project_ = std::make_shared<FakeStreamingProject>(layout);
    // The driver keeps a mask file beside the data file.
    project_->SetDataPath(folder_ / "p.vqg");
    OctreeTree tree;
    ASSERT_TRUE(tree.Init(8, height));
    for (int64_t node = 0; node < tree.GetNodeCount(); ++node) {
      if (std::find(absent.begin(), absent.end(), node) != absent.end()) {
        project_->SetAbsent(node);
        continue;
      }
      rasters_[node] = BlockOf(tree.NodeBox(kPassBox, node), node, value, type);
      project_->Cache(node, rasters_[node]);
    }
    driver_ = std::make_unique<OctreeDriver>();
    ASSERT_TRUE(driver_->Init(ProjectIO::Project(project_), kPassBox, rig_.GetMemory()));
    rig_.Attach(*driver_, renderer_, kPassBox);
    Stream();
  }

  void Stream() { rig_.Stream(*driver_, kPassBox); }
  void Draw() { rig_.Draw(*driver_); }

  // The display histogram (before the log scale) of the drawn blocks,
  // each block's voxels weighted by the volume one of them covers.
  // `threshold` (stored values) hides what lies below it, as a render's
  // lower threshold does. A NaN sample is in no bin and no sum, and its
  // voxel no pore.
  std::vector<glm::dvec4> ExpectedHistogram(double* porosity = nullptr, int threshold = 0,
                                            glm::dvec2* sampleMean = nullptr, glm::dvec2* valuedShares = nullptr) {
    std::vector<glm::dvec4> bins(256, glm::dvec4(0.0));
    glm::dvec4 total(0.0);
    glm::dvec2 sampleSum(0.0), noValues(0.0);
    double pores = 0.0;
    for (const OctreeDriver::DrawListEntry& entry : driver_->GetDrawList()) {
      const glm::dvec3 extent = glm::dvec3(entry.box.max - entry.box.min) / static_cast<double>(kPassBlock);
      const double weight = extent.x * extent.y * extent.z;
      const Raster& raster = rasters_.at(entry.node);
      for (int z = 0; z < kPassBlock; ++z)
        for (int y = 0; y < kPassBlock; ++y)
          for (int x = 0; x < kPassBlock; ++x) {
            bool pore = true;
            for (int c = 0; c < 2; ++c) {
              const double sample = SampleOf(raster, x, y, z, c);
              if (std::isnan(sample)) {
                pore = false;
                noValues[c] += weight;
                continue;
              }
              bins[sample >= threshold ? static_cast<size_t>(sample) : 0][c] += weight;
              total[c] += weight;
              sampleSum[c] += sample * weight;
              pore = pore && sample < std::max(threshold, 1);
            }
            if (pore) pores += weight;
          }
    }
    if (porosity != nullptr) *porosity = pores / total.x;
    if (sampleMean != nullptr) *sampleMean = sampleSum / glm::dvec2(total);
    if (valuedShares != nullptr) *valuedShares = glm::dvec2(total) / (glm::dvec2(total) + noValues);
    for (glm::dvec4& bin : bins) bin = glm::dvec4(bin.x / total.x, bin.y / total.y, 0.0, 0.0);
    return bins;
  }

  // Log lines containing `needle`.
  static int CountLines(const testing_support::LogCapture& log, const std::string& needle) {
    int count = 0;
    for (const std::string& line : log.Calls()) count += line.find(needle) != std::string::npos ? 1 : 0;
    return count;
  }

  testing_support::DrawingRig rig_;
  DenseVoxelRenderer renderer_;
  testing_support::TempFolder folder_;
  std::shared_ptr<FakeStreamingProject> project_;
  std::map<int64_t, Raster> rasters_;
  std::unique_ptr<OctreeDriver> driver_;
};


double DisplayScale(double v) { return std::log2(100.0 * v + 1.0) / std::log2(101.0); }

TEST_F(StatisticsPassesTest, DisplayHistogramEqualsTheWeightedCountOfTheDrawnRasters) {
  // The children of node 1 are missing: node 1 is drawn in their place, its
  // voxels covering eight times the volume of the finest blocks' voxels.
  Open(2, Scrambled, {9, 10, 11, 12, 13, 14, 15, 16});
  driver_->SetCreateHistogram(true, 0, false);
  Draw();
  const std::vector<OctreeDriver::DrawListEntry> drawn = driver_->GetDrawList();
  ASSERT_EQ(drawn.size(), 1u + 7u * 8u);
  ASSERT_TRUE(driver_->GetIsHistogramReady());
  EXPECT_FALSE(driver_->GetCreateHistogram());
  double porosity = 0.0;
  glm::dvec2 sampleMean(0.0);
  const std::vector<glm::dvec4> expected = ExpectedHistogram(&porosity, 0, &sampleMean);
  const std::vector<glm::vec4> histogram = driver_->GetHistogram();
  ASSERT_EQ(histogram.size(), 256u);
  glm::dvec2 mean(0.0);
  for (int b = 0; b < 256; ++b) {
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(histogram[b][c], DisplayScale(expected[b][c]), 1e-5) << b << " " << c;
    // Channels the project lacks stay empty.
    EXPECT_EQ(histogram[b].z, 0.0f) << b;
    if (b > 0) mean += static_cast<double>(b) * glm::dvec2(expected[b]);
  }
  const glm::vec4 averages = driver_->GetAverageIntensities();
  EXPECT_NEAR(averages.x, mean.x, 1e-3);
  EXPECT_NEAR(averages.y, mean.y, 1e-3);
  EXPECT_EQ(averages.z, -1.0f);
  EXPECT_EQ(averages.w, -1.0f);
  // The samples' own mean, 8-bit values as they are.
  const glm::vec4 sources = driver_->GetSourceAverages();
  EXPECT_NEAR(sources.x, sampleMean.x, 1e-3);
  EXPECT_NEAR(sources.y, sampleMean.y, 1e-3);
  EXPECT_TRUE(std::isnan(sources.z) && std::isnan(sources.w)) << "channels the project lacks";
  // Pores: voxels dark in both channels, over the first channel's voxels.
  EXPECT_GT(porosity, 0.0);
  EXPECT_NEAR(driver_->GetPorosity(), porosity, 1e-6);
}

// A float source's NaN samples (no value; here the dark quarter of the
// first channel) are in no bin, no sum and no pore: the histogram, the
// averages and the porosity are those of the samples that hold a value,
// rather than NaN counted as the least value (or wherever a GPU puts it).
TEST_F(StatisticsPassesTest, NaNSamplesAreLeftOutOfTheHistogramAveragesAndPores) {
  Open(1, Scrambled, {}, glm::ivec3(0), ProjectIO::FLOAT);
  driver_->SetCreateHistogram(true, 0, false);
  Draw();
  ASSERT_TRUE(driver_->GetIsHistogramReady());
  double porosity = 0.0;
  glm::dvec2 sampleMean(0.0), valued(0.0);
  const std::vector<glm::dvec4> expected = ExpectedHistogram(&porosity, 0, &sampleMean, &valued);
  ASSERT_EQ(expected[0].x, 0.0) << "the dark voxels of the first channel are NaN";
  ASSERT_LT(valued.x, 0.9);
  EXPECT_NEAR(driver_->GetValuedShares().x, valued.x, 1e-9) << "the share of voxels holding a value";
  EXPECT_EQ(driver_->GetValuedShares().y, 1.0);
  const std::vector<glm::vec4> histogram = driver_->GetHistogram();
  glm::dvec2 mean(0.0);
  for (int b = 0; b < 256; ++b) {
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(histogram[b][c], DisplayScale(expected[b][c]), 1e-5) << b << " " << c;
    if (b > 0) mean += static_cast<double>(b) * glm::dvec2(expected[b]);
  }
  EXPECT_NEAR(driver_->GetAverageIntensities().x, mean.x, 1e-3);
  // The samples' own mean: floats as they are.
  EXPECT_NEAR(driver_->GetSourceAverages().x, sampleMean.x / 255.0, 1e-4);
  EXPECT_NEAR(driver_->GetSourceAverages().y, sampleMean.y / 255.0, 1e-4);
  EXPECT_NEAR(driver_->GetPorosity(), porosity, 1e-6);
}

// Node 1 (drawn for its missing children) holds 200, every finest block 100:
// node 1 covers an eighth of the volume, whatever its voxel count.
uint8_t CoarseBright(int c, const glm::vec3&, int64_t node) { return c == 0 ? (node == 1 ? 200 : 100) : 0; }

TEST_F(StatisticsPassesTest, ACoarseBlockCountsEightTimesPerVoxel) {
  Open(2, CoarseBright, {9, 10, 11, 12, 13, 14, 15, 16});
  driver_->SetCreateHistogram(true, 0, false);
  Draw();
  ASSERT_TRUE(driver_->GetIsHistogramReady());
  const std::vector<glm::vec4> histogram = driver_->GetHistogram();
  EXPECT_NEAR(histogram[200].x, DisplayScale(1.0 / 8.0), 1e-5);
  EXPECT_NEAR(histogram[100].x, DisplayScale(7.0 / 8.0), 1e-5);
  EXPECT_NEAR(histogram[0].y, 1.0, 1e-6);
  EXPECT_NEAR(driver_->GetAverageIntensities().x, 200.0 / 8.0 + 100.0 * 7.0 / 8.0, 1e-3);
}

// An image of 12 voxels along x in a volume padded to 16: the conversion
// fills the rest of the last blocks with zeros.
uint8_t TwelveWide(int, const glm::vec3& p, int64_t) { return p.x < 0.25f ? 100 : 0; }

TEST_F(StatisticsPassesTest, ThePaddingBeyondTheImageIsNotCounted) {
  Open(1, TwelveWide, {}, glm::ivec3(12, 16, 16));
  driver_->SetCreateHistogram(true, 0, false);
  Draw();
  ASSERT_EQ(driver_->GetDrawList().size(), 8u);
  ASSERT_TRUE(driver_->GetIsHistogramReady());
  const std::vector<glm::vec4> histogram = driver_->GetHistogram();
  for (int c = 0; c < 2; ++c) {
    EXPECT_NEAR(histogram[100][c], 1.0f, 1e-6f) << c;
    EXPECT_NEAR(histogram[0][c], 0.0f, 1e-6f) << c;
    EXPECT_NEAR(driver_->GetAverageIntensities()[c], 100.0f, 1e-3f) << c;
  }
  EXPECT_NEAR(driver_->GetPorosity(), 0.0f, 1e-6f) << "no voxel of the image is dark";
}

// Everything a pass reports, to compare two runs.
struct PassResults {
  std::vector<glm::vec4> histogram;
  glm::vec4 averages;
  float porosity;
  std::vector<uint16_t> intensities;
  glm::vec2 coloc;
};

TEST_F(StatisticsPassesTest, BatchedBuffersGiveTheSameResultsAsOneBuffer) {
  Open(2, Scrambled);
  auto run = [this](uint64_t limit) {
    driver_->SetStatisticsBufferLimit(limit);
    PassResults results;
    driver_->SetCreateHistogram(true, 0, false);
    Draw();
    EXPECT_TRUE(driver_->GetIsHistogramReady()) << limit;
    results.histogram = driver_->GetHistogram();
    results.averages = driver_->GetAverageIntensities();
    results.porosity = driver_->GetPorosity();
    driver_->SetCreateHistogram(true, 3, false);
    Draw();
    EXPECT_TRUE(driver_->GetIsIntensityListReady()) << limit;
    driver_->SetIsIntensityListReady(false);
    results.intensities = driver_->GetIntensityList();
    driver_->SetCalculateColoc(true);
    Draw();
    EXPECT_TRUE(driver_->GetIsColocReady()) << limit;
    driver_->SetIsColocReady(false);
    results.coloc = driver_->GetColocCoeff();
    return results;
  };
  const PassResults whole = run(0);
  ASSERT_EQ(driver_->GetDrawList().size(), 64u);
  // The intensity list's blocks each need two channels of 65,536 bins.
  constexpr uint64_t kIntensityBlockBytes = (2 * 65536 + 1) * 4;
  for (const uint64_t limit : {3 * kIntensityBlockBytes + 5, 7 * kIntensityBlockBytes}) {
    const PassResults batched = run(limit);
    EXPECT_EQ(batched.histogram, whole.histogram) << limit;
    EXPECT_EQ(batched.averages, whole.averages) << limit;
    EXPECT_EQ(batched.porosity, whole.porosity) << limit;
    EXPECT_EQ(batched.intensities, whole.intensities) << limit;
    EXPECT_EQ(batched.coloc, whole.coloc) << limit;
  }
  // Every stored value of the first channel is listed once, 8-bit values
  // as themselves.
  std::vector<bool> present(256, false);
  for (const OctreeDriver::DrawListEntry& entry : driver_->GetDrawList())
    for (int z = 0; z < kPassBlock; ++z)
      for (int y = 0; y < kPassBlock; ++y)
        for (int x = 0; x < kPassBlock; ++x) present[rasters_.at(entry.node).GetScanLinePtr(y, z)[2 * x]] = true;
  std::vector<uint16_t> expected;
  for (int v = 1; v < 256; ++v)
    if (present[v]) expected.push_back(static_cast<uint16_t>(v));
  EXPECT_EQ(whole.intensities, expected);
}

TEST_F(StatisticsPassesTest, APassWhoseBufferCannotBeMadeReportsNothingAndLogsOnce) {
  Open(1, Scrambled);
  driver_->SetStatisticsBufferLimit(8);  // not even one block's counters fit (3 take 12 bytes)
  testing_support::LogCapture log;
  driver_->SetIsHistogramReady(true);  // an earlier histogram's
  driver_->SetCreateHistogram(true, 0, false);
  Draw();
  Draw();
  EXPECT_FALSE(driver_->GetIsHistogramReady());
  EXPECT_FALSE(driver_->GetCreateHistogram()) << "a failed pass does not retry every frame";
  driver_->SetCountVolume(true);
  Draw();
  EXPECT_FALSE(driver_->GetCountVolume());
  EXPECT_EQ(driver_->GetMaskedTags(), std::vector<uint16_t>());
  driver_->SetIsColocReady(true);
  driver_->SetCalculateColoc(true);
  Draw();
  EXPECT_FALSE(driver_->GetIsColocReady());
  EXPECT_EQ(CountLines(log, "The histogram pass did not run"), 1) << log.Text();
  EXPECT_EQ(CountLines(log, "The volume count pass did not run"), 1) << log.Text();
  EXPECT_EQ(CountLines(log, "The colocalisation pass did not run"), 1) << log.Text();
  // Within the limit again, the next request is served.
  driver_->SetStatisticsBufferLimit(0);
  driver_->SetCreateHistogram(true, 0, false);
  Draw();
  EXPECT_TRUE(driver_->GetIsHistogramReady());
}

// Colocalisation: the share of each channel's shown voxels shown in both;
// then a render whose lower threshold is 0.25 (stored 64 and up shown) and
// which, without colour channels, shows the first channel only.
TEST_F(StatisticsPassesTest, ColocalisationAndTheDisplayHistogramCountWhatTheRenderShows) {
  Open(1, Scrambled);
  glm::dvec3 shown(0.0);
  for (int64_t node = 1; node <= 8; ++node)
    for (int z = 0; z < kPassBlock; ++z)
      for (int y = 0; y < kPassBlock; ++y)
        for (int x = 0; x < kPassBlock; ++x) {
          const uint8_t* voxel = rasters_.at(node).GetScanLinePtr(y, z) + 2 * x;
          shown += glm::dvec3(voxel[0] > 0 && voxel[1] > 0, voxel[0] > 0, voxel[1] > 0);
        }
  driver_->SetCalculateColoc(true);
  Draw();
  ASSERT_EQ(driver_->GetDrawList().size(), 8u);
  ASSERT_TRUE(driver_->GetIsColocReady());
  EXPECT_NEAR(driver_->GetColocCoeff().x, shown.x / shown.y, 1e-6);
  EXPECT_NEAR(driver_->GetColocCoeff().y, shown.x / shown.z, 1e-6);

  RenderSchemes::GetRenders().clear();
  RenderSchemes::GetRenders().emplace_back("Bare", "Volume", "Volume", "");
  Vec2Slider threshold;
  threshold.name = "Threshold";
  threshold.value = glm::vec2(0.25f, 1.0f);
  RenderSchemes::GetRenders()[0].GetVect2().push_back(threshold);
  RenderSchemes schemes;
  RenderSchemes::GetRenders().clear();
  driver_->SetRenderSchemes(&schemes);
  driver_->SetCreateHistogram(true, 0, false);
  Draw();
  ASSERT_TRUE(driver_->GetIsHistogramReady());
  glm::dvec2 sampleMean(0.0);
  std::vector<glm::dvec4> expected = ExpectedHistogram(nullptr, 64, &sampleMean);
  for (size_t b = 0; b < expected.size(); ++b) expected[b].y = b == 0 ? 1.0 : 0.0;
  const std::vector<glm::vec4> histogram = driver_->GetHistogram();
  for (int b = 0; b < 256; ++b)
    for (int c = 0; c < 2; ++c) ASSERT_NEAR(histogram[b][c], DisplayScale(expected[b][c]), 1e-5) << b << " " << c;
  // The average is the data's, the thresholded voxels included.
  EXPECT_NEAR(driver_->GetSourceAverages().x, sampleMean.x, 1e-3);
  EXPECT_NEAR(driver_->GetSourceAverages().y, sampleMean.y, 1e-3);

  // The intensity list (like the automatic window and threshold) looks at
  // the data as stored, the hidden values included.
  driver_->SetCreateHistogram(true, 3, false);
  Draw();
  driver_->SetRenderSchemes(nullptr);
  ASSERT_TRUE(driver_->GetIsIntensityListReady());
  const std::vector<uint16_t> list = driver_->GetIntensityList();
  ASSERT_FALSE(list.empty());
  EXPECT_LT(list.front(), 64);
}

// Rays of a 4 x 4 grid over the whole volume, 4 steps each from the top
// (y = +0.5) down; only the upper right quarter (x > 0, y > 0) is bright.
TEST_F(StatisticsPassesTest, IntensityAgainstDistanceFollowsTheRaysDownTheBox) {
  struct Case {
    const char* what;
    std::vector<int64_t> absent;
    int steps;       // 8 per drawn voxel along the box's height
    float perCell;   // finest-level voxels a (ray, step) cell holds
    ProjectIO::DataType type = ProjectIO::UINT8;
  };
  const Case cases[] = {
      {"finest level", {}, 4, 64.0f},
      {"root only: each voxel stands for eight", {1, 2, 3, 4, 5, 6, 7, 8}, 2, 128.0f},
      // The dark voxels are NaN there: no value, in no cell, neither kept
      // nor counted.
      {"float samples, NaN for dark", {}, 4, 64.0f, ProjectIO::FLOAT},
  };
  for (const Case& c : cases) {
    Open(1, UpperRight, c.absent, glm::ivec3(0), c.type);
    RecordingCaster caster;
    driver_->SetRayCastTarget(&caster);
    driver_->SetGetIntenVsDis(true);
    driver_->SetStatisticsBufferLimit(5 * 3 * 4 * static_cast<uint64_t>(c.steps));  // five rays per buffer
    Draw();
    EXPECT_FALSE(driver_->GetGetIntenVsDis()) << c.what;
    ASSERT_EQ(caster.deliveries, 1) << c.what;
    EXPECT_FALSE(caster.expanded) << c.what;
    ASSERT_EQ(caster.greySums.size(), 16u) << c.what;
    for (int ray = 0; ray < 16; ++ray) {
      ASSERT_EQ(caster.greySums[ray].size(), static_cast<size_t>(c.steps)) << c.what;
      const bool right = ray % 4 >= 2;
      for (int step = 0; step < c.steps; ++step) {
        const bool upper = step < c.steps / 2;
        const float voxels = c.type == ProjectIO::FLOAT && !(right && upper) ? 0.0f : c.perCell;
        EXPECT_EQ(caster.voxelCounts[ray][step], voxels) << c.what << " ray " << ray << " step " << step;
        EXPECT_EQ(caster.keptCounts[ray][step], voxels) << c.what << " ray " << ray << " step " << step;
        // Grey is the mean of the two channels: 255 and 0 give 128.
        EXPECT_EQ(caster.greySums[ray][step], right && upper ? 128.0f * c.perCell : 0.0f)
            << c.what << " ray " << ray << " step " << step;
      }
    }
  }
}

TEST_F(StatisticsPassesTest, AGridWithRoomIsWidenedAndWithoutACasterTheRequestIsDropped) {
  Open(1, UpperRight);
  RecordingCaster caster;
  caster.maxGrid = 256.0f;
  driver_->SetRayCastTarget(&caster);
  driver_->SetGetIntenVsDis(true);
  Draw();
  ASSERT_EQ(caster.deliveries, 1);
  EXPECT_TRUE(caster.expanded);
  EXPECT_EQ(caster.grid, glm::vec2(28.0f));
  // Widened about its centre along x and z by (4 + 24) / 4.
  EXPECT_NEAR(caster.transform[0][0], 0.5f * 7.0f, 1e-5f);
  EXPECT_NEAR(caster.transform[1][1], 0.5f, 1e-6f);
  EXPECT_NEAR(caster.transform[2][2], 0.5f * 7.0f, 1e-5f);
  EXPECT_EQ(caster.greySums.size(), 28u * 28u);

  // Without a ray caster the request is dropped with one message.
  testing_support::LogCapture log;
  driver_->SetRayCastTarget(nullptr);
  driver_->SetGetIntenVsDis(true);
  Draw();
  Draw();
  EXPECT_FALSE(driver_->GetGetIntenVsDis());
  EXPECT_EQ(CountLines(log, "The intensity-versus-distance pass did not run"), 1) << log.Text();
}

// Bright (200) in every other voxel column of the finest level, both
// channels' second one dark.
uint8_t Striped(int c, const glm::vec3& p, int64_t) {
  const int column = static_cast<int>(std::floor((p.x + 0.5f) * 2.0f * kPassBlock));
  return c == 0 && column % 2 == 1 ? 200 : 0;
}

class MaskedStatisticsTest : public StatisticsPassesTest {
 protected:
  void TearDown() override { RenderSchemes::GetRenders().clear(); }

  // Every voxel of the node's mask block holds `id`.
  void StoreMask(int64_t node, uint16_t id) {
    driver_->AppendMaskBlock(0, node);
    Raster raster = Raster::ConstructEmpty(Raster::R16, glm::ivec3(kPassBlock));
    auto* voxels = reinterpret_cast<uint16_t*>(raster.GetData());
    std::fill(voxels, voxels + kPassBlock * kPassBlock * kPassBlock, id);
    ASSERT_TRUE(driver_->GetMaskFile().WriteBlock(0, node, raster));
  }
  std::vector<uint16_t> MaskIds(int64_t node) const {
    const VolumeTexture* texture = driver_->GetMaskTexture(node);
    std::vector<uint16_t> ids(static_cast<size_t>(kPassBlock * kPassBlock * kPassBlock));
    glGetTextureImage(texture->GetTextureID(), 0, GL_RED, GL_UNSIGNED_SHORT, static_cast<GLsizei>(ids.size() * 2),
                      ids.data());
    return ids;
  }
};

// Nodes 1 and 2 (finest blocks, an eighth of the volume each) carry mask
// ids 5 and 6; every other voxel is unmasked.
TEST_F(MaskedStatisticsTest, VolumesHistogramsAndTheCullFollowTheMaskIds) {
  Open(1, Striped);
  StoreMask(1, 5);
  StoreMask(2, 6);
  driver_->ToggleMaskPreviewMode(true);
  Stream();
  driver_->SetCountVolume(true);
  // A batch of two blocks' 65,536 counters per buffer.
  driver_->SetStatisticsBufferLimit(2 * 65536 * 4);
  Draw();
  ASSERT_EQ(driver_->GetDrawList().size(), 8u);
  EXPECT_FALSE(driver_->GetCountVolume());
  EXPECT_EQ(driver_->GetMaskedTags(), (std::vector<uint16_t>{5, 6}));
  EXPECT_NEAR(driver_->GetMaskedVolumeByID(5), 1.0 / 8.0, 1e-7);
  EXPECT_NEAR(driver_->GetMaskedVolumeByID(6), 1.0 / 8.0, 1e-7);
  EXPECT_NEAR(driver_->GetMaskedVolumeByID(0), 6.0 / 8.0, 1e-7);

  // The histogram of one mask id counts that id's voxels only.
  std::vector<std::pair<uint16_t, std::vector<glm::vec4>>> rows;
  OctreeDriver::StatisticsListener listener;
  listener.updateMaskMVD = [&rows](uint16_t id, const std::vector<glm::vec4>& histogram) {
    rows.emplace_back(id, histogram);
  };
  driver_->SetStatisticsListener(listener);
  driver_->SetMaskID(5);
  driver_->SetCreateHistogram(true, 0, true);
  Draw();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, 5);
  EXPECT_NEAR(rows[0].second[0].x, DisplayScale(0.5), 1e-5);
  EXPECT_NEAR(rows[0].second[200].x, DisplayScale(0.5), 1e-5);
  EXPECT_NEAR(rows[0].second[0].y, 1.0, 1e-6);
  EXPECT_NEAR(driver_->GetAverageIntensities().x, 100.0, 1e-3);

  // The cull takes id 5 from its dark voxels: with a render whose sliders
  // are all at rest, only values above zero are shown.
  RenderSchemes::GetRenders().clear();
  RenderSchemes::GetRenders().emplace_back("Bare", "Volume", "Volume", "");
  RenderSchemes schemes;
  driver_->SetRenderSchemes(&schemes);
  driver_->SetCullMask(true);
  Draw();
  driver_->SetRenderSchemes(nullptr);
  EXPECT_FALSE(driver_->GetCullMask());
  const std::vector<uint16_t> ids = MaskIds(1);
  for (int i = 0; i < kPassBlock * kPassBlock * kPassBlock; ++i) ASSERT_EQ(ids[i], i % 2 == 1 ? 5 : 0) << i;
  EXPECT_EQ(MaskIds(2), std::vector<uint16_t>(ids.size(), 6)) << "only the current id is culled";
  driver_->SetCountVolume(true);
  Draw();
  EXPECT_NEAR(driver_->GetMaskedVolumeByID(5), 1.0 / 16.0, 1e-7);
}

// An image of 12 voxels along x in a volume padded to 16, whose mask was
// painted past the image's edge (a brush reaches into the padding of the
// last blocks): the volumes count the image's voxels only, as the
// histogram and the mask statistics do.
TEST_F(MaskedStatisticsTest, TheVolumesLeaveOutThePaddingBeyondTheImage) {
  Open(1, Striped, {}, glm::ivec3(12, 16, 16));
  StoreMask(1, 5);  // x 0 to 8: all image
  StoreMask(2, 6);  // x 8 to 16: half of it padding
  driver_->ToggleMaskPreviewMode(true);
  Stream();
  driver_->SetCountVolume(true);
  Draw();
  ASSERT_EQ(driver_->GetDrawList().size(), 8u);
  ASSERT_FALSE(driver_->GetCountVolume());
  EXPECT_NEAR(driver_->GetMaskedVolumeByID(5), 1.0 / 8.0, 1e-7);
  EXPECT_NEAR(driver_->GetMaskedVolumeByID(6), 1.0 / 16.0, 1e-7);
  EXPECT_NEAR(driver_->GetMaskedVolumeByID(0), 12.0 / 16.0 - 3.0 / 16.0, 1e-7);
}

}  // namespace
