/*
 * Lets the user mark, erase and grade places on the active surface of a mesh set in review mode. A
 * trigger press records a starting position and raises the stroke flag, Update then adds points
 * frame by frame while the flag is up, and the release commits the stroke or erases near the
 * pointer. The laser hit and the last point are kept in the set's space, so they stay put on the
 * surface when the set moves; world space serves for drawing and the erase distance. A laser hit
 * of exactly zero means "no hit" throughout.
 */
#include "toolchain/toolfactory/meshreviewtoollogic.h"

#include <algorithm>

#include <glm/matrix.hpp>

#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshreview/meshreviewpointmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/cross.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/labeltexturefactory.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/linepointercomponent.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "toolchain/toolfactory/meshreviewtoolscene.h"
#include "virtualdisplay/virtualdisplay.h"
#include "vrselector/vrselector.h"

namespace {

using ReviewButton = NQ::VR::IController::Button;
using ReviewLogic = MeshReviewToolLogic;

// The review menu state listens on these categories.
constexpr uint64_t kReviewUpdateCategories = 6;
constexpr float kReviewStrokePulse = 1.0f;
constexpr float kReviewHintVertexSize = 0.0012f;
const glm::ivec2 kReviewHintSize(250, 20);
const glm::ivec4 kReviewWhite(255, 255, 255, 255);
const glm::ivec4 kReviewCrossColour(255, 0, 0, 255);
constexpr float kReviewCrossHalfLength = 0.01f;
constexpr float kReviewCrossWidth = 0.001f;

// These values index both kReviewIconFiles and m_icons, so a new icon needs the same place in the
// file list and a higher kIconCount.
enum ReviewIcon { kReviewGoodIcon, kReviewBadIcon, kReviewSkipIcon, kReviewUndoIcon };
constexpr const char* kReviewIconFiles[ReviewLogic::kIconCount] = {"checkMark.pvr", "x.pvr", "skip.pvr",
                                                                  "Transformation_ResetMesh.pvr"};

// The fourth component 1 lets the matrix's translation act on a point; ReviewDirection uses 0, so
// a direction is only turned and scaled. Its result is not normalised, and UpdateLaser depends on
// the changed length.
glm::vec3 ReviewPoint(const glm::mat4& matrix, const glm::vec3& point) { return glm::vec3(matrix * glm::vec4(point, 1.0f)); }
glm::vec3 ReviewDirection(const glm::mat4& matrix, const glm::vec3& direction) {
  return glm::vec3(matrix * glm::vec4(direction, 0.0f));
}

}  // namespace

int MeshReviewToolLogic::TypeId() { return ComponentTypeIdOf<MeshReviewToolLogic>(); }

void MeshReviewToolLogic::Init(const pugi::xml_node&) {
  m_laserMode = false;
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  // Must run before the set calls below, which hand the loaded m_icons entries to the menu.
  LoadToolIcons(kReviewIconFiles, m_icons.data(), kIconCount);
  // The item number is the slot in the radial menu and is independent of the icon index. The
  // actions capture this, so they may run only while the component lives.
  const auto set = [&](int item, const char* label, ReviewIcon icon, std::function<void()> action) {
    menu->SetItemLabel(item, label);
    menu->SetItemIcon(item, m_icons[icon]);
    menu->SetItemCallback(item, RadialItemEvent::Select, std::move(action));
  };
  set(3, "Good", kReviewGoodIcon, [this] { GradeCurrentMesh(kGood); });
  set(2, "Bad", kReviewBadIcon, [this] { GradeCurrentMesh(kBad); });
  set(0, "Skip", kReviewSkipIcon, [this] { SkipCurrentMesh(); });
  set(1, "Undo", kReviewUndoIcon, [this] { UndoLastStroke(); });
}

// The gate for review work: a non-null result guarantees a core, a current project and a mesh set
// in review mode. Callers therefore dereference GetMeshSetPtr() without testing it again; the
// review point manager is not covered and needs its own check.
VoxelProject* MeshReviewToolLogic::ReviewProject() const {
  const Core* const core = GetTool()->GetCore();
  VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  const MeshSet* const set = project != nullptr ? project->GetMeshSetPtr().get() : nullptr;
  return set != nullptr && set->IsReviewMode() ? project : nullptr;
}

MeshSet* MeshReviewToolLogic::ReviewSet() const {
  const VoxelProject* const project = ReviewProject();
  return project != nullptr ? project->GetMeshSetPtr().get() : nullptr;
}

