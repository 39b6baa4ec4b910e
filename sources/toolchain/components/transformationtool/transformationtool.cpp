/*
 * Lets one or both hands move, turn and scale the main project, the attached one or their
 * surfaces. A press picks what the hand holds and Reanchor stores object matrices and hand poses
 * in the state both hands share; each Update then derives the motion since that reference, not
 * since the last frame, and MoveHeld writes it through TransformationHeldObject. Whenever the
 * holding changes, Reanchor must run before the next move, or the objects jump. In a point-set
 * mode the trigger places registration points instead of grabbing.
 */
#include "toolchain/components/transformationtool/transformationtool.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "narration/narrationplayer.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcollision/nqcollisionmesh.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "screensaver.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/defaulttoolobjectmover.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/components/transformationtool/transformationheldobject.h"
#include "toolchain/components/transformationtool/transformationsharedstate.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolscene.h"
#include "vrselector/vrselector.h"

namespace {

using TransformButton = NQ::VR::IController::Button;

// Hands closer than this at the grab give no scale (1 instead of a
// division by almost nothing).
constexpr float kTransformMinimumHandDistance = 1e-6f;
// Used with a tip already taken into the mesh's own coordinates, so it is a length in those
// coordinates.
constexpr float kTransformSurfaceGrabRadius = 0.05f;

bool IsTransformGrabButton(TransformButton button) { return button == TransformButton::Grip || button == TransformButton::Trigger; }

// Bit 0 stands for the main project and bit 1 for the attached one: state 2 gives false for index
// 0 and true for index 1.
bool IsTransformHeldBit(int state, int index) { return (state & (1 << index)) != 0; }

// The shortest turn taking unit vector `from` onto unit vector `to`; half
// a turn about an axis normal to `from` when they are opposite.
glm::quat TurnBetweenHandAxes(const glm::vec3& from, const glm::vec3& to) {
  const float cosine = glm::dot(from, to);
  // For opposite vectors both 1 + cosine and the cross product vanish, leaving nothing to
  // normalise below, so an axis is picked by hand.
  if (cosine < -0.999999f) {
    glm::vec3 axis = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), from);
    // The first cross product vanishes when `from` lies along x; the y axis then gives a usable
    // normal.
    if (glm::length(axis) < 1e-3f) axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), from);
    return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
  }
  const glm::vec3 axis = glm::cross(from, to);
  // The unnormalised quaternion (1 + cos, from x to) already stands for the full angle between the
  // vectors. From x to y it is (1, 0, 0, 1), which normalises to a quarter turn about z.
  return glm::normalize(glm::quat(1.0f + cosine, axis.x, axis.y, axis.z));
}

}  // namespace

const glm::ivec4 TransformationTool::kHeldBoxColor(222, 180, 87, 255);
const glm::ivec4 TransformationTool::kIdleBoxColor(76, 157, 189, 100);

int TransformationTool::TypeId() { return ComponentTypeIdOf<TransformationTool>(); }

// The state belongs to both hands, so making either hand's instance also clears the switches,
// references and point pairs of the other.
TransformationTool::TransformationTool(Tool* tool) : ToolComponent(tool) { Shared().Reset(); }

TransformationSharedState& TransformationTool::Shared() const {
  return TransformationSharedState::Of(GetCore());
}

TransformationTool::~TransformationTool() = default;

Core* TransformationTool::GetCore() const { return GetTool()->GetCore(); }

BaseProject* TransformationTool::MainProject() const {
  const Core* const core = GetCore();
  return core != nullptr ? core->GetProject() : nullptr;
}

VoxelProject* TransformationTool::AttachedProject() const {
  const Core* const core = GetCore();
  // An attached project without a main one counts as none, so code that finds an attached project
  // can use the main one untested.
  return core != nullptr && MainProject() != nullptr ? core->GetAttachedProject() : nullptr;
}

BaseProject* TransformationTool::ProjectOf(int index) const {
  return index == TransformationSharedState::kMain ? MainProject() : AttachedProject();
}

