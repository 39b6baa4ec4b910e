#include "projectrender.h"

#include <epoxy/gl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "engineresources.h"
#include "enginestartrefusal.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/octreedriver/glvideomemoryquery.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/renderschemes/sourcedisplaydefaults.h"
#include "hiddenglwindow.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "pngencoder.h"
#include "projects/voxelproject/shaderpresetkeys.h"
#include "projectsettings.h"
#include "streamingreport.h"
#include "taskmanager/taskmanager.h"

namespace ProjectRender {
namespace {

constexpr double kSettleSeconds = 60.0;
constexpr auto kFrameTime = std::chrono::milliseconds(16);
constexpr int kStatsFrames = 10;
// Drawn before the timed frames: the batching choice's trial pairs, which
// draw every other frame the other way until it has chosen, and the first
// frame of each way, in which the GL compiles that way's programs.
constexpr int kWarmUpFrames = 2 * (static_cast<int>(BatchingChoice::kPairs) + 2);
constexpr int kQuietUpdates = 3;
constexpr float kFieldOfView = 45.0f;
// From above and in front of the volume, a little to the side.
const glm::vec3 kEye(0.55f, -1.5f, 1.0f);
constexpr int kGreyPalette = 0;

std::string Line(const char* format, double first, double second = 0.0, double third = 0.0) {
  char text[256];
  std::snprintf(text, sizeof(text), format, first, second, third);
  return text;
}

NQ::Camera MakeCamera(int width, int height) {
  NQ::Camera camera;
  camera.SetUp({0.0f, 0.0f, 1.0f});
  camera.SetPosition(kEye);
  camera.LookAt(glm::vec3(0.0f));
  camera.SetPerspective(kFieldOfView, static_cast<float>(width) / static_cast<float>(height));
  camera.SetClipPlanes(0.01f, 100.0f);
  camera.UpdateProjectionMatrix();
  camera.SetPixelsPerRadian(static_cast<float>(height) / glm::radians(kFieldOfView));
  return camera;
}

OctreeViewInput ViewOf(const NQ::Camera& camera, const OctreeBox& box) {
  OctreeViewInput view;
  view.headPosition = camera.GetPosition();
  view.headTransform = camera.GetInverseViewMatrix();
  view.projection = camera.GetProjectionMatrix();
  view.boundingBox = box;
  return view;
}

// Updates at about 60 per second until nothing the view needs is missing
// or on its way over kQuietUpdates updates in a row with the same resident
// blocks: a block refines into its children only once it is resident
// itself, so a single update without missing blocks may come before the
// finer levels are even asked for.
bool Settle(OctreeDriver& driver, const OctreeViewInput& view) {
  const auto start = std::chrono::steady_clock::now();
  int quiet = 0;
  int64_t resident = -1;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kSettleSeconds) {
    driver.Update(view);
    const OctreeStreamingStats& stats = driver.GetStats();
    const bool still = stats.missingBlocks == 0 && stats.requestsInFlight == 0 && stats.residentBlocks == resident;
    quiet = still ? quiet + 1 : 0;
    resident = stats.residentBlocks;
    if (quiet >= kQuietUpdates) return true;
    std::this_thread::sleep_for(kFrameTime);
  }
  return false;
}

// The project's stored meshes, loaded before the first frame and placed
// where the fitted box puts their voxels.
std::shared_ptr<MeshSet> LoadStoredMeshes(MeshManager& manager, const ProjectIO::Project& project,
                                          const NQ::Camera& camera) {
  manager.InjectDB(project.GetDBAccessor(), project.GetPathToMeshes(), project.IsSigned());
  auto meshes = std::make_shared<MeshSet>(nullptr, false, &manager);
  const glm::vec3 size = project.GetProjectDimensions();
  const float largest = std::max(size.x, std::max(size.y, size.z));
  const float fit = largest > 0.0f ? 1.0f / largest : 1.0f;
  meshes->SetBaseMatrix(glm::scale(glm::mat4(1.0f), glm::vec3(fit)) * glm::translate(glm::mat4(1.0f), -size * 0.5f));
  manager.LoadMeshTransforms(*meshes);
  manager.LoadMeshColorsAndMeta(meshes, "");
  const auto start = std::chrono::steady_clock::now();
  do {
    manager.GetTaskManager().WaitForAll();
    manager.Update();
  } while (!meshes->GetPendingMeshNames().empty() &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kSettleSeconds);
  // The first render culls with the view a highlight pass stored.
  meshes->DrawHighlighted(camera);
  meshes->Update(nullptr, glm::vec3(glm::inverse(meshes->GetWorldMatrix()) * glm::vec4(camera.GetPosition(), 1.0f)),
                 0.0f);
  return meshes;
}

// The meshes first: the volume's rays stop at the opaque ones.
void DrawFrame(OctreeDriver& driver, MeshSet& meshes, NQ::FBO& target, const NQ::Camera& camera, int width,
               int height) {
  target.Bind();
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  meshes.Render(camera);
  // The volume draws with the state it had before there were meshes.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  driver.Draw(target.GetDepthTexture()->GetId(), false, &camera);
  glEnable(GL_DEPTH_TEST);
  meshes.DrawHighlighted(camera);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glFinish();
}

// User and system time of every thread of the process, the rasteriser's
// included.
double ProcessCpuMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)) /
         1e3;
}

