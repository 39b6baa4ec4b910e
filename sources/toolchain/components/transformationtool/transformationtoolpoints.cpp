// The transformation tool's registration points: placing, drawing and
// dragging them, and the fit that aligns the surfaces or the attached
// project.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "core.h"
#include "foundation/meshmanager/meshset.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/labeltexturefactory.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/components/transformationtool/transformationsharedstate.h"
#include "toolchain/components/transformationtool/transformationtool.h"
#include "toolchain/tool.h"

namespace {

// Compared with the number of list entries, which includes the open one at the back.
constexpr size_t kRegistrationSolveEntries = 4;
constexpr float kRegistrationLabelRise = 0.015f;
constexpr float kRegistrationLabelSize = 0.0012f;
constexpr float kRegistrationCrossHalf = 0.01f;
constexpr float kRegistrationCrossWidth = 0.001f;
// A world width; DrawRegistrationBoxes converts it for each project, so the lines look equally
// thick whatever the project's scale.
constexpr float kRegistrationBoxWidth = 0.1f;
const glm::ivec4 kRegistrationFirstColor(255, 0, 0, 255);
const glm::ivec4 kRegistrationSecondColor(0, 0, 255, 255);
const glm::ivec4 kRegistrationLabelWhite(255, 255, 255, 255);
const glm::ivec4 kAttachedRegistrationBox(127, 0, 0, 255);

// The w of 1 lets the matrix's translation act, as a position needs; DrawPointLabel uses a w of 0
// for a mere offset.
glm::vec3 RegistrationMapped(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

// Three crossing lines of `half` length each way around `centre`.
void AddRegistrationCross(GeometryRenderer& renderer, const glm::vec3& centre, const glm::ivec4& colour) {
  for (int axis = 0; axis < 3; ++axis) {
    // One component is set per pass, so each line reaches 0.01 to either side of the centre, 0.02
    // in all. EndLines after each pair of vertices keeps the three lines separate.
    glm::vec3 offset(0.0f);
    offset[axis] = kRegistrationCrossHalf;
    renderer.AddVertex(centre - offset, kRegistrationCrossWidth, colour);
    renderer.AddVertex(centre + offset, kRegistrationCrossWidth, colour);
    renderer.EndLines();
  }
}

// The box's twelve edges as lines of `width` (project units).
void AddRegistrationWireBox(GeometryRenderer& renderer, const BoundingBox& box, float width, const glm::ivec4& colour) {
  const glm::vec3 corners[2] = {box.minimum, box.maximum};
  for (int axis = 0; axis < 3; ++axis) {
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        // `a` and `b` pick minimum or maximum on the two axes the edge does not run along, found
        // modulo 3. For axis 1 with a = 1 and b = 0, z is the maximum and x the minimum while y
        // runs from minimum to maximum; 3 axes times 4 choices give the twelve edges.
        glm::vec3 start(0.0f);
        start[(axis + 1) % 3] = corners[a][(axis + 1) % 3];
        start[(axis + 2) % 3] = corners[b][(axis + 2) % 3];
        glm::vec3 end = start;
        start[axis] = box.minimum[axis];
        end[axis] = box.maximum[axis];
        renderer.AddVertex(start, width, colour);
        renderer.AddVertex(end, width, colour);
        renderer.EndLines();
      }
    }
  }
}

}  // namespace

void TransformationTool::StartNewPointSet() { Shared().StartNewPointSet(); }

void TransformationTool::ClearPointSets() {
  SetPointSetMode(kNoPointSet);
  StartNewPointSet();
  SetSurfacesItem(false);
}

// The list ends in an open entry that is no complete pair yet, hence the strict comparison: 5
// entries mean 4 complete pairs and pass, 4 entries mean 3 and do not.
bool TransformationTool::HasEnoughPairs() const {
  return Shared().registrationPairs.size() > kRegistrationSolveEntries;
}

bool TransformationTool::IsWaitingForSecondPoint() const { return Shared().secondPointPending; }

// Surfaces: both points in the current project; projects: first points in
// the attached project, second points in the main one.
BaseProject* TransformationTool::PointProject(bool second) const {
  // The surfaces mode ignores `second`. Null is an ordinary result when no project fills the role,
  // so callers test it before they use the project.
  if (m_pointSetMode == kSurfacesPointSet) return GetCore() != nullptr ? GetCore()->GetCurrentProject() : nullptr;
  return second ? MainProject() : static_cast<BaseProject*>(AttachedProject());
}

