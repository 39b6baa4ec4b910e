/*
 * Turns the transformation tool's menu actions into calls on the TransformationTool component of
 * the same Tool and keeps the menu's radio and checkboxes in step with it. OnEvent dispatches the
 * actions, and deleting points or resetting transforms first goes through a prompt whose callback
 * looks up the hand's tool afresh. The two hands' handlers do not call each other: one leaves a
 * request or refresh flag in shared state, and the other acts on it in its own Update. Saving an
 * alignment is the one action done here directly on the meshes, moving their transforms into the
 * stored vertices.
 */
#include "toolchain/components/transformationtool/transformationtoolmenuhandler.h"

#include <array>
#include <cstdlib>
#include <vector>

#include <glm/matrix.hpp>

#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/project.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/transformationtool/transformationtool.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

constexpr const char* kPointSetRadio = "point_set_radio_button";
constexpr const char* kProjectLockCheckbox = "project_checkbox";
constexpr const char* kSurfacesOnlyCheckbox = "transform_surfaces_only_checkbox";

// What one hand's handler asks of the other's, index 0 the right hand.
struct TransformationMenuRequests {
  // The two requests are separate because the mode is always reset on the other hand, while the
  // radio is reset only if that hand holds this tool. An entry stays set until that hand's Update
  // serves it or a reset clears the whole struct.
  std::array<bool, 2> modeReset{false, false};
  std::array<bool, 2> radioReset{false, false};
};

TransformationMenuRequests& SharedTransformationMenuRequests() {
  // One instance for the whole process, unlike the refresh flags, which are looked up by Core.
  static TransformationMenuRequests requests;
  return requests;
}

// Text without a leading number gives 0, which is kNoPointSet; "2" gives kProjectsPointSet.
int TransformationArgumentNumber(const std::string& argument) { return std::atoi(argument.c_str()); }

// The transformation tool a hand holds when a prompt is answered (the
// handler that opened it may be gone by then); null when it holds another.
std::shared_ptr<Tool> TransformationToolOfHand(const std::weak_ptr<Toolchain>& owner, bool right) {
  // Locked only for this call, so an open prompt does not keep the toolchain alive through its
  // captured weak pointer.
  const std::shared_ptr<Toolchain> toolchain = owner.lock();
  if (!toolchain) return nullptr;
  std::shared_ptr<Tool> tool =
      toolchain->GetActiveToolForController(right ? toolchain->GetRightController() : toolchain->GetLeftController());
  return tool && tool->GetComponent<TransformationTool>() != nullptr ? tool : nullptr;
}

}  // namespace

TransformationToolMenuHandler::TransformationToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {
  // Creating a handler for either hand drops the pending requests of both.
  SharedTransformationMenuRequests() = TransformationMenuRequests{};
}

TransformationToolMenuHandler::~TransformationToolMenuHandler() = default;

TransformationTool* TransformationToolMenuHandler::Logic() const { return GetTool()->GetComponent<TransformationTool>(); }

// Same indexing as the shared arrays, so 1 - HandIndex() is the other hand.
int TransformationToolMenuHandler::HandIndex() const { return GetTool()->GetIsRight() ? 0 : 1; }

std::unique_ptr<GUIElement> TransformationToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("TransformationToolMenu.xml");
  // Must come before ShowSwitches, which finds the checkboxes through GetMenu(). The handler gets
  // only the raw pointer; ownership goes to the caller.
  SetMenu(root.get());
  if (!root) return root;
  const Core* const core = GetTool()->GetCore();
  // A label's position is its point-set mode: 0 "None", 1 "Surfaces", 2 "Projects". "Projects"
  // therefore also requires the main project, or it would slip into position 1.
  std::vector<std::string> labels = {"None"};
  if (core != nullptr && core->GetProject() != nullptr) labels.emplace_back("Surfaces");
  if (core != nullptr && core->GetProject() != nullptr && core->GetAttachedProject() != nullptr)
    labels.emplace_back("Projects");
  if (auto* const radio = dynamic_cast<RadioButton*>(root->FindChild(kPointSetRadio))) {
    const TransformationTool* const logic = Logic();
    // Starts on the tool's present mode, so a menu loaded while points are being collected shows
    // the right choice.
    radio->Build(glm::ivec2(2, 2), logic != nullptr ? logic->GetPointSetMode() : 0, labels, glm::vec4(-1.0f));
  }
  ShowSwitches();
  return root;
}

void TransformationToolMenuHandler::ShowSwitches() const {
  SetMenuCheckBox(GetMenu(), kProjectLockCheckbox, TransformationTool::GetProjectLock(GetTool()->GetCore()));
  SetMenuCheckBox(GetMenu(), kSurfacesOnlyCheckbox, TransformationTool::GetSurfacesOnly(GetTool()->GetCore()));
}

