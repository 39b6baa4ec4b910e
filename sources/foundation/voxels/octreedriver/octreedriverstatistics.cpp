// OctreeDriver's statistics: requests, the results of the passes, and the
// value of one voxel read from the project.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "nqframework/nqbase/nqlog.h"

namespace VS = VolumeStatistics;

namespace {

// Pause between two fetch attempts in WaitForBlock. The deadline is tested before each pause, so a
// wait can run past it by about one interval plus the last fetch.
constexpr auto kBlockPollInterval = std::chrono::milliseconds(5);

// `effective` is what the shader is to receive: a slider stores it in its
// own scale (linear, or an exponent of a log scale).
template <typename Slider, typename Value>
void SetSlider(Slider* slider, const Value& effective) {
  // A render without this slider passes null, and the setting is then skipped.
  if (slider != nullptr) slider->value = slider->StoredValueOf(effective);
}

}  // namespace

void OctreeDriver::SetCreateHistogram(bool create, int mode, bool updateMaskMVD) {
  // A pending request wins: until a pass clears m_createHistogram, further calls change nothing,
  // neither the mode nor the mask flag, even with create false.
  if (m_createHistogram) return;
  m_createHistogram = create;
  m_histogramMode = mode;
  m_updateMaskMVD = updateMaskMVD;
}

void OctreeDriver::ResetHistogram() {
  // The -1 and the not-a-number values below mark averages and porosity as not measured yet, until
  // FinishHistogramPass fills them in.
  m_averageIntensities = glm::vec4(-1.0f);
  m_sourceAverages = glm::vec4(std::numeric_limits<float>::quiet_NaN());
  m_valuedShares = glm::dvec4(1.0);
  m_porosity = std::numeric_limits<float>::quiet_NaN();
  // Sets the length as well as the content, so a reader finds kDisplayBins entries even before the
  // first pass.
  m_histogram.assign(VS::kDisplayBins, glm::vec4(0.0f));
}

glm::mat4 OctreeDriver::GetColorMatrix() const {
  return m_renderer != nullptr ? m_renderer->GetColorMatrix() : glm::mat4(1.0f);
}

void OctreeDriver::SetAutoWindowSaturatedPercentage(const glm::vec2& percentage) {
  // Only stored here; the sliders move when the next mode 1 pass reaches ApplyAutoWindow.
  m_saturatedPercentage = VS::SaturatedPercentage(percentage);
}

void OctreeDriver::ApplyAutoWindow(const std::vector<glm::vec4>& histogram, int channels) {
  const auto [low, high] = VS::AutoWindow(histogram, channels, m_saturatedPercentage);
  RenderSchemes::Render* render = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  if (render == nullptr) return;
  // With one channel the shared window takes that channel's range: low.x 0.1 and high.x 0.6 give
  // (0.1, 0.6). With more channels it opens to the full 0 to 1, and the ranges per channel go to
  // the RGBA sliders below, if COLORRGB is on.
  SetSlider(render->GetVec2Slider("Window"), channels == 1 ? glm::vec2(low.x, high.x) : glm::vec2(0.0f, 1.0f));
  if (!render->IsOptionEnabled("COLORRGB")) return;
  SetSlider(render->GetVec4Slider("RGBA Window Low"), low);
  SetSlider(render->GetVec4Slider("RGBA Window High"), high);
}

void OctreeDriver::ApplyAutoThreshold(const std::vector<glm::vec4>& histogram, int channels) {
  const glm::vec4 threshold = VS::AutoThreshold(histogram, channels);
  RenderSchemes::Render* render = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  if (render == nullptr) return;
  // Only the lower end is computed; the upper end stays at 1. One channel with threshold.x 0.2
  // gives (0.2, 1), several channels give (0, 1) here.
  SetSlider(render->GetVec2Slider("Threshold"), glm::vec2(channels == 1 ? threshold.x : 0.0f, 1.0f));
  if (!render->IsOptionEnabled("COLORRGB")) return;
  SetSlider(render->GetVec4Slider("RGBA Threshold Low"), threshold);
  SetSlider(render->GetVec4Slider("RGBA Threshold High"), glm::vec4(1.0f));
}

