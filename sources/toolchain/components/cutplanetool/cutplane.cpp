/*
 * Cuts the current project with a blade held at the controller. Trigger events only switch
 * m_isCutting; the work happens in Update, which draws the blade and, while cutting, has UpdateCut
 * store the blade's plane in world space as m_planePoint and m_planeNormal. ApplyPlaneCut or
 * ApplySlab, the patches and the slice label all read those two members, so they depend on
 * UpdateCut having run first. Cuts are carried over to the bound project if there is one, and
 * plane cuts also go to the multiplayer client. The radial menu's actions change the same per-hand
 * settings that UpdateCut reads on the next frame.
 */
#include "toolchain/components/cutplanetool/cutplane.h"

#include <epoxy/gl.h>

#include <functional>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/cutplanes/cutplanemanager.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/labeltexturefactory.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/cutplanetool/cutplanegeometry.h"
#include "toolchain/components/cutplanetool/cutplanetoolmenuhandler.h"
#include "toolchain/components/cutplanetool/cutplanetoolscene.h"
#include "toolchain/components/handsettings.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "vrselector/vrselector.h"

namespace {

using CutPlaneButton = NQ::VR::IController::Button;

// Indexed by the texture constants, so both must keep the same order. The blade has to stay last:
// LoadTextures loads it separately and loops over the icons from kLockCut up to, but not
// including, kBlade.
constexpr const char* kCutPlaneTextureFiles[] = {"Cutplane_LockCut.pvr",  "Cutplane_ResetCut.pvr",
                                                 "Cutplane_SlabON.pvr",   "Cutplane_SlabOFF.pvr",
                                                 "Cutplane_PatchON.pvr",  "Cutplane_PatchOFF.pvr",
                                                 "CutplaneBlades.pvr"};
constexpr float kCutPlaneTipDistance = 0.07f;
constexpr float kOutlineDashWorldLength = 0.05f;
constexpr float kOutlineLineSize = 0.003f;
constexpr float kSliceLabelSize = 0.0015f;
constexpr float kSliceLabelForward = 0.0825f;
constexpr float kSliceLabelSide = 0.075f;
const glm::ivec4 kSliceLabelWhite(255, 255, 255, 255);

}  // namespace

int CutPlane::TypeId() { return ComponentTypeIdOf<CutPlane>(); }

CutPlane::CutPlane(Tool* tool) : ToolComponent(tool) {}

CutPlane::~CutPlane() = default;

Core* CutPlane::GetCore() const { return GetTool()->GetCore(); }

VoxelProject* CutPlane::CurrentProject() const {
  const Core* const core = GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

// Null unless the Core reports a bound project, so callers test the result before they mirror a
// cut to it.
VoxelProject* CutPlane::BoundProject() const {
  const Core* const core = GetCore();
  return core != nullptr && core->HasBoundProject() ? core->GetAttachedProject() : nullptr;
}

// Null when the tool's scene is of another type; the dial and the single patch are then skipped,
// while cutting itself goes on.
CutPlaneToolScene* CutPlane::CutScene() const { return dynamic_cast<CutPlaneToolScene*>(GetTool()->GetScene()); }

CutPlaneToolMenuHandler* CutPlane::CutMenu() const {
  return dynamic_cast<CutPlaneToolMenuHandler*>(GetTool()->GetMenuHandler());
}

bool CutPlane::IsRightHand() const { return GetTool()->GetIsRight(); }

// Only the state changes here; the first cut is made by the next Update, which has the pose. Other
// buttons return false, so they are not reported as handled.
bool CutPlane::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, NQ::VR::IController::Button button) {
  if (button != CutPlaneButton::Trigger) return false;
  m_isLocked = false;
  m_isCutting = true;
  return true;
}

// Releasing ends the updates of the cut but does not remove it: the plane or slab applied by the
// last Update stays in the project.
bool CutPlane::OnButtonUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, NQ::VR::IController::Button button) {
  if (button != CutPlaneButton::Trigger) return false;
  m_isLocked = true;
  m_isCutting = false;
  return true;
}

// Runs once, from the first Update. The textures come before the radial menu because the items are
// given the texture pointers as they are at that moment. Without a GL context those pointers are
// still unset, but labels and callbacks are filled in all the same; m_setUp is already true, so
// the loading is not tried again from Update.
void CutPlane::SetUp() {
  m_setUp = true;
  if (HasCurrentGLContext()) LoadTextures();
  FillRadialMenu();
  m_showAll = ConfigManager::GetBoolVariable("showAllPlanes");
}

