// The narrator's display: the menu of the room's presenter (or of a
// recorded narration) mirrored where that user's menu stands, with the
// owner's rays and tools, and every remote user's open radial menus.
//
// A key-frame video leaves the owner's rays out unless the setting
// "RenderToolsForScreenshot" asks for tools in pictures. A recorded
// narration's narrator (user 0) shows its radial menus as a room's peers do.
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "keyframes/keyframemanager.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "virtualdisplay/menuviewintersection.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using NarratorViews = VirtualDisplay;
using NarratorRecord = StateSync::GlobalStateRecord;

// Records from this version on store hand poses whose ray leaves the
// controller's tip, tilted down.
constexpr int32_t kTiltedRayVersion = 24;
// The controller rays' fixed tilt: -30 degrees about x, column by column.
const glm::mat4 kNarratorRayTilt{{1.0f, 0.0f, 0.0f, 0.0f},
                                 {0.0f, 0.8660254f, -0.5f, 0.0f},
                                 {0.0f, 0.5f, 0.8660254f, 0.0f},
                                 {0.0f, 0.0f, 0.0f, 1.0f}};
// An offset in the tilted controller frame, about 0.08 long. It is turned with w = 0, so only
// rotation reaches it; for an unrotated hand it becomes about (0, 0.002, 0.080).
const glm::vec3 kNarratorRayTipOffset{0.0f, -0.03804136f, 0.07037652f};
// The owner's ray starts a little off the controller and is this thick.
constexpr float kNarratorRayStart = 0.05f;
constexpr float kNarratorRaySize = 0.002f;
// The scale the display is drawn at in its first shown frame.
constexpr float kNarratorFirstFrameScale = 0.001f;
// Every radial section of a marker view is active.
constexpr int kNarratorRadialSections = 15;
// The radial arrays number the hands as here, 0 for left and 1 for right. DrawOwnerRay passes
// GetIntersection the opposite, 0 for right, so the two must not be mixed up.
constexpr int kNarratorLeftHand = 0;
// A recorded narration's narrator plays back in this user slot.
constexpr int kNarratorRecordedUser = 0;
constexpr int kNarratorRightHand = 1;

// Each hand has its own block of matrices, one per user, and offsets count in bytes: user 2's
// right hand is at HandleTransformsSecond + 2 * kMat4Bytes. Callers must pass a valid slot.
glm::mat4 NarratorHandPose(const StateSync::WorldState& world, int user, bool right) {
  const size_t base = right ? NarratorRecord::HandleTransformsSecond : NarratorRecord::HandleTransformsFirst;
  return world.GetField<glm::mat4>(base + static_cast<size_t>(user) * NarratorRecord::kMat4Bytes);
}

// The user must lie in 0 to 31, since shifting a 32-bit value further is undefined. With mask 5
// (binary 101), users 0 and 2 give true and user 1 false.
bool NarratorUserBit(uint32_t mask, int user) { return ((mask >> static_cast<uint32_t>(user)) & 1u) != 0; }

std::string NarratorToolName(const StateSync::WorldState& world, int user, bool right) {
  std::vector<std::string> names;
  world.GetStateBuffer().ReadSection(right ? StateBuffer::SecondToolNames : StateBuffer::FirstToolNames, names);
  return static_cast<size_t>(user) < names.size() ? names[static_cast<size_t>(user)] : std::string();
}

// The translation of `pose` and its rotation, both in tracking space.
void PlaceRemoteHand(NQ::VR::FakeController& hand, glm::mat4 pose, const NQ::VRWorldTransform* world) {
  // The position has to be read before the next line clears the translation, which leaves only the
  // rotation for the inverse transform. The pose is a copy, so the caller's matrix keeps its
  // translation.
  const glm::vec3 position(pose[3]);
  pose[3] = glm::vec4(0.0f, 0.0f, 0.0f, pose[3].w);
  hand.SetPosition(world != nullptr ? world->InverseTransformPoint(position) : position);
  hand.SetRotation(world != nullptr ? world->InverseRotateMatrix(pose) : pose);
}

// The marker view of `hand`'s radial menu: every section active, the
// selected one marked, at the pose the menu opened at.
void ShowRemoteRadial(VirtualDisplay& display, const NQ::VR::FakeController& hand, int selection,
                      const glm::mat4& pose) {
  const bool flag = hand.GetIsRightHand();
  display.SetActiveRadialSections(flag, kNarratorRadialSections);
  display.SetSelectedRadial(selection, flag);
  display.SetRadialTransform(pose, flag);
}

}  // namespace

