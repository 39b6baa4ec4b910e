// The transformation tool's radial menu, laser pointer and tip gizmo.
#include <cstdint>
#include <functional>
#include <utility>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/surfacemesh.h"
#include "foundation/molecules/manager/pdbmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "toolchain/components/linepointercomponent.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/components/transformationtool/transformationsharedstate.h"
#include "toolchain/components/transformationtool/transformationtool.h"
#include "toolchain/tool.h"

namespace {

// SetUp fills m_icons from this table and the items then pick icons by index, so the order here
// has to agree with the icon indices and the length with kIconCount.
constexpr const char* kTransformationIconFiles[] = {"Transformation_ResetMesh.pvr", "Transformation_LaserPointer.pvr",
                                                    "Transformation_SurfaceOnly_ON.pvr",
                                                    "Transformation_SurfaceOnly_OFF.pvr", "RotateData.pvr"};
// Distances from the centre: the shaft ends at 0.02 and the head's point lies at 0.05, so a whole
// arrow measures 0.1 from tip to tip.
constexpr float kTransformGizmoShaftEnd = 0.02f;
constexpr float kTransformGizmoHeadEnd = 0.05f;
constexpr float kTransformGizmoHeadWidth = 0.005f;
constexpr float kTransformGizmoShaftWidth = 0.001f;
constexpr float kTransformGizmoGrabShaftWidth = 0.002f;
constexpr float kTransformGizmoGrabBrightening = 1.25f;
constexpr float kTransformGizmoDiagonal = 0.70710677f;

// Other client states, and having no client at all, count as no session; DrawLaser then uses the
// interface's colour.
bool IsTransformationSessionOn(const MultiplayerClient* client) {
  if (client == nullptr) return false;
  const MultiplayerClient::State state = client->GetState();
  return state == MultiplayerClient::Connected || state == MultiplayerClient::Recording ||
         state == MultiplayerClient::Paused;
}

// An ARGB colour as bytes (red bits 16-23, green 8-15, blue 0-7).
glm::ivec3 TransformationArgbBytes(uint32_t argb) {
  // The alpha in bits 24-31 is dropped: 0xFF3366CC gives (51, 102, 204).
  return glm::ivec3((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

glm::ivec3 TransformationAvatarColor() {
  // As a signed 32-bit number an opaque colour is negative; the cast keeps its bits and makes the
  // shifts work on an unsigned value.
  return TransformationArgbBytes(static_cast<uint32_t>(ConfigManager::GetIntVariable("avatarColorARGB")));
}

glm::ivec3 TransformationGuiColor(const char* variable, float factor) {
  const glm::vec4 colour = GUILoader::GetInstance().GetColorVariable(variable);
  // The product is cut to whole numbers and then clamped, because a factor above 1 can pass 255: a
  // channel of 0.5 at 1.25 gives 159, while 0.9 gives 286 and ends at 255.
  return glm::clamp(glm::ivec3(glm::vec3(colour) * 255.0f * factor), glm::ivec3(0), glm::ivec3(255));
}

// A double-headed arrow through `centre` along `axis`: the shaft, then
// the two heads tapering to a point.
void AddTransformGizmoArrow(GeometryRenderer& renderer, const glm::vec3& centre, const glm::vec3& axis, float shaftWidth,
                   const glm::ivec3& colour) {
  renderer.AddVertex(centre - kTransformGizmoShaftEnd * axis, shaftWidth, colour);
  renderer.AddVertex(centre + kTransformGizmoShaftEnd * axis, shaftWidth, colour);
  renderer.EndLines();
  // The same two vertices are mirrored by `side`. Each head starts where the shaft stops, at width
  // 0.005, and narrows to 0.
  for (const float side : {1.0f, -1.0f}) {
    renderer.AddVertex(centre + side * kTransformGizmoShaftEnd * axis, kTransformGizmoHeadWidth, colour);
    renderer.AddVertex(centre + side * kTransformGizmoHeadEnd * axis, 0.0f, colour);
    renderer.EndLines();
  }
}

}  // namespace

// Without a radial menu nothing is loaded and m_setUp stays as it was, so the flag tells that the
// icons and callbacks are really in place.
void TransformationTool::SetUp() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  m_setUp = true;
  LoadToolIcons(kTransformationIconFiles, m_icons.data(), kIconCount);
  // `menu` is captured by value because the helper stores nothing itself; the actions are moved
  // into the menu. They hold a plain `this`, so the menu must not call them once this component is
  // gone.
  const auto item = [menu](int direction, const NQ::TexturePtr& icon, const char* label, std::function<void()> action) {
    menu->SetItemIcon(direction, icon);
    menu->SetItemCallback(direction, RadialItemEvent::Select, std::move(action));
    menu->SetItemLabel(direction, label);
  };
  item(RadialDirection::Up, m_icons[kRotateIcon], "Rotate Data", [this] { RotateData(); });
  item(RadialDirection::Down, m_icons[kPointerIcon], "Turn On Pointer", [this] { TogglePointer(); });
  item(RadialDirection::Left, m_icons[kResetIcon], "Reset Surfaces", [this] { ResetSurfaces(); });
  item(RadialDirection::Right, m_icons[kSurfacesOnIcon], "Transform Surfaces Only", [this] { ToggleSurfacesOnly(); });
}

// The item shows what selecting it would do next, not the present mode: with surfaces-only on it
// offers "Transform All Objects". Only the icon and label change here; the flags are set by the
// callers.
void TransformationTool::SetSurfacesItem(bool surfacesOnly) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  menu->SetItemIcon(RadialDirection::Right, m_icons[surfacesOnly ? kSurfacesOffIcon : kSurfacesOnIcon]);
  menu->SetItemLabel(RadialDirection::Right, surfacesOnly ? "Transform All Objects" : "Transform Surfaces Only");
}

// Like the surfaces item, the label names the next action, so it has to be refreshed after
// m_pointerOn changes.
void TransformationTool::SetPointerItem() {
  if (RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool()))
    menu->SetItemLabel(RadialDirection::Down, m_pointerOn ? "Turn Off Pointer" : "Turn On Pointer");
}

