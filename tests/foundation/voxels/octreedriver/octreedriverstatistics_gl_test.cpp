// The octree driver's statistics results and GetValueAtPosition, over a
// project whose loader the test drives, on a real context.
#include <glm/gtc/packing.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/voxels/fakestreamingproject.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "projectfileio/dbaccessor.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/volumeglfixture.h"

namespace {

using testing_support::FakeStreamingProject;
namespace VS = VolumeStatistics;

class OctreeDriverStatisticsTest : public testing_support::VolumeGLTest {
 protected:
  // 16-bit channels (two unless told), blocks of 4^3, arity `k`, height 1.
  void Open(int k = 8, ProjectIO::Channels channels = ProjectIO::TwoChannels,
            ProjectIO::DataType type = ProjectIO::UINT16) {
    ProjectIO::ProjectLayout layout = FakeStreamingProject::Layout(k, 1, 4);
    layout.channels = channels;
    layout.dataType = type;
    project_ = std::make_shared<FakeStreamingProject>(layout);
    driver_ = std::make_unique<OctreeDriver>();
    const OctreeBox box{glm::vec3(0.0f), glm::vec3(1.0f)};
    ASSERT_TRUE(driver_->Init(ProjectIO::Project(project_), box, &memory_));
    driver_->SetBlockWaitTimeout(0.05);
  }

  // A block of the layout with channel 1 of voxel `voxel` set to `value`.
  static Raster BlockWith(const glm::ivec3& voxel, uint16_t value) {
    Raster raster = Raster::ConstructEmpty(Raster::RG16, glm::ivec3(4));
    std::memcpy(raster.GetScanLinePtr(voxel.y, voxel.z) + (voxel.x * 2 + 1) * 2, &value, 2);
    return raster;
  }

  testing_support::PlentyOfVideoMemory memory_;
  std::shared_ptr<FakeStreamingProject> project_;
  std::unique_ptr<OctreeDriver> driver_;
};

TEST_F(OctreeDriverStatisticsTest, ValueAtPositionIsReadFromTheFinestBlockHoldingIt) {
  Open();
  // The volume is 8 voxels a side centred on 0: (1.5, -2.5, 3.2) lies in the
  // upper x, lower y, upper z child (node 1 + 1 + 4) at voxel (1, 1, 3).
  project_->Cache(6, BlockWith(glm::ivec3(1, 1, 3), 54321));
  EXPECT_EQ(driver_->GetValueAtPosition(0, 1, glm::vec3(1.5f, -2.5f, 3.2f)), 54321);
  EXPECT_EQ(driver_->GetValueAtPosition(0, 0, glm::vec3(1.5f, -2.5f, 3.2f)), 0);
}

// Float samples read as 0 (a fraction truncated) and half floats not at
// all: both read as the source's values now, whole or as real numbers.
TEST_F(OctreeDriverStatisticsTest, FloatAndHalfFloatValuesAtAPositionAreRead) {
  const struct {
    ProjectIO::DataType type;
    float sample;
    int whole;
  } cases[] = {{ProjectIO::FLOAT, 0.625f, 0}, {ProjectIO::FLOAT, -3.5f, -3}, {ProjectIO::FLOAT, 70000.25f, 70000},
               {ProjectIO::HALF_FLOAT, 0.375f, 0}, {ProjectIO::HALF_FLOAT, 12.5f, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sample);
    Open(8, ProjectIO::TwoChannels, c.type);
    const bool half = c.type == ProjectIO::HALF_FLOAT;
    Raster block = Raster::ConstructEmpty(half ? Raster::RGHF : Raster::RGF, glm::ivec3(4));
    uint8_t* at = block.GetScanLinePtr(1, 3) + (1 * 2 + 1) * (half ? 2 : 4);
    const uint16_t bits = glm::packHalf1x16(c.sample);
    half ? std::memcpy(at, &bits, 2) : std::memcpy(at, &c.sample, 4);
    project_->Cache(6, block);
    const glm::vec3 position(1.5f, -2.5f, 3.2f);
    EXPECT_EQ(driver_->GetSampleAtPosition(0, 1, position), c.sample);
    EXPECT_EQ(driver_->GetValueAtPosition(0, 1, position), c.whole);
    EXPECT_EQ(driver_->GetSampleAtPosition(0, 0, position), 0.0);
    EXPECT_TRUE(std::isnan(driver_->GetSampleAtPosition(0, 2, position))) << "no channel 2";
  }
}

// A signed 16-bit source is stored shifted onto the unsigned range: a CT's
// -1000 is stored as 31768 and reads as -1000 again. Without the project's
// mapping (converted before it was kept) the stored value reads as before.
TEST_F(OctreeDriverStatisticsTest, ValuesOfASignedSourceAtAPositionAreTheSources) {
  Open();
  testing_support::TempFolder folder;
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "signed.vqg");
  project_->Cache(6, BlockWith(glm::ivec3(1, 1, 3), 31768));
  const glm::vec3 position(1.5f, -2.5f, 3.2f);
  EXPECT_EQ(driver_->GetValueAtPosition(0, 1, position), 31768);
  project_->SetDBAccessor(db);
  EXPECT_EQ(driver_->GetValueAtPosition(0, 1, position), 31768) << "no mapping kept";
  ProjectIO::SampleMapping(-32768.0, 1.0).Write(db, 2);
  EXPECT_EQ(driver_->GetValueAtPosition(0, 1, position), -1000);
  EXPECT_EQ(driver_->GetSampleAtPosition(0, 1, position), -1000.0);
  EXPECT_EQ(driver_->GetSampleAtPosition(0, 0, position), -32768.0);
}

