// The block selector's segmentation runs: the start behind the headset
// notice, the cell run on the selected blocks and the organ run that
// closes the project for the outside segmentation step.
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <glm/common.hpp>

#include "core.h"
#include "foundation/voxels/autoannotation/cellsegmentation/icellsegmenter.h"
#include "foundation/voxels/autoannotation/scripts/ctscanorgansegmenter.h"
#include "foundation/voxels/autoannotation/scripts/scriptconsole.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/projectregions/blockselector.h"
#include "foundation/voxels/projectregions/maskoctreerasterextractor.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/rendering/maskeditstate.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/blockselectortool/blockselectortoolmenuhandler.h"
#include "toolchain/tool.h"
#include "vrselector/vrselector.h"

namespace {

constexpr int kInferenceNoticeMs = 2000;
constexpr int kInferenceRefusalMs = 3000;
constexpr int kHeadsetNoticeMs = 5000;
constexpr int kOrganProgressMs = 1000000;
constexpr int kOrganResultMs = 8000;
// The dense-voxel menu takes a value below -999 as "the preview is set
// already, only show it".
constexpr float kMaskPreviewEchoValue = -999.9f;
constexpr uint64_t kInferenceActionCategory = 1;

// One request waits behind the headset notice for the whole process.
std::atomic<bool> s_inferencePending{false};
std::atomic<int64_t> s_headsetDelayMs{5000};

std::mutex& OrganScriptRunnerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<ScriptRunner>& TheOrganScriptRunner() {
  static std::optional<ScriptRunner> runner;
  return runner;
}

ScriptRunner CurrentOrganScriptRunner() {
  std::lock_guard<std::mutex> lock(OrganScriptRunnerMutex());
  return TheOrganScriptRunner().value_or(ScriptRunner());
}

// The open project whose renderer is `bound`, else null. The renderer lives
// and dies with its project, so a project opened since at the same address
// is not taken for it.
VoxelProject* ProjectStillOpen(const Core& core, const std::weak_ptr<DenseVoxelRenderer>& bound) {
  const std::shared_ptr<DenseVoxelRenderer> renderer = bound.lock();
  VoxelProject* const project = core.GetCurrentProject();
  return renderer != nullptr && project != nullptr && project->GetDVR().lock() == renderer ? project : nullptr;
}

}  // namespace

bool BlockSelectorToolMenuHandler::IsInferencePending() { return s_inferencePending.load(); }

void BlockSelectorToolMenuHandler::SetHeadsetDelay(std::chrono::milliseconds delay) {
  s_headsetDelayMs.store(delay.count());
}

void BlockSelectorToolMenuHandler::SetOrganScriptRunner(std::optional<ScriptRunner> runner) {
  std::lock_guard<std::mutex> lock(OrganScriptRunnerMutex());
  TheOrganScriptRunner() = std::move(runner);
}

boost::filesystem::path BlockSelectorToolMenuHandler::ResultsFolder() {
  return NQ::FileSystem::GetAbsolutePath(kResultsFolder, NQ::Location::ProgramData);
}

// The OpenVR, Oculus and anaglyph back ends take the display from the
// desktop; the desktop back end does not.
bool BlockSelectorToolMenuHandler::HeadsetInUse() const {
  const Core* const core = GetTool()->GetCore();
  const VRSelector* const selector = core != nullptr ? core->GetVRSelector() : nullptr;
  if (selector == nullptr) return false;
  const VRSelector::State state = selector->GetCurrentState();
  return state == VRSelector::Oculus || state == VRSelector::Vive || state == VRSelector::Anaglyph;
}

void BlockSelectorToolMenuHandler::StartInference(bool headsetInUse) {
  if (s_inferencePending.load()) return;
  if (headsetInUse) {
    ScheduleAfterHeadset();
    return;
  }
  RunInference();
}

void BlockSelectorToolMenuHandler::ScheduleAfterHeadset() {
  ShowText("Inference will begin shortly, turning VR off.\nPlease remove the VR headset.", kHeadsetNoticeMs);
  s_inferencePending.store(true);
  auto* const task = new TaskManager::Task([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(s_headsetDelayMs.load()));
    s_inferencePending.store(false);
  });
  const std::weak_ptr<int> life = m_lifeToken;
  task->SetCompletion([this, life] {
    if (!life.expired()) RunInference();
  });
  TaskManager::GetInstance().AddTask(task);
}