// Null when the tool has no scene or one of another type; ColorIndex and Update both allow for
// that.
MeshReviewToolScene* MeshReviewToolLogic::Scene() const { return dynamic_cast<MeshReviewToolScene*>(GetScene()); }

// Without a scene this falls back to colour 0, which draws rather than erases.
int MeshReviewToolLogic::ColorIndex() const {
  const MeshReviewToolScene* const scene = Scene();
  return scene != nullptr ? scene->GetColorIndex() : 0;
}

bool MeshReviewToolLogic::IsUnavailable() const {
  const Core* const core = GetTool()->GetCore();
  return OffersNoSurfaces(core != nullptr ? core->GetCurrentProject() : nullptr);
}

bool MeshReviewToolLogic::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                        NQ::VR::IController::Button button) {
  const MeshSet* const set = ReviewSet();
  if (set == nullptr || button != ReviewButton::Trigger) return false;
  // Kept in the set's space, where the stroke's candidates are compared.
  m_lastPointPosition = m_laserMode ? m_laserHit
                                    : ReviewPoint(glm::inverse(set->GetWorldMatrix()), GetControllerTipPosition(controller));
  // The press adds no point itself. UpdateStroke adds the first one when the pointer has moved
  // farther than the spacing from the position stored above.
  m_strokeActive = true;
  return true;
}

bool MeshReviewToolLogic::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                          NQ::VR::IController::Button button) {
  VoxelProject* const project = ReviewProject();
  if (project == nullptr || button != ReviewButton::Trigger) return false;
  const MeshSet& set = *project->GetMeshSetPtr();
  const std::shared_ptr<MeshEntry> mesh = set.GetActiveTag();
  const glm::mat4 world = set.GetWorldMatrix();
  const glm::vec3 tip = GetControllerTipPosition(controller);
  // Lowered before the manager is looked up, so the stroke ends even in a project without a
  // manager.
  m_strokeActive = false;
  MeshReviewPointManager* const manager = project->GetMeshReviewPointManager();
  if (manager == nullptr) return true;
  // Runs for the eraser colour too, and before the erasing, so the nearest-point search comes
  // after the stroke is closed.
  manager->CommitStroke(mesh);
  // A laser that misses the surface points nowhere: nothing to erase.
  if (ColorIndex() != MeshReviewToolScene::kEraserColor || (m_laserMode && m_laserHit == glm::vec3(0.0f))) return true;
  const glm::vec3 pointer = m_laserMode ? ReviewPoint(world, m_laserHit) : tip;
  // The search runs in the set's space, but the limit below is a world length, so the found point
  // is transformed back first. With a set scaled by 2, a point 0.015 set units away is 0.03 in the
  // world and is left alone.
  const MeshReviewPointManager::ReviewPoint nearest = manager->GetNearestPoint(ReviewPoint(glm::inverse(world), pointer));
  // An id of -1 means no point was found; it is tested first because the position then has no
  // meaning.
  if (nearest.id == -1 || glm::distance(ReviewPoint(world, nearest.position), pointer) >= kEraseDistance) return true;
  // The removal takes two calls, one to the manager's points and one for the active entry. Keep
  // them together, or the two would disagree about the point.
  manager->ErasePoint(nearest);
  manager->ErasePointFromMesh(nearest, mesh);
  return true;
}

// Shared by grading and skipping; value is ignored when grade is false.
void MeshReviewToolLogic::Advance(bool grade, int value) {
  VoxelProject* const project = ReviewProject();
  if (project == nullptr) return;
  MeshSet& set = *project->GetMeshSetPtr();
  // The grade goes to whichever entry is active, so it has to be set before the next line moves on
  // to another one.
  if (grade) set.SetActiveTagGrade(value);
  set.SelectNextUnreviewedTag();
  // Sent after the selection has changed, so a listener that reads the set sees the new active
  // entry.
  SendReviewUpdate();
  if (MeshReviewPointManager* const manager = project->GetMeshReviewPointManager()) manager->SetDirty(true);
}

void MeshReviewToolLogic::GradeCurrentMesh(int grade) { Advance(true, grade); }

void MeshReviewToolLogic::SkipCurrentMesh() { Advance(false, 0); }

void MeshReviewToolLogic::UndoLastStroke() {
  VoxelProject* const project = ReviewProject();
  if (project == nullptr || project->GetMeshReviewPointManager() == nullptr) return;
  project->GetMeshReviewPointManager()->UndoLastStroke(project->GetMeshSetPtr()->GetActiveTag());
}

