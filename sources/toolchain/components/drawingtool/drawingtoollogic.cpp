/*
 * Turns trigger, grip and touchpad input into painted strokes, erased strokes and a brush width.
 * The button handlers mostly record state, and Update does the work of each frame in a fixed
 * order: the eraser's end, the dial and width, the radial items, erasing or laying nodes, the
 * cursor and last the commit. The colour index kept by the DrawingManager decides between painting
 * and erasing. Nodes gather in m_currentStroke, which this class draws itself until CommitStroke
 * hands it to the manager.
 */
#include "toolchain/components/drawingtool/drawingtoollogic.h"

#include <algorithm>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "foundation/drawings/manager/drawingmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/tool.h"

namespace {

using DrawingButton = NQ::VR::IController::Button;

// The order is that of the Icon enum, whose values index m_icons: kClearIcon is 2, the place of
// "x.pvr".
constexpr const char* kDrawingIconFiles[] = {"previous_icon.pvr", "next_icon.pvr", "x.pvr", "stopIcon.pvr",
                                             "singleVolume.pvr"};
constexpr float kDrawingMinimumDialDirection = 0.001f;
const glm::ivec3 kDrawingCursorWhite(255);
// The brush texture's pixel size on the cursor plane.
const glm::ivec2 kDrawingCursorTexturePixels(256, 256);

// A narration being recorded shares the strokes as a room does.
bool IsDrawingNarrationRecording(const Core& core) {
  const NarrationPlayer* player = core.GetNarrationPlayer();
  return player != nullptr && player->GetState() == NarrationAudio::Recording;
}

// Whether any node of the stroke lies closer than `radius` to `point`.
bool DrawingStrokeTouches(const DrawingNodes::Stroke& stroke, const glm::vec3& point, float radius) {
  // The search stops at the first node near enough. A node at exactly the radius does not count,
  // and an empty stroke touches nothing.
  return std::any_of(stroke.begin(), stroke.end(), [&](const DrawingNodes::Node& node) {
    return glm::distance(DrawingNodes::Position(node), point) < radius;
  });
}

}  // namespace

int DrawingToolLogic::TypeId() { return ComponentTypeIdOf<DrawingToolLogic>(); }

void DrawingToolLogic::Init(const pugi::xml_node&) {
  m_widthDial.steps = kWidthSteps;
  m_widthDial.inertia = false;
  m_widthDial.wrap = false;
  m_widthDial.velocity = 0.0f;
  Tool* const tool = GetTool();
  // The callback looks the swipe control up at each step instead of keeping a pointer from Init,
  // so a tool without one is simply skipped.
  m_widthDial.stepCallback = [tool] {
    if (SwipeControlComponent* const swipe = tool->GetSwipeControl()) swipe->NotifyHandler();
  };
  m_lastStep = 0;
  m_radialPending = true;
}

bool DrawingToolLogic::Hand() const { return GetTool()->GetIsRight(); }

// Null without a core or a project. A result that is not null therefore also proves that both
// exist, which Update and its helpers rely on when they use them untested.
DrawingManager* DrawingToolLogic::CurrentManager() const {
  const Core* const core = GetTool()->GetCore();
  const VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  return project != nullptr ? project->GetDrawingManager() : nullptr;
}

bool DrawingToolLogic::IsSharedMode() const {
  const Core* const core = GetTool()->GetCore();
  if (core == nullptr) return false;
  const MultiplayerClient* const client = core->GetMultiplayerClient();
  // A client that exists but is not connected does not count; a narration being recorded is enough
  // without any client.
  return (client != nullptr && client->GetState() == MultiplayerClient::Connected) || IsDrawingNarrationRecording(*core);
}

float DrawingToolLogic::ProjectScale(const VoxelProject& project) {
  const ITransformation* const transformation = project.GetTransformation();
  const float scale = transformation != nullptr ? transformation->GetScale() : 1.0f;
  // The result is above zero in every case, because callers divide by it: a missing transformation
  // or a scale of 0 gives 1.
  return scale > 0.0f ? scale : 1.0f;
}

