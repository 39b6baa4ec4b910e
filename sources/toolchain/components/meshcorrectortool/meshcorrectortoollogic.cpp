/*
 * Drives the mesh corrector as a state machine over four modes: split, merge, delete and brush.
 * Radial menu items and button releases change the state. Each frame, Update reads it to draw the
 * pointer, cutting disc or brush sphere, and the trigger release acts on the mesh that the pointer
 * last set as hovered. Picked meshes collect in m_selectedMeshes, and the heavy work goes to
 * MeshCorrectorTasks, which shares this object's state. Results that await a decision end in
 * AcceptChanges or RejectChanges, or are dropped by a mode change or a cancel. Nearly every entry
 * point does nothing without a current project.
 */
#include "toolchain/components/meshcorrectortool/meshcorrectortoollogic.h"

#include <algorithm>

#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "geometryrenderer/geometryrenderer.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/linepointercomponent.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortasks.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolscene.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using CorrectorButton = NQ::VR::IController::Button;
using CorrectorLogic = MeshCorrectorToolLogic;

// The values index both kCorrectorIconFiles and m_icons, so a new icon goes before
// kCorrectorIconCount, with its file name at the same position in the list below.
enum CorrectorIcon { kCorrectorSplitIcon, kCorrectorMergeIcon, kCorrectorDeleteIcon, kCorrectorBrushIcon, kCorrectorResetIcon, kCorrectorSaveIcon, kCorrectorIconCount };
static_assert(kCorrectorIconCount == CorrectorLogic::kIconCount, "one texture slot per icon");
constexpr const char* kCorrectorIconFiles[kCorrectorIconCount] = {
    "splitMesh.pvr", "mergeMesh.pvr", "erase.pvr", "eraseVertices.pvr", "Transformation_ResetMesh.pvr",
    "checkMark.pvr"};

// The pointer's colour per state; states that draw no pointer have none.
constexpr bool kCorrectorDrawsPointer[CorrectorLogic::kStateCount] = {true,  false, false, false, true, true,
                                                             false, true,  false, true,  false};
// Indexed by state like kCorrectorDrawsPointer. The all-zero entries are exactly the states marked
// false there, so a state that starts drawing a pointer needs a change in both tables, or its ray
// comes out black.
const glm::ivec3 kCorrectorPointerColour[CorrectorLogic::kStateCount] = {
    {120, 10, 10}, {0, 0, 0},      {0, 0, 0}, {0, 0, 0},     {10, 10, 120}, {10, 10, 120},
    {0, 0, 0},     {120, 120, 10}, {0, 0, 0}, {10, 120, 10}, {0, 0, 0}};
const glm::ivec4 kCorrectorDiscColour(50, 0, 0, 255);
const glm::ivec4 kCorrectorEraseColour(10, 120, 10, 255);
// A third of the erase colour, by integer division: 10 / 3 gives 3 and 120 / 3 gives 40, so the
// sphere is drawn in (3, 40, 3) at full alpha. It must stay distinct from the erase colour, as the
// colour tells the user which way the brush works.
const glm::ivec4 kCorrectorRestoreColour(10 / 3, 120 / 3, 10 / 3, 255);
constexpr float kCorrectorDiscThickness = 0.001f;