void TransformationToolMenuHandler::Update(float) {
  const Core* const core = GetTool()->GetCore();
  TransformationTool* const logic = Logic();
  // Returning here leaves requests and flags pending until a project exists.
  if (core == nullptr || core->GetProject() == nullptr || logic == nullptr) return;
  TransformationMenuRequests& requests = SharedTransformationMenuRequests();
  const int hand = HandIndex();
  // Served even when no menu is loaded, since the mode belongs to the tool and not to the radio.
  if (requests.modeReset[hand]) {
    logic->SetPointSetMode(TransformationTool::kNoPointSet);
    requests.modeReset[hand] = false;
  }
  if (requests.radioReset[hand]) {
    if (auto* const radio = GetMenu() != nullptr ? dynamic_cast<RadioButton*>(GetMenu()->FindChild(kPointSetRadio)) : nullptr)
      radio->Select(0);
    // Cleared whether or not a radio was found, so the request is not retried on a later menu.
    requests.radioReset[hand] = false;
  }
  // This is a copy: only this hand's entry is cleared, and the array has to be written back to
  // take effect.
  std::array<bool, 2> refresh = TransformationTool::GetMenuRefreshFlags(GetTool()->GetCore());
  if (refresh[hand]) {
    ShowSwitches();
    refresh[hand] = false;
    TransformationTool::SetMenuRefreshFlags(GetTool()->GetCore(), refresh);
  }
}

// Touches only this hand's radio, but drops both hands' pending requests, even when `select` is
// false.
void TransformationToolMenuHandler::ResetPointSetRadio(bool select) {
  if (select) {
    if (auto* const radio = GetMenu() != nullptr ? dynamic_cast<RadioButton*>(GetMenu()->FindChild(kPointSetRadio)) : nullptr)
      radio->Select(0);
  }
  SharedTransformationMenuRequests() = TransformationMenuRequests{};
}

void TransformationToolMenuHandler::ReloadProjectDependentMenu() {
  SharedTransformationMenuRequests() = TransformationMenuRequests{};
  // Registration points are stored in project coordinates, so collected pairs do not carry over to
  // another project.
  if (TransformationTool* const logic = Logic()) logic->ClearPointSets();
}

void TransformationToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  TransformationTool* const logic = Logic();
  // The handlers called below dereference Logic() unchecked and rely on this test.
  if (logic == nullptr) return;
  if (event.action == "enable_point_set") {
    EnablePointSet(event.argument);
  } else if (event.action == "clear_point_set") {
    ShowClearPrompt();
  } else if (event.action == "confirm_point_set") {
    ConfirmPointSet();
  } else if (event.action == "reset_transformation") {
    ShowResetPrompt();
  } else if (event.action == "wrist_selection_action") {
    logic->OnWristSelection(event.argument);
  } else if (event.action == "projectLock") {
    TransformationTool::SetProjectLock(GetTool()->GetCore(), event.state);
    std::array<bool, 2> refresh = TransformationTool::GetMenuRefreshFlags(GetTool()->GetCore());
    // Only the other hand's checkbox needs redrawing; this hand's was just clicked.
    refresh[1 - HandIndex()] = true;
    TransformationTool::SetMenuRefreshFlags(GetTool()->GetCore(), refresh);
  } else if (event.action == "transform_surfaces_only") {
    logic->ToggleSurfacesOnly();
    // The toggle flips the shared switch and ignores event.state, so both hands redraw from the
    // resulting value.
    TransformationTool::SetMenuRefreshFlags(GetTool()->GetCore(), {true, true});
  } else if (event.action == "save_surface_alignment") {
    SaveSurfaceAlignment();
  }
}

// The other hand leaves point-set mode; its radio shows "None" when it
// holds this tool too.
void TransformationToolMenuHandler::EnablePointSet(const std::string& argument) {
  TransformationTool& logic = *Logic();
  const int mode = TransformationArgumentNumber(argument);
  logic.SetPointSetMode(mode);
  logic.StartNewPointSet();
  // Choosing "None" ends here and leaves the other hand alone.
  if (mode <= 0) return;
  const std::shared_ptr<Toolchain> toolchain = GetTool()->GetOwner().lock();
  const int other = 1 - HandIndex();
  const std::string otherTool =
      !toolchain ? std::string() : (other == 0 ? toolchain->GetToolName() : toolchain->GetOtherHandToolName());
  TransformationMenuRequests& requests = SharedTransformationMenuRequests();
  // This hand's choice is newer than any request the other hand left it.
  requests.modeReset[1 - other] = false;
  requests.radioReset[1 - other] = false;
  // For example, when the right hand (0) picks mode 2, entry 1 is set, and the left hand's next
  // Update with a project puts its tool back to mode 0.
  requests.modeReset[other] = true;
  requests.radioReset[other] = otherTool == "transformTool";
}

void TransformationToolMenuHandler::ConfirmPointSet() {
  TransformationTool& logic = *Logic();
  const Core* const core = GetTool()->GetCore();
  if (core == nullptr || core->GetCurrentProject() == nullptr) return;
  // A refused fit leaves the radio where it is, so the user can go on adding pairs.
  if (logic.ConfirmPointSet()) ResetPointSetRadio(true);
}

