/*
 * Turns the locked ROI's image region into supervoxel masks, in three stages. Start reads the
 * region and its seeds on the render thread, StartWork packs them with the slider values into a
 * Work and queues SLIC, and Finish checks the result before ApplyLabels writes it into the
 * renderer. Work is the only link between the stages. It holds the panel's life mark and the
 * renderer weakly, because either may be gone when the labelling is done.
 */
#include "toolchain/components/roitool/roitoolsupervoxels.h"

#include <cmath>
#include <utility>

#include <glm/common.hpp>

#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/pyramid/projectblockaccess.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/slic.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guislider.h"
#include "projectfileio/project.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"

namespace {

constexpr const char* kThresholdSlider = "Threshold";
constexpr const char* kLoadingIcon = "supervoxelLoadingIcon";
constexpr int kFrameRead = 0;

// Relies on the order of the enumerators: every type from RF onwards counts as float.
bool IsFloatRaster(Raster::DataType type) { return type >= Raster::RF; }

}  // namespace

// What the worker and the completion get; the worker reads only this.
struct RoiToolSupervoxels::Work {
  // Expires with the panel; the completion tests it before it touches any member.
  std::weak_ptr<bool> alive;
  // Weak, so that a waiting job does not keep the renderer of a closed project alive.
  std::weak_ptr<DenseVoxelRenderer> renderer;
  // Needed after SLIC too, since Finish compares the labels' size with it.
  Raster image;
  Raster seeds;
  glm::vec3 voxelSize{1.0f};
  float compactness = kDefaultCompactness;
  int segmentCount = kDefaultSegmentCount;
  // The ROI's lock when the work was made. If false, SLIC is skipped and the labels stay empty.
  bool locked = false;
};

RoiToolSupervoxels::RoiToolSupervoxels(RoiToolMenuHandler& panel)
    : m_panel(panel), m_alive(std::make_shared<bool>(true)) {}

// Releases m_alive, the only lasting shared owner, and so expires the mark in every Work still
// under way.
RoiToolSupervoxels::~RoiToolSupervoxels() = default;

// ROI coordinates are measured from the stack's centre, so half the stack size moves them to its
// corner before the division into voxels. On one axis, a stack of 10, an ROI from -2 to 3 and
// voxels of 0.5 give origin 6 and size 10.
RoiToolSupervoxels::Region RoiToolSupervoxels::ImageRegion(const glm::vec3& stackSize, const glm::vec3& roiMin,
                                                           const glm::vec3& roiMax, const glm::vec3& voxelSize) {
  Region region;
  region.origin = (stackSize * 0.5f + roiMin) / voxelSize;
  region.size = glm::abs(region.origin - (stackSize * 0.5f + roiMax) / voxelSize);
  return region;
}

bool RoiToolSupervoxels::ThresholdWindow(const SchemeRender& render, int sampleBytes, bool floatSamples,
                                         glm::dvec2& window) {
  const Vec2Slider* const slider = render.GetVec2Slider(kThresholdSlider);
  if (slider == nullptr) return false;
  // Integer samples scale by their largest value, 255 for one byte and 65535 for two, so a slider
  // value of 0.2 becomes 51 for one byte. Working in double keeps the four-byte maximum exact.
  const double scale = floatSamples ? 1.0 : std::ldexp(1.0, 8 * sampleBytes) - 1.0;
  window = glm::dvec2(slider->GetValue()) * scale;
  return true;
}

float RoiToolSupervoxels::SliderValue(const char* name, float fallback) const {
  GUIElement* const menu = m_panel.GetMenu();
  // The cast of a null pointer gives null, so a missing menu, a missing child and a child of
  // another type all lead to the fallback.
  const auto* const slider = dynamic_cast<const Slider*>(menu != nullptr ? menu->FindChild(name) : nullptr);
  return slider != nullptr ? slider->GetValue() : fallback;
}

void RoiToolSupervoxels::ShowLoadingIcon(bool shown) const { ShowMenuElement(m_panel.GetMenu(), kLoadingIcon, shown); }

