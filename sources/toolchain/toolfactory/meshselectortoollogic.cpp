/*
 * Lets the controller point at surfaces of the current and the attached project, select them and
 * start moving them. Update casts the ray and stores the hovered surface in each project's mesh
 * manager; a trigger press turns the hover into the selection and renders its label, and later
 * frames draw that label beside the controller. Holding the trigger long enough starts a grab, and
 * a button release ends it. The label's size and texture live in the mesh manager, so rendering
 * and drawing share them there.
 */
#include "toolchain/toolfactory/meshselectortoollogic.h"

#include <algorithm>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "core.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "geometryrenderer/geometryrenderer.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/labeltexturefactory.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/linepointercomponent.h"
#include "toolchain/components/meshmover.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "toolchain/toolscene.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using SelectorButton = NQ::VR::IController::Button;
using SelectorLogic = MeshSelectorToolLogic;

const glm::ivec3 kSelectorLaserColour(232, 156, 56);
constexpr float kSelectorPulse = 1.0f;
constexpr float kSelectorPanelVertexSize = 0.0004055f;
constexpr float kSelectorPanelSideOffset = 0.075f;
constexpr float kSelectorPanelForwardOffset = 0.05f;
constexpr float kSelectorLabelLift = 0.001f;
constexpr int kSelectorPanelBorder = 10;
const glm::ivec4 kSelectorWhite(255, 255, 255, 255);
const glm::vec4 kSelectorLabelTextColour(255.0f, 255.0f, 255.0f, 255.0f);
const glm::vec4 kSelectorLabelBackground(0.005f, 0.005f, 0.005f, 0.005f);

// These values index both kSelectorIconFiles and m_icons, so the orders must agree.
enum SelectorIcon { kSelectorResetIcon, kSelectorHideIcon, kSelectorClearIcon, kSelectorMaskIcon };
constexpr const char* kSelectorIconFiles[SelectorLogic::kIconCount] = {"Transformation_ResetMesh.pvr", "hide.pvr",
                                                                     "Decorator_ArrowX.pvr", "mask.pvr"};

// One row of the radial menu: the slot, its text and icon, and the member function to run. Adding
// an action takes a row in the table below and a parameterless public method.
struct SelectorRadialItem {
  int item;
  const char* label;
  SelectorIcon icon;
  void (SelectorLogic::*operation)();
};
constexpr SelectorRadialItem kSelectorRadialItems[] = {
    {2, "Reset Meshes", kSelectorResetIcon, &SelectorLogic::ShowAllMeshes},
    {0, "Hide Selection", kSelectorHideIcon, &SelectorLogic::HideSelection},
    {3, "Clear Selection", kSelectorClearIcon, &SelectorLogic::ClearSelection},
    {1, "Create Mask", kSelectorMaskIcon, &SelectorLogic::CreateMaskFromSelection}};

// Accepts a null project and one without a mesh manager, so callers can pass the attached project
// unchecked. A non-null result proves that project and manager both exist.
std::shared_ptr<SurfaceMesh> SelectorSelected(const VoxelProject* project) {
  return project != nullptr && project->GetMeshManager() != nullptr ? project->GetMeshManager()->GetSelectedMesh()
                                                                     : nullptr;
}

// The axis-aligned bounds of `box` under `transform`.
MeshSet::Box SelectorTransformedBounds(const MeshSet::Box& box, const glm::mat4& transform) {
  // The start values lie beyond ordinary coordinates on the wrong side, so the first corner
  // replaces both.
  glm::vec3 low(1e12f);
  glm::vec3 high(-1e24f);
  // The three bits of the counter choose the maximum or minimum per axis: corner 5, binary 101,
  // takes maximum x, minimum y and maximum z. All eight corners are needed, because after a
  // rotation a different corner can be the extreme one.
  for (int corner = 0; corner < 8; ++corner) {
    const glm::vec3 point((corner & 1) != 0 ? box.second.x : box.first.x, (corner & 2) != 0 ? box.second.y : box.first.y,
                          (corner & 4) != 0 ? box.second.z : box.first.z);
    const glm::vec3 placed(transform * glm::vec4(point, 1.0f));
    low = glm::min(low, placed);
    high = glm::max(high, placed);
  }
  return {low, high};
}

}  // namespace