// What a mode operation does in a state: keep it (and show the menu), go
// to the mode's idle state (clearing the selection before or after), drop
// the pending new meshes first, or nothing at all.
enum class CorrectorModeStep : uint8_t { kStay, kGo, kClearThenGo, kGoThenClear, kDiscard, kNothing };
using CorrectorStep = CorrectorModeStep;
// Rows are indexed by the current state, columns by the requested mode, so both enums' orders are
// fixed by this table. For example, the row {kStay, kDiscard, kDiscard, kDiscard} keeps a pending
// result when its own mode is chosen again and drops it for the other three. The last row clears
// before it goes: ClearSelection resets brush edits only while the state is still a brush state,
// so the reverse order would leave the edits on the mesh.
constexpr CorrectorModeStep kCorrectorModeSteps[CorrectorLogic::kStateCount][4] = {
    {CorrectorStep::kStay, CorrectorStep::kGo, CorrectorStep::kGo, CorrectorStep::kGo},
    {CorrectorStep::kStay, CorrectorStep::kGoThenClear, CorrectorStep::kClearThenGo, CorrectorStep::kClearThenGo},
    {CorrectorStep::kStay, CorrectorStep::kDiscard, CorrectorStep::kDiscard, CorrectorStep::kDiscard},
    {CorrectorStep::kNothing, CorrectorStep::kNothing, CorrectorStep::kStay, CorrectorStep::kStay},
    {CorrectorStep::kGo, CorrectorStep::kStay, CorrectorStep::kGo, CorrectorStep::kGo},
    {CorrectorStep::kClearThenGo, CorrectorStep::kStay, CorrectorStep::kClearThenGo, CorrectorStep::kClearThenGo},
    {CorrectorStep::kDiscard, CorrectorStep::kStay, CorrectorStep::kDiscard, CorrectorStep::kDiscard},
    {CorrectorStep::kGo, CorrectorStep::kGo, CorrectorStep::kStay, CorrectorStep::kGo},
    {CorrectorStep::kClearThenGo, CorrectorStep::kClearThenGo, CorrectorStep::kStay, CorrectorStep::kClearThenGo},
    {CorrectorStep::kGo, CorrectorStep::kGo, CorrectorStep::kGo, CorrectorStep::kStay},
    {CorrectorStep::kClearThenGo, CorrectorStep::kClearThenGo, CorrectorStep::kClearThenGo, CorrectorStep::kStay}};
// Indexed by mode, in the same order as the columns above and the rows of kCorrectorModeMenus.
constexpr CorrectorLogic::State kCorrectorModeIdle[4] = {CorrectorLogic::kSplitIdle, CorrectorLogic::kMergeIdle, CorrectorLogic::kDeleteIdle,
                                                CorrectorLogic::kBrushIdle};

// One radial item: label, icon and the operation it selects; a null
// operation leaves the item as it is.
struct CorrectorRadialItem {
  const char* label;
  CorrectorIcon icon;
  void (CorrectorLogic::*operation)();
};
// First index is the mode, second the radial item. A mode's own row has no entry to select itself.
// Only the brush row offers AcceptChanges, since a brush edit goes on over many strokes until the
// user saves it; a delete is confirmed through ShowAcceptPrompt instead. The null operation in the
// delete row makes ShowModeMenu skip item 0, which keeps the label, icon and callback it had
// before.
constexpr CorrectorRadialItem kCorrectorModeMenus[4][4] = {
    {{"Reset", kCorrectorResetIcon, &CorrectorLogic::RejectChanges},
     {"Brush Mode", kCorrectorBrushIcon, &CorrectorLogic::SetBrushMode},
     {"Delete Mode", kCorrectorDeleteIcon, &CorrectorLogic::SetDeleteMode},
     {"Merge Mode", kCorrectorMergeIcon, &CorrectorLogic::SetMergeMode}},
    {{"Reset", kCorrectorResetIcon, &CorrectorLogic::RejectChanges},
     {"Brush Mode", kCorrectorBrushIcon, &CorrectorLogic::SetBrushMode},
     {"Split Mode", kCorrectorSplitIcon, &CorrectorLogic::SetSplitMode},
     {"Delete Mode", kCorrectorDeleteIcon, &CorrectorLogic::SetDeleteMode}},
    {{"", kCorrectorResetIcon, nullptr},
     {"Brush Mode", kCorrectorBrushIcon, &CorrectorLogic::SetBrushMode},
     {"Merge Mode", kCorrectorMergeIcon, &CorrectorLogic::SetMergeMode},
     {"Split Mode", kCorrectorSplitIcon, &CorrectorLogic::SetSplitMode}},
    {{"Reset", kCorrectorResetIcon, &CorrectorLogic::RejectChanges},
     {"Save Changes", kCorrectorSaveIcon, &CorrectorLogic::AcceptChanges},
     {"Merge Mode", kCorrectorMergeIcon, &CorrectorLogic::SetMergeMode},
     {"Split Mode", kCorrectorSplitIcon, &CorrectorLogic::SetSplitMode}}};
// The set-up's items 1 to 3 (item 0 follows the mode).
constexpr CorrectorRadialItem kCorrectorSetUpItems[3] = {{"Erase Mode", kCorrectorBrushIcon, &CorrectorLogic::SetBrushMode},
                                                         {"Delete Mode", kCorrectorDeleteIcon, &CorrectorLogic::SetDeleteMode},
                                                         {"Merge Mode", kCorrectorMergeIcon, &CorrectorLogic::SetMergeMode}};

}  // namespace