int TransformationTool::HandIndex() const { return GetTool()->GetIsRight() ? 0 : 1; }

NQ::VR::IControllerPtr TransformationTool::OtherController() const {
  const std::shared_ptr<Toolchain> toolchain = GetTool()->GetOwner().lock();
  if (!toolchain) return nullptr;
  return GetTool()->GetIsRight() ? toolchain->GetLeftController() : toolchain->GetRightController();
}

TransformationTool* TransformationTool::OtherInstance() const {
  const std::shared_ptr<Toolchain> toolchain = GetTool()->GetOwner().lock();
  const NQ::VR::IControllerPtr other = OtherController();
  if (!toolchain || !other) return nullptr;
  const std::shared_ptr<Tool> tool = toolchain->GetActiveToolForController(other);
  TransformationTool* const logic = tool ? tool->GetComponent<TransformationTool>() : nullptr;
  // Null unless the other hand's active tool has this component too. The comparison keeps an
  // instance from being taken for its own partner.
  return logic != this ? logic : nullptr;
}

void TransformationTool::SetPointSetMode(int mode) {
  m_pointSetMode = mode;
  // The busy flag follows the mode, so the mode has to be changed through this method and not by
  // writing the member.
  GetTool()->SetBusy(mode != kNoPointSet);
}

void TransformationTool::Pulse(float strength) const {
  if (const NQ::VR::IControllerPtr& controller = GetTool()->GetController()) controller->SetHapticPulse(strength, 0);
}

bool TransformationTool::GetProjectLock(const Core* core) { return TransformationSharedState::Of(core).projectLock; }
void TransformationTool::SetProjectLock(const Core* core, bool lock) {
  TransformationSharedState::Of(core).projectLock = lock;
}
bool TransformationTool::GetSurfacesOnly(const Core* core) { return TransformationSharedState::Of(core).surfacesOnly; }
std::array<bool, 2> TransformationTool::GetMenuRefreshFlags(const Core* core) {
  return TransformationSharedState::Of(core).menuRefresh;
}
void TransformationTool::SetMenuRefreshFlags(const Core* core, const std::array<bool, 2>& flags) {
  // Both flags are replaced together; a caller that means to change one hand's flag must first
  // read the pair and pass the other back.
  TransformationSharedState::Of(core).menuRefresh = flags;
}

bool TransformationTool::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, TransformButton button) {
  if (MainProject() == nullptr) return false;
  if (button == TransformButton::Touchpad) return TakesTouchpad();
  if (!IsTransformGrabButton(button)) return false;
  if (m_pointSetMode == kNoPointSet) {
    StartGrab();
    // Taking hold of the data with the trigger stops the story where it is.
    if (button == TransformButton::Trigger && IsNarrationPlayback(GetCore()))
      GetCore()->GetNarrationPlayer()->PausePlaying();
    return true;
  }
  // While points are being placed the grip is left unconsumed and grabs nothing.
  if (button != TransformButton::Trigger) return false;
  // Over an existing point the trigger is still consumed, but no new point is added.
  if (!m_isHoveringPoint) AddRegistrationPoint();
  return true;
}

// A hand that teleports with its pad keeps it, except in exhibit mode and
// while a key-frame capture records a narration's playback (the video
// keeps the narrator's place).
bool TransformationTool::TakesTouchpad() const {
  if (!ConfigManager::GetBoolVariable(GetTool()->GetIsRight() ? "primaryTeleport" : "secondaryTeleport")) return true;
  const Core* const core = GetCore();
  if (core == nullptr) return false;
  if (IsKeyFrameCapture(core) && IsNarrationPlayback(core)) return true;
  return core->GetScreenSaver() != nullptr && core->GetScreenSaver()->GetIsExhibitMode();
}

void TransformationTool::StartGrab() {
  // The choice is made once per grab, so an object stays held even when the tip later leaves its
  // box.
  m_grabState = ChooseHeld();
  Reanchor();
}