// Uses the core unchecked: its caller Advance has already passed ReviewProject, which fails
// without one.
void MeshReviewToolLogic::SendReviewUpdate() const {
  NQ::EventManager* const events = GetTool()->GetCore()->GetEventManager();
  if (events == nullptr) return;
  NQ::BasicEvents::GUIAction event;
  event.action = "meshReview_update";
  event.inProgress = true;
  events->Publish(event, kReviewUpdateCategories);
}

void MeshReviewToolLogic::Update(float) {
  Core* const core = GetTool()->GetCore();
  // Asked for separately from ReviewProject so that two cases stay apart: no project draws
  // nothing, a project outside review mode draws the hint.
  VoxelProject* const current = core != nullptr ? core->GetCurrentProject() : nullptr;
  if (current == nullptr) return;
  VoxelProject* const project = ReviewProject();
  if (project == nullptr) {
    DrawHint();
    return;
  }
  const MeshSet& set = *project->GetMeshSetPtr();
  if (!set.GetActiveTag()) return;
  const bool capturing = IsKeyFrameCapture(core) || IsKeyFramePreviewCapture(core);
  // Comes first because the stroke and both kinds of marker below read the m_laserHit that this
  // call refreshes.
  if (m_laserMode) UpdateLaser(set, capturing);
  if (m_strokeActive && Scene() != nullptr && Scene()->GetActionIndex() == 0 &&
      ColorIndex() != MeshReviewToolScene::kEraserColor)
    UpdateStroke(*project, set);
  if (capturing)
    DrawCaptureMarkers(*project, set);
  else
    DrawPointerMarker(set);
  // Kept last, so the frame in which the trigger is found released can still add its point before
  // the stroke is committed.
  EndStrokeOnDisplay();
}

void MeshReviewToolLogic::DrawHint() const {
  Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core->GetGeometryRenderer();
  LabelTextureFactory* const factory = core->GetLabelTextureFactory();
  if (renderer == nullptr) return;
  // A host without a display draws the hint's place without its picture.
  const int font = TextEngine::GetInstance().GetFontIndex("ScaleBar");
  // The texture stays null without a factory or a current GL context; the billboard is submitted
  // all the same.
  const NQ::TexturePtr texture =
      factory != nullptr && HasCurrentGLContext()
          ? factory->GetLabelTexture(kHint, glm::vec4(kReviewWhite), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), font, kReviewHintSize, false)
          : nullptr;
  renderer->AddVertex(GetControllerTipPosition(GetTool()->GetController()), kReviewHintVertexSize, kReviewWhite);
  // The last argument is half the picture size, 125 by 10 for the 250 by 20 hint.
  renderer->SetBillboardTexture(texture, kReviewHintSize, kReviewHintSize / 2);
  renderer->EndBillboards();
}

void MeshReviewToolLogic::UpdateLaser(const MeshSet& set, bool capturing) {
  Core* const core = GetTool()->GetCore();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const glm::vec3 origin(GetControllerWorldMatrix(controller)[3]);
  const glm::vec3 direction = GetControllerWorldForward(controller);
  VirtualDisplay* const display = core->GetVirtualDisplay();
  const MenuStateMachine* const machine = core->GetMenuStateMachine();
  // A distance of zero or more counts as pointing at the virtual display, where the controller
  // operates the display and not the surface.
  const bool onDisplay =
      display != nullptr && controller && display->GetIntersection(controller, machine != nullptr && machine->IsMenuOpen()).distance >= 0.0f;
  // Clearing the hit also stops UpdateStroke and hides the laser's marker, since both treat zero
  // as a miss.
  if (capturing || onDisplay) {
    m_laserHit = glm::vec3(0.0f);
    return;
  }
  const MeshSet::Hit hit = set.FindNearestMesh(origin, direction);
  if (!hit.second) m_laserHit = glm::vec3(0.0f);
  // The beam is drawn on a miss as well, in the current review colour and cut to kRayLimit: a
  // distance of 3.2 is drawn in full, one of 250 as 100.
  if (LinePointerComponent* const pointer = GetLinePointer()) {
    const glm::ivec3 colour = MeshReviewPointManager::GetColorByID(ColorIndex());
    pointer->Draw(controller, std::min(hit.first, kRayLimit), kRayWidth, colour.r, colour.g, colour.b, true);
  }
  if (!hit.second) return;
  const glm::mat4 inverse = glm::inverse(set.GetWorldMatrix());
  // The world distance can be used in the set's space because the direction carries the inverse
  // scale. With a set scaled by 2, a unit direction becomes 0.5 long, so a hit at 3 advances 1.5
  // set units, which is 3 in the world. Normalising the direction here would misplace the hit.
  m_laserHit = ReviewPoint(inverse, origin) + hit.first * ReviewDirection(inverse, direction);
}

