#pragma once
// CountProofreader: estimates how far a count of points is off without
// checking the whole volume. The box being proofread (the ROI or the whole
// volume) is cut into sample regions of at most 100 counted points each;
// the user visits every interval-th region from a random start, adds the
// points the count missed and deletes the wrong ones. From the corrected
// counts of the visited regions come the mean per region, its standard
// deviation (population form), a margin of error at 95 percent confidence
// and the predicted total.
//
// Each opened project owns one, beside its CountingPointManager, which
// drives it (SetupProofreading, StartProofreading, StopProofreading) and
// reports the edits (AdjustAdditions, AdjustDeletions). The last finished
// session is kept in the project database as "proofSession" and printed in
// the room for a while after a stop.
//
// Space: the project's scaled frame (that of the counting points). Regions
// run x fastest, then y, then z; a point on a boundary belongs to both
// sides. Every operation that needs a current region does nothing while
// there are no regions. Thread: the frame thread; no lock.
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/countingpointmanager/proofsession.h"
#include "projectfileio/dbaccessor.h"
#include "projects/boundingbox.h"

class GeometryRenderer;
class RoiProject;
class RoomManager;

class CountProofreader {
 public:
  using Session = ProofSession;
  // The three results of ComputeStatistics.
  struct Statistics {
    float mean = 0.0f;
    float standardDeviation = 0.0f;
    float marginOfError = 0.0f;
  };

  // Regions hold at most this many points.
  static constexpr int32_t kMaxPointsPerRegion = 100;
  // The finest grid SetupRegions tries (k regions per axis); points packed
  // too densely for it are accepted as they fall.
  static constexpr int32_t kMaxRegionsPerAxis = 64;

  // Seeds the start generator from the clock.
  CountProofreader();
  // Tests fix the random start.
  void SeedGenerator(uint32_t seed) { m_generator.seed(seed); }

  // Keeps the accessor and loads the stored session (empty when absent or
  // damaged).
  void InjectDB(const ProjectIO::DBAccessor& db);

  // Forgets the regions, the visits and the counters; the box, the region
  // size, the interval and the current region stay.
  void Reset();
  void SetBox(const glm::vec3& min, const glm::vec3& max);
  // Builds the regions over the box for the counted points inside it.
  void SetupRegions(const std::vector<glm::vec3>& points);
  bool HasRegions() const { return !m_regions.empty(); }
  // The largest interval that leaves at least two regions unvisited; 2
  // before any setup.
  int GetMaxSamplingInterval() const;
  // Percent of the box that visiting every interval-th region covers; 100
  // with fewer than two intervals. Throws std::out_of_range for an interval
  // outside 1 .. GetMaxSamplingInterval.
  float GetPercentOfVolumeForInterval(int interval) const;
  // Every interval-th region is visited: an interval below 1 names no
  // sample and is refused (false, logged), the interval kept.
  bool SetSamplingInterval(int interval);
  int GetSamplingInterval() const { return m_samplingInterval; }

  // Start: a random start region in 0 .. interval - 1. Resume: the working
  // state back from the stored session. Finish: the session from the
  // working state, which is then emptied.
  void Start();
  void Resume();
  void Finish();
  // Whether the stored session has regions to resume in: its current
  // region is one of them, its interval is at least 1 and every timed
  // region has a count (a damaged session has not).
  bool CanResume() const;
  // Moves by the interval; false (and nothing changes) past the last region.
  bool GoToNextRegion();
  void GoToPreviousRegion();
  // The current region, grown by 10 percent on every side while the setting
  // "showProofRegionOvelap" is on.
  BoundingBox GetCurrentRegionBox() const;
  Statistics ComputeStatistics() const;
  void AdjustAdditions(bool increase);
  void AdjustDeletions(bool increase);

  // Forgets the stored session, in memory and in the database.
  void ClearSession();
  Session GetSession() const { return m_session; }
  // The stored session's results as lines of the room's text.
  void PrintSessionResults(RoomManager& room) const;
  // Each frame while proofreading: the time in the current region, the live
  // statistics in the room's text, the region's wire box and, with a
  // volume, the view focused on the region (`room` and `volume` may be
  // null).
  void Update(float dt, GeometryRenderer& renderer, RoomManager* room, RoiProject* volume);

  int32_t GetRegionCount() const { return m_regionCount; }
  int32_t GetCurrentRegion() const { return m_currentRegion; }
  int32_t GetRegionsProofed() const { return m_regionsProofed; }
  int32_t GetOriginalCount() const { return m_originalCount; }
  int32_t GetAdditions() const { return m_additions; }
  int32_t GetDeletions() const { return m_deletions; }
  float GetPercentOfVolumeProofed() const { return m_percentOfVolumeProofed; }
  glm::vec3 GetRegionSize() const { return m_regionSize; }
  const std::vector<glm::vec3>& GetRegions() const { return m_regions; }
  const std::vector<int32_t>& GetVisitedRegions() const { return m_visitedRegions; }
  const std::map<int32_t, int32_t>& GetRegionCounts() const { return m_regionCounts; }
  const std::map<int32_t, float>& GetRegionTimes() const { return m_regionTimes; }

 private:
  // Tries a k-per-axis grid over `points` sorted by z; false when a region
  // would hold too many.
  bool TryRegionGrid(int32_t k, const std::vector<glm::vec3>& points);
  glm::vec3 NextRegionCorner(const glm::vec3& corner) const;
  void ComputeIntervalPercents();
  // Region volume over box volume, times 100.
  float PercentPerRegion() const;
  void PushLiveStatistics(RoomManager& room) const;
  void DrawCurrentRegion(GeometryRenderer& renderer) const;
  void FocusView(RoiProject& volume) const;

  glm::vec3 m_boxMin{0.0f};
  glm::vec3 m_boxMax{0.0f};
  std::vector<glm::vec3> m_regions;
  std::vector<int32_t> m_visitedRegions;
  std::map<int32_t, float> m_regionTimes;
  std::map<int32_t, int32_t> m_regionCounts;
  std::map<int32_t, float> m_percentByInterval;
  int32_t m_originalCount = 0;
  glm::vec3 m_regionSize{0.0f};
  int32_t m_deletions = 0;
  int32_t m_additions = 0;
  int32_t m_regionCount = 0;
  int32_t m_regionsProofed = 0;
  int32_t m_currentRegion = 0;
  int32_t m_samplingInterval = 1;
  float m_percentOfVolumeProofed = 0.0f;
  ProjectIO::DBAccessor m_db;
  Session m_session;
  std::mt19937 m_generator;
};
