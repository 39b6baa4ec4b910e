// The toolchain's drawing: the scenes of the own current tools, and the
// tools other participants (or a playing narration's narrator) hold, each
// drawn with the participant set's tool on the fake controller placed at
// that participant's hand.
#include <glm/geometric.hpp>

#include "avatarmanager/avatarseat.h"
#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "keyframes/keyframemanager.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "statesync/worldstate.h"
#include "toolchain/components/cutplanetool/cutplane.h"
#include "toolchain/components/transformationtool/transformationtool.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolfactory/meshselectortoollogic.h"
#include "toolchain/toolscene.h"

namespace {

// In mirror mode only the slots up to this one are drawn.
constexpr int kToolDrawLastMirrorSlot = 10;
// A participant whose head is this near the viewer's, in front of it,
// stands in the viewer's place.
constexpr float kToolDrawOwnPlaceDistance = 0.4f;
// The hardware type of a participant without a headset.
constexpr int8_t kToolDrawNoHeadset = 5;

// A narration shows its narrator's tools while it plays or stands paused.
bool ToolDrawNarrationShown(const Core& core) {
  const NarrationPlayer* const narration = core.GetNarrationPlayer();
  const int state = narration != nullptr ? narration->GetState() : NarrationPlayer::Idle;
  return state == NarrationPlayer::Playing || state == NarrationPlayer::Paused;
}

// Mirror mode seats every participant at the conference table as the
// viewer sees the seating. The sender shares its hand relative to the
// mirror viewpoint its own eye was moved to; the viewer turns it with the
// participant's seat and puts it there, as it does the participant's head.
void ToolDrawSeatInMirror(const Core& core, int user, int32_t own, glm::mat4& pose) {
  const RoomManager* const room = core.GetRoom();
  PlaceToolsInSeat(pose, user, own, room != nullptr ? room->GetChairTransforms() : ChairTransforms());
}

glm::mat4 ToolDrawUserMatrix(const StateSync::WorldState& world, size_t base, int user) {
  return world.GetField<glm::mat4>(base + static_cast<size_t>(user) * StateSync::GlobalStateRecord::kMat4Bytes);
}

// The labels of the selected surfaces of both projects, drawn for another
// user's surface tool.
void DrawRemoteSurfaceLabels(const Core& core, MeshSelectorToolLogic& selector) {
  for (const bool attached : {false, true}) {
    VoxelProject* const project = attached ? core.GetAttachedProject() : BaseProject::ToVoxelProject(core.GetProject());
    if (project == nullptr || project->GetMeshManager() == nullptr || !project->GetMeshManager()->GetSelectedMesh()) continue;
    selector.DrawSurfaceLabel(attached, true);
    selector.DrawHighlight(attached);
  }
}

}  // namespace

void Toolchain::DrawToolScenes(NQ::Camera* camera) {
  m_renderQueue.Clear();
  if (camera == nullptr || HidesOwnScenes()) return;
  DrawOwnScene(kRight, *camera);
  DrawOwnScene(kLeft, *camera);
}

bool Toolchain::HidesOwnScenes() const {
  const KeyFrameManager* const keyFrames = m_core != nullptr ? m_core->GetKeyFrameManager() : nullptr;
  if (keyFrames == nullptr) return false;
  if (keyFrames->GetIsCapturingPreview()) return true;
  const NarrationPlayer* const narration = m_core->GetNarrationPlayer();
  return IsCapturingKeyFrames() && narration != nullptr && narration->GetState() == NarrationPlayer::Playing;
}

void Toolchain::DrawOwnScene(size_t hand, const NQ::Camera& camera) {
  const std::shared_ptr<Tool> tool = Current(hand);
  if (!m_controller[hand] || !tool) return;
  ToolScene* const scene = tool->GetScene();
  if (scene == nullptr) {
    LogOnce(*tool, "scene");
    return;
  }
  if (!scene->IsHidden()) scene->DrawQueue(m_renderQueue, camera);
}