int MeshSelectorToolLogic::TypeId() { return ComponentTypeIdOf<MeshSelectorToolLogic>(); }

MeshSelectorToolLogic::MeshSelectorToolLogic(Tool* tool) : ToolComponent(tool) {}

void MeshSelectorToolLogic::Init(const pugi::xml_node&) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  LoadToolIcons(kSelectorIconFiles, m_icons.data(), kIconCount);
  for (const SelectorRadialItem& entry : kSelectorRadialItems) {
    menu->SetItemLabel(entry.item, entry.label);
    menu->SetItemIcon(entry.item, m_icons[entry.icon]);
    // The member pointer is copied into the callback and called on this component, which must
    // therefore outlive the callbacks.
    menu->SetItemCallback(entry.item, RadialItemEvent::Select, [this, operation = entry.operation] { (this->*operation)(); });
  }
}

VoxelProject* MeshSelectorToolLogic::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

// Picks the project by role and not by which one is current: the attached project, or the core's
// main one converted to a voxel project. Either can be null.
VoxelProject* MeshSelectorToolLogic::ChosenProject(bool attached) const {
  const Core* const core = GetTool()->GetCore();
  if (core == nullptr) return nullptr;
  return attached ? core->GetAttachedProject() : BaseProject::ToVoxelProject(core->GetProject());
}

bool MeshSelectorToolLogic::IsUnavailable() const { return OffersNoSurfaces(CurrentProject()); }

bool MeshSelectorToolLogic::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                          NQ::VR::IController::Button button) {
  if (CurrentProject() == nullptr) return false;
  // The pulse answers a press of any button while a project is open; only the trigger goes on to
  // select.
  if (controller) controller->SetHapticPulse(kSelectorPulse, 0);
  if (button != SelectorButton::Trigger) return false;
  // The second argument false means "take the hovered surface". Both projects are handled
  // separately, so each can have a selection of its own.
  DrawSurfaceLabel(false, false);
  if (GetTool()->GetCore()->GetAttachedProject() != nullptr) DrawSurfaceLabel(true, false);
  return true;
}

bool MeshSelectorToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                            NQ::VR::IController::Button) {
  // Not limited to the trigger: releasing any button ends the grab. The event is reported as not
  // consumed.
  if (MeshMover* const mover = GetTool()->GetMeshMover()) mover->EndGrab(controller);
  // Setting the time back re-arms UpdateHold, which otherwise stays idle once the limit is
  // reached.
  m_holdTime = 0.0f;
  return false;
}

void MeshSelectorToolLogic::Update(float seconds) {
  VoxelProject* const project = CurrentProject();
  // Done before the test for a missing project, so the indicator is switched off when no project
  // is open.
  if (ToolScene* const scene = GetScene())
    scene->SetShowIndicator(project != nullptr && project->GetROIManager() != nullptr &&
                            project->GetROIManager()->GetHasRunningTasks());
  if (project == nullptr) return;
  Core* const core = GetTool()->GetCore();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const glm::vec3 origin(GetControllerWorldMatrix(controller)[3]);
  const glm::vec3 direction = GetControllerWorldForward(controller);
  const MenuStateMachine* const machine = core->GetMenuStateMachine();
  VirtualDisplay* const display = core->GetVirtualDisplay();
  const bool onDisplay = display != nullptr && controller && display->GetIntersection(controller, true).distance > 0.0f;
  // Picking pauses only while a menu is open and the controller points at the display, so
  // operating the menu does not change what is hovered behind it.
  if (!(machine != nullptr && machine->IsMenuOpen() && onDisplay)) {
    PickIn(*project, origin, direction, IsKeyFrameCapture(core) || IsKeyFramePreviewCapture(core));
    if (VoxelProject* const attached = core->GetAttachedProject()) PickIn(*attached, origin, direction, false);
  }
  if (ShowsPanels()) {
    // The label is drawn from what the last selection rendered; without a selection there is
    // nothing to show, though an old texture may remain in the manager.
    if (SelectorSelected(project)) DrawHighlight(false);
    if (SelectorSelected(core->GetAttachedProject())) DrawHighlight(true);
  }
  // Runs even when picking was paused, so a hold already begun keeps counting.
  UpdateHold(seconds);
}