int MeshCorrectorToolLogic::TypeId() { return ComponentTypeIdOf<MeshCorrectorToolLogic>(); }

// The tasks object keeps a reference to this logic, so the logic must stay at its address for as
// long as tasks exist. SetSplitMode returns early when no project is open yet; the state then
// stays at its initial value and no menu is filled.
MeshCorrectorToolLogic::MeshCorrectorToolLogic(Tool* tool)
    : ToolComponent(tool), m_tasks(std::make_unique<MeshCorrectorTasks>(*this)) {
  SetSplitMode();
}

// Defined here, where MeshCorrectorTasks is a complete type, because destroying the owned tasks
// object needs its full definition.
MeshCorrectorToolLogic::~MeshCorrectorToolLogic() = default;

// Fills items 1 to 3 whether or not a project is open, which ShowModeMenu, reached through
// ChangeMode, can't do. The configuration node is not read.
void MeshCorrectorToolLogic::Init(const pugi::xml_node&) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  LoadToolIcons(kCorrectorIconFiles, m_icons.data(), kCorrectorIconCount);
  for (int item = 1; item <= 3; ++item) {
    const CorrectorRadialItem& entry = kCorrectorSetUpItems[item - 1];
    menu->SetItemLabel(item, entry.label);
    menu->SetItemIcon(item, m_icons[entry.icon]);
    // The member pointer is copied into the callback, but `this` is captured raw, so the logic
    // must outlive the menu's use of the callback.
    menu->SetItemCallback(item, RadialItemEvent::Select, [this, operation = entry.operation] { (this->*operation)(); });
  }
}

VoxelProject* MeshCorrectorToolLogic::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

// Null without a core, a project or a manager; callers test the result before each use.
MeshManager* MeshCorrectorToolLogic::CurrentMeshManager() const {
  const VoxelProject* const project = CurrentProject();
  return project != nullptr ? project->GetMeshManager() : nullptr;
}

std::shared_ptr<MeshSet> MeshCorrectorToolLogic::CurrentMeshSet() const {
  const VoxelProject* const project = CurrentProject();
  return project != nullptr ? project->GetMeshSetPtr() : nullptr;
}

// A missing manager counts as not busy.
bool MeshCorrectorToolLogic::IsMeshIOBusy() const {
  const MeshManager* const manager = CurrentMeshManager();
  return manager != nullptr && manager->IsBusy();
}

// Falls back to the start radius when the tool's scene is absent or of another type, so drawing
// code gets a radius in either case.
float MeshCorrectorToolLogic::GetBrushRadius() const {
  const auto* const scene = dynamic_cast<const MeshCorrectorToolScene*>(GetTool()->GetScene());
  return scene != nullptr ? scene->GetBrushRadius() : MeshCorrectorToolScene::kStartBrushRadius;
}

bool MeshCorrectorToolLogic::IsUnavailable() const { return OffersNoSurfaces(CurrentProject()); }

void MeshCorrectorToolLogic::PulseController(const NQ::VR::IControllerPtr& controller) const {
  if (controller) controller->SetHapticPulse(kPulseStrength, 0);
}

// Presses matter only while a brush mesh is selected: holding the grip turns the brush from
// erasing to restoring, and the trigger starts a stroke. Other modes act on the release, in
// OnButtonUnpress.
bool MeshCorrectorToolLogic::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                           NQ::VR::IController::Button button) {
  if (CurrentProject() == nullptr || GetState() != kBrushMeshSelected) return false;
  if (button == CorrectorButton::Grip) {
    m_brushErases = false;
    return true;
  }
  if (button == CorrectorButton::Trigger) {
    m_brushStrokeActive = true;
    return true;
  }
  return false;
}

bool MeshCorrectorToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                             NQ::VR::IController::Button button) {
  if (CurrentProject() == nullptr) return false;
  PulseController(controller);
  if (button == CorrectorButton::Trigger) {
    ReleaseTrigger();
    return true;
  }
  // Letting go of the grip returns to erasing and is then handled as a trigger release, which ends
  // a running stroke. Without that, a stroke begun as restoring would carry on as erasing while
  // the trigger is still held.
  if (button == CorrectorButton::Grip && GetState() == kBrushMeshSelected) {
    m_brushErases = true;
    return OnButtonUnpress(std::move(controller), std::move(other), CorrectorButton::Trigger);
  }
  return false;
}