void RoiToolSupervoxels::Start() {
  VoxelProject* const project = m_panel.CurrentProject();
  RenderSchemes* const schemes = project != nullptr ? project->GetRenderSchemes() : nullptr;
  const SchemeRender* const render = schemes != nullptr ? schemes->GetCurrentRender() : nullptr;
  if (render == nullptr || project->GetROIManager() == nullptr) return;
  const ProjectIO::Project file = project->GetProjectFile();
  const int height = file.GetPyramidHeight();
  const Region region = ImageRegion(project->GetStackSize(), project->GetROIManager()->GetMin(),
                                    project->GetROIManager()->GetMax(), file.GetVoxelSize());
  const Raster read = GetCustomBlock(file, kFrameRead, height, region.origin, region.size);
  if (!read.Valid()) {
    Log(1, "Supervoxels: the ROI's image region could not be read.");
    return;
  }
  Raster image = read.Resize(file.GetBlockSize(), true);
  const Raster::DataType type = image.GetDataType();
  glm::dvec2 window(0.0);
  // The sample type is known only once the block has been read, which is why the window is worked
  // out this late.
  if (!ThresholdWindow(*render, Raster::GetSampleSize(type), IsFloatRaster(type), window)) return;
  m_panel.MarkOtherMenuDirty();
  size_t seeded = 0;
  Raster seeds = SeedsInWindow(image, window, seeded);
  // Without seeds the function ends before the loading icon is shown, so nothing has to hide it.
  if (seeded == 0) {
    m_panel.RefreshMenu();
    m_panel.MarkOtherMenuDirty();
    return;
  }
  StartWork(*project, std::move(image), std::move(seeds));
}

void RoiToolSupervoxels::StartWork(VoxelProject& project, Raster image, Raster seeds) {
  auto work = std::make_shared<Work>();
  work->alive = m_alive;
  work->renderer = project.GetDVR();
  work->image = std::move(image);
  work->seeds = std::move(seeds);
  work->voxelSize = project.GetProjectFile().GetVoxelSize();
  // The sliders are read here, on the render thread, because the worker must not touch the menu.
  work->compactness = SliderValue("segmentCompactnessSlider", kDefaultCompactness);
  work->segmentCount = static_cast<int>(SliderValue("segmentCountSlider", static_cast<float>(kDefaultSegmentCount)));
  work->locked = project.GetROIManager()->GetLocked();
  auto labels = std::make_shared<Raster>();
  // An unlocked ROI still gets its task, so the completion runs, hides the icon and logs the
  // reason. The labels live in a shared raster that both callbacks hold.
  auto* const task = new TaskManager::Task([work, labels] {
    if (work->locked) *labels = SLIC(work->image, work->seeds, work->voxelSize, work->compactness, work->segmentCount);
  });
  task->SetCompletion([this, work, labels] {
    if (work->alive.lock() != nullptr) Finish(*work, *labels);
  });
  // Shown before the task is queued, so that the completion's hiding always comes later.
  ShowLoadingIcon(true);
  TaskManager::GetInstance().AddTask(task);
}

void RoiToolSupervoxels::Finish(const Work& work, const Raster& labels) {
  // Comes before all the checks, so the icon also goes when the result is dropped.
  ShowLoadingIcon(false);
  const std::shared_ptr<DenseVoxelRenderer> renderer = work.renderer.lock();
  VoxelProject* const project = m_panel.OpenProjectOf(work.renderer);
  if (renderer == nullptr || project == nullptr) {
    Log(0, "Supervoxels dropped: their project has closed.");
    return;
  }
  // Both locks count: the one at the start decides whether labels exist, the present one whether
  // they may still replace the masks.
  if (!work.locked || project->GetROIManager() == nullptr || !project->GetROIManager()->GetLocked()) {
    Log(0, "Supervoxels dropped: the ROI is not locked.");
    return;
  }
  if (!labels.Valid() || labels.GetSize() != work.image.GetSize()) {
    Log(1, "Supervoxels dropped: the labelling is empty or not of the region's size; the masks stay as they were.");
    return;
  }
  ApplyLabels(*project, *renderer, labels);
  if (m_panel.CurrentProject() != nullptr) m_panel.MarkOtherMenuDirty();
}

void RoiToolSupervoxels::ApplyLabels(VoxelProject& project, DenseVoxelRenderer& renderer, const Raster& labels) const {
  // The size is taken before the mask volume is made anew, and the labels are fitted to it below.
  const glm::ivec3 volume = renderer.GetMaskEdit().GetMaskVolumeSize();
  renderer.CreateMaskVolume(false);
  // The mask volume keeps its own size; the labels are stretched to it.
  renderer.SetMaskRaster(labels.GetSize() == volume ? labels : labels.Resize(volume, false));
  renderer.CreateMaskVolume(true);
  renderer.GetMaskEdit().SetMaskEditPending(true);
  // The recounts come last because they have to see the new masks.
  project.CreateHistogram();
  project.CalculateColoc();
  if (OctreeDriver* const octree = project.GetOctree()) octree->SetCountVolume(true);
}