// The blade is drawn to its edges: a repeating texture would bleed the
// opposite edge into the triangle's border.
void CutPlane::LoadTextures() {
  NQ::TextureManager& textures = NQ::TextureManager::GetInstance();
  m_textures[kBlade] = textures.GetTexture(kCutPlaneTextureFiles[kBlade], false);
  if (m_textures[kBlade]) {
    // The wrap mode belongs to the texture bound at the time, so both parameters have to be set
    // between Bind and Unbind.
    m_textures[kBlade]->Bind(0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_textures[kBlade]->Unbind();
  }
  for (int icon = kLockCut; icon < kBlade; ++icon) m_textures[icon] = textures.GetTexture(kCutPlaneTextureFiles[icon], true);
}

// Items 1 and 3 start with their ON icon whatever the setting; their
// actions change icon and label together afterwards.
void CutPlane::FillRadialMenu() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  const bool right = IsRightHand();
  // The callbacks passed in below capture this, so the radial menu must not call them after this
  // component has been destroyed.
  const auto item = [menu](int direction, const NQ::TexturePtr& icon, const char* label, std::function<void()> action) {
    menu->SetItemIcon(direction, icon);
    menu->SetItemCallback(direction, RadialItemEvent::Select, std::move(action));
    menu->SetItemLabel(direction, label);
  };
  item(RadialDirection::Up, m_textures[kLockCut], "Next Cutplane", [this] { NextCutplane(); });
  item(RadialDirection::Down, m_textures[kPatchOn],
       GetHandBoolSetting("showPatch", right) ? "Hide Raw Data Patch" : "Show Raw Data Patch", [this] { TogglePatch(); });
  item(RadialDirection::Left, m_textures[kResetCut], "Reset Cuts", [this] { ResetCuts(); });
  item(RadialDirection::Right, m_textures[kSlabOn],
       GetHandBoolSetting("useSlabClipping", right) ? "Use Plane Cuts" : "Use Slab Clipping",
       [this] { ToggleSlabClipping(); });
}

void CutPlane::Pulse() const {
  if (const NQ::VR::IControllerPtr& controller = GetTool()->GetController()) controller->SetHapticPulse(kActionPulse, 0);
}

// Moves on to the next plane object and unlocks the tool. The bound project advances by the same
// single step, which keeps both on matching planes as long as they started that way. Without a
// current project nothing happens, not even the pulse.
void CutPlane::NextCutplane() {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr) return;
  project->NextCutplaneObject();
  Pulse();
  m_isLocked = false;
  if (VoxelProject* const bound = BoundProject()) bound->NextCutplaneObject();
}

void CutPlane::ResetCuts() {
  if (VoxelProject* const project = CurrentProject()) {
    // BoundProject may be null, hence the test inside the loop; the current project is reset
    // first.
    for (VoxelProject* const target : {project, BoundProject()}) {
      if (target == nullptr) continue;
      target->ResetCutPlaneObject();
      target->SetHasOnScreenCutPlaneConfig(false);
    }
    m_isLocked = false;
  }
  if (MultiplayerClient* const client = GetCore() != nullptr ? GetCore()->GetMultiplayerClient() : nullptr) {
    // The client gets a full list of kPlaneCount zero vectors, not a list of length 0, so each
    // plane slot has an entry.
    std::vector<glm::vec4> empty(kPlaneCount, glm::vec4(0.0f));
    client->UpdateCutplanes(empty);
  }
  StoreKeyFrame();
  if (CutPlaneToolMenuHandler* const menu = CutMenu()) menu->MarkCutsChanged(true);
  Pulse();
}

// The setting is stored for this hand first, then the menu's checkbox and the radial item are
// brought into line with it. Either menu may be missing without affecting the setting. A cut in
// progress takes the new mode at its next UpdateCut.
void CutPlane::ToggleSlabClipping() {
  const bool on = !GetHandBoolSetting("useSlabClipping", IsRightHand());
  SetHandBoolSetting("useSlabClipping", IsRightHand(), on);
  if (CutPlaneToolMenuHandler* const menu = CutMenu()) menu->SetSlabClippingCheckbox(on);
  SetSlabClippingItem(on);
}

