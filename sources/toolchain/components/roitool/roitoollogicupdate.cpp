// The ROI tool's per-frame work: the surface review prompt, painting and
// the strokes sent to the room, the brush and tip markers, the box handles
// within reach and their drags, the two-controller gesture that hides the
// mask layer during a proofreading session, and the mode icon beside the
// controller.
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/voxels/maskproofing/maskprooflogger.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "misc/colorpalette.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/labeltexturefactory.h"
#include "toolchain/components/roitool/roitoolscene.h"
#include "toolchain/components/defaulttooldevices.h"
#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/hexaradialmenucomponent.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using RoiUpdateButton = NQ::VR::IController::Button;

// These sizes are used at the controller tip's world position and are not divided by the project
// scale, so the markers keep their size when the volume is scaled.
constexpr float kRoiTipSphereSize = 0.004f;
constexpr float kRoiPointerSize = 0.003f;
constexpr float kRoiHandleSphereSize = 0.0075f;
constexpr float kRoiHeldColourFactor = 0.75f;
// Serves twice in DrawBrush: as the distance between the flat disc's two end points and as the
// size of the second point.
constexpr float kRoiFlatDiscOffset = 0.001f;
constexpr float kRoiFlatCubeDepth = 0.0005f;
constexpr float kRoiLabelVertexSize = 0.0004f;
constexpr int kRoiPaletteSize = 24;
constexpr int kRoiSurfaceViewA = 11;
constexpr int kRoiSurfaceViewB = 10;
// Compared with the "ROIBrushType" setting. Any other value is drawn as a sphere, or as a disc
// while the flat stroke flag is set.
constexpr int kRoiCubeBrush = 1;
const glm::ivec4 kRoiResizableTipColour(200, 100, 0, 255);
const glm::ivec4 kRoiSelectTipColour(200, 200, 200, 255);
const glm::ivec4 kRoiDeleteTipColour(255, 0, 0, 255);
const glm::ivec4 kRoiDilateTipColour(0, 0, 255, 255);
const glm::ivec4 kRoiPointerColour(255, 0, 0, 127);
const glm::ivec4 kRoiEraserColour(255, 255, 255, 255);
const glm::ivec4 kRoiWhite(255, 255, 255, 255);
const glm::ivec4 kRoiClear(0, 0, 0, 0);
const glm::ivec4 kRoiHandleNear(255, 15, 15, 235);
const glm::ivec4 kRoiHandleFar(15, 15, 255, 235);
const glm::ivec4 kRoiHandleGrabbable(25, 235, 15, 255);

// True for both kinds of key frame capture, so that the tool's markers stay out of captured
// images. Update already returns early for the preview kind; during a full capture painting and
// dragging go on and only the drawing is skipped.
bool IsRoiCapturing(const Core* core) { return IsKeyFrameCapture(core) || IsKeyFramePreviewCapture(core); }

}  // namespace

// UpdateSurfaceReview has to run first: it clears m_sceneMode and settles m_surfacePromptShown,
// which the branches after it test. DrawModeIcon has to run last, because the steps in between
// choose the scene mode it draws.
void RoiToolLogic::Update(float) {
  Core* const core = GetTool()->GetCore();
  VoxelProject* const project = CurrentProject();
  ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  ToolScene* const scene = GetTool()->GetScene();
  // Without an ROI to act on, or during a preview capture, the tool withdraws everything it shows
  // and does no other work this frame.
  if (roi == nullptr || IsKeyFramePreviewCapture(core)) {
    if (scene != nullptr) scene->SetShowIndicator(false);
    if (m_surfacePromptShown) {
      // Only the views are hidden here; the pending review flag stays set. Once normal frames
      // resume, UpdateSurfaceReview finds the prompt ready but not shown and opens it again.
      m_surfacePromptShown = false;
      if (VirtualDisplay* const display = core != nullptr ? core->GetVirtualDisplay() : nullptr) {
        display->SetViewVisible(kRoiSurfaceViewA, false);
        display->SetViewVisible(kRoiSurfaceViewB, false);
      }
    }
    // Forgetting the held trigger keeps painting or merging from resuming by itself when the ROI
    // comes back.
    m_triggerHeld = false;
    return;
  }
  UpdateSurfaceReview(*project);
  const bool locked = roi->GetLocked();
  const bool resizing = roi->GetIsResizingMaskOctree();
  GetTool()->SetLabelState(locked ? 1 : 0);
  // Both branches run in one frame when the ROI is locked and resizing: the mask step then draws
  // only the tip marker and the box step does the editing. With the prompt up on a locked ROI only
  // the box step runs, and unless the box is resizing it clears the handle highlights.
  if (locked && !m_surfacePromptShown) UpdateMaskWork(*project, *roi, resizing);
  if (!locked || m_surfacePromptShown || resizing) UpdateBoxHandles(*project, *roi, locked, resizing);
  const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
  if (renderer != nullptr) {
    // The gesture counts only while a proofreading session runs. When the session stops with the
    // layer still hidden by the gesture, the layer is shown again once and the flag cleared, so it
    // does not stay hidden with no gesture left to restore it.
    if (renderer->GetMaskProofLogger().GetSessionState() == MaskProofLogger::kRunning) {
      UpdateMaskLayerGesture();
    } else if (m_maskLayerHiddenByGesture) {
      renderer->SetShowMaskLayer(true);
      m_maskLayerHiddenByGesture = false;
    }
  }
  DrawModeIcon();
}

