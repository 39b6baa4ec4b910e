/*
 * Each update snaps the box's size, steps its length and recomputes its placement in project
 * space, and the trigger's release hands that same matrix to the ray caster or the multiplayer
 * client. The driver's flag read by IsCasting ties the two together: a local cast raises it, and
 * while it is up the box stands still and further releases are refused. The client's state decides
 * where a cast, reset or save goes: Connected goes to the client alone, Recording to the client
 * and the local caster, anything else to the local caster alone. A saved copy of the box's size is
 * what a reset returns to.
 */
#include "toolchain/components/raycastertool/raycastertoollogic.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/itransformation.h"
#include "projects/raycaster.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/tool.h"

namespace {

using RayCasterButton = NQ::VR::IController::Button;

// Same order as the Icon enum, because m_icons is indexed by it after loading; a new icon needs an
// entry in both.
constexpr const char* kRayCasterIconFiles[] = {"Drone_SelfieStickUP.pvr", "Drone_SelfieStickDOWN.pvr",
                                               "Cutplane_ResetCut.pvr", "roiButton.pvr"};

// The locked frames' turns: the box's ray axis (y) onto the project axis
// of the lock.
glm::mat4 RayCasterLockRotation(int mode) {
  // Starts from the identity, which already serves the coronal lock, where the ray axis stays on
  // y. The other two are quarter turns: axial takes y to z and z to -y, sagittal takes x to y and
  // y to -x.
  glm::mat4 rotation(1.0f);
  if (mode == RayCasterToolLogic::kAxial) {
    rotation[1] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
    rotation[2] = glm::vec4(0.0f, -1.0f, 0.0f, 0.0f);
  } else if (mode == RayCasterToolLogic::kSagittal) {
    rotation[0] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
    rotation[1] = glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f);
  }
  return rotation;
}

// The world direction of the lock's project axis.
glm::vec4 RayCasterLockAxis(int mode, const glm::mat4& unscaled) {
  // The box hangs along its frame's -y, so these are the directions in which the locked turns send
  // -y: -z for axial, +x for sagittal and -y for coronal. The signs must change together with
  // RayCasterLockRotation, or the flip test in LockFrame would be inverted.
  if (mode == RayCasterToolLogic::kAxial) return -unscaled[2];
  if (mode == RayCasterToolLogic::kSagittal) return unscaled[0];
  return -unscaled[1];
}

}  // namespace

int RayCasterToolLogic::TypeId() { return ComponentTypeIdOf<RayCasterToolLogic>(); }

RayCasterToolLogic::RayCasterToolLogic(Tool* tool) : ToolComponent(tool) {}

RayCasterToolLogic::~RayCasterToolLogic() = default;

VoxelProject* RayCasterToolLogic::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

MultiplayerClient* RayCasterToolLogic::Client() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetMultiplayerClient() : nullptr;
}

// A missing client counts as Offline, so callers may use the client without a null check once they
// have seen Connected or Recording.
int RayCasterToolLogic::ClientState() const {
  const MultiplayerClient* const client = Client();
  return client != nullptr ? static_cast<int>(client->GetState()) : static_cast<int>(MultiplayerClient::Offline);
}

bool RayCasterToolLogic::IsCasting(VoxelProject& project) { return project.GetOctree()->GetGetIntenVsDis(); }

void RayCasterToolLogic::FillRadialMenu() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  // Set only once a menu was found, so Update tries again each frame until then.
  m_radialFilled = true;
  LoadToolIcons(kRayCasterIconFiles, m_icons.data(), kIconCount);
  const struct {
    int item;
    Icon icon;
    const char* label;
    int direction;
  } lengthItems[] = {{RadialDirection::Up, kUpIcon, "Increase Max Distance", 1},
                     {RadialDirection::Down, kDownIcon, "Decrease Max Distance", -1}};
  for (const auto& entry : lengthItems) {
    menu->SetItemIcon(entry.item, m_icons[entry.icon]);
    menu->SetItemLabel(entry.item, entry.label);
    const int direction = entry.direction;
    // The direction is captured by value because the loop entry is gone when the callback runs.
    // The callbacks also hold this, so they must not be run after the component is destroyed.
    menu->SetItemCallback(entry.item, RadialItemEvent::Enter, [this, direction] { SetDistanceChange(direction); });
    menu->SetItemCallback(entry.item, RadialItemEvent::Leave, [this] { SetDistanceChange(0); });
    menu->SetItemCallback(entry.item, RadialItemEvent::Select, [this] { SetDistanceChange(0); });
  }
  menu->SetItemIcon(RadialDirection::Left, m_icons[kResetIcon]);
  menu->SetItemLabel(RadialDirection::Left, "Reset Ray Caster");
  menu->SetItemCallback(RadialDirection::Left, RadialItemEvent::Select, [this] { ResetRayCaster(); });
  menu->SetItemIcon(RadialDirection::Right, m_icons[kSaveIcon]);
  menu->SetItemLabel(RadialDirection::Right, "Save Active Site");
  menu->SetItemCallback(RadialDirection::Right, RadialItemEvent::Select, [this] { SaveActiveSite(); });
}