struct FrameTimes {
  double wallMilliseconds;
  double cpuMilliseconds;
};

// Means over kStatsFrames frames. The CPU time tells a software
// rasteriser's work apart from waiting for cores a loaded machine lends.
FrameTimes MeanFrameTimes(OctreeDriver& driver, MeshSet& meshes, NQ::FBO& target, const NQ::Camera& camera,
                          int width, int height) {
  const double cpuStart = ProcessCpuMilliseconds();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kStatsFrames; ++i) DrawFrame(driver, meshes, target, camera, width, height);
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return {wall / kStatsFrames, (ProcessCpuMilliseconds() - cpuStart) / kStatsFrames};
}

// Writes the picture beside `path` and renames it there once whole: a full
// disk leaves neither an empty picture nor a cut one, and an earlier
// picture stays. Empty when written, else the cause.
std::string WriteFile(const std::string& path, const std::string& bytes) {
  if (bytes.empty()) return "the picture could not be encoded";
  if (NQ::Storage::Current().WriteBesideAndReplace(path + ".new", path, bytes)) return std::string();
  return NQ::Storage::LastFailureText();
}

// What the engine's start-up would have done for the render: resources,
// settings and the render schemes. `resources` holds the archive and the
// settings until the render is done.
bool PrepareResources(EngineResources& resources) {
  ConfigManager::Init();
  const bool mounted = resources.MountDataArchive();
  resources.LoadSettings();
  NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
  NQ::TextureManager::GetInstance().SetRootPath("Textures/");
  return mounted;
}

// The look opening the project shows: the one the user stored (the first
// preset's render, sliders, palette and transfer function), else the grey
// palette under the window, contrast and optical model the source
// suggested (a 12-bit camera's stack in 16-bit samples would draw almost
// black in the full range).
void ApplyLook(ProjectIO::Project& project, RenderSchemes& schemes) {
  schemes.LoadShaderSettings(project, 0);
  if (!ShaderPresetKeys::HasStoredPreset(project.GetDBAccessor(), 0)) {
    SourceDisplayDefaults(project).ApplyTo(schemes, static_cast<int>(project.GetChannelCount()));
  }
  if (schemes.GetCurrentPaletteID().empty()) schemes.SetCurrentPalette(kGreyPalette);
}

}  // namespace