int TransformationTool::ChooseHeld() const {
  BaseProject* const main = MainProject();
  VoxelProject* const attached = AttachedProject();
  // Needs a main project, which OnButtonPress has checked. With two projects, one that moves
  // meshes only goes before one that does not; if both do, a selected mesh decides, then the
  // surface at the tip. The lock and the boxes count only when neither moves meshes only. Whatever
  // stays undecided holds both.
  if (attached == nullptr) return kHoldsMain;
  const bool mainMeshes = main->GetMoveMeshOnly();
  const bool attachedMeshes = attached->GetMoveMeshOnly();
  if (mainMeshes != attachedMeshes) return mainMeshes ? kHoldsMain : kHoldsAttached;
  if (mainMeshes) {
    const bool mainSelected = TransformationHeldObject(GetCore(), main).IsSelectedMesh();
    const bool attachedSelected = TransformationHeldObject(GetCore(), attached).IsSelectedMesh();
    if (mainSelected != attachedSelected) return mainSelected ? kHoldsMain : kHoldsAttached;
    if (mainSelected) return kHoldsBoth;
    const bool mainHit = IsTipOnSurface(*main);
    if (mainHit != IsTipOnSurface(*attached)) return mainHit ? kHoldsMain : kHoldsAttached;
    return kHoldsBoth;
  }
  if (Shared().projectLock) return kHoldsBoth;
  // The main project is tested first, so it wins where the two boxes overlap; a tip outside both
  // boxes holds both.
  if (IsTipInside(*main)) return kHoldsMain;
  if (IsTipInside(*attached)) return kHoldsAttached;
  return kHoldsBoth;
}

// Strictly inside the project's box, no margin.
bool TransformationTool::IsTipInside(const BaseProject& project) const {
  const ITransformation* const transformation = project.GetTransformation();
  if (transformation == nullptr) return false;
  // Testing in the project's local space lets a plain minimum and maximum comparison serve for
  // turned and scaled projects too.
  const glm::vec3 tip = transformation->WorldToLocal(GetControllerTipPosition(GetTool()->GetController()));
  const BoundingBox box = transformation->GetBoundingBox();
  return glm::all(glm::greaterThan(tip, box.minimum)) && glm::all(glm::lessThan(tip, box.maximum));
}

bool TransformationTool::IsTipOnSurface(const BaseProject& project) const {
  const auto* const voxels = dynamic_cast<const VoxelProject*>(&project);
  const MeshSet* const set = voxels != nullptr ? voxels->GetMeshSetPtr().get() : nullptr;
  if (set == nullptr || project.GetTransformation() == nullptr) return false;
  const glm::vec3 tip = GetControllerTipPosition(GetTool()->GetController());
  for (const std::shared_ptr<SurfaceMesh>& mesh : set->GetMeshes()) {
    const NQ::CollisionMesh* const collision = mesh->GetCollisionMesh();
    if (collision == nullptr) continue;
    // Read from right to left, this takes a collision vertex through the base matrix, the mesh,
    // the set and the project into the world; its inverse brings the tip to where the collision
    // mesh is defined.
    const glm::mat4 model = project.GetTransformation()->GetCorrectedTransform() * set->GetTransform() *
                            mesh->GetTransform() * set->GetBaseMatrix();
    const glm::vec3 local(glm::inverse(model) * glm::vec4(tip, 1.0f));
    float distance = 0.0f;
    int crossings = 0;
    if (collision->SphereTouches(local, kTransformSurfaceGrabRadius)) return true;
    // Catches a tip deep inside a closed surface, too far from its wall for the sphere. A ray from
    // inside crosses the wall an odd number of times: 1 or 3 crossings mean inside, 2 mean
    // outside.
    if (collision->RayIntersectCount(local, glm::vec3(1.0f, 0.0f, 0.0f), distance, crossings) && crossings % 2 == 1)
      return true;
  }
  return false;
}