// Works like ToggleSlabClipping, but for the patch. The early return for a missing radial menu
// comes last on purpose: the setting and the checkbox are already up to date by then.
void CutPlane::TogglePatch() {
  const bool on = !GetHandBoolSetting("showPatch", IsRightHand());
  SetHandBoolSetting("showPatch", IsRightHand(), on);
  if (CutPlaneToolMenuHandler* const menu = CutMenu()) menu->SetPatchCheckbox(on);
  RadialMenuComponent* const radial = GetRadialMenuComponent(GetTool());
  if (radial == nullptr) return;
  radial->SetItemIcon(RadialDirection::Down, m_textures[on ? kPatchOff : kPatchOn]);
  radial->SetItemLabel(RadialDirection::Down, on ? "Hide Raw Data Patch" : "Show Raw Data Patch");
}

// Icon and label name what the next selection will do, not the present state: with slab clipping
// on, the item shows the OFF icon and "Use Plane Cuts".
void CutPlane::SetSlabClippingItem(bool on) {
  RadialMenuComponent* const radial = GetRadialMenuComponent(GetTool());
  if (radial == nullptr) return;
  radial->SetItemIcon(RadialDirection::Right, m_textures[on ? kSlabOff : kSlabOn]);
  radial->SetItemLabel(RadialDirection::Right, on ? "Use Plane Cuts" : "Use Slab Clipping");
}

// One dial step is a hundredth of the width range for this project's size and voxels: a range from
// 10 to 210 gives a step of 2. Without a project the step is 0, so a width changed by it stays as
// it was.
float CutPlane::GetSlabWidthStep() const {
  const VoxelProject* const project = CurrentProject();
  if (project == nullptr) return 0.0f;
  const ProjectIO::Project file = project->GetProjectFile();
  const SlabWidthRange range = SlabWidthRangeOf(file.GetProjectDimensions(), file.GetVoxelSize());
  return (range.highest - range.lowest) * 0.01f;
}

void CutPlane::StoreKeyFrame() const { RecaptureWorldStateKeyFrame(GetCore(), false); }

void CutPlane::Update(float) {
  if (!m_setUp) SetUp();
  Core* const core = GetCore();
  VoxelProject* const project = CurrentProject();
  if (project == nullptr) return;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const VRSelector* const selector = core->GetVRSelector();
  // With the virtual display the trigger is polled as well: once it is found up during a cut, the
  // state becomes what OnButtonUnpress would have set, so the cut ends even if no release event
  // arrives.
  if (selector != nullptr && selector->ShouldUseVirtualDisplay() && controller &&
      !IsButtonPressed(controller, CutPlaneButton::Trigger) && m_isCutting) {
    m_isLocked = true;
    m_isCutting = false;
  }
  // The dial is read before the controller test, so the slab width can change without a
  // controller; the blade, the cut and the outlines below need one.
  UpdateSlabDial();
  if (!controller) return;
  const glm::vec3 position = controller->GetPosition();
  const glm::mat4 orientation = controller->GetOrientation();
  // The blade is drawn whether or not the trigger is held, as a preview of where a cut would go.
  DrawCutPlane(ConfigManager::GetFloatVariable("cutplaneAngleOffset"), orientation, position, IsRightHand(),
               kLocalUserSlot);
  if (m_isCutting) UpdateCut(orientation, position);
  // Outlines come after the cut so that they show this frame's plane. They are left out of key
  // frame images and previews.
  if (!IsKeyFrameCapture(core) && !IsKeyFramePreviewCapture(core)) DrawOutlines();
}

// A forward step (the dial turned on, across 24 to 0 as well) narrows the
// slab; a backward one widens it.
void CutPlane::UpdateSlabDial() {
  const CutPlaneToolScene* const scene = CutScene();
  if (scene == nullptr) return;
  const int direction = CutPlaneDialDirection(scene->GetDialStep(), scene->GetPreviousDialStep(),
                                              CutPlaneToolScene::kDialSteps);
  if (direction == 0) return;
  // With a width of 50 and a step of 2, a direction of 1 gives 48 and a direction of -1 gives 52.
  // The result is not stored here but handed to the menu handler.
  const float width = GetHandFloatSetting("slabWidth", IsRightHand()) - static_cast<float>(direction) * GetSlabWidthStep();
  if (CutPlaneToolMenuHandler* const menu = CutMenu()) menu->SetSlabWidth(width);
  // Uses the plane left by the previous UpdateCut, which the cut later in the same Update
  // replaces.
  if (m_isCutting) ApplySlab();
  if (SwipeControlComponent* const swipe = GetTool()->GetSwipeControl()) swipe->NotifyHandler();
}