// Fills the open entry at the back, first half and then second half. Only a second point appends a
// new entry: from 1 entry, the first point leaves 1 with the flag set, the second leaves 2 with
// the flag clear. SolveRegistration, ConfirmPointSet and the drawing all rely on that single
// incomplete entry at the end.
void TransformationTool::AddRegistrationPoint() {
  TransformationSharedState& shared = Shared();
  // The open entry counts too: with a limit of N, the list stops growing at N + 1 entries, which
  // is N complete pairs. A pair already begun can still be finished, because the size grows only
  // with its second point.
  if (shared.registrationPairs.size() > kMaxRegistrationEntries) return;
  BaseProject* const project = PointProject(shared.secondPointPending);
  if (project == nullptr || project->GetTransformation() == nullptr) return;
  // Kept in the project's local space, so the point stays on the same spot of the data when the
  // project is moved, turned or scaled later.
  const glm::vec3 point = project->GetTransformation()->WorldToLocal(GetControllerTipPosition(GetTool()->GetController()));
  if (shared.secondPointPending) {
    shared.registrationPairs.back().second = point;
    shared.registrationPairs.emplace_back();
  } else {
    shared.registrationPairs.back().first = point;
  }
  shared.secondPointPending = !shared.secondPointPending;
}

void TransformationTool::DrawRegistrationBoxes() const {
  const Core* const core = GetCore();
  BaseProject* const main = MainProject();
  BaseProject* const attached = AttachedProject();
  const bool mainCurrent = core->GetCurrentProject() == main;
  for (BaseProject* const project : {attached, main}) {
    const ITransformation* const transformation = project->GetTransformation();
    GeometryRenderer* const front = project->GetGrFront();
    if (transformation == nullptr || front == nullptr) continue;
    // The main project's box drops to an alpha of 25 while another project is the current one; the
    // attached project's box keeps its full alpha.
    const glm::ivec4 colour = project == attached ? kAttachedRegistrationBox : glm::ivec4(0, 0, 127, mainCurrent ? 255 : 25);
    AddRegistrationWireBox(*front, transformation->GetBoundingBox(),
                           transformation->WorldLengthToLocal(kRegistrationBoxWidth), colour);
  }
}

void TransformationTool::DrawPointLabel(int number, const glm::vec3& point, BaseProject& project) const {
  Core* const core = GetCore();
  LabelTextureFactory* const labels = core->GetLabelTextureFactory();
  GeometryRenderer* const front = project.GetGrFront();
  if (labels == nullptr || front == nullptr) return;
  char text[16];
  std::snprintf(text, sizeof text, " %d ", number);
  TextEngine& engine = TextEngine::GetInstance();
  const int font = engine.GetFontIndex("ScaleBar");
  const glm::ivec2 size = engine.MeasureString(text, kRegistrationLabelWhite, font);
  const NQ::TexturePtr texture =
      labels->GetLabelTexture(text, glm::vec4(kRegistrationLabelWhite), glm::vec4(0.0f, 0.0f, 0.0f, 255.0f), font, size, false);
  // With a w of 0 only the matrix's rotation and scale act, not its translation. The label is
  // therefore raised along the world's z by the same distance however the project is turned or
  // scaled.
  const glm::vec3 rise(project.GetTransformation()->GetInverseCorrectedTransform() *
                       glm::vec4(0.0f, 0.0f, kRegistrationLabelRise, 0.0f));
  front->AddVertex(point + rise, kRegistrationLabelSize, kRegistrationLabelWhite);
  front->SetBillboardTexture(texture, size, size / 2);
  front->EndBillboards();
}

// The first point under the tip this frame is hovered: a cross marks it,
// and while the trigger is pressed and touched it follows the tip.
// Every other point is a sphere, which the room sees too.
void TransformationTool::EditPoint(glm::vec3& point, BaseProject& project, const glm::ivec4& colour,
                                   bool& hovered) const {
  Core* const core = GetCore();
  const ITransformation& transformation = *project.GetTransformation();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const glm::vec3 tip = GetControllerTipPosition(controller);
  // Measured in the world, so the reach of the tip does not change with the project's scale.
  // `hovered` is carried through the whole pass over the points, which keeps two overlapping
  // points from being dragged together.
  if (!hovered && glm::distance(transformation.LocalToWorld(point), tip) < kHoverDistance) {
    hovered = true;
    if (GeometryRenderer* const renderer = core->GetGeometryRenderer()) AddRegistrationCross(*renderer, tip, colour);
    if (ButtonState(controller, NQ::VR::IController::Button::Trigger) > NQ::VR::kButtonPressed)
      point = transformation.WorldToLocal(tip);
    return;
  }
  GeometryRenderer* const front = project.GetGrFront();
  if (front == nullptr) return;
  front->AddVertex(point, kPointSize, colour);
  // The sync's EndSpheres comes before the renderer's own, which closes the batch; the tool's
  // scene keeps the same order for its marker.
  if (UserGeometrySync* const sync = core->GetUserGeometrySync()) sync->EndSpheres();
  front->EndSpheres();
}