void TransformationToolMenuHandler::ShowClearPrompt() {
  Core* const core = GetTool()->GetCore();
  MenuStateMachine* const machine = core != nullptr ? core->GetMenuStateMachine() : nullptr;
  if (machine == nullptr) return;
  machine->ShowPrompt(
      "Registration points will be lost.", "Delete point set?", "Cancel", "Delete", "", [] {},
      [owner = GetTool()->GetOwner(), right = GetTool()->GetIsRight()] {
        // Neither mode nor radio is changed from here; only the pairs start over.
        if (const std::shared_ptr<Tool> tool = TransformationToolOfHand(owner, right))
          tool->GetComponent<TransformationTool>()->StartNewPointSet();
      },
      {}, nullptr);
}

// The mode as it is when the prompt opens decides what the reset does.
void TransformationToolMenuHandler::ShowResetPrompt() {
  Core* const core = GetTool()->GetCore();
  MenuStateMachine* const machine = core != nullptr ? core->GetMenuStateMachine() : nullptr;
  if (machine == nullptr) return;
  const int mode = Logic()->GetPointSetMode();
  machine->ShowPrompt(
      "Mesh transformations will be reset to their defaults.", "Reset mesh transformation?", "Cancel", "Reset", "",
      [] {},
      [core, mode, owner = GetTool()->GetOwner(), right = GetTool()->GetIsRight()] {
        const std::shared_ptr<Tool> tool = TransformationToolOfHand(owner, right);
        // Checked again on the answer, because the project may have been closed while the prompt
        // was open.
        if (!tool || core->GetProject() == nullptr) return;
        TransformationTool* const logic = tool->GetComponent<TransformationTool>();
        if (mode == TransformationTool::kSurfacesPointSet) {
          logic->ResetSurfaces();
        } else if (mode == TransformationTool::kProjectsPointSet) {
          // The cast gives both entries one type, as the braced list requires; the attached
          // project may be null and is skipped.
          for (BaseProject* const project : {core->GetProject(), static_cast<BaseProject*>(core->GetAttachedProject())}) {
            if (project == nullptr) continue;
            project->ResetPositionInRoom();
            project->SetIsTransformationDirty(true);
          }
        }
        logic->SetPointSetMode(TransformationTool::kNoPointSet);
        // Asks the tool for its present handler, which need not be the one that opened the prompt.
        if (auto* const menu = dynamic_cast<TransformationToolMenuHandler*>(tool->GetMenuHandler()))
          menu->ResetPointSetRadio(true);
      },
      {}, nullptr);
}

// Each mesh's alignment A = inverse(B) · S · T · B (B the set's base
// matrix, S its transform, T the mesh's) goes into its stored vertices;
// afterwards the set and its meshes carry identity transforms, and a mesh
// whose A is exactly identity is left as it is.
void TransformationToolMenuHandler::SaveSurfaceAlignment() {
  const Core* const core = GetTool()->GetCore();
  VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  MeshSet* const set = project != nullptr ? project->GetMeshSetPtr().get() : nullptr;
  MeshManager* const manager = project != nullptr ? project->GetMeshManager() : nullptr;
  if (set == nullptr || manager == nullptr) return;
  const ProjectIO::Project file = project->GetProjectFile();
  ProjectIO::DBAccessor db = file.GetDBAccessor();
  const glm::mat4 base = set->GetBaseMatrix();
  const glm::mat4 inverseBase = glm::inverse(base);
  // Without a current GL context the download and upload are skipped and the work is done on the
  // vertices in memory.
  const bool gpu = HasCurrentGLContext();
  for (const std::shared_ptr<SurfaceMesh>& mesh : set->GetMeshes()) {
    // Keeps the surface in place: B · A · v equals S · T · B · v. With B a scaling by 2, S a shift
    // of 1 along x and T identity, A is a shift of 0.5, which B doubles back to 1.
    const glm::mat4 alignment = inverseBase * set->GetTransform() * mesh->GetTransform() * base;
    if (alignment == glm::mat4(1.0f)) continue;
    if (gpu) mesh->DownloadFromGPU(false);
    if (!mesh->SaveAligned(db, file.GetPathToMeshes(), manager->GetMeshColor(mesh), alignment)) continue;
    // Only after the vertices are saved, since a transform left on the mesh would apply the
    // alignment a second time.
    set->SaveMeshTransform(glm::mat4(1.0f), mesh->GetName());
    // The vertices have moved, so collision data built from the old ones no longer fits.
    mesh->RebuildCollisionMesh();
    if (gpu) mesh->Upload(true);
  }
  // Has to wait until the loop is done: each mesh's alignment reads the set's transform, and an
  // earlier reset would drop S for the remaining meshes.
  set->SetTransform(glm::mat4(1.0f));
  set->UpdateCutPlanes();
  set->SetIsTransformDirty(true);
}