// Needs a current project, which Update has checked. Steps: find the blade's tip and tilt, move
// the plane's point to the patch centre if a patch is shown, convert to world space, cut, then
// draw the extras.
void CutPlane::UpdateCut(const glm::mat4& orientation, const glm::vec3& position) {
  VoxelProject& project = *CurrentProject();
  const bool right = IsRightHand();
  // The tip lies along the controller's negative z axis: a controller at the origin without
  // rotation has its tip at (0, 0, -0.07).
  const glm::vec3 tip = position - kCutPlaneTipDistance * glm::vec3(orientation[2]);
  const glm::mat4 tilted = TiltedBladeOrientation(orientation, ConfigManager::GetFloatVariable("cutplaneAngleOffset"));
  const bool orthogonal = project.GetOctree()->GetIsOrthogonalPatchesEnabled();
  // Orthogonal patches take precedence: while the octree has them enabled, this hand's "showPatch"
  // setting is ignored, so at most one kind is shown.
  const bool patch = !orthogonal && GetHandBoolSetting("showPatch", right);
  float patchSize = 0.0f;
  glm::vec3 point = tip;
  const ITransformation* const transformation = project.GetTransformation();
  if ((orthogonal || patch) && transformation != nullptr) {
    // The patch grows with the project's zoom relative to its fitted size: a setting of 0.2 at
    // scale 3 with a fit scale of 1.5 gives 0.4.
    patchSize = GetHandFloatSetting("slicePatchSize", right) * transformation->GetScale() / transformation->GetFitScale();
    point = tip + glm::vec3(tilted * glm::vec4(PatchCentreOffset(right, patchSize), 1.0f));
  }
  const NQ::VRWorldTransform& world = *GetCore()->GetVRWorldTransform();
  m_planePoint = world.TransformPoint(point);
  // The blade faces along its local negative y axis. The w of 0 keeps any translation out of the
  // direction, whereas the point above is transformed in full.
  m_planeNormal = glm::vec3(world.RotateMatrix(tilted) * glm::vec4(0.0f, -1.0f, 0.0f, 0.0f));
  if (GetHandBoolSetting("useSlabClipping", right))
    ApplySlab();
  else
    ApplyPlaneCut();
  if ((patch || orthogonal) && transformation != nullptr) ShowPatches(tilted, patchSize, patch, orthogonal);
  if (m_snapNormal) DrawSliceLabel();
}

// The caller guarantees a project with a transformation and a current m_planePoint. The centre is
// converted to the project's local space, while patchSize is passed on as UpdateCut computed it.
void CutPlane::ShowPatches(const glm::mat4& tilted, float patchSize, bool patch, bool orthogonal) {
  VoxelProject& project = *CurrentProject();
  const glm::vec3 centre = project.GetTransformation()->WorldToLocal(m_planePoint);
  const glm::mat4 frame = ComputePatchMatrix(tilted);
  if (patch) {
    if (CutPlaneToolScene* const scene = CutScene()) scene->RenderSlicePatch(centre, frame, patchSize);
  }
  if (orthogonal) project.GetOctree()->SetOrthogonalPatches(centre, frame, patchSize);
}

// Converts the stored world plane into one project's local space; that project must have a
// transformation. Snapping replaces only the normal, so the plane still passes through the blade's
// point and merely turns about it.
void CutPlane::BladePlaneIn(const VoxelProject& project, bool snap, glm::vec3& normal, glm::vec3& point) const {
  const ITransformation& transformation = *project.GetTransformation();
  point = transformation.WorldToLocal(m_planePoint);
  normal = ProjectNormalOfWorldNormal(transformation.GetCorrectedTransform(), m_planeNormal);
  if (snap) normal = SnapToAxis(normal);
}

void CutPlane::ApplyPlaneCut() {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr || project->GetTransformation() == nullptr) return;
  glm::vec3 normal(0.0f);
  glm::vec3 point(0.0f);
  BladePlaneIn(*project, m_snapNormal, normal, point);
  project->SetCutPlaneObject(PlaneThroughPoint(normal, point), true);
  VoxelProject* const bound = BoundProject();
  if (bound != nullptr && bound->GetTransformation() != nullptr) {
    // The plane is worked out again from world space because the bound project has a
    // transformation of its own; the current project's local numbers would describe another place
    // there. Snapping applies to the current project only.
    BladePlaneIn(*bound, false, normal, point);
    bound->SetCutPlaneObject(PlaneThroughPoint(normal, point), true);
  }
  if (MultiplayerClient* const client = GetCore()->GetMultiplayerClient()) {
    // Read back after SetCutPlaneObject, so the list sent includes the plane just set along with
    // the other planes.
    std::vector<glm::vec4> planes = project->GetOctree()->GetCutPlaneList();
    client->UpdateCutplanes(planes);
  }
  StoreKeyFrame();
  if (CutPlaneToolMenuHandler* const menu = CutMenu()) menu->MarkCutsChanged(true);
}