void MeshSelectorToolLogic::PickIn(VoxelProject& project, const glm::vec3& origin, const glm::vec3& direction,
                                   bool hideLaser) {
  const std::shared_ptr<MeshSet> set = project.GetMeshSetPtr();
  MeshManager* const manager = project.GetMeshManager();
  if (set == nullptr || manager == nullptr) return;
  const MeshSet::Hit hit = set->FindNearestMesh(origin, direction);
  LinePointerComponent* const pointer = GetLinePointer();
  // A miss draws the beam too, no longer than kRayLimit. A missing pointer component affects the
  // drawing alone; the hover below is still updated.
  if (pointer != nullptr && !hideLaser)
    pointer->Draw(GetTool()->GetController(), std::min(hit.first, kRayLimit), kRayWidth, kSelectorLaserColour.r,
                  kSelectorLaserColour.g, kSelectorLaserColour.b, true);
  // An empty hit is passed on as well, because DrawSurfaceLabel reads an empty hover as a press on
  // nothing. The hover is stored per hand, so two controllers do not overwrite each other.
  manager->SetHoveredMesh(hit.second, GetTool()->GetIsRight());
}

// The panels hide while the learning-module player has exercises.
bool MeshSelectorToolLogic::ShowsPanels() const {
  const LearningModuleState* const modules = GetTool()->GetCore()->GetLearningModuleState();
  return modules == nullptr || !modules->HasExercises();
}

void MeshSelectorToolLogic::UpdateHold(float seconds) {
  const Core* const core = GetTool()->GetCore();
  const bool selection = SelectorSelected(CurrentProject()) || SelectorSelected(core->GetAttachedProject());
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  // The time counts only while something is selected and the trigger is down, and it stops at the
  // limit.
  if (!selection || !IsButtonPressed(controller, SelectorButton::Trigger) || m_holdTime >= kHoldSeconds) return;
  // True in just one frame per hold, so the grab begins once. If the limit were 0.5, a time of
  // 0.48 and a frame of 0.03 would reach 0.51 and start the grab; the next frame leaves at the
  // test above.
  if (m_holdTime + seconds >= kHoldSeconds) {
    if (MeshMover* const mover = GetTool()->GetMeshMover()) mover->BeginGrab(controller);
  }
  m_holdTime += seconds;
}

// Puts the name in bold and appends the tags in the given order, each behind its own mark. Without
// tags the name stands alone.
std::string MeshSelectorToolLogic::LabelText(const std::string& name, const std::vector<std::string>& tags) {
  std::string text = "<b>" + name + "</b>";
  for (const std::string& tag : tags) text += "<n>" + tag;
  return text;
}

// Has two uses: with refresh it renders the label of the existing selection again, for instance
// after its tags changed; without it the hovered surface becomes the selection.
void MeshSelectorToolLogic::DrawSurfaceLabel(bool attached, bool refresh) {
  VoxelProject* const project = ChosenProject(attached);
  MeshManager* const manager = project != nullptr ? project->GetMeshManager() : nullptr;
  if (manager == nullptr) return;
  const std::shared_ptr<SurfaceMesh> selected = manager->GetSelectedMesh();
  std::shared_ptr<SurfaceMesh> target;
  if (refresh) {
    if (!selected) return;
    target = selected;
  } else {
    target = manager->GetHoveredMesh(GetTool()->GetIsRight());
    if (!target) {
      // A press that hovers nothing clears this project's selection.
      if (selected) manager->SelectMesh(nullptr);
      return;
    }
    // Pressing on the selected surface again keeps it and its label, so a hold can go on to grab
    // it.
    if (target == selected) return;
  }
  manager->SelectMesh(target);
  RenderLabel(*manager, target);
}

void MeshSelectorToolLogic::RenderLabel(MeshManager& manager, const std::shared_ptr<SurfaceMesh>& target) const {
  const std::string text = LabelText(target->GetName(), manager.GetMeshSpecificTags(target));
  TextEngine& engine = TextEngine::GetInstance();
  // Set before measuring, so that the measured size and the rendered picture rest on the same
  // resolution.
  engine.SetDPI(72, 72);
  const int font = engine.GetFontIndex("Large");
  const glm::ivec2 size = engine.MeasureString(text, kSelectorWhite, font) + glm::ivec2(kLabelMargin);
  // Stored whether or not a picture can be made, because DrawHighlight places the panel by this
  // size.
  manager.SetSurfaceLabelSize({size.x, size.y});
  // A host without a display keeps the size but draws no picture.
  LabelTextureFactory* const factory = GetTool()->GetCore()->GetLabelTextureFactory();
  if (factory != nullptr && HasCurrentGLContext())
    manager.SetSurfaceLabelTexture(factory->GetLabelTexture(text, kSelectorLabelTextColour, kSelectorLabelBackground, font, size, false));
}

