/*
 * Plays a list of head positions through an octree driver in real time and turns the driver's
 * counters into text. DescribeStreaming settles the path first, then opens the project, the hidden
 * GL context and the driver, each step returning its own line of text on failure. Every head
 * becomes a view, a timed update and one report line, with a pause for the loaders between frames.
 * The last head is then held until no block is missing or the settling time is over, and the
 * maxima gathered in Totals go into the closing summary.
 */
#include "streamingreport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "camerapathfile.h"
#include "enginestartrefusal.h"
#include "foundation/voxels/octreedriver/glvideomemoryquery.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "hiddenglwindow.h"
#include "projectsettings.h"

namespace StreamingReport {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// Slept after each update rather than scheduled against it, so a frame lasts 16 ms plus the
// update's own time and the rate stays below 62.5 per second.
constexpr auto kFrameTime = std::chrono::milliseconds(16);
// Limits only the wait at the final head; the time spent moving along the path does not count
// towards it.
constexpr double kSettleSeconds = 30.0;
// A display 1920 pixels wide over a 90 degree field of view.
constexpr float kPixelsPerRadian = 1920.0f / 1.5707964f;

std::vector<glm::vec3> Orbit(int frames) {
  std::vector<glm::vec3> path;
  for (int i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(std::max(frames - 1, 1));
    const float angle = 6.2831853f * t;
    const float radius = 1.5f - 0.9f * t;
    path.emplace_back(radius * std::cos(angle), radius * std::sin(angle), 0.3f);
  }
  return path;
}

// The head looks at the box's centre; a head at the centre itself has no
// direction towards it and looks along +y (away from the viewer) instead.
OctreeViewInput ViewFrom(const glm::vec3& head, const OctreeBox& box) {
  OctreeViewInput view;
  view.headPosition = head;
  const bool atCentre = glm::length(head) < 1e-6f;
  const glm::vec3 target = atCentre ? head + glm::vec3(0, 1, 0) : glm::vec3(0.0f);
  // lookAt needs an up vector that is not parallel to the line of sight. A head at (0, 0, 2) looks
  // straight down z, so y serves as up there; z serves for the less steep views.
  const glm::vec3 up =
      !atCentre && std::abs(head.z) > 0.99f * glm::length(head) ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1);
  // lookAt maps model space to head space; its inverse is the head's pose in the model.
  view.headTransform = glm::inverse(glm::lookAt(head, target, up));
  view.projection = glm::perspective(1.5707964f, 16.0f / 9.0f, 0.007f, 100.0f);
  view.boundingBox = box;
  return view;
}

// Maxima over both the moving frames and the settling frames, raised by ReportFrame.
struct Totals {
  double longestUpdateMs = 0.0;
  double peakUploadMiB = 0.0;
  int64_t maxInFlight = 0;
};

void ReportFrame(std::ostringstream& out, int frame, double ms, const OctreeStreamingStats& stats,
                 Totals& totals) {
  const double uploadMiB = static_cast<double>(stats.uploadedBytes) / kMiB;
  totals.longestUpdateMs = std::max(totals.longestUpdateMs, ms);
  totals.peakUploadMiB = std::max(totals.peakUploadMiB, uploadMiB);
  totals.maxInFlight = std::max(totals.maxInFlight, stats.requestsInFlight);
  char line[256];
  std::snprintf(line, sizeof(line),
                "frame %d: resident %lld, missing %d, requests %lld, uploads %lld (%.1f MiB), "
                "evictions %lld, in flight %lld, update %.3f ms\n",
                frame, static_cast<long long>(stats.residentBlocks), stats.missingBlocks,
                static_cast<long long>(stats.requests), static_cast<long long>(stats.uploads), uploadMiB,
                static_cast<long long>(stats.evictions), static_cast<long long>(stats.requestsInFlight), ms);
  out << line;
}

double TimedUpdate(OctreeDriver& driver, const OctreeViewInput& view) {
  const auto start = std::chrono::steady_clock::now();
  driver.Update(view);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

OctreeBox FittedBox(const ProjectIO::Project& project) {
  const glm::vec3 size = project.GetProjectDimensions();
  const float largest = std::max(size.x, std::max(size.y, size.z));
  // Half extents, so the box spans -half to half: a project of 400 x 200 x 100 gives 0.5, 0.25 and
  // 0.125. If no dimension is positive, a unit cube avoids dividing by zero.
  const glm::vec3 half = largest > 0.0f ? size / (2.0f * largest) : glm::vec3(0.5f);
  return OctreeBox{-half, half};
}

std::string DescribeStreaming(const std::string& projectPath, const std::string& cameraPath,
                              int frames) {
  std::vector<glm::vec3> path;
  if (!cameraPath.empty()) {
    CameraPathFile::Positions positions = CameraPathFile::Read(cameraPath);
    if (!positions.refusal.empty()) return "Could not read the camera path: " + positions.refusal + ".\n";
    path = std::move(positions.heads);
  }
  // Also taken when the camera file was read but held no positions. At least one head is ensured,
  // which path.back() below relies on.
  if (path.empty()) path = Orbit(std::max(frames, 1));
  if (const std::string refusal = EngineStartRefusal(kReportGLBytes); !refusal.empty()) return refusal + "\n";
  ProjectIO::Project project = ProjectSettings::OpenStandardProject(projectPath);
  if (!project.Valid()) return "Could not open the project.\n";
  HiddenGLWindow context("Velquor streaming");
  if (!context.Valid()) return "No GL context for streaming.\n";
  GLVideoMemoryQuery memory;
  const OctreeBox box = FittedBox(project);
  // Declared after the project, the context and the memory query it works with, so it is destroyed
  // before them, while the GL context still exists.
  OctreeDriver driver;
  if (!driver.Init(project, box, &memory)) return driver.GetError() + "\n";
  driver.SetPixelsPerRadian(kPixelsPerRadian);
  std::ostringstream out;
  Totals totals;
  const auto start = std::chrono::steady_clock::now();
  int frame = 0;
  for (const glm::vec3& head : path) {
    ReportFrame(out, frame++, TimedUpdate(driver, ViewFrom(head, box)), driver.GetStats(), totals);
    std::this_thread::sleep_for(kFrameTime);
  }
  double seconds = 0.0;
  const auto settleStart = std::chrono::steady_clock::now();
  // Runs at least once, even if the path's last frame already had nothing missing. The limit is
  // tested between frames, so a slow update can overrun it.
  while (seconds < kSettleSeconds) {
    ReportFrame(out, frame++, TimedUpdate(driver, ViewFrom(path.back(), box)), driver.GetStats(), totals);
    if (driver.GetCountOfMissingBlock() == 0) break;
    std::this_thread::sleep_for(kFrameTime);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - settleStart).count();
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char summary[512];
  std::snprintf(summary, sizeof(summary),
                "frames %d, %s after %.2f s, longest update %.3f ms, peak upload %.1f MiB per frame, "
                "most reads in flight %lld, re-uploads %lld, re-reads of just evicted %lld, "
                "video memory source %s\n",
                frame, driver.GetCountOfMissingBlock() == 0 ? "complete" : "still missing blocks", total,
                totals.longestUpdateMs, totals.peakUploadMiB, static_cast<long long>(totals.maxInFlight),
                static_cast<long long>(driver.GetStats().reuploads),
                static_cast<long long>(driver.GetStats().rereadsOfEvicted),
                memory.GetSource() == GLVideoMemoryQuery::Source::kSetting ? "setting" : "driver");
  out << summary;
  return out.str();
}

}  // namespace StreamingReport