void Toolchain::Draw(NQ::Camera* camera) {
  m_renderQueue.Clear();
  const MultiplayerClient* const client = m_core->GetMultiplayerClient();
  const MultiplayerClient::State state = client != nullptr ? client->GetState() : MultiplayerClient::Offline;
  const bool inRoom = state == MultiplayerClient::Connected || state == MultiplayerClient::Paused;
  const bool narrating = ToolDrawNarrationShown(*m_core);
  if (camera == nullptr || (!inRoom && !narrating)) return;
  const StateSync::WorldState& world = *m_core->GetWorldState();
  const int32_t own = client != nullptr ? client->GetUserId() : -1;
  const uint32_t occupied = client != nullptr ? client->GetClientSlots() : 0u;
  const bool mirror = world.GetIsMirrorModeEnabled();
  for (int user = 0; user < StateSync::GlobalStateRecord::kUserSlots; ++user) {
    // A replay puts its narrator in slot 0, whoever holds that slot here.
    const RemoteHand remote{user, narrating && user == 0, own};
    if (!remote.narrator && (user == own || (occupied & (1u << user)) == 0)) continue;
    if (user > kToolDrawLastMirrorSlot && mirror) break;
    for (size_t hand : {kLeft, kRight}) DrawRemoteHand(world, remote, hand, *camera);
  }
}

bool Toolchain::PlaceFakeController(const StateSync::WorldState& world, const RemoteHand& remote, size_t hand) {
  using Record = StateSync::GlobalStateRecord;
  const int user = remote.user;
  glm::mat4 pose = ToolDrawUserMatrix(world, hand == kLeft ? Record::HandleTransformsFirst : Record::HandleTransformsSecond, user);
  const auto hardware = world.GetField<int8_t>(Record::HardwareType + static_cast<size_t>(user));
  if (pose == glm::mat4(1.0f) || hardware == kToolDrawNoHeadset) return false;
  if (world.GetIsMirrorModeEnabled()) ToolDrawSeatInMirror(*m_core, user, remote.own, pose);
  const NQ::VRWorldTransform& transform = *m_core->GetVRWorldTransform();
  m_fakeController->SetPosition(transform.InverseTransformPoint(glm::vec3(pose[3])));
  pose[3] = glm::vec4(0.0f, 0.0f, 0.0f, pose[3].w);
  m_fakeController->SetRotation(transform.InverseRotateMatrix(pose));
  m_fakeController->SetHandFlag(hand == kRight ? 1 : 0);
  const glm::mat4 head = ToolDrawUserMatrix(world, Record::HeadTransform, user);
  const glm::vec3 viewer = transform.GetWorldHeadPosition();
  const glm::vec3 axis(head[2]);
  const glm::vec3 position(head[3]);
  const bool inViewersPlace = glm::dot(viewer - position, axis) > 0.0f &&
                              glm::distance(viewer, position) < kToolDrawOwnPlaceDistance;
  return !inViewersPlace || remote.narrator || world.GetIsMirrorModeEnabled();
}

void Toolchain::DrawRemoteHand(const StateSync::WorldState& world, const RemoteHand& remote, size_t hand,
                               const NQ::Camera& camera) {
  if (!PlaceFakeController(world, remote, hand)) return;
  const int user = remote.user;
  std::vector<std::string> names;
  world.GetStateBuffer().ReadSection(hand == kLeft ? StateBuffer::FirstToolNames : StateBuffer::SecondToolNames, names);
  const std::string name = static_cast<size_t>(user) < names.size() ? names[static_cast<size_t>(user)] : "";
  if (name.empty()) return;
  // Another user's text: a name the participant set lacks skips the hand.
  const std::shared_ptr<Tool> tool = m_toolSelector.GetRemoteTool(name, hand == kRight);
  if (!tool) return;
  tool->SetController(m_fakeController);
  ToolScene* const scene = tool->GetScene();
  if (scene == nullptr) {
    LogOnce(*tool, "scene");
    return;
  }
  if (scene->IsHidden()) return;
  scene->GetTool()->SetIsRight(hand == kRight);
  scene->DrawQueue(m_renderQueue, camera);
  // Another user's blade, tilted by that user's shared angle offset.
  if (const CutPlane* const cut = tool->GetComponent<CutPlane>()) {
    const float angle = world.GetField<float>(StateSync::GlobalStateRecord::CutplaneAngleOffset +
                                              static_cast<size_t>(user) * sizeof(float));
    cut->DrawCutPlane(angle, m_fakeController->GetOrientation(), m_fakeController->GetPosition(), hand == kRight,
                      user);
  }
  // Another user's transformation gizmo, in that user's colour.
  if (const TransformationTool* const transform = tool->GetComponent<TransformationTool>()) transform->DrawPointer(user);
  // Another user's selected surfaces get their labels beside that hand.
  if (MeshSelectorToolLogic* const selector = tool->GetComponent<MeshSelectorToolLogic>()) DrawRemoteSurfaceLabels(*m_core, *selector);
}