void RoiToolLogic::UpdateSurfaceReview(VoxelProject& project) {
  const MeshManager* const meshes = project.GetMeshManager();
  // A pending review has two stages: while meshes are being built or wait for intensities the
  // indicator shows, and after that the prompt does. Without a mesh manager there is nothing to
  // wait for, so the prompt is ready at once.
  const bool creating =
      s_surfaceReviewPending && meshes != nullptr && (meshes->IsBusy() || meshes->GetWaitingForIntensities());
  const bool ready = s_surfaceReviewPending && !creating;
  m_sceneMode = kSceneNothing;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  // The prompt is about to close. The radial menu gets a touchpad release first, so that a press
  // begun under the prompt does not stay open across the change.
  if (controller && m_surfacePromptShown && !ready) {
    if (HexaRadialMenuComponent* const menu = GetHexaRadialMenuComponent(GetTool()))
      menu->OnButtonUnpress(controller, nullptr, RoiUpdateButton::Touchpad);
  }
  // Acts only when the state changes, so the prompt is not reopened or closed again on each frame.
  if (ready != m_surfacePromptShown) ShowSurfacePrompt(ready);
  m_surfacePromptShown = ready;
  if (ToolScene* const scene = GetTool()->GetScene()) scene->SetShowIndicator(creating);
}

glm::ivec4 RoiToolLogic::BrushColour(const ROIManager& roi) const {
  if (m_erasing) return kRoiEraserColour;
  const uint16_t id = roi.GetMaskID();
  const uint32_t packed = roi.GetMaskColorByID(id);
  // The colour is packed with red in the lowest byte: 0x804020 gives red 32, green 64, blue 128.
  // The top byte is ignored and alpha is always 255. A packed value of 0 means no colour of its
  // own and falls through to the palette.
  if (packed != 0) return {packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, 255};
  // Ids wrap around the 24 palette entries starting from 1: id 1 gives entry 1, id 24 gives 24 and
  // id 25 gives 1 again. Id 0 gives entry 0, since -1 % 24 is -1 in C++.
  return glm::ivec4(glm::ivec3(GetVec3Color(((id - 1) % kRoiPaletteSize) + 1)), 255);
}