void OctreeDriver::FinishHistogramPass(const VS::HistogramSums& sums) {
  const int channels = static_cast<int>(m_project.GetChannelCount());
  m_porosity = VS::Porosity(sums);
  std::vector<glm::vec4> histogram = VS::Normalise(sums, channels);
  // The intensity list is built from the histogram at its full length, so this mode has to branch
  // off before the resize below.
  if (m_histogramMode == 3) {
    m_intensityList = VS::IntensityList(histogram);
    // The request is closed before the listener runs, so a SetCreateHistogram made from inside the
    // callback is accepted instead of being dropped by its guard.
    m_histogramMode = 0;
    m_isHistogramReady = false;
    m_createHistogram = false;
    m_isIntensityListReady = true;
    if (m_statisticsListener.createMeshByIntensity) m_statisticsListener.createMeshByIntensity();
    return;
  }
  histogram.resize(VS::kDisplayBins, glm::vec4(0.0f));
  if (m_histogramMode == 1 || m_histogramMode == 2) {
    if (m_histogramMode == 1) {
      ApplyAutoWindow(histogram, channels);
    } else {
      ApplyAutoThreshold(histogram, channels);
    }
    // The request stays: the next pass shows the histogram under the new
    // window or threshold.
    m_histogramMode = 0;
    // m_createHistogram stays true while the mode is now 0. A mode 1 request therefore takes two
    // passes: the first sets the window, the second goes through the else branch, stores the
    // histogram and ends the request.
    m_isHistogramReady = false;
    if (m_statisticsListener.renderChangedByStatistics) m_statisticsListener.renderChangedByStatistics();
  } else {
    // The averages must be taken before ToDisplayScale, which rewrites the bins in place.
    m_averageIntensities = VS::AverageIntensities(histogram, channels);
    m_sourceAverages = SourceAverages(VS::MeanSampleShares(sums, channels));
    m_valuedShares = VS::ValuedShares(sums, channels);
    VS::ToDisplayScale(histogram);
    m_histogram = std::move(histogram);
    m_isHistogramReady = true;
    m_createHistogram = false;
  }
  // A one-time flag, cleared even when no listener is set. The member is handed over because the
  // local histogram may have been moved from.
  if (m_updateMaskMVD) {
    if (m_statisticsListener.updateMaskMVD) m_statisticsListener.updateMaskMVD(m_maskId, m_histogram);
    m_updateMaskMVD = false;
  }
}

glm::vec4 OctreeDriver::SourceAverages(const glm::dvec4& shares) const {
  const ProjectIO::SampleMapping mapping = m_project.GetSampleMapping();
  const ProjectIO::DataType type = m_project.GetDataType();
  glm::vec4 averages;
  for (int c = 0; c < 4; ++c) {
    // Goes in two steps: the share becomes a sample as stored in the project's data type, then the
    // mapping of channel c turns that into a source value.
    averages[c] = static_cast<float>(mapping.ToSource(VS::StoredSampleOfShare(shares[c], type), c));
  }
  return averages;
}

void OctreeDriver::FinishColocPass(const glm::dvec3& sums) {
  m_colocCoeff = VS::ColocCoefficients(sums);
  m_calculateColoc = false;
  m_isColocReady = true;
}

void OctreeDriver::FinishVolumeCountPass(const std::vector<double>& volumes) {
  // Clearing first keeps ids that this pass did not report from showing the previous pass's
  // volumes. With 3 reported volumes and 8 slots, slots 3 to 7 keep their reset value.
  ResetMaskedVolume();
  const size_t count = std::min(volumes.size(), m_maskedVolume.size());
  for (size_t id = 0; id < count; ++id) m_maskedVolume[id] = static_cast<float>(volumes[id]);
  if (m_statisticsListener.maskedVolumesChanged) m_statisticsListener.maskedVolumesChanged();
  if (m_statisticsListener.createStackForMaskMVD) m_statisticsListener.createStackForMaskMVD();
  m_countVolume = false;
}