// A project closed during the headset delay leaves nothing to run on.
void BlockSelectorToolMenuHandler::RunInference() {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr) return;
  if (m_model == kCellModel) {
    RunCellSegmentation(*project);
  } else if (m_model == kOrganModel && !m_totalSegmentatorRunning) {
    RunOrganSegmentation(*project);
  }
}

void BlockSelectorToolMenuHandler::RunCellSegmentation(VoxelProject& project) {
  if (!CellSegmentation::HasFactory()) {
    ShowText("Cell segmentation is not available in this build.", kInferenceRefusalMs);
    return;
  }
  const BlockSelector* const blocks = project.GetBlockSelector();
  // Blocks deselected one by one keep the has-selection flag until the
  // grid's next update: the list itself decides.
  if (blocks == nullptr || !blocks->GetHasSelection() || blocks->GetSelectedNodes().empty()) {
    ShowText("Please use block selector tool to select inference area.", kInferenceNoticeMs);
    return;
  }
  Core* const core = GetTool()->GetCore();
  if (VRSelector* const selector = core->GetVRSelector(); selector != nullptr && HeadsetInUse())
    selector->TrySetState(VRSelector::Desktop);
  // Segmented on the render thread with the next frame's jobs; nothing
  // waits for it.
  const std::weak_ptr<DenseVoxelRenderer> bound = project.GetDVR();
  const std::weak_ptr<int> life = m_lifeToken;
  const int channel = m_inferenceChannel;
  TaskManager::GetInstance().RunOnMainThread([this, life, bound, channel] {
    if (!life.expired()) FinishCellposeInference(bound, channel);
  });
  const std::shared_ptr<DenseVoxelRenderer> renderer = bound.lock();
  if (renderer != nullptr) renderer->SetMaskPreviewFlag(true);
  if (ROIManager* const roi = project.GetROIManager()) {
    roi->SetIsRoiDrawn(true);
    roi->SetMaskEditMode(0);
    roi->SetIsResizingMaskOctree(true);
    roi->SetLocked(true);
  }
  if (renderer != nullptr) renderer->GetMaskEdit().SetMaskEditPending(true);
}

void BlockSelectorToolMenuHandler::FinishCellposeInference(const std::weak_ptr<DenseVoxelRenderer>& bound,
                                                           int channel) {
  VoxelProject* const project = ProjectStillOpen(*GetTool()->GetCore(), bound);
  if (project == nullptr) return;
  if (const std::shared_ptr<ICellSegmenter> segmenter = CellSegmentation::MakeSegmenter())
    segmenter->Segment(*project, channel, 0);
  OctreeDriver* const octree = project->GetOctree();
  octree->ReadMaskOctreeFile();
  const BlockSelector* const blocks = project->GetBlockSelector();
  const std::vector<uint64_t> nodes = blocks != nullptr ? blocks->GetSelectedNodes() : std::vector<uint64_t>();
  if (nodes.empty()) {
    ShowText("Please use block selector tool to select inference area.", kInferenceNoticeMs);
    return;
  }
  PlaceRoiOnFirstBlock(*project, nodes.front());
  octree->SetResolutionMode(1);
  octree->UpdateFixedLevel(0, true);
  octree->ClearMaskNodes(false, false);
  if (ROIManager* const roi = project->GetROIManager()) roi->SetAreMenusDirty(true, true);
  PublishMaskPreview();
}

// The block's box in project units: the bounds cut into 2^L blocks per
// axis, a quadtree's blocks spanning the whole depth.
void BlockSelectorToolMenuHandler::PlaceRoiOnFirstBlock(VoxelProject& project, uint64_t node) const {
  const ITransformation* const placement = project.GetTransformation();
  ROIManager* const roi = project.GetROIManager();
  const BlockSelector* const blocks = project.GetBlockSelector();
  if (placement == nullptr || roi == nullptr || blocks == nullptr) return;
  const int treeK = project.GetProjectFile().GetTreeK() == 4 ? 4 : 8;
  const int level = blocks->GetSelectionLevel();
  const BoundingBox bounds = placement->GetBoundingBox();
  const glm::vec3 size = (bounds.maximum - bounds.minimum) / glm::vec3(BlockSelector::CellsPerAxis(treeK, level));
  const glm::vec3 low = bounds.minimum + glm::vec3(BlockSelector::GetBlockCoordinates(node, treeK, level)) * size;
  roi->SetRoiBB(low, low + size, true);
}