// Called only while the ROI is locked and the prompt is closed. The held trigger acts first, so a
// stroke made in this frame is requested before the preview blocks are handled below.
void RoiToolLogic::UpdateMaskWork(VoxelProject& project, ROIManager& roi, bool resizing) {
  Core* const core = GetTool()->GetCore();
  const glm::ivec4 colour = BrushColour(roi);
  const int mode = roi.GetMaskEditMode();
  const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
  // These actions repeat on every frame the trigger stays down. Merging waits until a first mask
  // has been picked, and the stored callbacks must be set by then, because calling an empty
  // std::function throws.
  if (m_triggerHeld && !resizing) {
    if (mode == kPaintMode)
      PaintStep(project, roi);
    else if (mode == kMergeMode && renderer != nullptr && renderer->GetMaskEdit().GetFirstPickedMaskID() != 0)
      m_onMerge();
    else if (mode == kDeleteMode)
      m_onDelete();
  }
  OctreeDriver* const octree = project.GetOctree();
  // Stands before the early return for resizing, so the volume count and the readout are also
  // refreshed while the box is being resized.
  if (roi.ResetNeedRunCountShader()) {
    if (octree != nullptr) octree->SetCountVolume(true);
    if (RoiToolScene* const scene = RoiScene()) scene->RefreshReadout(true, true);
  }
  // True only with an octree present, so the uses of octree guarded by it below need no null test
  // of their own.
  const bool preview = renderer != nullptr && renderer->GetMaskPreviewFlag() && octree != nullptr;
  if (resizing) {
    // Mode -1 tells DrawTipSphere to keep the colour passed in; the real edit modes replace it
    // with their own.
    if (!IsRoiCapturing(core)) DrawTipSphere(-1, kRoiTipSphereSize, kRoiResizableTipColour);
    if (mode == kPaintMode && preview) octree->HandleUpdatedMaskBlocks(true);
    return;
  }
  // Painting draws its brush and returns, while the other modes share the tip sphere after the
  // switch. Dilate reaches the default case: it gets a blue sphere but leaves the scene mode at
  // nothing.
  switch (mode) {
    case kPaintMode:
      m_sceneMode = m_erasing ? kSceneErase : kScenePaint;
      if (!IsRoiCapturing(core)) DrawBrush(project, colour);
      if (preview) octree->HandleUpdatedMaskBlocks(true);
      return;
    case kSelectMode:
      m_sceneMode = kSceneSelect;
      break;
    case kMergeMode:
      m_sceneMode = kSceneMerge;
      break;
    case kDeleteMode:
      m_sceneMode = kSceneDelete;
      break;
    default:
      break;
  }
  if (!IsRoiCapturing(core)) DrawTipSphere(mode, kRoiTipSphereSize, glm::ivec4(0));
}

void RoiToolLogic::DrawTipSphere(int mode, float size, const glm::ivec4& colour) {
  Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core != nullptr ? core->GetGeometryRenderer() : nullptr;
  if (renderer == nullptr) return;
  glm::ivec4 drawn = colour;
  const std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
  switch (mode) {
    case kSelectMode:
      drawn = kRoiSelectTipColour;
      break;
    case kMergeMode: {
      // The merge marker is dark yellow (51) until the first mask is picked and bright yellow
      // (255) while the second one is awaited.
      const int t = dvr != nullptr && dvr->GetMaskEdit().GetFirstPickedMaskID() != 0 ? 255 : 51;
      drawn = glm::ivec4(t, t, 0, 255);
      break;
    }
    case kDeleteMode:
      drawn = kRoiDeleteTipColour;
      break;
    case kDilateMode:
      drawn = kRoiDilateTipColour;
      break;
    case -1:
      break;
    default:
      drawn = kRoiClear;
      break;
  }
  renderer->AddVertex(GetControllerTipPosition(GetTool()->GetController()), size, drawn);
  // Vertices are only collected by AddVertex; the End call that follows decides their shape. Each
  // batch must therefore be closed before vertices for another shape are added.
  renderer->EndSpheres();
}

glm::mat4 RoiToolLogic::BrushTransform(const VoxelProject& project) const {
  const ITransformation* const transformation = project.GetTransformation();
  const glm::mat4 rotation = transformation != nullptr ? transformation->GetRotation() : glm::mat4(1.0f);
  // Read from right to left: a direction in the project's axes is turned into world axes and then
  // into the controller's. When project and controller are turned alike, the rotation part is the
  // identity.
  return glm::inverse(GetControllerWorldMatrix(GetTool()->GetController())) * rotation;
}

