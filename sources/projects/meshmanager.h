#pragma once
// MeshManager: a project's surface extraction. The project's requests
// (VoxelProject::CreateMesh, CreateMeshByIntensity) queue one extraction of
// mask ids or intensities over the ROI; the next Update hands it to the
// registered extractor, which builds the surfaces on its own workers and
// reports the job finished. While a request is queued or its job runs the
// manager is busy and refuses further requests.
//
// The extractor is registered process-wide by the surface-extraction code;
// a build without one drops each request with one message when Update
// takes it, so the manager never stays busy.
//
// Ownership: the project owns it (BaseProject::GetMeshManager); the Core is
// borrowed. A job keeps the state it reports to alive, so it may finish
// after the manager is gone.
//
// Thread: render thread, except Job::Finish and Job::ShouldStop (any
// thread); the busy state is kept under the manager's mutex.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/marchingcubes/rasterresultstore.h"
#include "projectfileio/project.h"

class Core;
namespace NQ {
class Shader;
}

class MeshManager {
 public:
  // One queued extraction.
  struct Request {
    ProjectIO::Project project;
    // The renderer's mask program with the extraction's uniforms set; not
    // owned, valid while the project's renderer lives.
    NQ::Shader* program = nullptr;
    // Mask ids, or intensities on the 16-bit scale.
    std::vector<uint16_t> values;
    int timePoint = 0;
    bool flag = false;
    int channel = 0;
    // The region, 0 to 1 of the volume per axis.
    glm::vec3 roiMin{0.0f};
    glm::vec3 roiMax{1.0f};
  };

  // A running extraction as the extractor sees it.
  class Job {
   public:
    struct State;
    Job(Request request, std::shared_ptr<State> state, uint64_t serial);
    const Request& GetRequest() const { return m_request; }
    // Set once the project closes (either stop flag): the work should end.
    bool ShouldStop() const;
    // The manager is no longer busy; later calls do nothing.
    void Finish();

   private:
    Request m_request;
    std::shared_ptr<State> m_state;
    uint64_t m_serial;
  };

  using Extractor = std::function<void(std::shared_ptr<Job> job)>;
  // Replaces the extractor of every manager; an empty one removes it.
  static void SetExtractor(Extractor extractor);

  MeshManager();
  ~MeshManager();
  MeshManager(const MeshManager&) = delete;
  MeshManager& operator=(const MeshManager&) = delete;

  void InjectCore(Core* core) { m_core = core; }
  Core* GetCore() const { return m_core; }
  // Starts a queued request's job (or drops it without an extractor).
  void Update();
  // A request is queued or its job has not finished.
  bool IsBusy() const;

  int GetMeshChannel() const { return m_meshChannel; }
  void SetMeshChannel(int channel) { m_meshChannel = channel; }
  // The region of the next extraction, normalised to the volume.
  void SetRoi(const glm::vec3& min, const glm::vec3& max);
  glm::vec3 GetRoiMin() const { return m_roiMin; }
  glm::vec3 GetRoiMax() const { return m_roiMax; }
  // Set by the mesh tool once it asked for an intensity-driven extraction.
  void SetWaitingForIntensities(bool waiting) { m_waitingForIntensities = waiting; }
  bool GetWaitingForIntensities() const { return m_waitingForIntensities; }

  // Queues an extraction of `values` at `timePoint` over the ROI set last.
  // Refused with a warning (false) while busy.
  bool CreateMesh(const ProjectIO::Project& project, NQ::Shader* program, const std::vector<uint16_t>& values,
                  int timePoint, bool flag);
  // The request waiting for the next Update; null when none is.
  const Request* GetQueuedRequest() const { return m_queued.get(); }

  // A closing project sets both: running jobs are told to stop.
  void SetStopFlags(bool stopExtraction, bool stopUpload);

  // Where the raster jobs of an extraction append their surfaces; the
  // extractor resets it (RasterResultStore::Reset) before each run.
  RasterResultStore& GetRasterResultStore() { return m_rasterResults; }

 private:
  Core* m_core = nullptr;
  int m_meshChannel = 0;
  glm::vec3 m_roiMin{0.0f};
  glm::vec3 m_roiMax{1.0f};
  bool m_waitingForIntensities = false;
  std::unique_ptr<Request> m_queued;
  std::shared_ptr<Job::State> m_state;
  RasterResultStore m_rasterResults;
};