// A block that never arrives (absent, damaged, or a read that failed) must
// not hold the caller forever.
Raster OctreeDriver::WaitForBlock(int frame, int64_t node) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers all attempts together. The steady clock keeps a change of the system time
  // from shortening or stretching the wait.
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(m_blockWaitSeconds));
  Raster raster = m_project.GetBlock(frame, node, true, [] { return true; });
  while (!raster.Valid()) {
    // Tested before the deadline, so a damaged block fails at once instead of using up the whole
    // wait.
    if (m_project.IsBlockDamaged(frame, node)) {
      LOG_ERROR("The value at a position cannot be read: block %lld of time point %d is damaged",
                static_cast<long long>(node), frame);
      return Raster();
    }
    // Reached only after a failed fetch, so even a wait of zero seconds gets one attempt.
    if (Clock::now() >= deadline) {
      LOG_ERROR("The value at a position cannot be read: block %lld of time point %d did not arrive within %.1f s",
                static_cast<long long>(node), frame, m_blockWaitSeconds);
      return Raster();
    }
    std::this_thread::sleep_for(kBlockPollInterval);
    raster = m_project.GetBlock(frame, node, false, [] { return true; });
  }
  return raster;
}

bool OctreeDriver::ReadPositionBlock(int frame, int channel, const glm::vec3& position, Raster& block,
                                     glm::ivec3& voxel) {
  const int channels = static_cast<int>(m_project.GetChannelCount());
  // Must come before the lookup below, which relies on the tree's dimensions.
  if (!IsInitialised() || channel < 0 || channel >= channels || frame < 0 || frame >= m_project.GetFrameCount()) {
    LOG_ERROR("The value at a position cannot be read: channel %d of time point %d is not in the project", channel,
              frame);
    return false;
  }
  const VS::VoxelLocation at =
      VS::LocateFinestVoxel(position, m_project.GetBlockSize(), m_tree.GetK(), m_tree.GetHeight());
  if (!at.valid) {
    LOG_ERROR("The value at a position cannot be read: (%g, %g, %g) lies outside the volume",
              static_cast<double>(position.x), static_cast<double>(position.y), static_cast<double>(position.z));
    return false;
  }
  voxel = at.voxel;
  // An absent block is settled here; passed on to WaitForBlock, it would hold the caller until the
  // deadline.
  if (!m_project.DoesBlockExist(frame, at.node)) {
    // A finished project stores no block that is all zero (a time point
    // dark there); while converting, the block may not be written yet.
    if (!m_project.IsConverting()) {
      block = Raster::ConstructEmpty(
          ProjectIO::DataTypeAndChannelToRasterType(m_project.GetDataType(), m_project.GetChannelCount()),
          m_project.GetBlockSize());
      return true;
    }
    LOG_ERROR("The value at a position cannot be read: the project holds no block %lld in time point %d yet",
              static_cast<long long>(at.node), frame);
    return false;
  }
  // Can block the calling thread for up to about m_blockWaitSeconds.
  block = WaitForBlock(frame, at.node);
  return block.Valid();
}

double OctreeDriver::GetSampleAtPosition(int frame, int channel, const glm::vec3& position) {
  Raster block;
  glm::ivec3 voxel;
  // Not-a-number signals failure, as any ordinary number could be a real sample.
  if (!ReadPositionBlock(frame, channel, position, block, voxel)) return std::numeric_limits<double>::quiet_NaN();
  const ProjectIO::DataType type = m_project.GetDataType();
  const double sample =
      VS::ReadVoxelSample(block, voxel, static_cast<int>(m_project.GetChannelCount()), channel, type);
  return m_project.GetSampleMapping().ToSource(sample, channel);
}

// The fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2, while 3e9 gives 2147483647.
int OctreeDriver::GetValueAtPosition(int frame, int channel, const glm::vec3& position) {
  const double sample = GetSampleAtPosition(frame, channel, position);
  // Has to precede the cast: clamp lets not-a-number through, and converting that to int is
  // undefined.
  if (std::isnan(sample)) return kValueError;
  // 32-bit data above the int range saturates rather than wrapping into the
  // error value.
  return static_cast<int>(std::clamp<double>(std::trunc(sample), std::numeric_limits<int>::min(),
                                             std::numeric_limits<int>::max()));
}