// In a session the room decides: a recording client sends and turns at
// once, a connected one only asks (the change comes with the shared state).
void TransformationTool::RotateData() {
  BaseProject* const main = MainProject();
  if (main == nullptr) return;
  Core* const core = GetCore();
  MultiplayerClient* const client = core->GetMultiplayerClient();
  // Outside an active session there is nobody to agree with, so the project's own flag is simply
  // flipped.
  if (client == nullptr || !client->IsActiveState()) {
    main->SetRotateZ(!main->GetRotateZ());
  } else if (client->GetState() == MultiplayerClient::Recording) {
    // The message goes out before the local flag changes, since both lines negate GetRotateZ; the
    // other way round the room would be sent the old value.
    client->UpdateSpinData(!main->GetRotateZ());
    main->SetRotateZ(!main->GetRotateZ());
  } else {
    const StateSync::WorldState* const world = core->GetWorldState();
    // Flips the room's value rather than the local one, which may lag behind it. Without a world
    // state the data counts as not turning, so the request is to start.
    const bool shared = world != nullptr && world->GetField<uint8_t>(StateSync::GlobalStateRecord::SpinData) != 0;
    client->UpdateSpinData(!shared);
  }
}

void TransformationTool::TogglePointer() {
  m_pointerOn = !m_pointerOn;
  SetPointerItem();
}

void TransformationTool::DrawLaser() {
  LinePointerComponent* const pointer = GetLinePointer();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  // The pointer belongs to this hand alone: nothing here or in TogglePointer touches the other
  // hand's flag.
  if (!m_pointerOn || pointer == nullptr || !controller) return;
  const Core* const core = GetCore();
  const glm::ivec3 colour =
      IsTransformationSessionOn(core != nullptr ? core->GetMultiplayerClient() : nullptr) ? TransformationAvatarColor() : TransformationGuiColor("Accent", 1.0f);
  pointer->Draw(controller, kPointerLength, kPointerWidth, colour.r, colour.g, colour.b, true);
}

// Each project's mesh set and its meshes back to identity, stored and
// sent to the room.
void TransformationTool::ResetSurfaces() {
  Core* const core = GetCore();
  if (MainProject() == nullptr) return;
  MultiplayerClient* const client = core->GetMultiplayerClient();
  // The attached project may be null; dynamic_cast passes null on, so it is skipped below together
  // with projects that are no voxel project or have no mesh set.
  for (BaseProject* const project : {MainProject(), static_cast<BaseProject*>(AttachedProject())}) {
    auto* const voxels = dynamic_cast<VoxelProject*>(project);
    MeshSet* const set = voxels != nullptr ? voxels->GetMeshSetPtr().get() : nullptr;
    if (set == nullptr) continue;
    set->SetTransform(glm::mat4(1.0f));
    // Follows SetTransform, so that the cut planes are worked out from the reset transform.
    set->UpdateCutPlanes();
    set->SetIsTransformDirty(true);
    for (const std::shared_ptr<SurfaceMesh>& mesh : set->GetMeshes()) {
      mesh->SetTransform(glm::mat4(1.0f));
      // Meshes are stored and sent one by one under their names, so the name is what ties a
      // transform to its mesh.
      set->SaveMeshTransform(glm::mat4(1.0f), mesh->GetName());
      if (client != nullptr) client->UpdateMeshTransforms(mesh->GetName(), glm::mat4(1.0f));
    }
  }
}