// The display is kept as a bare pointer and has to outlive its use here. DrawRemoteRadialMenus
// uses both hands without a null test, relying on them being made in the same call that sets the
// display. A second call replaces the pair, and a controller returned earlier is then no longer
// the one being moved.
NQ::VR::IControllerPtr MenuStateMachine::SetNarratorVirtualDisplay(VirtualDisplay* display) {
  m_narratorDisplay = display;
  m_remoteLeftHand = std::make_shared<NQ::VR::FakeController>("left", kNarratorLeftHand);
  m_remoteLeftHand->SetIsRightHand(false);
  m_remoteRightHand = std::make_shared<NQ::VR::FakeController>("right", kNarratorRightHand);
  m_remoteRightHand->SetIsRightHand(true);
  return m_remoteRightHand;
}

const glm::mat4& MenuStateMachine::GetCachedRadialPose(int user, bool right) const {
  return m_radialPoses[right ? 1 : 0][static_cast<size_t>(user) % NarratorRecord::kUserSlots];
}

// The regenerate flag waits for the image menu of a current project.
void MenuStateMachine::RefreshNarratedImageMenu() {
  // While one of these tests fails the flag stays set, so a refresh asked for during another menu
  // is made up once the image menu is mirrored and a project is open.
  if (!m_regenerateNarratorMenu || !m_narrationState || m_narrationState->GetID() != IState::kProjectBaseState) return;
  if (m_core == nullptr || m_core->GetCurrentProject() == nullptr) return;
  if (auto* menu = dynamic_cast<DenseVoxelActionMenuState*>(m_narrationState.get())) menu->RefreshControls();
  m_regenerateNarratorMenu = false;
}

// m_narrationShownAtPreRender carries over from frame to frame and tells the first shown frame
// from later ones. Hiding the menu clears it, so the next showing begins with the first-frame
// matrix again, without owner rays.
void MenuStateMachine::OnNarratorUIPreRender() {
  if (!m_narrationState || !m_narrationMenuShown) {
    m_narrationShownAtPreRender = m_narrationMenuShown;
    return;
  }
  const MultiplayerClient* client = Client();
  const StateSync::WorldState* world = m_core != nullptr ? m_core->GetWorldState() : nullptr;
  if (client == nullptr || world == nullptr || m_narratorDisplay == nullptr) return;
  if (m_narrationOwner == client->GetUserId()) return;
  if (m_narrationShownAtPreRender) {
    PlaceNarratorDisplay(*world);
  } else {
    m_narratorDisplay->SetHandleObjectTransform(glm::mat4(kNarratorFirstFrameScale));
  }
  FollowOwnerToolNames(*world);
  m_narrationShownAtPreRender = true;
  RebuildRootlessNarrationState();
  DrawNarratorViews();
}

void MenuStateMachine::PlaceNarratorDisplay(const StateSync::WorldState& world) {
  // The display is moved before the rays are drawn, because each ray is intersected with it where
  // it then stands.
  m_narratorDisplay->SetHandleObjectTransform(world.GetField<glm::mat4>(NarratorRecord::NarrationMenuTransform));
  DrawOwnerRay(world, true);
  DrawOwnerRay(world, false);
}