// Appends the mesh hovered by this tool's hand and enters `next`. With nothing hovered it changes
// nothing and returns false, so the idle state stays and the user can try again. It doesn't clear
// earlier picks; callers use it from idle states.
bool MeshCorrectorToolLogic::PickHovered(State next) {
  const MeshManager* const manager = CurrentMeshManager();
  std::shared_ptr<SurfaceMesh> hovered = manager != nullptr ? manager->GetHoveredMesh(GetTool()->GetIsRight()) : nullptr;
  if (!hovered) return false;
  m_selectedMeshes.push_back(std::move(hovered));
  SetState(next);
  return true;
}

// One release moves the current mode one step on: pick, then start the work. A start needs a
// manager that isn't busy; otherwise the release is ignored and the selection stays for another
// try.
void MeshCorrectorToolLogic::ReleaseTrigger() {
  MeshManager* const manager = CurrentMeshManager();
  const std::shared_ptr<MeshSet> set = CurrentMeshSet();
  switch (GetState()) {
    case kSplitIdle:
      PickHovered(kSplitMeshSelected);
      break;
    case kSplitMeshSelected:
      if (manager != nullptr && set != nullptr && !manager->IsBusy()) m_tasks->StartSplit(*manager, set);
      break;
    case kMergeIdle:
      PickHovered(kMergeFirstSelected);
      break;
    case kMergeFirstSelected: {
      if (manager == nullptr || set == nullptr || manager->IsBusy()) break;
      const std::shared_ptr<SurfaceMesh> hovered = manager->GetHoveredMesh(GetTool()->GetIsRight());
      // Names identify meshes here, so pointing at the first pick again is ignored and a mesh is
      // never merged with itself. front() is valid because this state is entered through
      // PickHovered, which adds the mesh before it sets the state.
      if (!hovered || hovered->GetName() == m_selectedMeshes.front()->GetName()) break;
      m_selectedMeshes.push_back(hovered);
      m_tasks->StartMerge(*manager, set);
      break;
    }
    default:
      break;
  }
  // The state is read afresh, but the states that the picks above enter have no case here, so a
  // single release can't both pick a mesh and act on it.
  switch (GetState()) {
    case kDeleteIdle:
      if (PickHovered(kDeletePending)) ShowAcceptPrompt();
      break;
    case kBrushIdle:
      PickHovered(kBrushMeshSelected);
      break;
    case kBrushMeshSelected:
      m_brushStrokeActive = false;
      break;
    default:
      break;
  }
}

void MeshCorrectorToolLogic::SetSplitMode() { ChangeMode(kSplitMode); }
void MeshCorrectorToolLogic::SetMergeMode() { ChangeMode(kMergeMode); }
void MeshCorrectorToolLogic::SetDeleteMode() { ChangeMode(kDeleteMode); }
void MeshCorrectorToolLogic::SetBrushMode() { ChangeMode(kBrushMode); }

// Looks up what the request means in the current state and then shows the mode's menu. kStay also
// reaches the menu, which lets RejectChanges call a Set…Mode function after returning to idle just
// to refresh the items. kNothing, and a discard while mesh I/O runs, return before the menu
// changes, so the menu doesn't announce a mode that was refused.
void MeshCorrectorToolLogic::ChangeMode(Mode mode) {
  if (CurrentProject() == nullptr) return;
  const State idle = kCorrectorModeIdle[mode];
  switch (kCorrectorModeSteps[GetState()][mode]) {
    case CorrectorModeStep::kNothing:
      return;
    case CorrectorModeStep::kStay:
      break;
    case CorrectorModeStep::kGo:
      SetState(idle);
      break;
    case CorrectorModeStep::kClearThenGo:
      ClearSelection();
      SetState(idle);
      break;
    case CorrectorModeStep::kGoThenClear:
      SetState(idle);
      ClearSelection();
      break;
    case CorrectorModeStep::kDiscard:
      // While the manager is busy, new meshes may still be on their way into the set, and
      // RemoveNewMeshes would miss those that arrive later.
      if (IsMeshIOBusy()) return;
      DiscardNewMeshes(idle);
      break;
  }
  ShowModeMenu(mode);
}