void RayCasterToolLogic::SetDistanceChange(int direction) {
  // Both flags are written together, so at most one is ever true and 0 clears both.
  m_increasing = direction > 0;
  m_decreasing = direction < 0;
}

void RayCasterToolLogic::SetBoxWidth(float width) { SnapBoxWidth(width); }

void RayCasterToolLogic::SnapBoxWidth(float width) {
  const Core* const core = GetTool()->GetCore();
  BaseProject* const main = core != nullptr ? core->GetProject() : nullptr;
  const VoxelProject* const project = main != nullptr ? BaseProject::ToVoxelProject(main) : nullptr;
  // The size comes from the core's main project, whereas casting and placement use the current
  // one; a main project that is no voxel project leaves the width as it was.
  if (project == nullptr) return;
  // One voxel of the x axis as a fraction of the stack's x side.
  const float voxels = project->GetStackSize().x / project->GetProjectFile().GetVoxelSize().x;
  // A project without voxels (nothing opened yet) has no voxel to snap to.
  if (!(voxels > 0.0f) || std::isinf(voxels)) return;
  const double voxel = 1.0 / static_cast<double>(voxels);
  double snapped = voxel;
  // Rounds to the nearest whole voxel by adding half a voxel and cutting the remainder. With 200
  // voxels one voxel is 0.005, so 0.013 becomes 0.0155, the remainder 0.0005 is cut and 0.015 is
  // left. Adding the half also keeps an already snapped width in place when Update snaps it again
  // every frame.
  if (width >= voxel) {
    const float halfway = static_cast<float>(width + voxel / 2.0);
    snapped = halfway - std::fmod(static_cast<double>(halfway), voxel);
  }
  m_boxWidth = static_cast<float>(snapped);
  m_boxDepth = m_boxWidth;
}

void RayCasterToolLogic::StepMaxDistance() {
  // The step is per call and ignores elapsed time: from 0.08 it takes 168 calls to reach the limit
  // of 0.5.
  if (m_increasing)
    m_maxDistance = std::clamp(m_maxDistance + kDistanceStep, kMinMaxDistance, kMaxMaxDistance);
  else if (m_decreasing)
    m_maxDistance = std::clamp(m_maxDistance - kDistanceStep, kMinMaxDistance, kMaxMaxDistance);
}

void RayCasterToolLogic::Update(float) {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr) return;
  if (!m_radialFilled) FillRadialMenu();
  // Repeated every frame, so that a change of main project or a width restored by a reset is
  // brought onto the voxel grid.
  SnapBoxWidth(m_boxWidth);
  RayCaster* const caster = project->GetRayCaster();
  // Leaving here during a cast keeps m_boxTransform and the length as they were when the trigger
  // was released.
  if (caster == nullptr || IsCasting(*project) || !GetTool()->GetController()) return;
  StepMaxDistance();
  if (project->GetTransformation() == nullptr) return;
  // Placed before the capture and export checks, so the matrix stays current for a release even in
  // frames that draw no preview.
  PlaceBox(*project);
  Core* const core = GetTool()->GetCore();
  if (IsKeyFrameCapture(core) || IsKeyFramePreviewCapture(core) || caster->GetExportPending()) return;
  caster->DrawBox(m_boxTransform, core->GetUserGeometrySync());
}

void RayCasterToolLogic::PlaceBox(const VoxelProject& project) {
  const ITransformation& placement = *project.GetTransformation();
  const float fit = placement.GetFitScale();
  // A fit scale of zero or less would make the quotient meaningless, so the plain scale is used
  // then.
  const float c = fit > 0.0f ? placement.GetScale() / fit : placement.GetScale();
  // The shift applies first, in unit-box space, and moves y and z from -1..1 to -2..0. The scaling
  // follows, so a distance of 0.08 with c = 1 reaches from y = 0 to y = -0.16, twice the stored
  // value.
  const glm::mat4 box = glm::scale(glm::mat4(1.0f), c * glm::vec3(m_boxWidth, m_maxDistance, m_boxDepth)) *
                        glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -1.0f, -1.0f));
  const glm::mat4 world = GetControllerWorldMatrix(GetTool()->GetController());
  m_controllerInProject = placement.GetInverseCorrectedTransform() * world;
  m_flipped = false;
  if (m_lockMode != kUnlocked) LockFrame(project, world);
  m_boxTransform = m_controllerInProject * box;
}