void RoiToolLogic::PaintStep(VoxelProject& project, ROIManager& roi) {
  m_sceneMode = m_erasing ? kSceneErase : kScenePaint;
  const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
  if (renderer == nullptr) return;
  const ITransformation* const transformation = project.GetTransformation();
  const glm::vec3 tipW = GetControllerTipPosition(GetTool()->GetController());
  const glm::vec3 tipP = transformation != nullptr ? transformation->WorldToLocal(tipW) : tipW;
  // The brush radius is kept in world metres but strokes are in project units. At scale 0.5 a 0.02
  // m brush paints with radius 0.04. A missing or non-positive scale counts as 1, which avoids a
  // division by zero.
  const float scale = transformation != nullptr && transformation->GetScale() > 0.0f ? transformation->GetScale() : 1.0f;
  const float radius = m_brushRadius / scale;
  const int brushType = ConfigManager::GetIntVariable("ROIBrushType");
  MaskEditState& edit = renderer->GetMaskEdit();
  const bool flat = edit.GetFlatStroke();
  const glm::mat4 transform = BrushTransform(project);
  // A flat cube keeps to the project's axes whatever way the controller is held, which matches the
  // box DrawBrush shows. Rotation and mask id are set before the stroke that uses them is
  // requested.
  if (brushType == kRoiCubeBrush) edit.SetCubeRotation(flat ? glm::mat4(1.0f) : transform);
  edit.SetMaskID(roi.GetMaskID());
  edit.RequestMaskStroke(tipP, radius, m_erasing, brushType);
  if (renderer->GetMaskPreviewFlag() && project.GetOctree() != nullptr)
    project.GetOctree()->ResetMaskRasterUpdated(false);
  MultiplayerClient* const client = GetTool()->GetCore()->GetMultiplayerClient();
  // The local stroke is already requested at this point, so painting works without a room. The
  // room gets position and radius in project units, which do not depend on how this user has
  // scaled the volume.
  if (client == nullptr || !client->IsActiveState()) return;
  client->UpdateRoiMask(
      MakeMaskStroke(tipP, radius, MaskStrokeFlags(roi.GetMaskID(), m_erasing, flat), transform, brushType));
}

void RoiToolLogic::DrawBrush(const VoxelProject& project, glm::ivec4 colour) {
  GeometryRenderer* const renderer = GetTool()->GetCore()->GetGeometryRenderer();
  const std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
  if (renderer == nullptr) return;
  if (m_triggerHeld) {
    // The brush darkens to three quarters while the trigger is held, for example 200 becomes 150.
    // Alpha is left alone.
    colour = glm::ivec4(glm::ivec3(glm::vec3(colour) * kRoiHeldColourFactor), colour.a);
  }
  const glm::vec3 tip = GetControllerTipPosition(GetTool()->GetController());
  const bool flat = dvr != nullptr && dvr->GetMaskEdit().GetFlatStroke();
  const ITransformation* const transformation = project.GetTransformation();
  const glm::mat4 rotation = transformation != nullptr ? transformation->GetRotation() : glm::mat4(1.0f);
  // Not divided by the project scale as in PaintStep, because the brush is drawn in world space.
  const float r = m_brushRadius;
  if (ConfigManager::GetIntVariable("ROIBrushType") == kRoiCubeBrush) {
    // A flat cube lies across the project's z axis; a full one turns with
    // the controller.
    const glm::mat4 orientation = flat ? rotation : glm::mat4(glm::mat3(GetControllerWorldMatrix(GetTool()->GetController())));
    // The mat3 cast above drops the controller's own position, so the box is centred on the tip.
    // The scale applied next acts along the box's own axes, before it is turned and moved.
    const glm::mat4 box = glm::translate(glm::mat4(1.0f), tip) * orientation;
    renderer->AddBox(glm::scale(box, glm::vec3(r, r, flat ? kRoiFlatCubeDepth : r)), colour);
    renderer->EndBoxes();
    return;
  }
  renderer->AddVertex(tip, r, colour);
  if (!flat) {
    renderer->EndSpheres();
    return;
  }
  // The flat brush is a cylinder between two points 0.001 apart along the project's z axis, which
  // makes it a thin disc lying in the project's xy plane.
  const glm::vec3 z = glm::vec3(rotation[2]);
  renderer->AddVertex(tip + kRoiFlatDiscOffset * z, kRoiFlatDiscOffset, colour);
  renderer->EndCylinders();
}