TEST_F(OctreeDriverStatisticsTest, ValueAtPositionGivesAnErrorInsteadOfWaitingForever) {
  Open();
  struct Case {
    const char* what;
    int frame, channel;
    glm::vec3 position;
    const char* message;
  };
  project_->SetDamaged(2);
  const Case cases[] = {
      {"outside", 0, 0, glm::vec3(4.0f, 0.0f, 0.0f), "lies outside the volume"},
      {"not finite", 0, 0, glm::vec3(NAN), "lies outside the volume"},
      {"channel", 0, 2, glm::vec3(0.0f), "channel 2 of time point 0 is not in the project"},
      {"frame", 1, 0, glm::vec3(0.0f), "channel 0 of time point 1 is not in the project"},
      {"damaged", 0, 0, glm::vec3(1.0f, -1.0f, -1.0f), "block 2 of time point 0 is damaged"},
      {"never arrives", 0, 0, glm::vec3(1.0f, 1.0f, 1.0f), "did not arrive within"},
  };
  for (const Case& c : cases) {
    testing_support::LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(driver_->GetValueAtPosition(c.frame, c.channel, c.position), OctreeDriver::kValueError) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
    EXPECT_TRUE(log.Contains(c.message)) << c.what << ": " << log.Text();
  }
}

// The file stores no block that is all zero (a time point dark there): a
// position in one reads the source's value of a stored zero, at once.
TEST_F(OctreeDriverStatisticsTest, APositionInABlockTheFileDoesNotHoldReadsAsAStoredZero) {
  Open();
  testing_support::TempFolder folder;
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "signed.vqg");
  ProjectIO::SampleMapping(-32768.0, 1.0).Write(db, 2);
  project_->SetDBAccessor(db);
  project_->SetAbsent(1);
  testing_support::LogCapture log;
  const glm::vec3 position(-1.0f, -1.0f, -1.0f);
  EXPECT_EQ(driver_->GetSampleAtPosition(0, 1, position), -32768.0);
  EXPECT_EQ(driver_->GetValueAtPosition(0, 0, position), -32768);
  EXPECT_TRUE(project_->Queued().empty()) << "nothing to read";
  EXPECT_FALSE(log.Contains("cannot be read")) << log.Text();
}