// Draws and edits in one pass, so dragging works only while this runs each frame. First and second
// points of a pair carry the same number and differ by colour.
void TransformationTool::DrawRegistrationPoints() {
  if (m_pointSetMode == kProjectsPointSet) DrawRegistrationBoxes();
  std::vector<PointPair>& pairs = Shared().registrationPairs;
  BaseProject* const firstProject = PointProject(false);
  BaseProject* const secondProject = PointProject(true);
  bool hovered = false;
  for (size_t n = 0; n < pairs.size(); ++n) {
    // The last entry never has a second point, so only its first one can be shown.
    const bool open = n + 1 == pairs.size();
    // A zero vector stands for "not placed yet", the state of a freshly appended entry.
    if (firstProject != nullptr && firstProject->GetTransformation() != nullptr && pairs[n].first != glm::vec3(0.0f)) {
      // The label is drawn before EditPoint may move the point, so during a drag it trails the tip
      // by one frame.
      DrawPointLabel(static_cast<int>(n + 1), pairs[n].first, *firstProject);
      EditPoint(pairs[n].first, *firstProject, kRegistrationFirstColor, hovered);
    }
    if (!open && secondProject != nullptr && secondProject->GetTransformation() != nullptr &&
        pairs[n].second != glm::vec3(0.0f)) {
      DrawPointLabel(static_cast<int>(n + 1), pairs[n].second, *secondProject);
      EditPoint(pairs[n].second, *secondProject, kRegistrationSecondColor, hovered);
    }
  }
  m_isHoveringPoint = hovered;
}

// The complete pairs in the spaces the fit needs: surfaces, first points
// into the mesh set's own frame; projects, both into the world. Identity
// when the pairs leave the fit open.
glm::mat4 TransformationTool::SolveRegistration(const glm::mat4& meshSetTransform, bool surfaces) const {
  // Works on a copy, as the conversions below must not reach the stored points. The list has to
  // hold its open entry, or pop_back would act on an empty vector.
  std::vector<PointPair> pairs = Shared().registrationPairs;
  pairs.pop_back();
  const glm::mat4 intoSet = glm::inverse(meshSetTransform);
  for (PointPair& pair : pairs) {
    if (surfaces) {
      // Takes the set's present transform out of the first point, so the fit can replace that
      // transform instead of adding to it. With the set shifted by 1 in x, a first point at 3
      // becomes 2; if its second point lies at 5, the fit is a shift of 3.
      pair.first = RegistrationMapped(intoSet, pair.first);
    } else {
      // The two points of a pair belong to different projects, and the world is the space they
      // have in common.
      pair.first = AttachedProject()->GetTransformation()->LocalToWorld(pair.first);
      pair.second = MainProject()->GetTransformation()->LocalToWorld(pair.second);
    }
  }
  return RegisterPointSets(pairs).value_or(glm::mat4(1.0f));
}

// Refuses with a pulse and leaves the mode as it is, so the user can go on adding or moving
// points; only a successful fit returns to no mode.
bool TransformationTool::ConfirmPointSet() {
  Core* const core = GetCore();
  VoxelProject* const current = core != nullptr ? core->GetCurrentProject() : nullptr;
  std::vector<PointPair> complete = Shared().registrationPairs;
  complete.pop_back();
  const bool projects = m_pointSetMode == kProjectsPointSet && AttachedProject() != nullptr &&
                        AttachedProject()->GetTransformation() != nullptr;
  const bool surfaces = m_pointSetMode == kSurfacesPointSet && current != nullptr && current->GetMeshSetPtr();
  // The trial fit runs last, once there are enough pairs. It uses the raw stored points and only
  // its success matters; the transform applied comes from SolveRegistration, whose identity
  // fallback would otherwise pass for a result.
  if (current == nullptr || !(projects || surfaces) || !HasEnoughPairs() || !RegisterPointSets(complete)) {
    Pulse(kRefusalPulse);
    return false;
  }
  if (surfaces) {
    MeshSet& set = *current->GetMeshSetPtr();
    // Replaces the set's transform, since the first points were solved in the set's own frame.
    set.SetTransform(SolveRegistration(set.GetTransform(), true));
  } else {
    if (NQ::EventManager* const events = core->GetEventManager()) {
      NQ::BasicEvents::GUIAction toggle;
      toggle.action = "ToggleSelection";
      toggle.argument = "2";
      events->Publish(toggle, UINT64_MAX);
    }
    ITransformation& attached = *AttachedProject()->GetTransformation();
    // This fit maps world to world, so it is multiplied on the left: the attached project's
    // present transform acts first and the correction after it.
    attached.SetTransform(SolveRegistration(glm::mat4(1.0f), false) * attached.GetTransform());
    AttachedProject()->SetIsTransformationDirty(true);
  }
  SetPointSetMode(kNoPointSet);
  return true;
}