bool DrawingToolLogic::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, NQ::VR::IController::Button button) {
  if (button == DrawingButton::Trigger) {
    // Set before any manager is looked up, so a press made without a project still begins to paint
    // once Update finds one.
    m_drawing = true;
    return true;
  }
  if (button != DrawingButton::Grip) return false;
  if (DrawingManager* const manager = CurrentManager()) {
    const bool hand = Hand();
    // The colour in use must be saved before the eraser index replaces it. In the other order the
    // eraser itself would be saved, and letting go of the grip would bring no colour back.
    manager->SetChosenColorIndex(manager->GetBrushColorIndex(hand), hand);
    manager->SetBrushColorIndexUnchecked(DrawingManager::kEraserColorIndex, hand);
  }
  return true;
}

bool DrawingToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                       NQ::VR::IController::Button button) {
  DrawingManager* const manager = CurrentManager();
  if (button == DrawingButton::Trigger) {
    // With the eraser on, the commit does nothing and the nodes stay in m_currentStroke; Update
    // tries again in later frames.
    if (manager != nullptr) CommitStroke(*manager);
    m_drawing = false;
    return true;
  }
  if (button != DrawingButton::Grip) return false;
  if (manager != nullptr) manager->SetBrushColorIndexUnchecked(manager->GetChosenColorIndex(Hand()), Hand());
  return true;
}

bool DrawingToolLogic::OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                     NQ::VR::IController::Button button) {
  if (button != DrawingButton::Touchpad) return false;
  m_widthDial.touching = true;
  const glm::vec2 position = controller && !controller->GetAxes().empty() ? controller->GetAxes()[0] : glm::vec2(0.0f);
  const float length = glm::length(position);
  // A finger at (0, 0.5) has length 0.5 and gives (0, 1). Near the centre the position is stored
  // as it is, which avoids a division by zero.
  m_widthDial.lastDirection = length > kDrawingMinimumDialDirection ? position / length : position;
  // UpdateWidth compares the dial's step with this 0 next. With the dial resting at step 5 it sees
  // a change from 0 to 5, and only the dial's moved flag keeps the width from being set by the
  // touch.
  m_lastStep = m_previousStep = 0;
  return true;
}

bool DrawingToolLogic::OnButtonUntouch(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                       NQ::VR::IController::Button button) {
  if (button != DrawingButton::Touchpad) return false;
  m_widthDial.touching = false;
  m_lastStep = m_previousStep = 0;
  return true;
}

// A stroke ends only with a colour: in eraser mode it waits for a later
// commit.
void DrawingToolLogic::CommitStroke(DrawingManager& manager) {
  // Update calls this in each frame with the trigger up, so the test for an empty stroke also
  // keeps the manager from getting empty strokes and the counter from running on.
  if (manager.GetBrushColorIndex(Hand()) == DrawingManager::kEraserColorIndex || m_currentStroke.empty()) return;
  manager.AddStroke(m_currentStroke);
  m_currentStroke.clear();
  // LayNode writes the counter into each node, so the nodes of the next stroke carry another
  // number. It has 16 bits and goes from 65535 back to 0.
  ++m_strokeCounter;
}

void DrawingToolLogic::Undo() {
  if (DrawingManager* const manager = CurrentManager()) manager->Undo();
}

void DrawingToolLogic::Redo() {
  if (DrawingManager* const manager = CurrentManager()) manager->Redo();
}

void DrawingToolLogic::Clear() {
  if (DrawingManager* const manager = CurrentManager()) manager->ClearDrawings(false);
}

void DrawingToolLogic::SwapBrush() {
  if (DrawingManager* const manager = CurrentManager())
    manager->SetBrushType(manager->GetBrushType(Hand()) == kCubeBrush ? kPlaneBrush : kCubeBrush, Hand());
}

void DrawingToolLogic::NextColor() {
  if (DrawingManager* const manager = CurrentManager())
    manager->SetBrushColorIndex(manager->GetBrushColorIndex(Hand()) + 1, Hand());
}

void DrawingToolLogic::PrevColor() {
  DrawingManager* const manager = CurrentManager();
  if (manager == nullptr) return;
  const int index = manager->GetBrushColorIndex(Hand());
  // Index 3 gives 2 and the eraser's 7 gives 6; 0 is caught first, as it would become -1.
  manager->SetBrushColorIndex(index == 0 ? kLastBrushColor : index - 1, Hand());
}