// Counters of one fine block: channel 0 all in bin 10, channel 1 all in
// bin 0, so the porosity counter holds every voxel; unshaded, channel 0's
// samples are all 1000 (1000 steps of 65,535: high byte 3, low byte 232).
VS::HistogramSums OneBlockSums() {
  std::vector<uint32_t> counters(2 * VS::kDisplayBins + VS::HistogramExtraCounters(2), 0);
  counters[10] = 64;
  counters[VS::kDisplayBins] = 64;
  counters[2 * VS::kDisplayBins] = 64;
  counters[2 * VS::kDisplayBins + 1] = 64 * 3;
  counters[2 * VS::kDisplayBins + 2] = 64 * 232;
  VS::HistogramSums sums(VS::kDisplayBins);
  EXPECT_TRUE(sums.Add(counters, 2, {1.0}));
  return sums;
}

TEST_F(OctreeDriverStatisticsTest, DisplayHistogramIsNormalisedLogScaledAndHandedToTheMaskStatistics) {
  Open();
  std::vector<std::pair<uint16_t, std::vector<glm::vec4>>> rows;
  OctreeDriver::StatisticsListener listener;
  listener.updateMaskMVD = [&rows](uint16_t id, const std::vector<glm::vec4>& histogram) {
    rows.emplace_back(id, histogram);
  };
  driver_->SetStatisticsListener(listener);
  driver_->SetMaskID(7);
  driver_->SetCreateHistogram(true, 0, true);
  driver_->SetCreateHistogram(true, 2, false);  // pending: changes nothing
  EXPECT_EQ(driver_->GetHistogramMode(), 0);
  EXPECT_TRUE(driver_->GetUpdateMaskMVD());
  driver_->FinishHistogramPass(OneBlockSums());
  EXPECT_FALSE(driver_->GetCreateHistogram());
  EXPECT_TRUE(driver_->GetIsHistogramReady());
  EXPECT_EQ(driver_->GetAverageIntensities(), glm::vec4(10.0f, 0.0f, -1.0f, -1.0f));
  const glm::vec4 sources = driver_->GetSourceAverages();
  EXPECT_FLOAT_EQ(sources.x, 1000.0f) << "16-bit samples as stored";
  EXPECT_EQ(sources.y, 0.0f);
  EXPECT_TRUE(std::isnan(sources.z) && std::isnan(sources.w));
  EXPECT_FLOAT_EQ(driver_->GetPorosity(), 1.0f);
  const std::vector<glm::vec4> histogram = driver_->GetHistogram();
  ASSERT_EQ(histogram.size(), 256u);
  EXPECT_FLOAT_EQ(histogram[10].x, 1.0f);
  EXPECT_FLOAT_EQ(histogram[0].y, 1.0f);
  EXPECT_FLOAT_EQ(histogram[11].x, 0.0f);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, 7);
  EXPECT_EQ(rows[0].second, histogram);
  EXPECT_FALSE(driver_->GetUpdateMaskMVD());

  // The histogram of an empty mask: its readouts read 0.0000 and 0.000 %.
  driver_->ResetHistogram();
  EXPECT_EQ(driver_->GetAverageIntensities(), glm::vec4(-1.0f));
  EXPECT_TRUE(std::isnan(driver_->GetPorosity()));
  EXPECT_EQ(driver_->GetHistogram(), std::vector<glm::vec4>(256, glm::vec4(0.0f)));
}

TEST_F(OctreeDriverStatisticsTest, AutomaticModesKeepTheRequestForTheDisplayHistogram) {
  Open();
  int renderChanges = 0;
  OctreeDriver::StatisticsListener listener;
  listener.renderChangedByStatistics = [&renderChanges] { ++renderChanges; };
  driver_->SetStatisticsListener(listener);
  for (int mode : {1, 2}) {
    driver_->SetIsHistogramReady(true);
    driver_->SetCreateHistogram(true, mode);
    driver_->FinishHistogramPass(OneBlockSums());
    EXPECT_TRUE(driver_->GetCreateHistogram()) << mode;
    EXPECT_EQ(driver_->GetHistogramMode(), 0) << mode;
    EXPECT_FALSE(driver_->GetIsHistogramReady()) << mode;
    driver_->FinishHistogramPass(OneBlockSums());
    EXPECT_FALSE(driver_->GetCreateHistogram()) << mode;
  }
  EXPECT_EQ(renderChanges, 2);
}