namespace {

// Surfaces or molecular structures: what moves in move-mesh-only mode.
bool TransformationHasSurfaces(const BaseProject* project) {
  // Structures are looked at first, as they count for every kind of project, while meshes exist
  // only in a voxel project.
  if (project == nullptr) return false;
  const PDBManager* const structures = project->GetPDBManager();
  if (structures != nullptr && structures->HasPDBs()) return true;
  const auto* const voxels = dynamic_cast<const VoxelProject*>(project);
  return voxels != nullptr && voxels->GetMeshSetPtr() && voxels->GetMeshSetPtr()->HasMeshes();
}

// On for a project with surfaces or structures whose flag is off, else off.
bool NextTransformationMeshOnlyFlag(const BaseProject* project) {
  return project != nullptr && TransformationHasSurfaces(project) && !project->GetMoveMeshOnly();
}

}  // namespace

void TransformationTool::ToggleSurfacesOnly() {
  BaseProject* const main = MainProject();
  if (main == nullptr) return;
  // Worked out before the flag is set, and reused for both hands and the shared state; asking
  // again after SetMoveMeshOnly would give the opposite answer.
  const bool on = NextTransformationMeshOnlyFlag(main);
  // Leaves before anything is changed, so a project with nothing to move keeps its flag, menu
  // items and grabs.
  if (!TransformationHasSurfaces(main)) {
    if (HUD* const hud = GetCore()->GetHUD()) hud->ShowText("Project doesn't contain Meshes", 1000, true);
    return;
  }
  main->SetMoveMeshOnly(on);
  // The attached project is judged by its own content and flag, so one without surfaces or
  // structures is set to off even when the main project goes on.
  if (VoxelProject* const attached = AttachedProject()) attached->SetMoveMeshOnly(NextTransformationMeshOnlyFlag(attached));
  if (TransformationTool* const other = OtherInstance()) {
    // A grab begun in the old mode would go on with a different set of objects, so both hands let
    // go.
    other->m_grabState = 0;
    other->SetSurfacesItem(on);
  }
  m_grabState = 0;
  SetSurfacesItem(on);
  TransformationSharedState& shared = Shared();
  shared.surfacesOnly = on;
  // One flag for each hand, so both menus bring their switches in line with the new mode.
  shared.menuRefresh = {true, true};
}

void TransformationTool::DrawPointer(int userId) const {
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  Core* const core = GetCore();
  if (!controller || core == nullptr || core->GetGeometryRenderer() == nullptr) return;
  // A key-frame capture lets only calls with a user id of 0 or more through; a preview capture
  // lets none through.
  if ((IsKeyFrameCapture(core) && userId < 0) || IsKeyFramePreviewCapture(core)) return;
  // While points are being collected, the sphere of TransformationToolScene marks the tip instead.
  if (m_pointSetMode != kNoPointSet) return;
  const glm::mat4 pose = GetControllerWorldMatrix(controller);
  const glm::vec3 tip = GetControllerTipPosition(controller);
  const bool grabbing = m_grabState != 0;
  glm::ivec3 colour = TransformationGuiColor("AccentSolid", grabbing ? kTransformGizmoGrabBrightening : 1.0f);
  const MultiplayerClient* const client = core->GetMultiplayerClient();
  const StateSync::WorldState* const world = core->GetWorldState();
  // The range test protects the offset below: colours lie 4 bytes apart, so user 3 is read 12
  // bytes after UserColors. A user colour replaces the brightened one, which leaves the thicker
  // shaft as the sign of a grab.
  if (client != nullptr && client->GetState() == MultiplayerClient::Connected && world != nullptr && userId >= 0 &&
      userId < StateSync::GlobalStateRecord::kUserSlots)
    colour = TransformationArgbBytes(static_cast<uint32_t>(world->GetField<int32_t>(
        StateSync::GlobalStateRecord::UserColors + static_cast<size_t>(userId) * sizeof(int32_t))));
  const float shaft = grabbing ? kTransformGizmoGrabShaftWidth : kTransformGizmoShaftWidth;
  const glm::vec3 second(pose[1]);
  const glm::vec3 third(pose[2]);
  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  AddTransformGizmoArrow(renderer, tip, glm::vec3(pose[0]), shaft, colour);
  // The sum and difference of two perpendicular unit axes have length 1.414; the factor 0.7071
  // brings them back to 1, so all three arrows are equally long. These two lie at 45 degrees
  // between the controller's second and third axes.
  AddTransformGizmoArrow(renderer, tip, (second + third) * kTransformGizmoDiagonal, shaft, colour);
  AddTransformGizmoArrow(renderer, tip, (second - third) * kTransformGizmoDiagonal, shaft, colour);
}