void DrawingToolLogic::FillFixedRadialItems() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  // Cleared only once a menu is found. Until then each update tries again.
  m_radialPending = false;
  // The icons must be loaded before FillSwapItem and the lines below hand them to the menu.
  LoadToolIcons(kDrawingIconFiles, m_icons, kIconCount);
  FillSwapItem(m_shownBrushType);
  menu->SetItemIcon(RadialDirection::Down, m_icons[kClearIcon]);
  // This callback, like the other radial callbacks, holds a plain this, so the menu must not call
  // it once this component is gone.
  menu->SetItemCallback(RadialDirection::Down, RadialItemEvent::Select, [this] { Clear(); });
  menu->SetItemLabel(RadialDirection::Down, "Clear");
  // Stores the opposite of the present mode on purpose: FillUndoRedoItems returns early when the
  // mode equals m_sharedItems, so this forces it to fill items 2 and 3 on its next call, whichever
  // mode is on.
  m_sharedItems = !IsSharedMode();
}

void DrawingToolLogic::FillSwapItem(int brushType) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  // The icon shows the brush in use, not the one a swap would bring.
  menu->SetItemIcon(RadialDirection::Up, m_icons[brushType == kCubeBrush ? kCubeIcon : kPlaneIcon]);
  menu->SetItemCallback(RadialDirection::Up, RadialItemEvent::Select, [this] { SwapBrush(); });
  menu->SetItemLabel(RadialDirection::Up, "Swap Brush");
}

// Items 2 and 3 follow shared mode: colours there, undo and redo else.
void DrawingToolLogic::FillUndoRedoItems() {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  const bool shared = IsSharedMode();
  // Called every frame, so the items are rewritten only when the mode has changed. A missing menu
  // leaves m_sharedItems alone, and the change is still seen later.
  if (menu == nullptr || shared == m_sharedItems) return;
  m_sharedItems = shared;
  // The icons are the same in both modes; only callbacks and labels differ.
  menu->SetItemIcon(RadialDirection::Left, m_icons[kPreviousIcon]);
  menu->SetItemIcon(RadialDirection::Right, m_icons[kNextIcon]);
  if (shared) {
    menu->SetItemCallback(RadialDirection::Left, RadialItemEvent::Select, [this] { PrevColor(); });
    menu->SetItemLabel(RadialDirection::Left, "Prev Color");
    menu->SetItemCallback(RadialDirection::Right, RadialItemEvent::Select, [this] { NextColor(); });
    menu->SetItemLabel(RadialDirection::Right, "Next Color");
  } else {
    menu->SetItemCallback(RadialDirection::Left, RadialItemEvent::Select, [this] { Undo(); });
    menu->SetItemLabel(RadialDirection::Left, "Undo");
    menu->SetItemCallback(RadialDirection::Right, RadialItemEvent::Select, [this] { Redo(); });
    menu->SetItemLabel(RadialDirection::Right, "Redo");
  }
}

// Only a turn of the finger changes the width: a touch alone, or the dial
// settling after the finger left, does not.
void DrawingToolLogic::UpdateWidth() {
  // The old step is kept before the new one is read, and both are stored even when the width
  // stays, so a step is compared only with that of the frame before.
  m_previousStep = m_lastStep;
  m_lastStep = m_widthDial.currentStep;
  if (m_lastStep == m_previousStep || !m_widthDial.moved) return;
  // The 1 added keeps step 0 from giving a width of zero: step 0 is 0.005 m, and step 3 is 4 x
  // 0.005 = 0.02 m, the same as kStartWidth. Brush and cursor are set together, so the cursor
  // shows the true width.
  m_brushWidth = m_cursorSize = static_cast<float>(m_lastStep + 1) * kWidthPerStep;
}