void RoiToolLogic::UpdateBoxHandles(VoxelProject& project, ROIManager& roi, bool locked, bool resizing) {
  Core* const core = GetTool()->GetCore();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  // Catches a release that arrived without an event: when the trigger reads below the pressed
  // level, the normal release handler is run. This comes first so that a finished box or drag is
  // not moved again in the same frame.
  if (controller && m_triggerHeld && ButtonState(controller, RoiUpdateButton::Trigger) < NQ::VR::kButtonPressed)
    OnButtonUnpress(controller, OtherController(), RoiUpdateButton::Trigger);
  const glm::vec3 tipP = GetControllerTipPositionInProject(controller);
  if (m_drawingBox) {
    // The anchor stays fixed while the other corner follows the tip, so the box is reshaped on
    // each frame until the drawing ends.
    roi.SetRoiBB(m_boxAnchor, tipP, true);
    roi.SetPerformRoi(true);
  } else if (!roi.GetRoiCorners().empty() && !m_draggingCorner && !m_draggingEdge) {
    // Skipped during a drag, so that the search for the nearest handle cannot switch the highlight
    // to another corner or edge while one is being moved.
    HighlightHandles(project, roi, !locked || resizing);
  }
  GeometryRenderer* const renderer = core != nullptr ? core->GetGeometryRenderer() : nullptr;
  if (!IsRoiCapturing(core) && renderer != nullptr) {
    renderer->AddVertex(GetControllerTipPosition(controller), kRoiPointerSize, kRoiPointerColour);
    // Called while the pointer's vertex is still in the open batch; the renderer's own EndSpheres
    // on the next line closes it.
    if (UserGeometrySync* const sync = core->GetUserGeometrySync()) sync->EndSpheres();
    renderer->EndSpheres();
  }
  // The order decides the icon: this replaces a corner or edge mode set by HighlightHandles, and
  // DragHandles below replaces it in turn while a handle is held.
  if (!resizing && !locked) m_sceneMode = kSceneNewRoi;
  DragHandles(project, roi);
  // Copies the box to the attached project's ROI when it differs from the current one. This must
  // come before m_boxChanged is cleared below, or a finished change would not reach the attached
  // project.
  if (core != nullptr && core->HasBoundProject() && (m_boxChanged || m_draggingCorner || m_draggingEdge)) {
    VoxelProject* const bound = core->GetAttachedProject();
    ROIManager* const boundRoi = bound != nullptr && bound != &project ? bound->GetROIManager() : nullptr;
    if (boundRoi != nullptr) {
      boundRoi->SetRoiBB(roi.GetMin(), roi.GetMax(), true);
      boundRoi->SetPerformRoi(true);
    }
  }
  if (m_boxChanged) {
    roi.SetPerformRoi(true);
    m_boxChanged = false;
  }
}

glm::ivec4 RoiToolLogic::HandleColour(float distance) {
  if (distance < kHandleGrab) return kRoiHandleGrabbable;
  // The factor is 1 / (0.2 - 0.03), so t runs from 0 at the grab distance to 1 at the reach. At
  // 0.115 m t is about 0.5, giving roughly (135, 15, 135, 235). From 0.2 on t would pass 1 and the
  // channels leave the two end colours, so callers must check the reach first.
  const float t = (distance - kHandleGrab) * 5.882353f;
  return glm::ivec4(glm::vec4(kRoiHandleNear) + (glm::vec4(kRoiHandleFar) - glm::vec4(kRoiHandleNear)) * t);
}

int RoiToolLogic::FindNearestPoint(const glm::vec3& p, const std::vector<glm::vec3>& points) {
  int nearest = -1;
  float best = 0.0f;
  for (size_t i = 0; i < points.size(); ++i) {
    const float d = glm::distance(p, points[i]);
    // The first point is taken whatever its distance, so best needs no large starting value. An
    // equal distance later on does not replace an earlier point.
    if (nearest >= 0 && d >= best) continue;
    nearest = static_cast<int>(i);
    best = d;
  }
  return nearest;
}