void RayCasterToolLogic::LockFrame(const VoxelProject& project, const glm::mat4& world) {
  const ITransformation& placement = *project.GetTransformation();
  const glm::mat4 rotation = placement.GetRotation();
  const glm::vec4 pointing = world * glm::vec4(0.0f, -1.0f, 0.0f, 0.0f);
  m_flipped = glm::dot(RayCasterLockAxis(m_lockMode, rotation), pointing) < 0.0f;
  const glm::mat4 locked = RayCasterLockRotation(m_lockMode) * placement.GetInverseCorrectedTransform() * rotation;
  // Only the three axis columns are replaced; the fourth keeps the controller's position, so a
  // locked box still follows the hand.
  for (int column = 0; column < 3; ++column) m_controllerInProject[column] = locked[column];
  // A half turn about the frame's own x axis, applied on the right so that the position is
  // unaffected. Negating y and z together keeps it a rotation rather than a mirror image.
  if (m_flipped) m_controllerInProject = m_controllerInProject * glm::scale(glm::mat4(1.0f), glm::vec3(1, -1, -1));
}

bool RayCasterToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                         NQ::VR::IController::Button button) {
  if (button != RayCasterButton::Trigger) return false;
  VoxelProject* const project = CurrentProject();
  if (project == nullptr || !GetTool()->GetController()) return false;
  RayCaster* const caster = project->GetRayCaster();
  if (caster == nullptr || IsCasting(*project)) return false;
  MultiplayerClient* const client = Client();
  const int state = ClientState();
  if (state == MultiplayerClient::Connected || state == MultiplayerClient::Recording) {
    client->UpdateIsRayCasterSaved(false);
    client->UpdateRayCasterTransform(m_boxTransform);
  }
  // When connected, nothing is cast here. With the preview skipped, the saved flag follows the
  // transform at once, since no separate save step is awaited.
  if (state == MultiplayerClient::Connected) {
    if (caster->GetSkipPreview()) client->UpdateIsRayCasterSaved(true);
  } else {
    CastLocally(*project, *caster);
  }
  if (caster->GetSkipPreview()) RememberBox();
  return true;
}

void RayCasterToolLogic::CastLocally(VoxelProject& project, RayCaster& caster) const {
  caster.SetTransform(m_boxTransform);
  caster.SetCastPending(true);
  // From here IsCasting is true, which stops Update from moving the box and blocks another release
  // until the flag is lowered.
  project.GetOctree()->SetGetIntenVsDis(true);
  caster.SetAreMenusDirty({true, true});
}

void RayCasterToolLogic::RememberBox() { m_savedBox = glm::vec3(m_boxWidth, m_maxDistance, m_boxDepth); }

void RayCasterToolLogic::ResetRayCaster() {
  VoxelProject* const project = CurrentProject();
  RayCaster* const caster = project != nullptr ? project->GetRayCaster() : nullptr;
  if (caster != nullptr) {
    const int state = ClientState();
    // The identity matrix is what the client receives for a reset.
    if (state == MultiplayerClient::Connected || state == MultiplayerClient::Recording)
      Client()->UpdateRayCasterTransform(glm::mat4(1.0f));
    if (state != MultiplayerClient::Connected) {
      caster->ResetRays();
      caster->SetAreMenusDirty({true, true});
    }
  }
  if (const NQ::VR::IControllerPtr& controller = GetTool()->GetController())
    controller->SetHapticPulse(kResetPulseMs, 0);
  // Runs even without a ray caster. The values are those of the last RememberBox, or the defaults
  // if it has not run yet.
  m_boxWidth = m_savedBox.x;
  m_maxDistance = m_savedBox.y;
  m_boxDepth = m_savedBox.z;
  SetDistanceChange(0);
}

void RayCasterToolLogic::SaveActiveSite() {
  VoxelProject* const project = CurrentProject();
  RayCaster* const caster = project != nullptr ? project->GetRayCaster() : nullptr;
  // Without a pending cast there is nothing to save, and the remembered box stays unchanged as
  // well.
  if (caster == nullptr || !caster->GetCastPending()) return;
  const int state = ClientState();
  if (state == MultiplayerClient::Connected || state == MultiplayerClient::Recording)
    Client()->UpdateIsRayCasterSaved(true);
  if (state != MultiplayerClient::Connected) {
    caster->SaveSite();
    caster->BuildResultsText(m_boxTransform);
    // The rays are reset only after the site is saved and its text is built.
    caster->ResetRays();
    caster->SetAreMenusDirty({true, true});
  }
  RememberBox();
}
