/*
 * Turns the panel's menu actions into calls on the renderer's MaskProofLogger and, through a
 * prompt, into a grid of proofreading ROIs. OnAction finds the project and the renderer and passes
 * the log to one of three handlers, which move the session on and then switch the buttons. The tab
 * holds no session state of its own: Update, Refresh and OnShown read the log again each time. The
 * prompt takes a separate path, in which PromptDivisions resets s_divisions, StepDivision changes
 * them and CreateProofreadingRois hands them to the ROI manager.
 */
#include "toolchain/components/roitool/roitoolprooftab.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>

#include "core.h"
#include "foundation/voxels/maskproofing/maskprooflogger.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projectfileio/project.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"

namespace {

constexpr const char* kDivisionPrompt = "ProofreadingDivisionPrompt.xml";
constexpr const char* kTotalAdditions = "<b><c#FFFFFF88>Total Additions: </c></b>";
constexpr const char* kSessionTime = "<b><c#FFFFFF88>Session Time: </c></b>";
constexpr const char* kMergeCount = "<b><c#FFFFFF88>Merge Count: </c></b>";
constexpr const char* kDeletionCount = "<b><c#FFFFFF88>Deletions Count: </c></b>";
constexpr const char* kDivisionLabels[3] = {"Label_x_value", "Label_y_value", "Label_z_value"};
// Two arguments, down and up, for each of the three axes.
constexpr int kSetterArguments = 6;

}  // namespace

glm::ivec3 RoiToolProofTab::s_divisions{1, 1, 1};

// Rounding comes before the split into units, so 59.6 becomes 60 and reads "1:0" rather than
// "60s". Minutes stay in the text once there are hours: 3600 gives "1:0:0". A negative duration
// reads "0s".
std::string RoiToolProofTab::SessionTimeText(double seconds) {
  const int64_t s = std::llround(std::max(0.0, seconds));
  const int64_t sec = s % 60;
  const int64_t minutes = (s % 3600) / 60;
  const int64_t hours = s / 3600;
  if (minutes == 0 && hours == 0) return std::to_string(sec) + "s";
  std::string text = std::to_string(minutes) + ":" + std::to_string(sec);
  return hours != 0 ? std::to_string(hours) + ":" + text : text;
}

std::string RoiToolProofTab::SessionName(const std::string& project, const std::string& dateTime) {
  return "MaskProofing_" + project + "_" + dateTime;
}

boost::filesystem::path RoiToolProofTab::MaskFilePath(const boost::filesystem::path& dataFile,
                                                      const boost::filesystem::path& projectFile) {
  return dataFile.parent_path() / (projectFile.stem().string() + ".vqk");
}

// The count comes from the octree; the mask file is only tested for existence and never read here.
// Without an octree the result is 0 as well.
int RoiToolProofTab::MaskCount(VoxelProject& project) {
  const boost::filesystem::path file =
      MaskFilePath(project.GetProjectFile().GetPathToVqgFile(), project.GetPathToProjectFile());
  if (project.GetOctree() == nullptr || !NQ::FileSystem::IsFile(file, NQ::Location::WorkingDir)) return 0;
  return project.GetOctree()->GetMaskIDCount();
}

int RoiToolProofTab::StepDivision(const std::string& argument) {
  int n = -1;
  const char* const end = argument.data() + argument.size();
  const auto [last, error] = std::from_chars(argument.data(), end, n);
  // The whole text has to be one number from 0 to 5. An empty argument fails with an error code,
  // and "3x" fails because parsing stops before the end.
  if (error != std::errc() || last != end || n < 0 || n >= kSetterArguments) return -1;
  const int axis = n / 2;
  // Even arguments lower and odd ones raise: "3" gives axis 1 and adds one to y. At a limit the
  // count stays put, but the axis is still returned, so the caller simply writes the same label
  // again.
  s_divisions[axis] = std::clamp(s_divisions[axis] + (n % 2 == 0 ? -1 : 1), kMinDivisions, kMaxDivisions);
  return axis;
}

int RoiToolProofTab::LogState() const {
  const std::shared_ptr<DenseVoxelRenderer> renderer = m_panel.Renderer();
  return renderer != nullptr ? renderer->GetMaskProofLogger().GetSessionState() : MaskProofLogger::kIdle;
}

// Returns true for each of the four actions this tab owns, even when nothing could be done, and
// false for other actions.
bool RoiToolProofTab::OnAction(const NQ::BasicEvents::GUIAction& action) {
  if (action.action == "create_proofreading_rois") {
    PromptDivisions();
    return true;
  }
  if (action.action != "start_logging" && action.action != "stop_logging" && action.action != "pause_logging")
    return false;
  VoxelProject* const project = m_panel.CurrentProject();
  if (project == nullptr) {
    // Only a start reports the missing project; stop and pause are consumed silently.
    if (action.action == "start_logging") ShowNotice("No project open. Aborting.");
    return true;
  }
  // This shared pointer keeps the renderer alive while the handlers below use the reference to its
  // log.
  const std::shared_ptr<DenseVoxelRenderer> renderer = m_panel.Renderer();
  if (renderer == nullptr) return true;
  MaskProofLogger& log = renderer->GetMaskProofLogger();
  if (action.action == "start_logging")
    StartLogging(*project, log);
  else if (action.action == "stop_logging")
    StopLogging(*project, log);
  else
    PauseLogging(log);
  return true;
}