void MeshCorrectorToolLogic::ShowModeMenu(Mode mode) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  LoadToolIcons(kCorrectorIconFiles, m_icons.data(), kCorrectorIconCount);
  for (int item = 0; item < 4; ++item) {
    const CorrectorRadialItem& entry = kCorrectorModeMenus[mode][item];
    if (entry.operation == nullptr) continue;
    menu->SetItemLabel(item, entry.label);
    menu->SetItemIcon(item, m_icons[entry.icon]);
    menu->SetItemCallback(item, RadialItemEvent::Select, [this, operation = entry.operation] { (this->*operation)(); });
  }
}

// Callers must check IsMeshIOBusy first. The new meshes leave the set, the references to the split
// halves are released, and clearing the selection makes the source meshes visible again.
void MeshCorrectorToolLogic::DiscardNewMeshes(State next) {
  SetState(next);
  if (const std::shared_ptr<MeshSet> set = CurrentMeshSet()) set->RemoveNewMeshes();
  ReleaseSplitResults();
  ClearSelection();
}

void MeshCorrectorToolLogic::ReleaseSplitResults() {
  m_splitResultPositive.reset();
  m_splitResultNegative.reset();
}

// Returns every picked mesh to its normal look and empties the selection. The result depends on
// the state at the time of the call: brush edits are reset in kBrushIdle or kBrushMeshSelected
// only. RejectChanges may therefore enter kBrushIdle first, but a switch from brush to another
// mode has to clear before it sets the new state.
void MeshCorrectorToolLogic::ClearSelection() {
  const State state = GetState();
  const bool brushing = state == kBrushIdle || state == kBrushMeshSelected;
  const std::shared_ptr<MeshSet> set = CurrentMeshSet();
  for (const std::shared_ptr<SurfaceMesh>& mesh : m_selectedMeshes) {
    mesh->SetHighlighted(false);
    mesh->SetVisible(true);
    // The set repeats a pending mesh's last stroke every frame; a cleared
    // selection takes no more strokes.
    if (brushing && set != nullptr) set->ResetMeshEdit(mesh);
    mesh->SetEditPending(false);
  }
  m_selectedMeshes.clear();
}

// Which commit runs follows from the state, so the prompt's Yes and the menu's Save Changes share
// this function.
void MeshCorrectorToolLogic::AcceptChanges() {
  MeshManager* const manager = CurrentMeshManager();
  if (manager != nullptr) m_tasks->Accept(*manager, CurrentMeshSet());
}

// Takes back the selection or pending result of the current state and returns to the same mode's
// idle state. Idle states and a running task fall to the default and are left alone. Pending
// splits and merges are refused while mesh I/O runs, and the user has to ask again.
void MeshCorrectorToolLogic::RejectChanges() {
  if (CurrentProject() == nullptr) return;
  const std::shared_ptr<MeshSet> set = CurrentMeshSet();
  switch (GetState()) {
    case kSplitMeshSelected:
      SetState(kSplitIdle);
      ClearSelection();
      break;
    case kSplitPending:
      if (IsMeshIOBusy()) return;
      DiscardNewMeshes(kSplitIdle);
      SetSplitMode();
      break;
    case kMergeFirstSelected:
      ClearSelection();
      SetState(kMergeIdle);
      break;
    case kMergePending:
      if (IsMeshIOBusy()) return;
      DiscardNewMeshes(kMergeIdle);
      SetMergeMode();
      break;
    case kDeletePending:
      ClearSelection();
      SetState(kDeleteIdle);
      SetDeleteMode();
      break;
    case kBrushMeshSelected:
      SetState(kBrushIdle);
      ClearSelection();
      SetBrushMode();
      break;
    default:
      break;
  }
}

// A cancel during a task is only remembered; Update applies it through ApplyPendingCancel. At
// other times it is tried once, and one refused because of mesh I/O is not kept for later.
void MeshCorrectorToolLogic::CancelSelection() {
  if (GetState() == kTaskRunning) {
    // The task's end on this thread applies it; waiting here would block
    // the completions that end the task.
    m_cancelPending = true;
    return;
  }
  PulseController(GetTool()->GetController());
  ApplyCancel();
}