// Takes every object's world matrix and the holding hands' poses as the
// new reference; with both hands on the same objects also their tips.
void TransformationTool::Reanchor() const {
  TransformationSharedState& shared = Shared();
  // Both objects are taken whether held or not; a missing project gives the identity.
  for (int index : {TransformationSharedState::kMain, TransformationSharedState::kAttached})
    shared.heldWorld[index] = TransformationHeldObject(GetCore(), ProjectOf(index)).GetWorldMatrix();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const NQ::VR::IControllerPtr other = OtherController();
  shared.handPose[HandIndex()] = GetControllerWorldMatrix(controller);
  const TransformationTool* const otherTool = OtherInstance();
  if (otherTool == nullptr || !other) return;
  // The other hand's pose is renewed as well, because the object matrices above already contain
  // its motion so far; with its old pose that motion would be applied a second time.
  shared.handPose[1 - HandIndex()] = GetControllerWorldMatrix(other);
  // Index 0 is the right tip whichever hand runs this, so both instances get the same axis and not
  // opposite ones.
  const glm::vec3 tips[2] = {GetControllerTipPosition(HandIndex() == 0 ? controller : other),
                             GetControllerTipPosition(HandIndex() == 0 ? other : controller)};
  shared.pivot = 0.5f * (tips[0] + tips[1]);
  shared.handAxis = tips[0] - tips[1];
}

void TransformationTool::MoveHeld(int held, const glm::mat4& motion) const {
  const TransformationSharedState& shared = Shared();
  for (int index : {TransformationSharedState::kMain, TransformationSharedState::kAttached}) {
    BaseProject* const project = ProjectOf(index);
    if (!IsTransformHeldBit(held, index) || project == nullptr) continue;
    const TransformationHeldObject object(GetCore(), project);
    // The motion is in world space and therefore goes on the left. As it starts from the stored
    // matrix and not the current one, two instances writing the same motion in one frame give the
    // same result, and rounding does not build up over a long drag.
    object.SetWorldMatrix(motion * shared.heldWorld[index]);
    // A playing narration moves the data itself: its moves are not the
    // user's changes to the project.
    if (!object.IsMeshOnly() && !IsNarrationPlayback(GetCore())) project->SetIsTransformationDirty(true);
  }
}

// The objects follow the hand's motion since the reference rigidly; a
// hand that has not moved leaves them exactly as they are.
void TransformationTool::MoveOneHand() const {
  const TransformationSharedState& shared = Shared();
  const glm::mat4 pose = GetControllerWorldMatrix(GetTool()->GetController());
  // Exact equality is meant here: a pose times its own inverse can differ from the identity by
  // rounding and would nudge the objects.
  if (pose == shared.handPose[HandIndex()]) return;
  // Undoes the reference pose and applies the present one. A hand gone from x = 1 to x = 1.2
  // without turning yields a shift of 0.2, and a hand that turns swings the objects about itself.
  MoveHeld(m_grabState, pose * glm::inverse(shared.handPose[HandIndex()]));
}

// About the reference midpoint: scaled by the ratio of the tips' distances
// and turned by half the turn of the line between them. Both hands'
// instances compute the same motion from the shared reference.
void TransformationTool::MoveTwoHands() const {
  const TransformationSharedState& shared = Shared();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const NQ::VR::IControllerPtr other = OtherController();
  const glm::vec3 right = GetControllerTipPosition(HandIndex() == 0 ? controller : other);
  const glm::vec3 left = GetControllerTipPosition(HandIndex() == 0 ? other : controller);
  const glm::vec3 axis = right - left;
  if (axis == shared.handAxis && 0.5f * (right + left) == shared.pivot) return;
  const float grabDistance = glm::length(shared.handAxis);
  const float distance = glm::length(axis);
  // Tips 0.4 apart at the grab and 0.6 apart now give a scale of 1.5.
  const float scale = grabDistance < kTransformMinimumHandDistance ? 1.0f : distance / grabDistance;
  glm::quat turn(1.0f, 0.0f, 0.0f, 0.0f);
  // Both lengths are divisors here, so either being near zero leaves the turn at identity.
  // Otherwise slerp goes half way from identity: a line turned by 60 degrees turns the objects by
  // 30.
  if (grabDistance >= kTransformMinimumHandDistance && distance >= kTransformMinimumHandDistance)
    turn = glm::slerp(turn, TurnBetweenHandAxes(shared.handAxis / grabDistance, axis / distance), 0.5f);
  // From right to left: the reference midpoint goes to the origin, scale and turn act there, and
  // the result moves to the present midpoint. What lay between the hands at the grab thus stays
  // between them.
  const glm::mat4 motion = glm::translate(glm::mat4(1.0f), 0.5f * (right + left)) * glm::mat4_cast(turn) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(scale)) *
                           glm::translate(glm::mat4(1.0f), -shared.pivot);
  MoveHeld(m_grabState, motion);
}