void BlockSelectorToolMenuHandler::PublishMaskPreview() const {
  const MenuStateMachine* const machine = GetTool()->GetCore()->GetMenuStateMachine();
  NQ::EventManager* const events = machine != nullptr ? machine->GetEventManager() : nullptr;
  if (events == nullptr) return;
  NQ::BasicEvents::GUIAction action;
  action.action = "show_mask_octree";
  action.state = true;
  action.value = kMaskPreviewEchoValue;
  events->Publish(action, kInferenceActionCategory);
}

void BlockSelectorToolMenuHandler::RunOrganSegmentation(VoxelProject& project) {
  const ProjectIO::Project file = project.GetProjectFile();
  const glm::mat4 affine = file.GetNIfTIAffine();
  const glm::vec4 biasScale = file.GetDCMBiasAndScale();
  if (affine[0] == glm::vec4(0.0f)) {
    ErrorMessage("%s",
                 "Unfortunately we don't have enough metadata to apply totalsegmentator to this project. Please "
                 "recreate a Velquor project from the original DICOM files, and then try totalSegmentator again on "
                 "that project.");
    return;
  }
  Core* const core = GetTool()->GetCore();
  MaskOctreeRasterExtractor* const extractor = core->GetMaskOctreeExtractor();
  MenuStateMachine* const menus = core->GetMenuStateMachine();
  if (extractor == nullptr || menus == nullptr) return;
  m_totalSegmentatorRunning = true;
  ShowText("We are creating masks for your data. This may take several minutes.", kOrganProgressMs, true);
  NQ::FileSystem::Delete(kResultsFolder, NQ::Location::ProgramData);
  const boost::filesystem::path folder = ResultsFolder();
  // The engine's ProgramData folder itself may not exist yet.
  if (!NQ::FileSystem::IsDirectory(folder, NQ::Location::ProgramData)) NQ::Storage::Current().CreateFolders(folder);
  extractor->ExportTiffFile(file, folder.string() + "/", {m_inferenceChannel}, false);
  const boost::filesystem::path projectFile = file.GetPathToVqgFile();
  menus->CloseProject();
  // The windows are hidden here and shown again in the completion, both on
  // this thread; the worker only runs the script and builds the mask file.
  OpenScriptConsole();
  auto built = std::make_shared<bool>(false);
  auto* const task = new TaskManager::Task(
      [built, extractor, runner = CurrentOrganScriptRunner(), projectFile, affine, biasScale] {
        // The segmentation reads the stack the export is still writing.
        extractor->WaitForBackgroundWork();
        *built = CTScanOrganSegmenter(nullptr, runner).BuildMask(projectFile, affine, biasScale);
      });
  const std::weak_ptr<int> life = m_lifeToken;
  task->SetCompletion([this, life, built, projectFile] {
    if (life.expired()) {
      // No handler to report to: the mask is not put under a project this
      // run no longer follows.
      CTScanOrganSegmenter::DiscardMask(projectFile);
      CloseScriptConsole();
      return;
    }
    FinishTotalSegmentator(*built, projectFile);
  });
  TaskManager::GetInstance().AddTask(task);
}

void BlockSelectorToolMenuHandler::FinishTotalSegmentator(bool built, const boost::filesystem::path& projectFile) {
  const bool succeeded = built && CTScanOrganSegmenter(GetTool()->GetCore()).InstallMask(projectFile);
  CloseScriptConsole();
  ShowText(succeeded ? "TotalSegmentator has created masks for your data!"
                     : "TotalSegmentator has failed to create masks for your data. Please contact us for support.",
           kOrganResultMs, true);
  m_totalSegmentatorRunning = false;
  PublishProjectChoice(projectFile);
}

// The main menu takes the name as the choice of that project in its
// project browser.
void BlockSelectorToolMenuHandler::PublishProjectChoice(const boost::filesystem::path& projectFile) const {
  NQ::EventManager* const events = GetTool()->GetCore()->GetEventManager();
  if (events == nullptr) return;
  NQ::BasicEvents::GUIAction action;
  action.action = "dense_voxel_action";
  action.argument = projectFile.stem().string();
  events->Publish(action, NQ::kAllEventCategories);
}
