/*
 * Divides a box into a grid of regions, walks a systematic sample of them and extrapolates the
 * corrected counts to the whole box. Control runs from SetBox to SetupRegions, then Start or
 * Resume, then Update each frame with region moves and edits in between, and at last Finish. The
 * region counts and times, both keyed by region index, are the shared state from which the
 * statistics are drawn. Finish moves that working state into the session, which Resume copies back
 * and PrintSessionResults reads, so results outlive the cleared working state.
 */
#include "foundation/countingpointmanager/manager/countproofreader.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "configsettings/configmanager.h"
#include "foundation/countingpointmanager/countingpointstore.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqbase/nqlog.h"
#include "projects/itransformation.h"
#include "projects/roiproject.h"
#include "scene/roommanager.h"

namespace {

// The factors of the margin of error: Student's t for few regions, the
// normal distribution's 1.96 from 30 on.
constexpr float kProofFewRegionsFactor = 4.3f;
constexpr float kProofManyRegionsFactor = 1.96f;
constexpr int32_t kProofManyRegionsFrom = 30;
constexpr float kProofRegionGrowth = 0.1f;
constexpr float kProofBoxLineSize = 0.0001f;
const glm::ivec4 kProofBoxFirstColor(0, 255, 0, 255);
const glm::ivec4 kProofBoxSecondColor(255, 0, 0, 255);

bool IsInsideProofBox(const glm::vec3& p, const glm::vec3& min, const glm::vec3& max) {
  return glm::all(glm::greaterThanEqual(p, min)) && glm::all(glm::lessThanEqual(p, max));
}

// The axis kept whole for a box much thinner along it than along both
// others (x, then y, then z); -1 for none.
int ThinProofAxis(const glm::vec3& e) {
  for (int axis = 0; axis < 3; ++axis) {
    const float a = e[axis];
    // For extents (10, 12, 3) the z axis qualifies, since 3 * 3 = 9 is at most 10 and at most 12.
    // Equality is enough.
    if (3.0f * a <= e[(axis + 1) % 3] && 3.0f * a <= e[(axis + 2) % 3]) return axis;
  }
  return -1;
}

// The counts both the live statistics and the stored results show.
struct ProofCountLines {
  int32_t original;
  int32_t final;
  float predicted;
  int32_t additions;
  int32_t deletions;
};

void PushProofCountLines(RoomManager& room, const ProofCountLines& c) {
  room.PushTextline("<c#20a0d0ff>Original Count: %d</c>", c.original);
  room.PushTextline("<c#20a0d0ff>Final Count: %d</c>", c.final);
  room.PushTextline("<c#20a0d0ff>Total Count Predicted: %f points</c>", c.predicted);
  room.PushTextline("<c#20a0d0ff>False Negatives (Additions): %d</c>", c.additions);
  room.PushTextline("<c#20a0d0ff>False Positives (Deletions): %d</c>", c.deletions);
}

// The margin of error is per region while the prediction covers all of them, so it is multiplied
// by the region count: a margin of 4 over 27 regions prints as +/- 108.
void PushProofEstimateLines(RoomManager& room, const CountProofreader::Statistics& s, float predicted,
                            int32_t regionCount) {
  room.PushTextline("<c#20a0d0ff>Average Region Count: %f</c>", s.mean);
  room.PushTextline("<c#20a0d0ff>Average Region Variance: +/- %f</c>", s.standardDeviation);
  room.PushTextline("<c#20a0d0ff>Total Count After Correction: %f +/- %f</c>", predicted,
                    static_cast<float>(regionCount) * s.marginOfError);
}

// The clock is read in whole seconds, so two proofreaders created within the same second draw the
// same starts.
uint32_t ClockSeedForProofreading() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace

CountProofreader::CountProofreader() : m_generator(ClockSeedForProofreading()) {}

void CountProofreader::InjectDB(const ProjectIO::DBAccessor& db) {
  m_db = db;
  m_session = CountingPointStore(m_db).LoadSession();
}

// Leaves m_session untouched, which lets Resume call this before copying from it and Finish call
// it after filling it. m_regionCount also keeps its old value, so whether regions exist is judged
// by m_regions.
void CountProofreader::Reset() {
  m_regions.clear();
  m_percentByInterval.clear();
  m_visitedRegions.clear();
  m_regionCounts.clear();
  m_regionTimes.clear();
  m_additions = 0;
  m_deletions = 0;
  m_regionsProofed = 0;
  m_originalCount = 0;
}

void CountProofreader::SetBox(const glm::vec3& min, const glm::vec3& max) {
  m_boxMin = min;
  m_boxMax = max;
}

// Steps along x, wraps to the next y row, then to the next z layer. In a box from 0 to 10 with
// regions of size 5, (0,0,0) leads to (5,0,0), that to (0,5,0), and (5,5,0) to (0,0,5). The steps
// are positive, so the box's low corner must be m_boxMin.
glm::vec3 CountProofreader::NextRegionCorner(const glm::vec3& o) const {
  if (m_boxMax.x > o.x + m_regionSize.x) return glm::vec3(o.x + m_regionSize.x, o.y, o.z);
  if (m_boxMax.y <= o.y + m_regionSize.y) return glm::vec3(m_boxMin.x, m_boxMin.y, o.z + m_regionSize.z);
  return glm::vec3(m_boxMin.x, o.y + m_regionSize.y, o.z);
}

// Each try overwrites the regions, their size, their number and their counts, even when it fails,
// so a false result leaves a partial grid that the caller has to replace with another try.
bool CountProofreader::TryRegionGrid(int32_t k, const std::vector<glm::vec3>& points) {
  const glm::vec3 extent = glm::abs(m_boxMin - m_boxMax);
  m_regions.assign(1, m_boxMin);
  m_regionCounts.clear();
  m_regionSize = extent / static_cast<float>(k);
  const int thin = ThinProofAxis(extent);
  // A thin axis is not cut at all: with k = 4 this makes 16 regions instead of 64.
  if (thin >= 0) m_regionSize[thin] = extent[thin];
  m_regionCount = thin >= 0 ? k * k : k * k * k;
  // Accepting whatever falls into the finest grid is what ends the loop in SetupRegions, for
  // instance when over 100 points share one position.
  const bool acceptAnyCount = k >= kMaxRegionsPerAxis;
  for (int32_t i = 0; i < m_regionCount; ++i) {
    const glm::vec3 min = m_regions.back();
    const glm::vec3 max = min + m_regionSize;
    // `points` are sorted by z: only those within the region's z range can
    // be inside it.
    const auto first = std::lower_bound(points.begin(), points.end(), min.z,
                                        [](const glm::vec3& p, float z) { return p.z < z; });
    const auto last = std::upper_bound(first, points.end(), max.z,
                                       [](float z, const glm::vec3& p) { return z < p.z; });
    // Both faces are inclusive, so a point on a shared face is counted in each region it touches
    // and the region counts can add up to more than the original count.
    const auto count = static_cast<int32_t>(
        std::count_if(first, last, [&](const glm::vec3& p) { return IsInsideProofBox(p, min, max); }));
    if (count > kMaxPointsPerRegion && !acceptAnyCount) return false;
    m_regionCounts[i] = count;
    // The last region gets no successor, so a successful try leaves exactly m_regionCount corners.
    if (i < m_regionCount - 1) m_regions.push_back(NextRegionCorner(min));
  }
  return true;
}

void CountProofreader::SetupRegions(const std::vector<glm::vec3>& points) {
  m_originalCount = static_cast<int32_t>(points.size());
  m_percentByInterval.clear();
  m_regionTimes.clear();
  // Up to 100 points fit in one region, so the whole box becomes region 0 and a visit to it covers
  // 100 percent.
  if (m_originalCount <= kMaxPointsPerRegion) {
    m_regions.assign(1, m_boxMin);
    m_regionSize = glm::abs(m_boxMin - m_boxMax);
    m_regionCount = 1;
    m_regionCounts = {{0, m_originalCount}};
    m_regionTimes = {{0, 0.0f}};
    m_percentByInterval = {{1, 100.0f}};
    return;
  }
  std::vector<glm::vec3> byDepth = points;
  // TryRegionGrid finds each region's z slice by binary search, which is valid only on points
  // sorted by z.
  std::sort(byDepth.begin(), byDepth.end(), [](const glm::vec3& a, const glm::vec3& b) { return a.z < b.z; });
  // Starts at the coarsest grid that could hold the points if they were spread evenly. For 2000
  // points the quotient is 20, its cube root about 2.71, rounded up to 3 and less 1 gives 2; the
  // loop adds 1 and first tries 3 per axis. Clustered points push k higher.
  auto k = static_cast<int32_t>(std::ceil(std::cbrt(static_cast<double>(m_originalCount / kMaxPointsPerRegion)))) - 1;
  do {
    k += 1;
  } while (!TryRegionGrid(k, byDepth));
  // Zero seconds marks a region as not yet visited, which is how ComputeStatistics leaves it out
  // of the sample.
  for (int32_t i = 0; i < m_regionCount; ++i) m_regionTimes[i] = 0.0f;
  m_percentOfVolumeProofed = static_cast<float>(m_regionsProofed) * PercentPerRegion();
  ComputeIntervalPercents();
}

float CountProofreader::PercentPerRegion() const {
  const glm::vec3 extent = glm::abs(m_boxMin - m_boxMax);
  const float regionVolume = m_regionSize.x * m_regionSize.y * m_regionSize.z;
  return regionVolume * 100.0f / std::abs(extent.x * extent.y * extent.z);
}

// The number of visits is that of a sample starting at region 0. With 27 regions and interval 5 it
// is ceil(5.4) = 6 visits of about 3.7 percent each, so about 22.2 percent; a start at region 2
// would make only 5 visits.
void CountProofreader::ComputeIntervalPercents() {
  const auto regions = static_cast<float>(m_regions.size());
  for (int32_t q = 1; q <= static_cast<int32_t>(m_regions.size()) - 2; ++q) {
    m_percentByInterval[q] = std::ceil(regions / static_cast<float>(q)) * PercentPerRegion();
  }
}

int CountProofreader::GetMaxSamplingInterval() const {
  // The map is ordered by interval, so its last key is the largest one.
  return m_percentByInterval.empty() ? 2 : m_percentByInterval.rbegin()->first;
}

float CountProofreader::GetPercentOfVolumeForInterval(int interval) const {
  if (m_percentByInterval.size() < 2) return 100.0f;
  return m_percentByInterval.at(interval);
}

// Appends to the visit list without clearing it, so it relies on the Reset made during set-up. An
// interval of 1 visits every region and therefore begins at 0 without a random draw.
void CountProofreader::Start() {
  if (m_regions.empty()) return;
  // Any offset below the interval may begin the systematic sample; one
  // past the last region could not be visited.
  const auto offsets = static_cast<uint32_t>(std::min(m_samplingInterval, m_regionCount));
  m_currentRegion = m_samplingInterval != 1 && offsets > 0 ? static_cast<int32_t>(m_generator() % offsets) : 0;
  m_visitedRegions.push_back(m_currentRegion);
  m_regionsProofed = 1;
  m_percentOfVolumeProofed = PercentPerRegion();
}

bool CountProofreader::SetSamplingInterval(int interval) {
  // An interval of 0 would keep GoToNextRegion on the same region forever, and a negative one
  // would walk backwards.
  if (interval < 1) {
    LOG_ERROR("A proofreading sampling interval of %d is refused; the interval is at least 1", interval);
    return false;
  }
  m_samplingInterval = interval;
  return true;
}

bool CountProofreader::GoToNextRegion() {
  // In 64 bits: an interval near the largest int would overflow the index.
  const int64_t next = int64_t{m_currentRegion} + m_samplingInterval;
  if (next >= static_cast<int64_t>(m_regions.size())) return false;
  m_currentRegion = static_cast<int32_t>(next);
  // Going back and then forward again reaches a region already counted. The move still succeeds,
  // but the number of regions proofed must not grow, or the margin of error would shrink without
  // new evidence.
  if (std::find(m_visitedRegions.begin(), m_visitedRegions.end(), next) != m_visitedRegions.end()) return true;
  m_visitedRegions.push_back(next);
  m_regionsProofed += 1;
  m_percentOfVolumeProofed = static_cast<float>(m_regionsProofed) * PercentPerRegion();
  return true;
}

// Stays where it is when a full step back would pass region 0. The visits and the percentage are
// unchanged, because an earlier region was counted when first reached.
void CountProofreader::GoToPreviousRegion() {
  if (m_currentRegion - m_samplingInterval >= 0) m_currentRegion -= m_samplingInterval;
}

BoundingBox CountProofreader::GetCurrentRegionBox() const {
  if (m_regions.empty()) return BoundingBox{m_boxMin, m_boxMax};
  const glm::vec3 corner = m_regions.at(static_cast<size_t>(m_currentRegion));
  BoundingBox box{corner, corner + m_regionSize};
  // The growth affects only the box used for the view; the drawn wire box and the counts keep the
  // region's exact size.
  if (ConfigManager::GetBoolVariable("showProofRegionOvelap")) {
    box.minimum -= kProofRegionGrowth * m_regionSize;
    box.maximum += kProofRegionGrowth * m_regionSize;
  }
  return box;
}

CountProofreader::Statistics CountProofreader::ComputeStatistics() const {
  std::vector<int32_t> sample;
  for (const auto& [region, seconds] : m_regionTimes) {
    // The current region joins the sample even before any time has been booked to it. The lookup
    // throws when a timed region has no count, which is why CanResume checks for that.
    if (seconds > 0.0f || region == m_currentRegion) sample.push_back(m_regionCounts.at(region));
  }
  const auto m = static_cast<float>(sample.size());
  double sum = 0.0;
  for (int32_t value : sample) sum += static_cast<double>(value);
  Statistics result;
  result.mean = static_cast<float>(sum) / m;
  double squares = 0.0;
  for (int32_t value : sample) {
    const float d = static_cast<float>(value) - result.mean;
    squares += static_cast<double>(d * d);
  }
  result.standardDeviation = std::sqrt(static_cast<float>(squares) / m);
  const int32_t total = m_regionCount;
  const int32_t proofed = m_regionsProofed;
  // With one region the correction would divide by zero, so the margin stays 0. Otherwise the
  // error shrinks as the sample nears the whole: 6 of 27 regions with a deviation of 10 give
  // sqrt(21/26) * 10 / sqrt(6) * 4.3, about 15.8, and visiting all 27 gives 0.
  if (total > 1) {
    const float f = std::sqrt(static_cast<float>(total - proofed) / static_cast<float>(total - 1));
    const double z = static_cast<double>(proofed < kProofManyRegionsFrom ? kProofFewRegionsFactor : kProofManyRegionsFactor);
    const double error = static_cast<double>(result.standardDeviation) / std::sqrt(static_cast<double>(proofed)) * z;
    result.marginOfError = static_cast<float>(static_cast<double>(f) * error);
  }
  return result;
}

// The session total and the current region's count move together, so that the statistics see the
// edit at once; passing false takes one addition back. A region of 80 points with 3 additions and
// 1 deletion stands at 82.
void CountProofreader::AdjustAdditions(bool increase) {
  const int32_t d = increase ? 1 : -1;
  m_additions += d;
  m_regionCounts[m_currentRegion] += d;
}

void CountProofreader::AdjustDeletions(bool increase) {
  const int32_t d = increase ? 1 : -1;
  m_deletions += d;
  m_regionCounts[m_currentRegion] -= d;
}

void CountProofreader::Finish() {
  // Must be computed before Reset at the end clears the counts and times it reads.
  const Statistics statistics = ComputeStatistics();
  Session& s = m_session;
  s.regionsProofed = m_regionsProofed;
  s.regionCount = m_regionCount;
  s.falseNegatives = m_additions;
  s.falsePositives = m_deletions;
  s.currentRegion = m_currentRegion;
  s.samplingInterval = m_samplingInterval;
  s.originalCount = m_originalCount;
  // Reflects only the edits made, such as 2000 + 30 - 12 = 2018, whereas the predicted total
  // extrapolates the sample mean to all regions.
  s.finalCount = m_originalCount + m_additions - m_deletions;
  s.predictedTotal = static_cast<float>(m_regionCount) * statistics.mean;
  s.proofreadTime = 0.0f;
  for (const auto& entry : m_regionTimes) s.proofreadTime += entry.second;
  s.percentOfVolumeProofed = m_percentOfVolumeProofed;
  s.sampleMean = statistics.mean;
  s.sampleStdDev = statistics.standardDeviation;
  s.marginOfError = statistics.marginOfError;
  s.regionSize = m_regionSize;
  s.boxMin = m_boxMin;
  s.boxMax = m_boxMax;
  s.visitedRegions = m_visitedRegions;
  s.regions = m_regions;
  s.regionTimes = m_regionTimes;
  s.regionCounts = m_regionCounts;
  Reset();
}

// Expects CanResume to have returned true, since the region index and the counts are used without
// further checks afterwards. The session is copied, not moved, so it remains available.
void CountProofreader::Resume() {
  Reset();
  const Session& s = m_session;
  m_regionCount = s.regionCount;
  m_regionsProofed = s.regionsProofed;
  m_additions = s.falseNegatives;
  m_deletions = s.falsePositives;
  m_percentOfVolumeProofed = s.percentOfVolumeProofed;
  m_currentRegion = s.currentRegion;
  m_boxMin = s.boxMin;
  m_boxMax = s.boxMax;
  m_regionSize = s.regionSize;
  m_regions = s.regions;
  m_visitedRegions = s.visitedRegions;
  m_regionTimes = s.regionTimes;
  m_regionCounts = s.regionCounts;
  m_samplingInterval = s.samplingInterval;
  m_originalCount = s.originalCount;
}

bool CountProofreader::CanResume() const {
  const Session& s = m_session;
  // This also refuses an empty session, as no index is valid in an empty region list.
  if (s.currentRegion < 0 || s.currentRegion >= static_cast<int32_t>(s.regions.size())) return false;
  if (s.samplingInterval < 1) return false;
  return std::all_of(s.regionTimes.begin(), s.regionTimes.end(),
                     [&s](const auto& entry) { return s.regionCounts.count(entry.first) == 1; });
}

void CountProofreader::ClearSession() {
  // Only the stored result is dropped; a proofreading under way keeps its working state and can
  // still be finished into a new session.
  m_session = Session{};
  CountingPointStore(m_db).DeleteSession();
}

void CountProofreader::PrintSessionResults(RoomManager& room) const {
  const Session& s = m_session;
  room.PushTextline("<c#20a0d0ff>Proofread Session Results:</c>");
  PushProofCountLines(room, {s.originalCount, s.finalCount, s.predictedTotal, s.falseNegatives, s.falsePositives});
  room.PushTextline("<c#20a0d0ff>%d of %d Regions Proofed</c>", s.regionsProofed, s.regionCount);
  PushProofEstimateLines(room, {s.sampleMean, s.sampleStdDev, s.marginOfError}, s.predictedTotal, s.regionCount);
  room.PushTextline("<c#20a0d0ff>Total Time to Proof: %f seconds</c>", s.proofreadTime);
  room.PushTextline("<c#606060ff>Statistics can be exported with counting points</c>");
  room.PushTextline("<c#606060ff>from the annotations menu.</c>");
}

void CountProofreader::Update(float dt, GeometryRenderer& renderer, RoomManager* room, RoiProject* volume) {
  if (m_regions.empty()) return;
  // Booking the time first also creates the region's entry, which PushLiveStatistics then looks up
  // with a call that throws when it is missing.
  m_regionTimes[m_currentRegion] += dt;
  if (room != nullptr) PushLiveStatistics(*room);
  DrawCurrentRegion(renderer);
  if (volume != nullptr) FocusView(*volume);
}

void CountProofreader::PushLiveStatistics(RoomManager& room) const {
  const Statistics statistics = ComputeStatistics();
  const float predicted = static_cast<float>(m_regionCount) * statistics.mean;
  PushProofCountLines(room, {m_originalCount, m_originalCount + m_additions - m_deletions, predicted, m_additions,
                             m_deletions});
  PushProofEstimateLines(room, statistics, predicted, m_regionCount);
  room.PushTextline("<c#20a0d0ff>Current Subregion Time: %f seconds</c>", m_regionTimes.at(m_currentRegion));
}

void CountProofreader::DrawCurrentRegion(GeometryRenderer& renderer) const {
  const glm::vec3 o = m_regions.at(static_cast<size_t>(m_currentRegion));
  const glm::vec3 x(m_regionSize.x, 0.0f, 0.0f);
  const glm::vec3 y(0.0f, m_regionSize.y, 0.0f);
  const glm::vec3 z(0.0f, 0.0f, m_regionSize.z);
  // The first six edges, drawn in the first colour, are the low-z face and the two z edges at low
  // y; the other six take the second colour.
  const glm::vec3 edges[12][2] = {{o, o + x},         {o, o + y},         {o + x, o + x + y}, {o + y, o + x + y},
                                  {o, o + z},         {o + x, o + x + z}, {o + y, o + y + z}, {o + x + y, o + x + y + z},
                                  {o + z, o + x + z}, {o + z, o + y + z}, {o + x + z, o + x + y + z},
                                  {o + y + z, o + x + y + z}};
  for (int i = 0; i < 12; ++i) {
    const glm::ivec4& color = i < 6 ? kProofBoxFirstColor : kProofBoxSecondColor;
    renderer.AddVertex(edges[i][0], kProofBoxLineSize, color);
    renderer.AddVertex(edges[i][1], kProofBoxLineSize, color);
    // Ends the line after each pair, so that separate edges are not joined into one strip.
    renderer.EndLines();
  }
}

void CountProofreader::FocusView(RoiProject& volume) const {
  const BoundingBox region = GetCurrentRegionBox();
  volume.GetOctree()->SetRoi(region.minimum, region.maximum);
  RenderSchemes* schemes = volume.GetRenderSchemes();
  RenderSchemes::Render* render = schemes != nullptr ? schemes->GetCurrentRender() : nullptr;
  if (render != nullptr) render->EnableOption("ROI", true, true);
  const std::shared_ptr<DenseVoxelRenderer> renderer = volume.GetDVR().lock();
  // Without a dense renderer or a transformation the octree and the render scheme have still been
  // focused above.
  if (renderer == nullptr || volume.GetTransformation() == nullptr) return;
  const BoundingBox bounds = volume.GetTransformation()->GetBoundingBox();
  const glm::vec3 span = bounds.maximum - bounds.minimum;
  // The renderer takes fractions of the volume's bounds rather than project coordinates: with
  // bounds from 10 to 30, a region from 15 to 20 becomes 0.25 to 0.5. A grown region at the
  // volume's edge may fall below 0 or above 1.
  renderer->SetRoiTransform((region.minimum - bounds.minimum) / span, (region.maximum - bounds.minimum) / span, false);
}