void MeshReviewToolLogic::UpdateStroke(VoxelProject& project, const MeshSet& set) {
  if (m_laserMode && m_laserHit == glm::vec3(0.0f)) return;
  MeshReviewPointManager* const manager = project.GetMeshReviewPointManager();
  const ITransformation* const transformation = project.GetTransformation();
  if (manager == nullptr || transformation == nullptr) return;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const glm::mat4 inverse = glm::inverse(set.GetWorldMatrix());
  const glm::vec3 candidate = m_laserMode ? m_laserHit : ReviewPoint(inverse, GetControllerTipPosition(controller));
  // Turns the world spacing into set units, so points keep the same visible distance at any zoom:
  // at scale 2 the 0.025 becomes 0.0125.
  const float spacing = kPointSpacing / transformation->GetScale();
  if (glm::distance(candidate, m_lastPointPosition) <= spacing) return;
  // Both modes store where the controller points, in the set's space.
  const glm::vec3 direction = glm::normalize(ReviewDirection(inverse, GetControllerWorldForward(controller)));
  manager->AddPoint(candidate, direction, ColorIndex(), set.GetActiveTag());
  // Moves on only when a point was added. Slow movement thus adds up over several frames until it
  // exceeds the spacing.
  m_lastPointPosition = candidate;
  if (controller) controller->SetHapticPulse(kReviewStrokePulse, 0);
}

// Gives the pointer in world space. In laser mode a miss is passed on as zero instead of being
// transformed, which would turn it into the set's origin and hide the miss from the callers.
glm::vec3 MeshReviewToolLogic::PointerPosition(const MeshSet& set) const {
  if (m_laserMode) return m_laserHit == glm::vec3(0.0f) ? glm::vec3(0.0f) : ReviewPoint(set.GetWorldMatrix(), m_laserHit);
  return GetControllerTipPosition(GetTool()->GetController());
}

void MeshReviewToolLogic::DrawPointerMarker(const MeshSet& set) const {
  const glm::vec3 position = PointerPosition(set);
  Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core->GetGeometryRenderer();
  if (position == glm::vec3(0.0f) || renderer == nullptr) return;
  renderer->AddVertex(position, MeshReviewPointManager::GetDefaultPointRadius(),
                      glm::ivec4(MeshReviewPointManager::GetColorByID(ColorIndex()), 255));
  // The sync is optional here and the marker is drawn without it, whereas DrawCaptureMarkers needs
  // both objects.
  if (UserGeometrySync* const sync = core->GetUserGeometrySync()) sync->EndPoints();
  renderer->EndPoints();
}

void MeshReviewToolLogic::DrawCaptureMarkers(VoxelProject& project, const MeshSet& set) const {
  const glm::vec3 pointer = PointerPosition(set);
  Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core->GetGeometryRenderer();
  UserGeometrySync* const sync = core->GetUserGeometrySync();
  if ((m_laserMode && pointer == glm::vec3(0.0f)) || renderer == nullptr || sync == nullptr) return;
  AddCross(*renderer, *sync, pointer, kReviewCrossHalfLength, kReviewCrossWidth, kReviewCrossColour);
  MeshReviewPointManager* const manager = project.GetMeshReviewPointManager();
  if (manager == nullptr) return;
  const glm::mat4 world = set.GetWorldMatrix();
  // Repeats the search and distance limit of OnButtonUnpress, so the second cross marks the point
  // a release would erase. Change both places together.
  const MeshReviewPointManager::ReviewPoint nearest = manager->GetNearestPoint(ReviewPoint(glm::inverse(world), pointer));
  const glm::vec3 at = ReviewPoint(world, nearest.position);
  if (nearest.id != -1 && glm::distance(at, pointer) < kEraseDistance)
    AddCross(*renderer, *sync, at, kReviewCrossHalfLength, kReviewCrossWidth, kReviewCrossColour);
}

// Without a headset no release event may arrive; the trigger's state ends
// the stroke instead.
void MeshReviewToolLogic::EndStrokeOnDisplay() {
  const VRSelector* const selector = GetTool()->GetCore()->GetVRSelector();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (selector == nullptr || !selector->ShouldUseVirtualDisplay() || !controller || !m_strokeActive ||
      IsButtonPressed(controller, ReviewButton::Trigger))
    return;
  // Reuses the ordinary release path, so committing and erasing work alike with and without a
  // headset. The second controller may be null because that parameter is unused, and the call
  // lowers m_strokeActive, so it does not repeat in the next frame.
  OnButtonUnpress(controller, nullptr, ReviewButton::Trigger);
}