void RoiToolLogic::HighlightHandles(const VoxelProject& project, ROIManager& roi, bool may) {
  // While the other hand draws or drags, this hand leaves the highlights and m_nearHandle as they
  // were.
  if (OtherHandBusy()) return;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const glm::vec3 tipP = GetControllerTipPositionInProject(controller);
  const glm::vec3 tipW = GetControllerTipPosition(controller);
  const ITransformation* const transformation = project.GetTransformation();
  const glm::mat4 model = transformation != nullptr ? transformation->GetCorrectedTransform() : glm::mat4(1.0f);
  const std::vector<glm::vec3> corners = roi.GetRoiCorners();
  std::vector<glm::vec3> mids;
  // An edge is grabbed at its midpoint, so each edge is reduced to one point that can be searched
  // like a corner.
  for (const auto& [a, b] : roi.GetRoiEdges()) mids.push_back((a + b) * 0.5f);
  const int ci = FindNearestPoint(tipP, corners);
  const int ei = FindNearestPoint(tipP, mids);
  const glm::vec3 cw = ci >= 0 ? glm::vec3(model * glm::vec4(corners[ci], 1.0f)) : glm::vec3(0.0f);
  const glm::vec3 ew = ei >= 0 ? glm::vec3(model * glm::vec4(mids[ei], 1.0f)) : glm::vec3(0.0f);
  // The nearest handle is looked up in project units, but its distance is measured in the world
  // because the reach and grab limits are metres. A missing handle gets exactly 0.2, which fails
  // the reach test below.
  const float dc = ci >= 0 ? glm::distance(cw, tipW) : kHandleReach;
  const float de = ei >= 0 ? glm::distance(ew, tipW) : kHandleReach;
  const bool hand = GetHand();
  // A corner wins a tie with an edge. The sphere appears within 0.2 m, but the handle is
  // highlighted only within 0.03 m: a corner at 0.1 m with the nearest edge at 0.15 m shows a
  // coloured sphere and highlights nothing.
  if (dc < kHandleReach && dc <= de && may) {
    roi.HighlightCorner(dc < kHandleGrab ? ci : -1, hand);
    if (dc < kHandleGrab) m_sceneMode = kSceneCorner;
    m_nearHandle = true;
    roi.HighlightEdge(-1, hand);
    DrawHandleSphere(cw, HandleColour(dc));
  } else if (de < kHandleReach && may) {
    roi.HighlightEdge(de < kHandleGrab ? ei : -1, hand);
    if (de < kHandleGrab) m_sceneMode = kSceneEdge;
    m_nearHandle = true;
    roi.HighlightCorner(-1, hand);
    DrawHandleSphere(ew, HandleColour(de));
  } else {
    // Also reached when editing is not allowed, so highlights left from before the ROI was locked
    // are cleared.
    roi.HighlightCorner(-1, hand);
    roi.HighlightEdge(-1, hand);
    m_nearHandle = false;
  }
}

void RoiToolLogic::DrawHandleSphere(const glm::vec3& at, const glm::ivec4& colour) {
  GeometryRenderer* const renderer = GetTool()->GetCore()->GetGeometryRenderer();
  if (renderer == nullptr || IsRoiCapturing(GetTool()->GetCore())) return;
  renderer->AddVertex(at, kRoiHandleSphereSize, colour);
  renderer->EndSpheres();
}

void RoiToolLogic::DragHandles(VoxelProject& project, ROIManager& roi) {
  if (!m_draggingCorner && !m_draggingEdge) return;
  glm::vec3 tipP = GetControllerTipPositionInProject(GetTool()->GetController());
  m_boxAnchor = tipP;
  if (m_draggingCorner) {
    // Only the tip and the hand are passed, not a corner index; each hand has its own highlighted
    // corner.
    roi.DragCorner(tipP, GetHand());
    roi.SetPerformRoi(true);
    m_sceneMode = kSceneCorner;
    // Only a corner drag updates the finest fixed level here, and it is also the only drag for
    // which DrawModeIcon writes the resolution label.
    if (OctreeDriver* const octree = project.GetOctree()) octree->UpdateMaxFixedLevelByRoi(roi.GetMin(), roi.GetMax());
    return;
  }
  roi.DragEdge(tipP, GetHand());
  roi.SetPerformRoi(true);
  m_sceneMode = kSceneEdge;
}

// The layer comes back once the hands part again; the flag then clears, so
// a later choice to hide the layer from a menu sticks.
void RoiToolLogic::UpdateMaskLayerGesture() {
  const std::shared_ptr<DenseVoxelRenderer> renderer = Renderer();
  const NQ::VR::IControllerPtr& own = GetTool()->GetController();
  const NQ::VR::IControllerPtr other = OtherController();
  if (renderer == nullptr || !own || !other) return;
  const float distance = glm::distance(own->GetPosition(), other->GetPosition());
  // The flag is set only when this gesture did the hiding. A layer already hidden from a menu, or
  // by the other hand's logic, is not claimed and so is not shown again here. Exactly 0.15 m
  // counts as apart.
  if (distance < kGestureDistance && renderer->GetShowMaskLayer()) {
    m_maskLayerHiddenByGesture = true;
    renderer->SetShowMaskLayer(false);
    own->SetHapticPulse(2.0f, 0);
    other->SetHapticPulse(2.0f, 0);
  } else if (distance >= kGestureDistance && m_maskLayerHiddenByGesture) {
    renderer->SetShowMaskLayer(true);
    m_maskLayerHiddenByGesture = false;
  }
}