// Both hands holding: the same objects move with both hands; each its own
// project moves with its own hand; otherwise this hand takes the other's
// choice (unless that is both) and nothing moves this frame.
void TransformationTool::FollowOtherHand() {
  const TransformationTool* const other = OtherInstance();
  // No partner and a partner that holds nothing both read as 0, which leaves this hand to move
  // alone.
  const int theirs = other != nullptr ? other->GetGrabState() : 0;
  if (theirs == 0) {
    MoveOneHand();
  } else if (theirs == m_grabState) {
    MoveTwoHands();
  } else if ((theirs | m_grabState) == kHoldsBoth && theirs != kHoldsBoth && m_grabState != kHoldsBoth) {
    // One hand has the main project and the other the attached one, so their bits together make
    // kHoldsBoth.
    MoveOneHand();
  } else if (theirs != kHoldsBoth) {
    // If this hand holds both and the other only the main project, this hand narrows to the main
    // project, and from the next update both move it together. In the mirrored case no branch
    // applies and this instance waits for the other to narrow its own choice.
    m_grabState = theirs;
    // The stored reference belongs to the earlier holding; a two-hand move from it would make the
    // object jump.
    Reanchor();
  }
}

void TransformationTool::TickWhileDragging() {
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (!controller) return;
  const glm::vec3 position = glm::vec3(GetControllerWorldMatrix(controller)[3]);
  // Distance is measured from the last tick and not the last frame, so a slow drag also adds up to
  // a tick.
  if (glm::distance(position, m_lastTickPosition) <= kTickDistance) return;
  m_lastTickPosition = position;
  Pulse(kTickPulse);
}

bool TransformationTool::IsProjectHeld(int index) const {
  const TransformationTool* const other = OtherInstance();
  // A project counts as held when either hand has its bit.
  return IsTransformHeldBit(m_grabState | (other != nullptr ? other->GetGrabState() : 0), index);
}

void TransformationTool::ColourBoxes() const {
  BaseProject* const main = MainProject();
  VoxelProject* const attached = AttachedProject();
  if (main == nullptr) return;
  DefaultToolObjectMover* const mover = GetTool()->GetObjectMover();
  // With boxes switched off the controller is lit instead, and the early return leaves the boxes'
  // own state untouched.
  if (!ConfigManager::GetBoolVariable("showBoundingBox")) {
    const int32_t buttons = std::max(ButtonState(GetTool()->GetController(), TransformButton::Trigger),
                                     ButtonState(GetTool()->GetController(), TransformButton::Grip));
    // A grab state alone is not enough: the trigger or the grip must also read as pressed at this
    // moment.
    const bool lit = m_grabState != 0 && (buttons & NQ::VR::kButtonPressed) != 0;
    if (ToolScene* const scene = GetScene()) scene->SetHighlighted(lit);
    // The lit controller is this grab's: the mover must not hover it off.
    if (mover != nullptr) mover->SetHoverSuspended(lit);
    return;
  }
  // Lifts a suspension that may remain from when the boxes were switched off during a grab.
  if (mover != nullptr) mover->SetHoverSuspended(false);
  const bool meshOnly = main->GetMoveMeshOnly() || (attached != nullptr && attached->GetMoveMeshOnly());
  // The boxes frame whole projects, so they are hidden while either project moves meshes only and
  // while points for aligning projects are placed.
  const bool enabled = !meshOnly && m_pointSetMode != kProjectsPointSet;
  for (int index : {TransformationSharedState::kMain, TransformationSharedState::kAttached}) {
    if (BaseProject* const project = ProjectOf(index))
      project->SetBoundingBoxEnabled(enabled, IsProjectHeld(index) ? kHeldBoxColor : kIdleBoxColor);
  }
}

