#pragma once
// DVIDGrabber: shows one grayscale image plane of a DVID server inside the
// project's space. The DVID slice tool places a square plane (voxel
// coordinates); the grabber fetches its image on a private worker thread
// through a DVIDImageFetcher and, when it arrives, the render thread makes
// it the displayed plane and its texture. The plane can then be stepped
// along its normal.
//
// The server, repository and data instance come from the project database
// keys "<experiment>::dvid_server", "::dvid_uuid" and "::dvid_datatypename".
// At most one fetch runs and at most one waits: a newer request replaces a
// waiting one. A fetch that fails changes nothing shown; its reason is
// logged when it differs from the last failure's (a held trigger asks every
// frame, and a server that is down would fill the log), and again after a
// fetch has arrived.
//
// Every project owns one (always made as a shared object: an arrival finds
// the grabber through a weak pointer, and none runs once it is gone). Thread: render thread, except
// the fetch on the private worker; the arrival and everything GL run in
// Update and Draw on the render thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "projectfileio/dbaccessor.h"

class DVIDImageFetcher;
class ITransformation;
class TaskManager;
namespace NQ {
class Camera;
class Shader;
}  // namespace NQ

// A plane request and the displayed plane: centre and axes in voxels; rows
// of the image run along the first axis, columns along the second.
struct DVIDSlicePlane {
  glm::vec3 centre{0.0f};
  glm::vec3 normal{0.0f};  // unit; the step of MoveSlice
  int32_t width = 0;       // pixels, one voxel each
  int32_t height = 0;
  glm::vec3 firstAxis{0.0f};
  glm::vec3 secondAxis{0.0f};
};

class DVIDGrabber : public std::enable_shared_from_this<DVIDGrabber> {
 public:
  static std::shared_ptr<DVIDGrabber> Create();
  ~DVIDGrabber();
  DVIDGrabber(const DVIDGrabber&) = delete;
  DVIDGrabber& operator=(const DVIDGrabber&) = delete;

  // Reads the server settings and makes the HTTP fetcher when any is set.
  void Init(std::shared_ptr<ProjectIO::DBAccessor> db);
  // Uses `fetcher` (tests, other transports); null: none.
  void SetImageFetcher(std::shared_ptr<DVIDImageFetcher> fetcher);
  // Runs the arrivals of finished fetches. Render thread, GL current.
  void Update(float dt);
  // Ignored for an empty plane or without a fetcher.
  void RequestSlice(const DVIDSlicePlane& plane);
  // The displayed plane moved by `steps` x its normal.
  void MoveSlice(int steps);
  // Draws the displayed plane in the project's frame (`placement`, its
  // project's transformation; nothing while null).
  void Draw(const NQ::Camera& camera, const ITransformation* placement);

  bool IsActive() const { return m_active; }
  void SetActive(bool active) { m_active = active; }
  bool GetScrollEnabled() const { return m_scrollEnabled; }
  void SetScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
  bool HasServer() const { return m_hasServer; }
  glm::vec3 GetNormal() const { return m_displayed.normal; }
  const DVIDSlicePlane& GetDisplayedPlane() const { return m_displayed; }
  // GL name of the slice texture; 0 before the first arrival or draw.
  uint32_t GetTexture() const { return m_texture; }
  // Fetches that failed so far.
  int GetFailedFetchCount() const { return m_failedFetches; }

  // The fetch buffer of a width x height plane: rounded up to four bytes.
  static size_t BufferBytes(int width, int height);
  // The centre as the server takes it: truncated towards zero.
  static glm::ivec3 FetchCentre(const glm::vec3& centre);

 private:
  DVIDGrabber();
  void Arrive(const DVIDSlicePlane& plane, const std::vector<uint8_t>& image);
  void Fail(const std::string& reason);
  void MakeTexture();
  void UploadQuad();

  std::shared_ptr<ProjectIO::DBAccessor> m_db;
  std::shared_ptr<DVIDImageFetcher> m_fetcher;
  std::unique_ptr<TaskManager> m_tasks;
  DVIDSlicePlane m_displayed;
  NQ::Shader* m_program = nullptr;
  uint32_t m_texture = 0;
  uint32_t m_vertexBuffer = 0;
  uint32_t m_indexBuffer = 0;
  bool m_active = false;
  bool m_scrollEnabled = false;
  bool m_hasServer = false;
  int m_failedFetches = 0;
  // The reason of the last failed fetch; "" once one has arrived.
  std::string m_lastFailure;
};