void MenuStateMachine::DrawOwnerRay(const StateSync::WorldState& world, bool right) {
  const glm::mat4 pose = NarratorHandPose(world, m_narrationOwner, right);
  glm::vec3 origin(pose[3]);
  glm::vec3 direction = -glm::vec3(pose[2]);
  if (world.GetField<int32_t>(NarratorRecord::Version) >= kTiltedRayVersion) {
    // The mat3 drops the translation, and multiplying on the right tilts about the controller's
    // own x axis. An unrotated hand then points along about (0, -0.5, -0.866), 30 degrees below
    // straight ahead.
    const glm::mat4 aim = glm::mat4(glm::mat3(pose)) * kNarratorRayTilt;
    const glm::vec3 tip = glm::vec3(aim * glm::vec4(kNarratorRayTipOffset, 0.0f));
    const NQ::VRWorldTransform* transform = m_core->GetVRWorldTransform();
    // The offset is added in tracking space, between the inverse and the forward transform, so it
    // counts in tracking units. With no world transform both spaces are taken as one.
    origin = transform != nullptr ? transform->TransformPoint(transform->InverseTransformPoint(origin) + tip)
                                  : origin + tip;
    direction = -glm::vec3(aim[2]);
  }
  const bool menuOpen = NarratorUserBit(world.GetField<uint32_t>(NarratorRecord::AreMenusOpen), m_narrationOwner);
  // The intersection is asked for before the drawing tests below, so the call is made even in a
  // frame whose line is left out.
  const MenuViewIntersection hit =
      m_narratorDisplay->GetIntersection(origin, direction, right ? 0 : 1, menuOpen, true);
  const KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
  const bool capturing = keyFrames != nullptr && keyFrames->GetIsCapturing();
  GeometryRenderer* geometry = m_core->GetGeometryRenderer();
  if (hit.distance <= 0.0f || geometry == nullptr) return;
  if (!ConfigManager::GetBoolVariable("RenderToolsForScreenshot") && capturing) return;
  const glm::ivec4 accent(GUILoader::GetInstance().GetColorVariable("Accent") * 255.0f);
  // Two vertices make the line: with a hit at 1.2 it runs from 0.05 to 1.2 along the ray.
  geometry->AddVertex(origin + kNarratorRayStart * direction, kNarratorRaySize, accent);
  geometry->AddVertex(origin + hit.distance * direction, kNarratorRaySize, accent);
  geometry->EndLines();
}

// An empty name keeps the tool last shown, so a record without names doesn't blank the menu. A
// refresh follows only a change, which spares one in each frame, and the new name is stored before
// the refresh runs.
void MenuStateMachine::FollowOwnerToolNames(const StateSync::WorldState& world) {
  const std::string right = NarratorToolName(world, m_narrationOwner, true);
  if (!right.empty() && right != m_narratorRightTool) {
    m_narratorRightTool = right;
    RefreshNarratorToolMenu(true);
  }
  const std::string left = NarratorToolName(world, m_narrationOwner, false);
  if (!left.empty() && left != m_narratorLeftTool) {
    m_narratorLeftTool = left;
    RefreshNarratorToolMenu(false);
  }
}

// A mirrored state that lost its tree (its layout failed to load before)
// is built again.
void MenuStateMachine::RebuildRootlessNarrationState() {
  if (!m_narrationState || m_narrationState->GetGUIRoot() != nullptr) return;
  const IState::MenuID id = m_narrationState->GetID();
  Detach(*m_narrationState);
  m_narrationState.reset();
  // The owner goes in the high byte and the menu id in the low one: owner 3 with id 5 gives
  // 0x0305. An id above 255 would run into the owner's bits.
  UpdateNarrationMenuState(static_cast<uint16_t>((m_narrationOwner << 8) | id));
}

void MenuStateMachine::DrawNarratorViews() const {
  if (m_narrationState) DrawNarratorView(NarratorViews::kMenuView, m_narrationState->GetGUIRoot());
  DrawNarratorView(NarratorViews::kNavigationBar, m_roots[NarratorViews::kNavigationBar]);
  DrawNarratorView(NarratorViews::kRightToolBar, m_narratorCopies[kNarratorRightToolBar].get());
  DrawNarratorView(NarratorViews::kLeftToolBar, m_narratorCopies[kNarratorLeftToolBar].get());
  DrawNarratorView(NarratorViews::kRightToolMenu, m_narratorCopies[kNarratorRightToolMenu].get());
  DrawNarratorView(NarratorViews::kLeftToolMenu, m_narratorCopies[kNarratorLeftToolMenu].get());
  DrawNarratorView(NarratorViews::kToolList, m_roots[NarratorViews::kToolList]);
}

void MenuStateMachine::DrawNarratorView(int view, GUIElement* root) const {
  if (root == nullptr || !m_narratorDisplay->IsViewVisible(view)) return;
  // Roots taken from m_roots aren't copies made for the narrator, so each root is laid out for
  // this surface before it is drawn.
  root->Layout(m_narratorDisplay->GetSurface(view), 0.1f, true);
  m_narratorDisplay->Bind(view);
  root->Draw(m_narratorDisplay->GetProjectionMatrix(view), true);
  // Text is rendered while the view is still bound so that it lands in this view, and before the
  // cursor, which goes on top.
  TextEngine::GetInstance().Render();
  m_narratorDisplay->DrawCursor(view);
  m_narratorDisplay->UnBind();
}