// Connected to a room the gizmo is this user's: drawn in the colour the
// room holds for the user's slot.
int TransformationTool::SessionUserId() const {
  const MultiplayerClient* const client = GetCore() != nullptr ? GetCore()->GetMultiplayerClient() : nullptr;
  // The result is -1 unless the client is connected, even if a client exists.
  return client != nullptr && client->GetState() == MultiplayerClient::Connected ? client->GetUserId() : -1;
}

// The controller's indicator tells the hand that it moves surfaces only.
void TransformationTool::ShowMeshOnlyNotice(bool meshOnly) const {
  if (ToolScene* const scene = GetScene()) scene->SetShowIndicator(meshOnly);
}

void TransformationTool::Update(float) {
  if (!m_setUp) SetUp();
  DrawLaser();
  Core* const core = GetCore();
  // Without a project the laser and the pointer are still drawn, but grabs and boxes are skipped.
  if (MainProject() == nullptr) {
    ShowMeshOnlyNotice(false);
    DrawPointer(SessionUserId());
    return;
  }
  VoxelProject* const attached = AttachedProject();
  ShowMeshOnlyNotice(MainProject()->GetMoveMeshOnly() || (attached != nullptr && attached->GetMoveMeshOnly()));
  if (m_grabState != 0) {
    // Runs before ColourBoxes because it may change what this hand holds, which decides the
    // colours.
    FollowOtherHand();
    TickWhileDragging();
  }
  ColourBoxes();
  // `core` needs no null test here, since without one MainProject() would have been null and
  // Update would have returned.
  const VRSelector* const selector = core->GetVRSelector();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  // With the virtual display a grab is also ended by polling: once neither button reads as
  // pressed, the release is carried out here as if the trigger had been let go.
  if (selector != nullptr && selector->ShouldUseVirtualDisplay() && m_grabState != 0 &&
      std::max(ButtonState(controller, TransformButton::Trigger), ButtonState(controller, TransformButton::Grip)) <
          NQ::VR::kButtonPressed)
    OnButtonUnpress(controller, OtherController(), TransformButton::Trigger);
  // Pairs between projects need a second project, so they are drawn only while one is attached;
  // surface pairs have no such condition.
  if (m_pointSetMode == kSurfacesPointSet || (m_pointSetMode == kProjectsPointSet && AttachedProject() != nullptr))
    DrawRegistrationPoints();
  DrawPointer(SessionUserId());
}

// The hand that keeps holding continues from where the objects are now;
// the world-state key frame is taken again.
bool TransformationTool::OnButtonUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, TransformButton button) {
  if (MainProject() == nullptr) return false;
  // Comes before the button test, so releasing any button clears the hover while a point-set mode
  // is on.
  if (m_pointSetMode != kNoPointSet) m_isHoveringPoint = false;
  if (!IsTransformGrabButton(button)) return false;
  // Letting go of either grab button ends the grab, even if the other one is still down. The state
  // is cleared first so that ColourBoxes below no longer counts this hand as holding.
  m_grabState = 0;
  Reanchor();
  // Follows the last move, so the key frame records the objects where they were let go.
  RecaptureWorldStateKeyFrame(GetCore(), false);
  ColourBoxes();
  return true;
}

void TransformationTool::OnWristSelection(const std::string& argument) {
  // A menu choice first ends any grab through the normal release path, so what follows does not
  // act on a held object.
  OnButtonUnpress(GetTool()->GetController(), OtherController(), TransformButton::Trigger);
  // Arguments below 2 switch the surfaces item off; text that is not a number counts among them,
  // since atoi returns 0 for it.
  if (std::atoi(argument.c_str()) < 2) SetSurfacesItem(false);
}