// A render whose "Threshold" and "Window" are of the given scale: linear
// from 0 to 1 (as the scheme file has them), or exponents from -4 to 0 of a
// normalised log scale.
RenderSchemes SchemesWithBounds(bool logScale) {
  RenderSchemes::GetRenders().clear();
  RenderSchemes::GetRenders().emplace_back("Bounds", "Volume", "Volume", "");
  for (const char* name : {"Threshold", "Window"}) {
    Vec2Slider slider;
    slider.name = name;
    slider.logScale = logScale;
    slider.unit = logScale;
    slider.min = glm::vec2(logScale ? -4.0f : 0.0f);
    slider.max = glm::vec2(logScale ? 0.0f : 1.0f);
    slider.value = glm::vec2(slider.min.x, slider.max.y);
    RenderSchemes::GetRenders()[0].GetVect2().push_back(slider);
  }
  RenderSchemes schemes;
  RenderSchemes::GetRenders().clear();
  return schemes;
}

// Counters of one block of `channels` channels, every channel alike: a
// background in bin 0, and as many voxels in each bin of [40, 60] and of
// [180, 200].
VS::HistogramSums TwoModeSums(int channels) {
  std::vector<uint32_t> counters(
      static_cast<size_t>(channels) * VS::kDisplayBins + VS::HistogramExtraCounters(channels), 0);
  for (int c = 0; c < channels; ++c) {
    uint32_t* bins = counters.data() + static_cast<size_t>(c) * VS::kDisplayBins;
    bins[0] = 500;
    for (int b = 40; b <= 60; ++b) bins[b] = 10;
    for (int b = 180; b <= 200; ++b) bins[b] = 10;
  }
  VS::HistogramSums sums(VS::kDisplayBins);
  EXPECT_TRUE(sums.Add(counters, channels, {1.0}));
  return sums;
}