void CutPlane::ApplySlab() {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr || project->GetTransformation() == nullptr) return;
  const ITransformation& transformation = *project->GetTransformation();
  glm::vec3 normal(0.0f);
  glm::vec3 point(0.0f);
  BladePlaneIn(*project, m_snapNormal, normal, point);
  // The setting is scaled to a world length, since the offset is added in world space: a width of
  // 0.1 at scale 2 puts the far point 0.2 along the normal. Converting that point to local space
  // afterwards accounts for the project's rotation and scale.
  const float width = GetHandFloatSetting("slabWidth", IsRightHand()) * transformation.GetScale();
  const glm::vec3 far = transformation.WorldToLocal(m_planePoint + width * m_planeNormal);
  // The near plane's point and normal come from BladePlaneIn, so with snapping on the slab lies
  // along an axis although the far point was offset along the unsnapped normal.
  const CutPlaneSlab slab = MakeCutPlaneSlab(normal, point, far);
  project->SetSlab(slab.nearPlane, slab.farPlane, true);
  if (VoxelProject* const bound = BoundProject()) bound->SetSlab(slab.nearPlane, slab.farPlane, false);
  StoreKeyFrame();
}

// Pose and user slot are parameters, so blades other than the local user's can be drawn too. That
// matters for key frames: a capture leaves out only the local user's blade, a preview leaves out
// every blade.
void CutPlane::DrawCutPlane(float angleDegrees, const glm::mat4& orientation, const glm::vec3& position,
                            bool rightHand, int userSlot) const {
  Core* const core = GetCore();
  if (core == nullptr || core->GetGeometryRenderer() == nullptr) return;
  if ((IsKeyFrameCapture(core) && userSlot == kLocalUserSlot) || IsKeyFramePreviewCapture(core)) return;
  const BladeTriangle blade = ComputeBladeTriangle(angleDegrees, orientation, position, rightHand);
  const NQ::VRWorldTransform& world = *core->GetVRWorldTransform();
  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  // The triangle is computed in the controller's tracking space, so each corner is moved to world
  // space before it is added. The texture is set once the three corners are in, and the End call
  // closes the triangle.
  for (const glm::vec3& corner : {blade.tip1, blade.tip2, blade.base})
    renderer.AddVertex(world.TransformPoint(corner), 0.0f, glm::ivec4(0));
  renderer.SetBillboardTexture(m_textures[kBlade], glm::ivec2(1, 1), glm::ivec2(0, 0));
  renderer.EndTexturedTriangles(false);
}

void CutPlane::DrawOutlines() const {
  if (m_showAll) {
    for (int index = 0; index < kPlaneCount; ++index) DrawPlaneOutline(index);
    return;
  }
  // Only the plane currently selected is outlined; the project pointer is used untested because
  // Update returns earlier without one.
  DrawPlaneOutline(CurrentProject()->GetOctree()->GetCutplaneIndex());
}

// One distinct point (a plane touching the box at a corner) draws nothing.
void CutPlane::DrawPlaneOutline(int index) const {
  VoxelProject* const project = CurrentProject();
  // Two projects are involved: the planes and the box come from the current project, the colours
  // from the cut plane manager of the Core's main project.
  BaseProject* const main = GetCore()->GetProject();
  if (project == nullptr || main == nullptr || main->GetCutPlaneManager() == nullptr ||
      project->GetTransformation() == nullptr)
    return;
  GeometryRenderer* const renderer = project->GetGrFront();
  UserGeometrySync* const sync = GetCore()->GetUserGeometrySync();
  const std::vector<glm::vec4> planes = project->GetOctree()->GetCutPlaneList();
  // DrawOutlines may ask for kPlaneCount planes while the list is shorter; an index past its end
  // draws nothing.
  if (renderer == nullptr || index < 0 || static_cast<size_t>(index) >= planes.size()) return;
  const ITransformation& transformation = *project->GetTransformation();
  const BoundingBox bounds = transformation.GetBoundingBox();
  const glm::ivec4 colour(main->GetCutPlaneManager()->GetColor(index));
  const std::vector<glm::vec3> points = PlaneOutlinePoints(planes[index], bounds.minimum, bounds.maximum, m_snapNormal);
  if (points.size() < 2) return;
  // Vertices are in local space, so the dash length is converted too: dashes keep their world
  // length of 0.05 however large the project is shown.
  const float dash = transformation.WorldLengthToLocal(kOutlineDashWorldLength);
  for (size_t i = 0; i < points.size(); ++i) {
    const glm::vec3& start = points[i];
    // The modulo closes the polygon: four points give the edges 0-1, 1-2, 2-3 and 3-0.
    const glm::vec3 segment = points[(i + 1) % points.size()] - start;
    const float length = glm::length(segment);
    // Divides by the edge's length, so neighbouring points must differ; two equal ones would give
    // an undefined direction.
    const glm::vec3 direction = segment / length;
    for (const auto& [from, to] : SplitIntoDashes(length, dash)) {
      renderer->AddVertex(start + from * direction, kOutlineLineSize, colour);
      renderer->AddVertex(start + to * direction, kOutlineLineSize, colour);
      // Lines are ended after each pair of vertices, otherwise the gaps between dashes would be
      // joined up.
      if (sync != nullptr) sync->EndLines();
      renderer->EndLines();
    }
  }
}