// Called each frame. The request stays set until ApplyCancel returns true, so a cancel made during
// a split takes effect only after the task has ended and its new meshes are in the set. The pulse
// then tells the user that it happened.
void MeshCorrectorToolLogic::ApplyPendingCancel() {
  if (!m_cancelPending || GetState() == kTaskRunning || !ApplyCancel()) return;
  m_cancelPending = false;
  PulseController(GetTool()->GetController());
}

// Returns false only when a pending split or merge can't be dropped yet because of mesh I/O;
// having nothing to cancel counts as done. Unlike RejectChanges it leaves the radial menu as it
// is, as the mode doesn't change. A pending delete is not touched, since its prompt decides it.
bool MeshCorrectorToolLogic::ApplyCancel() {
  if (CurrentProject() == nullptr) return true;
  const State state = GetState();
  switch (state) {
    case kSplitMeshSelected:
      SetState(kSplitIdle);
      ClearSelection();
      break;
    case kSplitPending:
    case kMergePending:
      if (IsMeshIOBusy()) return false;
      SetState(state == kSplitPending ? kSplitIdle : kMergeIdle);
      if (const std::shared_ptr<MeshSet> set = CurrentMeshSet()) set->RemoveNewMeshes();
      ClearSelection();
      break;
    case kMergeFirstSelected:
      ClearSelection();
      SetState(kMergeIdle);
      break;
    case kBrushMeshSelected:
      SetState(kBrushIdle);
      ClearSelection();
      break;
    default:
      break;
  }
  return true;
}

void MeshCorrectorToolLogic::Reset() {
  // The state is set first because SetSplitMode looks up its step by state: from idle it only
  // shows the menu, while from a pending state it could be held back by mesh I/O.
  SetState(kSplitIdle);
  SetSplitMode();
  m_newMeshCounter = 0;
  m_cancelPending = false;
  m_splitPlanes.clear();
  m_selectedMeshes.clear();
}

// The callbacks run when the user answers, and act on the state at that moment, not on the one in
// which the prompt was opened.
void MeshCorrectorToolLogic::ShowAcceptPrompt() {
  Core* const core = GetTool()->GetCore();
  MenuStateMachine* const machine = core != nullptr ? core->GetMenuStateMachine() : nullptr;
  if (machine == nullptr || CurrentProject() == nullptr) return;
  machine->ShowPrompt("Would you like to save the changes made to the mesh?", "Accept changes?", "No", "Yes", "",
                      [this] { RejectChanges(); }, [this] { AcceptChanges(); }, {}, nullptr);
}

// The order matters. The pointer refreshes the hovered mesh first, and StopStrokeOnDisplay comes
// before DrawBrush so that a stroke that has moved onto the menu is not applied in this frame. A
// pending cancel comes last, so the state doesn't change between the drawing steps. The project
// check also guarantees a core, which the helpers below use without a test of their own.
void MeshCorrectorToolLogic::Update(float) {
  if (CurrentProject() == nullptr) {
    if (m_splitResultPositive && m_splitResultNegative) ReleaseSplitResults();
    return;
  }
  const State state = GetState();
  if (kCorrectorDrawsPointer[state]) UpdatePointer();
  if (state == kBrushMeshSelected) StopStrokeOnDisplay();
  UpdateHighlight();
  if (state == kSplitMeshSelected) DrawCutDisc(GetBrushRadius());
  if (state == kBrushMeshSelected) DrawBrush(GetBrushRadius());
  if (ToolScene* const scene = GetScene()) scene->SetShowIndicator(IsMeshIOBusy());
  ApplyPendingCancel();
}