void RoiToolLogic::DrawModeIcon() {
  Core* const core = GetTool()->GetCore();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const char* const icon = ModeIconName(m_sceneMode);
  GeometryRenderer* const renderer = core != nullptr ? core->GetGeometryRenderer() : nullptr;
  if (icon == nullptr || !controller || renderer == nullptr || IsRoiCapturing(core)) return;
  const glm::mat4 pose = GetControllerWorldMatrix(controller);
  const glm::vec3 x(pose[0]), z(pose[2]);
  // Placed from the tip along the controller's axes.
  const glm::vec3 tip = GetControllerTipPosition(controller);
  const bool labels = ConfigManager::GetBoolVariable("showButtonLabels");
  const glm::vec3 corner = ModeIconCorner(pose, tip, labels);
  // Read from above with the controller's forward (-z) up: the corner is the
  // icon's upper left, and its file's rows, top first, run back along z. The
  // plane tints the icon by its corners' colour, so they are white.
  renderer->AddVertex(corner, 0.0f, kRoiWhite);
  renderer->AddVertex(corner + 0.05f * z, 0.0f, kRoiWhite);
  renderer->AddVertex(corner + 0.05f * x, 0.0f, kRoiWhite);
  // Textures are looked up only with a current GL context; without one a null texture is passed
  // on.
  const NQ::TexturePtr texture =
      HasCurrentGLContext() ? NQ::TextureManager::GetInstance().GetTexture(icon, false) : nullptr;
  renderer->SetBillboardTexture(texture, {256, 256}, {0, 0});
  renderer->EndPlanes();
  VoxelProject* const project = CurrentProject();
  if (m_sceneMode != kSceneCorner || !m_draggingCorner || project == nullptr || project->GetOctree() == nullptr)
    return;
  // An invalid project file counts as height 0. With height 5 and fixed level 2 the label reads "3
  // of 6".
  const int height = project->GetProjectFile().Valid() ? project->GetProjectFile().GetPyramidHeight() : 0;
  // Given along the controller's axes and turned into world space below. The label moves by the
  // same 0.04 m as the icon when button labels show, and z = 0.05 puts it level with the icon's
  // middle (0.025 + 0.025).
  const glm::vec3 offset(labels ? 0.155f : 0.115f, 0.01f, 0.05f);
  DrawModeLabel(MaxResolutionLabel(project->GetOctree()->GetMaxFixedLevel(), height),
                tip + glm::mat3(pose) * offset);
}

glm::vec3 RoiToolLogic::ModeIconCorner(const glm::mat4& pose, const glm::vec3& tip, bool showButtonLabels) {
  // With its width of 0.05 m the icon covers 0.03 to 0.08 m beside the tip, or 0.07 to 0.12 m when
  // the button labels need the nearer space.
  const float along = showButtonLabels ? 0.07f : 0.03f;
  return tip + 0.01f * glm::vec3(pose[1]) + 0.025f * glm::vec3(pose[2]) + along * glm::vec3(pose[0]);
}

// The caller must have checked the core and its geometry renderer, as DrawModeIcon does; both are
// used here without a test.
void RoiToolLogic::DrawModeLabel(const std::string& text, const glm::vec3& position) {
  Core* const core = GetTool()->GetCore();
  TextEngine& engine = TextEngine::GetInstance();
  LabelTextureFactory* const labels = core->GetLabelTextureFactory();
  if (!engine.IsInitialised() || labels == nullptr) return;
  // Set before the text is measured, because the measured size becomes the size of both the
  // texture and the billboard. The engine is a shared singleton, so the setting outlives this
  // call.
  engine.SetDPI(72, 72);
  const int font = engine.GetFontIndex("Large");
  const glm::ivec2 size = engine.MeasureString(text, kRoiWhite, font);
  const NQ::TexturePtr texture = labels->GetLabelTexture(text, glm::vec4(kRoiWhite), glm::vec4(0.01f), font, size, true);
  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  // Half the size as origin centres the text on the given position.
  renderer.SetBillboardTexture(texture, size, size / 2);
  renderer.AddVertex(position, kRoiLabelVertexSize, kRoiWhite);
  renderer.EndBillboards();
}