// Names the slice under the blade and draws the text as a billboard beside the controller. It
// reads m_planePoint and m_planeNormal, so it has to follow their update in UpdateCut.
void CutPlane::DrawSliceLabel() const {
  const VoxelProject& project = *CurrentProject();
  Core* const core = GetCore();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  LabelTextureFactory* const labels = core->GetLabelTextureFactory();
  TextEngine& engine = TextEngine::GetInstance();
  if (labels == nullptr || core->GetGeometryRenderer() == nullptr || !controller) return;
  glm::vec3 normal(0.0f);
  glm::vec3 point(0.0f);
  // Snapping is forced here because a slice number only makes sense along one axis; the point's
  // coordinate on that axis, with the voxel size and voxel count there, gives the number.
  BladePlaneIn(project, true, normal, point);
  const int axis = DominantAxisIndex(normal);
  const ProjectIO::Project file = project.GetProjectFile();
  const std::string text = SliceLabelText(
      axis, SliceNumberAt(point[axis], file.GetVoxelSize()[axis], file.GetProjectDimensionsInUnitVoxels()[axis]));
  const int font = engine.GetFontIndex("ScaleBar");
  const glm::ivec2 size = engine.MeasureString(text, kSliceLabelWhite, font);
  const NQ::TexturePtr texture = labels->GetLabelTexture(text, glm::vec4(kSliceLabelWhite), glm::vec4(0.0f), font, size, false);
  const glm::mat4& orientation = controller->GetOrientation();
  // Starting at the tip, the label moves 0.0825 back along the controller's z axis, towards the
  // hand, and 0.075 along negative x. The axes are normalised so that only the constants set the
  // distances.
  const glm::vec3 position = GetControllerTipPosition(controller) +
                             kSliceLabelForward * glm::normalize(glm::vec3(orientation[2])) -
                             kSliceLabelSide * glm::normalize(glm::vec3(orientation[0]));
  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  renderer.AddVertex(position, kSliceLabelSize, kSliceLabelWhite);
  // Half the size as origin centres the text on the vertex: a label of 120 by 20 pixels is
  // anchored at (60, 10).
  renderer.SetBillboardTexture(texture, size, size / 2);
  renderer.EndBillboards();
}

// Gives the patch its frame in project space, or the identity without a project or transformation.
// Unsnapped, the blade's world rotation is carried through the inverse model transform, so the
// patch turns with the hand.
glm::mat4 CutPlane::ComputePatchMatrix(const glm::mat4& tilted) const {
  const VoxelProject* const project = CurrentProject();
  if (project == nullptr || project->GetTransformation() == nullptr) return glm::mat4(1.0f);
  const ITransformation& transformation = *project->GetTransformation();
  const glm::mat4 inverseModel = transformation.GetInverseCorrectedTransform();
  if (!m_snapNormal) return inverseModel * GetCore()->GetVRWorldTransform()->RotateMatrix(tilted);
  const glm::vec3 axis = SnapToAxis(ProjectNormalOfWorldNormal(transformation.GetCorrectedTransform(), m_planeNormal));
  // Snapped, the argument tilted is not used: the hand counts only through m_planeNormal, so
  // twisting the blade about its normal does not turn the patch. The factors apply from right to
  // left and cannot be swapped.
  return SnappedPatchFrame(axis) * inverseModel * transformation.GetRotation();
}