glm::vec3 MeshSelectorToolLogic::PanelCentre(const glm::mat4& controllerWorld, int labelWidth) {
  const glm::vec3 position(controllerWorld[3]);
  // The matrix columns hold the controller's axes and position. Normalising the axes removes any
  // scale, so the offsets below are plain world lengths.
  const glm::vec3 x = glm::normalize(glm::vec3(controllerWorld[0]));
  const glm::vec3 z = glm::normalize(glm::vec3(controllerWorld[2]));
  // The centre moves out by the label's half width, which leaves its near edge 0.075 from the
  // controller along x however long the text is. The forward offset runs along +z, opposite to the
  // pointing direction.
  return position + (kSelectorPanelSideOffset + static_cast<float>(labelWidth) * kPanelScale) * x + kSelectorPanelForwardOffset * z;
}

void MeshSelectorToolLogic::DrawHighlight(bool attached) {
  const VoxelProject* const project = ChosenProject(attached);
  const MeshManager* const manager = project != nullptr ? project->GetMeshManager() : nullptr;
  GeometryRenderer* const renderer = GetTool()->GetCore()->GetGeometryRenderer();
  if (manager == nullptr || renderer == nullptr) return;
  // Loaded on first use and then kept. While there is no GL context the pointer stays null and the
  // next call tries again.
  if (!m_panelBackground && HasCurrentGLContext())
    m_panelBackground = NQ::TextureManager::GetInstance().GetTexture("citationBackground.pvr", false);
  const glm::mat4 world = GetControllerWorldMatrix(GetTool()->GetController());
  const glm::vec3 x = glm::normalize(glm::vec3(world[0]));
  const glm::vec3 y = glm::normalize(glm::vec3(world[1]));
  const glm::vec3 z = glm::normalize(glm::vec3(world[2]));
  const auto [w, h] = manager->GetSurfaceLabelSize();
  const glm::vec3 centre = PanelCentre(world, w);
  // The panel lies in the controller's x-z plane, read from above with the
  // controller's forward (-z) up. A plane takes its lower-left corner, the
  // one above it (the texture's rows run that way) and the lower-right one.
  const auto addPlane = [&](const glm::vec3& at, float halfWidth, float halfHeight) {
    renderer->AddVertex(at - halfWidth * x + halfHeight * z, kSelectorPanelVertexSize, kSelectorWhite);
    renderer->AddVertex(at - halfWidth * x - halfHeight * z, kSelectorPanelVertexSize, kSelectorWhite);
    renderer->AddVertex(at + halfWidth * x + halfHeight * z, kSelectorPanelVertexSize, kSelectorWhite);
  };
  // The background's half extents are enlarged by the border, so it shows as a frame around the
  // label, which is drawn with the same centre.
  addPlane(centre, static_cast<float>(w + kSelectorPanelBorder) * kPanelScale, static_cast<float>(h + kSelectorPanelBorder) * kPanelScale);
  renderer->SetBillboardTexture(m_panelBackground, {w + kSelectorPanelBorder, h + kSelectorPanelBorder}, {w / 2, h / 2});
  // Closes the background with its own texture before the label's vertices are added, as the two
  // planes need different pictures.
  renderer->EndPlanes();
  // Lifted slightly along the controller's y axis; in the same plane the two would compete for
  // depth and flicker.
  addPlane(centre + kSelectorLabelLift * y, static_cast<float>(w) * kPanelScale, static_cast<float>(h) * kPanelScale);
  renderer->SetBillboardTexture(manager->GetSurfaceLabelTexture(), {w, h}, {w / 2, h / 2});
  renderer->EndPlanes();
}

void MeshSelectorToolLogic::ShowAllMeshes() {
  const VoxelProject* const project = CurrentProject();
  if (project != nullptr && project->GetMeshSetPtr()) project->GetMeshSetPtr()->ShowAllMeshes();
}