// Casts a ray from the controller, draws it in the state's colour and records the mesh it meets as
// hovered for this hand, which is what the next trigger release picks.
void MeshCorrectorToolLogic::UpdatePointer() {
  Core* const core = GetTool()->GetCore();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  VirtualDisplay* const display = core->GetVirtualDisplay();
  MenuStateMachine* const machine = core->GetMenuStateMachine();
  const bool menuOpen = machine != nullptr && machine->IsMenuOpen();
  // A distance of zero or more counts as pointing at the display. No ray is drawn then, and the
  // hovered mesh keeps its last value.
  if (display != nullptr && controller && display->GetIntersection(controller, menuOpen).distance >= 0.0f) return;
  const std::shared_ptr<MeshSet> set = CurrentMeshSet();
  MeshManager* const manager = CurrentMeshManager();
  if (set == nullptr || manager == nullptr) return;
  const glm::vec3 origin = glm::vec3(GetControllerWorldMatrix(controller)[3]);
  const MeshSet::Hit hit = set->FindNearestMesh(origin, GetControllerWorldForward(controller));
  if (LinePointerComponent* const pointer = GetLinePointer()) {
    const glm::ivec3& colour = kCorrectorPointerColour[GetState()];
    // Only the drawn length is limited to kRayLimit; the hit mesh is passed on below whatever its
    // distance.
    pointer->Draw(controller, std::min(hit.first, kRayLimit), kRayWidth, colour.r, colour.g, colour.b, false);
  }
  manager->SetHoveredMesh(hit.second, GetTool()->GetIsRight());
}

// With the menu open and the controller pointing at the display, ends the stroke and returns to
// erasing, so using the menu doesn't edit the mesh behind it. To go on, the trigger, and the grip
// for restoring, must be pressed anew.
void MeshCorrectorToolLogic::StopStrokeOnDisplay() {
  Core* const core = GetTool()->GetCore();
  MenuStateMachine* const machine = core->GetMenuStateMachine();
  VirtualDisplay* const display = core->GetVirtualDisplay();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (machine == nullptr || !machine->IsMenuOpen() || display == nullptr || !controller) return;
  if (display->GetIntersection(controller, true).distance > 0.0f) {
    m_brushErases = true;
    m_brushStrokeActive = false;
  }
}

// Sets the highlight again every frame in the listed states. A pending merge marks all its
// sources, the other states just the first pick.
void MeshCorrectorToolLogic::UpdateHighlight() const {
  if (m_selectedMeshes.empty()) return;
  switch (GetState()) {
    case kSplitMeshSelected:
    case kSplitPending:
    case kMergeFirstSelected:
    case kDeletePending:
    case kBrushMeshSelected:
      m_selectedMeshes.front()->SetHighlighted(true);
      break;
    case kMergePending:
      for (const std::shared_ptr<SurfaceMesh>& mesh : m_selectedMeshes) mesh->SetHighlighted(true);
      break;
    default:
      break;
  }
}

// Shows the cutting plane as a very flat cylinder at the controller's tip, with its axis along the
// controller's up direction.
void MeshCorrectorToolLogic::DrawCutDisc(float radius) {
  GeometryRenderer* const renderer = GetTool()->GetCore()->GetGeometryRenderer();
  if (renderer == nullptr) return;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const glm::vec3 tip = GetControllerTipPosition(controller);
  // The zero fourth component keeps the controller's rotation and drops its position, giving a
  // direction rather than a point.
  const glm::vec3 up = glm::vec3(GetControllerWorldMatrix(controller) * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
  renderer->AddVertex(tip, radius, kCorrectorDiscColour);
  renderer->AddVertex(tip + kCorrectorDiscThickness * up, kCorrectorDiscThickness, kCorrectorDiscColour);
  renderer->EndCylinders();
}

// Passes the stroke to the mesh set while the trigger is held, and draws the brush sphere whether
// or not a stroke runs, so the user can aim first.
void MeshCorrectorToolLogic::DrawBrush(float radius) {
  const glm::vec3 tip = GetControllerTipPosition(GetTool()->GetController());
  // The stroke packs the tip into xyz and the radius into w, whose sign selects the action: with a
  // radius of 0.05, erasing passes 0.05 and restoring passes -0.05. The radius must therefore be
  // positive, or the two would swap.
  if (m_brushStrokeActive && !m_selectedMeshes.empty()) {
    m_selectedMeshes.front()->SetEditPending(true);
    if (const std::shared_ptr<MeshSet> set = CurrentMeshSet())
      set->SetEditStroke(glm::vec4(tip, m_brushErases ? radius : -radius));
  }
  GeometryRenderer* const renderer = GetTool()->GetCore()->GetGeometryRenderer();
  if (renderer == nullptr) return;
  renderer->AddVertex(tip, radius, m_brushErases ? kCorrectorEraseColour : kCorrectorRestoreColour);
  renderer->EndSpheres();
}