void MenuStateMachine::OnNarratorUIRender(NQ::Camera* camera) {
  const MultiplayerClient* client = Client();
  const StateSync::WorldState* world = m_core != nullptr ? m_core->GetWorldState() : nullptr;
  if (client == nullptr || world == nullptr || m_narratorDisplay == nullptr) return;
  if (m_narrationOwner != client->GetUserId() && m_narrationMenuShown) m_narratorDisplay->Draw(camera, true, true);
  const uint32_t state = client->GetState();
  const NarrationPlayer* player = m_core->GetNarrationPlayer();
  const bool narrationPlays = player != nullptr && player->GetState() == NarrationPlayer::Playing;
  if (state != MultiplayerClient::Connected && state != MultiplayerClient::Paused && !narrationPlays) return;
  const uint32_t slots = client->GetClientSlots();
  for (int user = 0; user < NarratorRecord::kUserSlots; ++user) {
    const bool peer = user != client->GetUserId() && NarratorUserBit(slots, user);
    // During a playing narration slot 0 is drawn whatever the slot mask says, and even when the
    // local user holds slot 0.
    if (peer || (narrationPlays && user == kNarratorRecordedUser)) DrawRemoteRadialMenus(*world, camera, user);
  }
}

// Runs once per user on the one display and the one pair of hands, so it has to set hands,
// visibility, selection and pose before its own Draw; otherwise they would carry over from the
// user before.
void MenuStateMachine::DrawRemoteRadialMenus(const StateSync::WorldState& world, NQ::Camera* camera, int user) {
  const glm::mat4 left = NarratorHandPose(world, user, false);
  const glm::mat4 right = NarratorHandPose(world, user, true);
  const uint32_t leftMask = world.GetField<uint32_t>(NarratorRecord::AreLeftRadialMenusOpen);
  const uint32_t rightMask = world.GetField<uint32_t>(NarratorRecord::AreRightRadialMenusOpen);
  const bool leftOpen = NarratorUserBit(leftMask, user);
  const bool rightOpen = NarratorUserBit(rightMask, user);
  const auto slot = static_cast<size_t>(user);
  // The pose is taken only when the menu goes from closed to open, so the menu stays where it
  // opened while the hand moves on.
  if (leftOpen && !NarratorUserBit(m_radialOpenSeen[0], user)) m_radialPoses[0][slot] = left;
  if (rightOpen && !NarratorUserBit(m_radialOpenSeen[1], user)) m_radialPoses[1][slot] = right;
  const uint32_t bit = 1u << slot;
  // The seen bits change only after the tests above, which compare against the previous call. For
  // user 2 the bit is 4: opening stores the pose and sets it, staying open leaves both alone, and
  // closing clears it so that the next opening stores a new pose.
  m_radialOpenSeen[0] = leftOpen ? m_radialOpenSeen[0] | bit : m_radialOpenSeen[0] & ~bit;
  m_radialOpenSeen[1] = rightOpen ? m_radialOpenSeen[1] | bit : m_radialOpenSeen[1] & ~bit;
  const NQ::VRWorldTransform* transform = m_core->GetVRWorldTransform();
  PlaceRemoteHand(*m_remoteLeftHand, left, transform);
  PlaceRemoteHand(*m_remoteRightHand, right, transform);
  m_narratorDisplay->SetViewVisible(NarratorViews::kLeftMarkers, leftOpen);
  m_narratorDisplay->SetViewVisible(NarratorViews::kRightMarkers, rightOpen);
  // Selections are one byte per user. The mask tested is the whole one, so the fallback to 0
  // applies only when no user has that hand's menu open.
  const int leftSelection = leftMask != 0 ? world.GetField<uint8_t>(NarratorRecord::LeftRadialMenuSelection + slot) : 0;
  const int rightSelection =
      rightMask != 0 ? world.GetField<uint8_t>(NarratorRecord::RightRadialMenuSelection + slot) : 0;
  if (leftOpen) ShowRemoteRadial(*m_narratorDisplay, *m_remoteLeftHand, leftSelection, m_radialPoses[0][slot]);
  if (rightOpen) ShowRemoteRadial(*m_narratorDisplay, *m_remoteRightHand, rightSelection, m_radialPoses[1][slot]);
  m_narratorDisplay->SetControllers(m_remoteRightHand, m_remoteLeftHand);
  m_narratorDisplay->Draw(camera, false, true);
}