// The automatic window and threshold end in the render's sliders as the
// share of the range the data has there, whatever the sliders' scale: the
// shader reads what GetValue gives.
TEST_F(OctreeDriverStatisticsTest, AutomaticWindowAndThresholdSetTheSlidersInTheirOwnScale) {
  for (const bool logScale : {false, true}) {
    SCOPED_TRACE(logScale ? "log scale" : "linear");
    Open(8, ProjectIO::SingleChannel);
    RenderSchemes schemes = SchemesWithBounds(logScale);
    driver_->SetRenderSchemes(&schemes);
    RenderSchemes::Render& render = *schemes.GetCurrentRender();
    driver_->SetAutoWindowSaturatedPercentage(glm::vec2(0.3f, 0.0f));
    driver_->SetCreateHistogram(true, 1);
    driver_->FinishHistogramPass(TwoModeSums(1));
    // 30 % of the 420 voxels outside bin 0 are passed in bin 52, so the
    // window opens at bin 51; the highest voxels lie in bin 200.
    const glm::vec2 window = render.GetVec2Slider("Window")->GetValue();
    EXPECT_NEAR(window.x, 51.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(window.y, 200.0f / 255.0f, 1e-5f);
    driver_->FinishHistogramPass(TwoModeSums(1));

    driver_->SetCreateHistogram(true, 2);
    driver_->FinishHistogramPass(TwoModeSums(1));
    const glm::vec2 threshold = render.GetVec2Slider("Threshold")->GetValue();
    // Between the two modes.
    EXPECT_GT(threshold.x, 50.0f / 255.0f);
    EXPECT_LT(threshold.x, 190.0f / 255.0f);
    EXPECT_NEAR(threshold.y, 1.0f, 1e-5f);
    driver_->FinishHistogramPass(TwoModeSums(1));

    // Of several channels the common window and threshold open fully; the
    // colour channels' own sliders take the values.
    Open(8, ProjectIO::TwoChannels);
    driver_->SetRenderSchemes(&schemes);
    for (int mode : {1, 2}) {
      driver_->SetCreateHistogram(true, mode);
      driver_->FinishHistogramPass(TwoModeSums(2));
      driver_->FinishHistogramPass(TwoModeSums(2));
    }
    const glm::vec2 common = render.GetVec2Slider("Window")->GetValue();
    EXPECT_NEAR(common.x, 0.0f, 1e-6f);
    EXPECT_NEAR(common.y, 1.0f, 1e-6f);
    const glm::vec2 commonThreshold = render.GetVec2Slider("Threshold")->GetValue();
    EXPECT_NEAR(commonThreshold.x, 0.0f, 1e-6f);
    EXPECT_NEAR(commonThreshold.y, 1.0f, 1e-6f);
    driver_->SetRenderSchemes(nullptr);
  }
}

TEST_F(OctreeDriverStatisticsTest, IntensityListPassAsksForTheMeshes) {
  Open();
  int meshRequests = 0;
  OctreeDriver::StatisticsListener listener;
  listener.createMeshByIntensity = [&meshRequests] { ++meshRequests; };
  driver_->SetStatisticsListener(listener);
  std::vector<uint32_t> counters(2 * VS::kIntensityBins + VS::HistogramExtraCounters(2), 0);
  counters[0] = 5;
  counters[300] = 1;
  counters[65535] = 2;
  VS::HistogramSums sums(VS::kIntensityBins);
  ASSERT_TRUE(sums.Add(counters, 2, {1.0}));
  driver_->SetCreateHistogram(true, 3);
  driver_->FinishHistogramPass(sums);
  EXPECT_EQ(driver_->GetIntensityList(), (std::vector<uint16_t>{300, 65535}));
  EXPECT_TRUE(driver_->GetIsIntensityListReady());
  EXPECT_FALSE(driver_->GetCreateHistogram());
  EXPECT_EQ(driver_->GetHistogramMode(), 0);
  EXPECT_EQ(meshRequests, 1);
}

TEST_F(OctreeDriverStatisticsTest, ColocalisationAndVolumeCountResults) {
  Open();
  int stacks = 0;
  OctreeDriver::StatisticsListener listener;
  listener.createStackForMaskMVD = [&stacks, this] {
    ++stacks;
    EXPECT_EQ(driver_->GetMaskedTags(), (std::vector<uint16_t>{3, 65535}));
  };
  driver_->SetStatisticsListener(listener);
  driver_->SetCalculateColoc(true);
  driver_->FinishColocPass(glm::dvec3(2.0, 4.0, 0.0));
  EXPECT_EQ(driver_->GetColocCoeff().x, 0.5f);
  EXPECT_TRUE(std::isnan(driver_->GetColocCoeff().y)) << "no voxel of the second channel";
  EXPECT_TRUE(driver_->GetIsColocReady());
  EXPECT_FALSE(driver_->GetCalculateColoc());

  driver_->SetMaskedVolume(9, 1.0f);  // a stale volume of an earlier count
  std::vector<double> volumes(VS::kMaskIds, 0.0);
  volumes[3] = 12.5;
  volumes[65535] = 8.0;
  driver_->SetCountVolume(true);
  driver_->FinishVolumeCountPass(volumes);
  EXPECT_EQ(driver_->GetMaskedVolumeByID(3), 12.5f);
  EXPECT_EQ(driver_->GetMaskedVolumeByID(9), 0.0f);
  EXPECT_FALSE(driver_->GetCountVolume());
  EXPECT_EQ(stacks, 1);
}

TEST_F(OctreeDriverStatisticsTest, SaturatedPercentagesStartAtZero) {
  Open();
  EXPECT_EQ(driver_->GetAutoWindowSaturatedPercentage(), glm::vec2(0.0f));
  driver_->SetAutoWindowSaturatedPercentage(glm::vec2(0.7f, 0.4f));
  EXPECT_EQ(driver_->GetAutoWindowSaturatedPercentage(), glm::vec2(0.4f));
}

}  // namespace