std::string RenderProjectToPng(const std::string& projectPath, const std::string& outPath, int width, int height,
                               bool stats) {
  if (width <= 0 || height <= 0) return "The picture size must be positive.\n";
  if (const std::string refusal = EngineStartRefusal(kReportGLBytes); !refusal.empty()) return refusal + "\n";
  EngineResources resources;
  if (!PrepareResources(resources)) return "The data archive (data.nq) could not be mounted.\n";
  ProjectIO::Project project = ProjectSettings::OpenStandardProject(projectPath);
  if (!project.Valid()) return "Could not open the project.\n";
  HiddenGLWindow context("Velquor render");
  if (!context.Valid()) return "No GL context for rendering.\n";
  // Refused before the whole view streams for nothing.
  if (const std::string problem = OffScreenSizeProblem(width, height); !problem.empty()) {
    return "Could not write " + outPath + ": " + problem + "\n";
  }
  if (RenderSchemes::GetRenders().empty()) RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");

  GLVideoMemoryQuery memory;
  const OctreeBox box = StreamingReport::FittedBox(project);
  OctreeDriver driver;
  if (!driver.Init(project, box, &memory)) return driver.GetError() + "\n";
  DenseVoxelRenderer renderer;
  renderer.InitShaders(DenseVoxelRenderer::kGridColumns, DenseVoxelRenderer::kGridRows);
  RenderSchemes schemes;
  ApplyLook(project, schemes);
  const NQ::Camera camera = MakeCamera(width, height);
  driver.SetRenderer(&renderer);
  driver.SetRenderSchemes(&schemes);
  driver.SetPlacement(VolumePlacement{glm::mat4(1.0f), glm::mat4(1.0f), box, 1.0f});
  driver.SetHeadPositions(camera.GetPosition(), camera.GetPosition());
  driver.SetPixelsPerRadian(camera.GetPixelsPerRadian());

  std::string report;
  const auto start = std::chrono::steady_clock::now();
  const bool settled = Settle(driver, ViewOf(camera, box));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  report += Line(settled ? "streaming settled after %.2f s\n" : "streaming still missing blocks after %.2f s\n",
                 seconds);

  MeshManager meshManager;
  const std::shared_ptr<MeshSet> meshes = LoadStoredMeshes(meshManager, project, camera);
  NQ::FBO target;
  if (target.Init(width, height, true, false, true, false) != 0) return report + "No off-screen target.\n";
  DrawFrame(driver, *meshes, target, camera, width, height);
  // A picture without the volume is no picture of the project.
  if (const std::string failure = renderer.GetTargetFailure(); !failure.empty()) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return report + "Could not write " + outPath + ": " + failure + "\n";
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  target.BindRead();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  if (stats) {
    for (int i = 0; i < kWarmUpFrames; ++i) DrawFrame(driver, *meshes, target, camera, width, height);
    const FrameTimes times = MeanFrameTimes(driver, *meshes, target, camera, width, height);
    report += Line("frame time %.3f ms (mean of %.0f frames, %.0f blocks drawn)\n", times.wallMilliseconds,
                   kStatsFrames, static_cast<double>(driver.GetDrawList().size()));
    report += Line("CPU time %.3f ms per frame, all threads\n", times.cpuMilliseconds);
    report += Line("%.0f waves, %.0f groups of sibling blocks, %.0f blocks left out as empty\n",
                   static_cast<double>(driver.GetLastDrawWaveCount()),
                   static_cast<double>(driver.GetLastSiblingGroupCount()),
                   static_cast<double>(driver.GetLastSkippedBlockCount()));
    const BatchingChoice& batching = driver.GetBatchingChoice();
    report += std::string("waves measured on the GL: ") +
              (batching.ChoosesGrouped() ? "grouped" : "one draw a block") +
              Line(" chosen, the other way's time over its %.3f (median of the paired frames)\n",
                   batching.MedianTrialRatio());
    // The same frames with each way of batching fixed.
    for (const auto& [grouping, name] :
         {std::pair{OctreeDriver::SiblingGrouping::Never, "every block a draw of its own"},
          std::pair{OctreeDriver::SiblingGrouping::Always, "sibling blocks always grouped"}}) {
      driver.SetSiblingGrouping(grouping);
      const FrameTimes fixed = MeanFrameTimes(driver, *meshes, target, camera, width, height);
      report += std::string(name) + Line(", %.0f waves: frame time %.3f ms, CPU time %.3f ms per frame\n",
                                         static_cast<double>(driver.GetLastDrawWaveCount()), fixed.wallMilliseconds,
                                         fixed.cpuMilliseconds);
    }
    driver.SetSiblingGrouping(OctreeDriver::SiblingGrouping::Measured);
    // The same frames in the waves of a GL that cannot fetch the target.
    driver.SetFetchColorTarget(false);
    const FrameTimes copying = MeanFrameTimes(driver, *meshes, target, camera, width, height);
    report += Line("waves with copies of the target, %.0f waves: frame time %.3f ms, CPU time %.3f ms per frame\n",
                   static_cast<double>(driver.GetLastDrawWaveCount()), copying.wallMilliseconds,
                   copying.cpuMilliseconds);
    driver.SetFetchColorTarget(true);
    // The same frames with every block drawn after the one before it, for
    // a comparison in the same run.
    driver.SetDrawInWaves(false);
    const FrameTimes inTurn = MeanFrameTimes(driver, *meshes, target, camera, width, height);
    driver.SetDrawInWaves(true);
    report += Line("every block in turn: frame time %.3f ms, CPU time %.3f ms per frame\n", inTurn.wallMilliseconds,
                   inTurn.cpuMilliseconds);
    // And with every sample classified from the sliders and the palette
    // instead of by the transfer table.
    driver.SetClassifyByTable(false);
    const FrameTimes perSample = MeanFrameTimes(driver, *meshes, target, camera, width, height);
    driver.SetClassifyByTable(true);
    report += Line("every sample classified in turn: frame time %.3f ms, CPU time %.3f ms per frame\n",
                   perSample.wallMilliseconds, perSample.cpuMilliseconds);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (const std::string cause = WriteFile(outPath, EncodePng(rgb.data(), width, height)); !cause.empty()) {
    return report + "Could not write " + outPath + ": " + cause + "\n";
  }
  report += "saved " + outPath + "\n";
  if (const int64_t damaged = driver.CountDamagedBlocks(); damaged > 0) {
    report += Line("%.0f blocks the view needed are damaged in the file: coarser blocks stand in for them\n",
                   static_cast<double>(damaged));
  }
  return report;
}

}  // namespace ProjectRender