void DrawingToolLogic::Update(float seconds) {
  // Comes before the test for a manager, so that the swap and clear items appear in the menu even
  // without a project.
  if (m_radialPending) FillFixedRadialItems();
  DrawingManager* const manager = CurrentManager();
  if (manager == nullptr) return;
  const VoxelProject& project = *GetTool()->GetCore()->GetCurrentProject();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  // Must run before the colour index is read below; otherwise a frame with the grip already up
  // would still erase.
  EndEraserWithGripUp(*manager);
  // The dial is moved on first, as UpdateWidth reads the step and the moved flag that it leaves.
  UpdateTouchpadDial(m_widthDial, controller, seconds);
  const glm::mat4 controllerWorld = GetControllerWorldMatrix(controller);
  const glm::vec3 normal = NodeNormal(project, controllerWorld);
  UpdateWidth();
  FillUndoRedoItems();
  const int brushType = manager->GetBrushType(Hand());
  // The brush type can also be changed in the tool's menu, which does not tell this class, so the
  // change is found by comparing it with the type last shown.
  if (brushType != m_shownBrushType) {
    m_shownBrushType = brushType;
    FillSwapItem(brushType);
  }
  // Read once, so that the three steps below agree on the mode. The grip only picks the eraser;
  // strokes are erased while m_drawing is set as well.
  const bool erasing = manager->GetBrushColorIndex(Hand()) == DrawingManager::kEraserColorIndex;
  if (m_drawing && erasing) EraseTouchedStrokes(*manager, project, normal);
  if (m_drawing && !erasing) LayNode(*manager, project, normal);
  // The manager does not know this stroke before the commit, so without this call it would stay
  // unseen while it is being painted.
  if (m_drawing && !erasing && !m_currentStroke.empty()) BatchCurrentStroke(*manager, project);
  const Core* const core = GetTool()->GetCore();
  // The cursor is kept out of key frame captures and their previews.
  if (!IsKeyFrameCapture(core) && !IsKeyFramePreviewCapture(core)) DrawCursor(*manager, controllerWorld);
  // Takes up what the release event could not commit: a stroke held back by the eraser, one
  // released without a project, or a release that did not reach this component. It comes after
  // LayNode, so a node laid in this frame is part of the stroke.
  if (!IsButtonPressed(controller, DrawingButton::Trigger)) CommitStroke(*manager);
}

// The grip's release may have reached another tool: the eraser ends
// whenever the grip is up.
void DrawingToolLogic::EndEraserWithGripUp(DrawingManager& manager) const {
  const bool hand = Hand();
  if (!IsButtonPressed(GetTool()->GetController(), DrawingButton::Grip) &&
      manager.GetBrushColorIndex(hand) == DrawingManager::kEraserColorIndex)
    manager.SetBrushColorIndexUnchecked(manager.GetChosenColorIndex(hand), hand);
}

// The controller's z axis in project coordinates, not normalised.
glm::vec3 DrawingToolLogic::NodeNormal(const VoxelProject& project, const glm::mat4& controllerWorld) {
  const ITransformation* const transformation = project.GetTransformation();
  const glm::mat4 inverseModel = transformation != nullptr ? transformation->GetInverseTransform() : glm::mat4(1.0f);
  // Column 2 is the z axis. Its fourth component is 0 in an affine matrix, so the translations
  // drop out and only rotation and scale act on it.
  return glm::vec3(inverseModel * controllerWorld[2]);
}

// The strokes are collected first and erased from the last down, so that
// an erase never shifts a stroke still to be erased.
void DrawingToolLogic::EraseTouchedStrokes(DrawingManager& manager, const VoxelProject& project,
                                           const glm::vec3& normal) {
  const glm::vec3 tip = GetControllerTipPositionInProject(GetTool()->GetController());
  // The tip and the nodes are in project units, so the width must be too: 0.02 m at scale 2 is a
  // radius of 0.01.
  const float radius = m_brushWidth / ProjectScale(project);
  const DrawingNodes::StrokeList& strokes = manager.GetCurrentUserDrawings();
  std::vector<int32_t> touched;
  for (size_t index = 0; index < strokes.size(); ++index)
    if (DrawingStrokeTouches(strokes[index], tip, radius)) touched.push_back(static_cast<int32_t>(index));
  // With strokes 1 and 3 touched, 3 goes first and then 1. Erasing 1 first would move stroke 3 to
  // index 2, and index 3 would then name another stroke or none.
  for (auto index = touched.rbegin(); index != touched.rend(); ++index) manager.EraseStroke(*index);
  const glm::vec3 worldTip = GetControllerTipPosition(GetTool()->GetController());
  // Limits only what is sent; the erasing above has already run for this frame. m_lastPoint is
  // shared with LayNode, so the distance counts from the last node laid or the last eraser
  // position, whichever came later.
  if (!IsSharedMode() || glm::distance(worldTip, m_lastPoint) <= kNodeSpacingMetres) return;
  MultiplayerClient* const client = GetTool()->GetCore()->GetMultiplayerClient();
  if (client != nullptr)
    client->UpdateDrawingPoints(DrawingNodes::MakeNode(tip, normal, glm::vec3(manager.GetBrushColor(Hand())), radius,
                                                       DrawingNodes::kEraseStrokeId, DrawingNodes::kErase,
                                                       kPlaneBrush));
  // Moves on even without a client, as in a narration recorded outside a room.
  m_lastPoint = worldTip;
}