// Serves both a new start and a resume, chosen by the log's state. While a session is already
// running it changes nothing.
void RoiToolProofTab::StartLogging(VoxelProject& project, MaskProofLogger& log) {
  const int count = MaskCount(project);
  if (log.GetSessionState() == MaskProofLogger::kIdle) {
    const std::string name = SessionName(project.GetProjectName(), NQ::FileSystem::GenDateTimeSecStr());
    // The log takes 16 bits, so the count is limited first; a plain cast would turn 65536 into 0.
    if (log.BeginSession(name, static_cast<uint16_t>(std::clamp(count, 0, 0xFFFF))))
      ShowNotice("Proofing session started.");
    // Puts back the bare caption, which removes the total that an earlier session left there.
    SetMenuLabelText(m_panel.GetMenu(), "total_additions_label", kTotalAdditions);
    m_panel.UpdateLoggingButtons(MaskProofLogger::kRunning);
  } else if (log.GetSessionState() == MaskProofLogger::kPaused) {
    if (log.UnpauseSession()) ShowNotice("Proofing session unpaused.");
    m_panel.UpdateLoggingButtons(MaskProofLogger::kRunning);
  }
}

void RoiToolProofTab::StopLogging(VoxelProject& project, MaskProofLogger& log) {
  const int count = MaskCount(project);
  if (log.EndSession(static_cast<uint16_t>(std::clamp(count, 0, 0xFFFF)))) ShowNotice("Proofing session finished.");
  m_panel.UpdateLoggingButtons(MaskProofLogger::kIdle);
  // The total is read after EndSession and written only here. Update leaves this label alone.
  SetMenuLabelText(m_panel.GetMenu(), "total_additions_label",
                   kTotalAdditions + std::to_string(log.GetTotalAdds()));
}

void RoiToolProofTab::PauseLogging(MaskProofLogger& log) {
  if (log.PauseSession()) ShowNotice("Proofing session paused.");
  m_panel.UpdateLoggingButtons(MaskProofLogger::kPaused);
}

void RoiToolProofTab::PromptDivisions() {
  if (m_panel.CurrentProject() == nullptr) {
    ShowNotice("Open a project before creating ROIs.");
    return;
  }
  // The reset has to precede the prompt, since the triple is static and would otherwise still hold
  // the counts chosen last time.
  s_divisions = glm::ivec3(1);
  Core* const core = m_panel.GetCore();
  MenuStateMachine* const machine = core->GetMenuStateMachine();
  if (machine == nullptr) return;
  // The first callback does nothing, so that answer leaves the project as it is. The second
  // creates the ROIs from whatever s_divisions holds by then, and the third handles each step of a
  // count.
  machine->ShowSetterPrompt(
      kDivisionPrompt, [] {}, [this] { CreateProofreadingRois(); },
      [core](const NQ::BasicEvents::GUIAction& action) {
        const int axis = StepDivision(action.argument);
        // The state machine is fetched again at every step instead of being captured, and may be
        // null by then. An argument that StepDivision rejects updates no label.
        MenuStateMachine* const open = core->GetMenuStateMachine();
        if (axis >= 0 && open != nullptr)
          open->UpdateSetterPromptLabels({kDivisionLabels[axis], std::to_string(s_divisions[axis])});
      });
}

// The project is looked up again because the answer arrives later than the prompt's own check, and
// the project may have closed in between.
void RoiToolProofTab::CreateProofreadingRois() const {
  VoxelProject* const project = m_panel.CurrentProject();
  if (project == nullptr || project->GetROIManager() == nullptr) return;
  project->GetROIManager()->CreateProofreadingROIs(s_divisions);
  ShowNotice("Created proofreading ROIs.");
}

void RoiToolProofTab::ShowNotice(const char* text) const {
  const Core* const core = m_panel.GetCore();
  // Without a core or a HUD the notice is dropped, so callers need not check for either.
  if (HUD* const hud = core != nullptr ? core->GetHUD() : nullptr) hud->ShowText(text, kNoticeMs, true);
}

// The passed menu state is not used; the buttons depend on the log alone.
void RoiToolProofTab::Refresh(const RoiMenuState&) { m_panel.UpdateLoggingButtons(LogState()); }

void RoiToolProofTab::OnShown() { m_panel.UpdateLoggingButtons(LogState()); }

void RoiToolProofTab::Update(bool) {
  const std::shared_ptr<DenseVoxelRenderer> renderer = m_panel.Renderer();
  if (renderer == nullptr) return;
  const MaskProofLogger& log = renderer->GetMaskProofLogger();
  // When idle the labels are not touched, so the last figures of a finished session stay readable.
  if (log.GetSessionState() == MaskProofLogger::kIdle) return;
  GUIElement* const menu = m_panel.GetMenu();
  SetMenuLabelText(menu, "session_time_label", kSessionTime + SessionTimeText(log.GetSessionDuration()));
  SetMenuLabelText(menu, "merge_count_label", kMergeCount + std::to_string(log.GetTotalMerges()));
  SetMenuLabelText(menu, "deletion_count_label", kDeletionCount + std::to_string(log.GetTotalDeletes()));
}