void MeshSelectorToolLogic::HideSelectionOf(VoxelProject* project) {
  const std::shared_ptr<SurfaceMesh> selected = SelectorSelected(project);
  if (!selected) return;
  selected->SetVisible(false);
  // The selection is read again after hiding and cleared only if it is still this surface, so a
  // selection changed in between is left alone.
  if (project->GetMeshManager()->GetSelectedMesh() == selected) project->GetMeshManager()->SelectMesh(nullptr);
}

// Both projects, whichever of them is current.
std::array<VoxelProject*, 2> MeshSelectorToolLogic::BothProjects() const {
  VoxelProject* const main = ChosenProject(false);
  VoxelProject* const attached = ChosenProject(true);
  // The second entry is null when both roles name the same project, so no project is handled
  // twice. The loops below need no test, since SelectorSelected accepts null.
  return {main, attached != main ? attached : nullptr};
}

void MeshSelectorToolLogic::HideSelection() {
  if (CurrentProject() == nullptr) return;
  for (VoxelProject* each : BothProjects()) HideSelectionOf(each);
}

void MeshSelectorToolLogic::ClearSelection() {
  if (CurrentProject() == nullptr) return;
  for (VoxelProject* each : BothProjects())
    if (SelectorSelected(each)) each->GetMeshManager()->SelectMesh(nullptr);
}

void MeshSelectorToolLogic::CreateMaskFromSelection() {
  VoxelProject* const project = CurrentProject();
  const std::shared_ptr<SurfaceMesh> selected = SelectorSelected(project);
  const std::shared_ptr<MeshSet> set = project != nullptr ? project->GetMeshSetPtr() : nullptr;
  const std::shared_ptr<DenseVoxelRenderer> volume = project != nullptr ? project->GetDVR().lock() : nullptr;
  // Everything used below is checked here together, so a missing part ends the action before any
  // work has started.
  if (!selected || !set || !volume || project->GetROIManager() == nullptr || project->GetTransformation() == nullptr)
    return;
  const MeshSet::Box box = set->GetStoredBoxes()[selected->GetName()];
  const BoundingBox bounds = project->GetTransformation()->GetBoundingBox();
  // The base matrix acts first and the set's transform second; the box has to follow the same path
  // as the surface to land where it is shown.
  const glm::mat4 placement = set->GetTransform() * set->GetBaseMatrix();
  const MeshSet::Box placed = SelectorTransformedBounds(box, placement);
  // Clamping both corners cuts the box to the project. A box wholly outside collapses: with bounds
  // from 0 to 1, an extent from 2 to 3 becomes 1 to 1, which the test below refuses.
  const glm::vec3 low = glm::min(glm::max(placed.first, bounds.minimum), bounds.maximum);
  const glm::vec3 high = glm::min(glm::max(placed.second, bounds.minimum), bounds.maximum);
  const glm::ivec3 dims = volume->GetMaskEdit().GetMaskVolumeSize();
  // A flat box (a surface outside the project, or one without a stored
  // box) or an empty grid would give a zero or infinite voxel size.
  if (glm::any(glm::lessThanEqual(high - low, glm::vec3(0.0f))) || glm::any(glm::lessThanEqual(dims, glm::ivec3(0)))) {
    LOG_WARNING("Surface %s has no extent inside the project; no mask made", selected->GetName().c_str());
    return;
  }
  // The whole mask grid is spread over the clipped box, so the voxel size can differ per axis: an
  // extent of 2 over 100 cells gives 0.02.
  const glm::vec3 voxel = (high - low) / glm::vec3(dims);
  // Read from right to left: a grid index is scaled to the voxel size, shifted to the low corner
  // and taken back through the placement. Index 0 thus lands on low and index dims on high, both
  // expressed in the mesh's own space, where the collision model lies.
  const glm::mat4 gridToMesh =
      glm::inverse(placement) * glm::scale(glm::translate(glm::mat4(1.0f), low), voxel);
  // The fill runs in the background: the surface keeps its collision
  // model alive until the fill has finished.
  const std::shared_ptr<const NQ::CollisionMesh> collision(selected, selected->GetCollisionMesh());
  // The first box is the clipped region to fill, the second the bounds of the whole project.
  project->GetROIManager()->MeshToMask({low, high}, {bounds.minimum, bounds.maximum}, gridToMesh, collision);
}