void DrawingToolLogic::LayNode(DrawingManager& manager, const VoxelProject& project, const glm::vec3& normal) {
  const glm::vec3 worldTip = GetControllerTipPosition(GetTool()->GetController());
  // The spacing is measured in the world, so it does not change with the project's scale. A tip
  // held still adds nothing. A press does not reset m_lastPoint, so the first node of a stroke
  // also waits until the tip is far enough from the last point.
  if (glm::distance(worldTip, m_lastPoint) <= kNodeSpacingMetres) return;
  const bool hand = Hand();
  // The tip, normal and width are stored in project coordinates, while m_lastPoint keeps the world
  // tip for the spacing test.
  const DrawingNodes::Node node = DrawingNodes::MakeNode(
      GetControllerTipPositionInProject(GetTool()->GetController()), normal, glm::vec3(manager.GetBrushColor(hand)),
      m_brushWidth / ProjectScale(project), m_strokeCounter, DrawingNodes::kPointAdded, manager.GetBrushType(hand));
  m_currentStroke.push_back(node);
  if (MultiplayerClient* const client = GetTool()->GetCore()->GetMultiplayerClient())
    client->UpdateDrawingPoints(node);
  m_lastPoint = worldTip;
}

// The stroke in progress joins this frame's render batch the way the
// manager batches its stored strokes.
void DrawingToolLogic::BatchCurrentStroke(DrawingManager& manager, const VoxelProject& project) const {
  const ITransformation* const transformation = project.GetTransformation();
  const glm::mat4 model = transformation != nullptr ? transformation->GetCorrectedTransform() : glm::mat4(1.0f);
  // Normals are directions, so they take only the upper 3x3 part; the model's translation would
  // bend them.
  const glm::mat3 rotation(model);
  const float scale = ProjectScale(project);
  for (const DrawingNodes::Node& node : m_currentStroke) {
    // The width is multiplied by the scale that LayNode divided by: 0.02 m at scale 2 is stored as
    // 0.01 and drawn as 0.02 again.
    manager.AddStrokePoint(glm::vec3(model * glm::vec4(DrawingNodes::Position(node), 1.0f)),
                           DrawingNodes::Width(node) * scale, glm::ivec3(DrawingNodes::Color(node)),
                           rotation * DrawingNodes::Normal(node));
  }
  manager.FinishBatchStroke();
  // One type is given for the whole stroke, that of its first node, so a brush swapped midway does
  // not show in it. front() needs a stroke that is not empty, which Update tests before the call.
  manager.AddBatchBrushType(DrawingNodes::BrushType(m_currentStroke.front()));
}

void DrawingToolLogic::DrawCursor(const DrawingManager& manager, const glm::mat4& controllerWorld) const {
  GeometryRenderer* const renderer = GetTool()->GetCore()->GetGeometryRenderer();
  if (renderer == nullptr) return;
  const bool hand = Hand();
  const float size = m_cursorSize;
  const glm::vec3 tip = GetControllerTipPosition(GetTool()->GetController());
  const glm::mat3 rotation(controllerWorld);
  if (manager.GetBrushType(hand) == kCubeBrush) {
    // Widening the 3x3 matrix leaves the translation at zero, and the next line puts the tip
    // there.
    glm::mat4 box(rotation);
    box[3] = glm::vec4(tip, 1.0f);
    // glm::scale multiplies on the right, so the box is sized along its own axes first and then
    // turned and moved, which leaves the tip at its centre.
    renderer->AddBox(glm::scale(box, glm::vec3(kCubeCursorScale * size)), manager.GetBrushColor(hand));
    renderer->EndBoxes();
    return;
  }
  // Three corners span the plane, upper left, upper right and lower left, turned with the
  // controller and centred on the tip. A size of 0.02 gives a plane 0.04 wide and 0.02 high.
  renderer->AddVertex(tip + rotation * glm::vec3(-size, size * 0.5f, 0.0f), size, kDrawingCursorWhite);
  renderer->AddVertex(tip + rotation * glm::vec3(size, size * 0.5f, 0.0f), size, kDrawingCursorWhite);
  renderer->AddVertex(tip + rotation * glm::vec3(-size, -size * 0.5f, 0.0f), size, kDrawingCursorWhite);
  renderer->SetBillboardTexture(manager.GetBrushTexture(hand), kDrawingCursorTexturePixels, glm::ivec2(0));
  renderer->EndPlanes();
}
