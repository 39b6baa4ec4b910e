/*
 * Keeps a draggable point with an axis arrow in step with the world state's rotation point and
 * direction. Step drives it: it draws, then does one of three things, waiting while the point is
 * grabbed, sending the pose once after release, or copying the world state onto the point. The
 * world state holds data coordinates and the point world coordinates, so the project's
 * transformation is applied one way when following and the other way when sending. The point's
 * third rotation column carries the direction in both.
 */
#include "keyframes/keyframerotationhandle.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "keyframes/itrack.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/baseproject.h"
#include "projects/itransformation.h"
#include "scene/labeltexturefactory.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {

// The handle's direction before any rotation. A rotation matrix sends +z to its third column,
// which is why Axis and GetRotationDirection read column 2; changing this vector means changing
// them too.
const glm::vec3 kHandleUp(0.0f, 0.0f, 1.0f);
constexpr const char* kHandleLabel = "Pivot Point";

// The rotation that turns +z onto `axis` (unit length).
glm::mat4 HandleRotationOnto(const glm::vec3& axis) {
  if (axis == kHandleUp) return glm::mat4(1.0f);
  // Rounding can push the dot product just past 1, where acos gives NaN, hence the clamp. For the
  // axis (1, 0, 0) the dot product is 0, the angle 90 degrees and the pivot +y, which turns +z
  // onto +x.
  const float angle = std::acos(glm::clamp(glm::dot(kHandleUp, axis), -1.0f, 1.0f));
  glm::vec3 pivot = glm::cross(kHandleUp, axis);
  // Straight down: any horizontal pivot turns +z over.
  if (glm::length(pivot) == 0.0f) pivot = glm::vec3(1.0f, 0.0f, 0.0f);
  return glm::rotate(glm::mat4(1.0f), angle, glm::normalize(pivot));
}

glm::ivec4 HandleAccentColour() {
  const glm::vec4 accent = GUILoader::GetInstance().GetColorVariable("Accent");
  // The casts cut off the fraction: a channel of 0.5 gives 127.5 and so 127.
  return glm::ivec4(static_cast<int>(accent.r * 255.0f), static_cast<int>(accent.g * 255.0f),
                    static_cast<int>(accent.b * 255.0f), static_cast<int>(accent.a * 255.0f));
}

}  // namespace

KeyFrameRotationHandle::KeyFrameRotationHandle(Core* core) : m_core(core) {
  m_point = std::make_shared<InteractivePoint>();
  // The point is created even without a Core or scene, so the other methods use m_point without a
  // null test.
  m_point->m_enabled = false;
  if (ObjectScene* scene = core != nullptr ? core->GetObjectScene() : nullptr) scene->AddObject(m_point, "Default");
}

// Affects drawing and the point's enabled flag only; Step goes on following the world state while
// the handle is hidden.
void KeyFrameRotationHandle::SetShown(bool shown) {
  m_shown = shown;
  m_point->m_enabled = shown;
}

// The third column of the handle's rotation, normalised; straight down
// when it has no length.
glm::vec3 KeyFrameRotationHandle::Axis() const {
  const glm::vec3 column(m_point->GetRotation()[2]);
  const glm::vec3 axis = glm::normalize(column);
  // Normalising a column of length 0 divides by zero and gives NaN, which is what this test
  // detects.
  return std::isnan(axis.x) ? glm::vec3(0.0f, 0.0f, -1.0f) : axis;
}

glm::vec3 KeyFrameRotationHandle::GetRotationDirection(const BaseProject* project) const {
  const ITransformation* transformation = project != nullptr ? project->GetTransformation() : nullptr;
  if (transformation == nullptr) return glm::vec3(0.0f);
  const glm::vec3 column(m_point->GetRotation()[2]);
  // The 0 as fourth component drops the translation, as a direction has no position. Normalising
  // comes after the transform to take out any scale in it.
  return glm::normalize(glm::vec3(transformation->GetInverseTransform() * glm::vec4(column, 0.0f)));
}

void KeyFrameRotationHandle::Step(BaseProject& project, bool capturing, ITrack& worldStateTrack, int32_t time) {
  // Drawing comes before the synchronising, so a pose taken from the world state in this step
  // shows in the next one.
  if (m_shown && !capturing) Draw();
  if (m_point->m_grabbed) {
    m_wasHeld = true;
    return;
  }
  // m_wasHeld turns the grabbed flag into a single release event, so the pose is sent once. The
  // return leaves the released pose in place for this step; following resumes with the next.
  if (m_wasHeld) {
    m_wasHeld = false;
    SendReleasedPose(project, worldStateTrack, time);
    return;
  }
  FollowWorldState(project);
}

void KeyFrameRotationHandle::MakeLabel() {
  LabelTextureFactory* factory = m_core != nullptr ? m_core->GetLabelTextureFactory() : nullptr;
  if (factory == nullptr) return;
  TextEngine& text = TextEngine::GetInstance();
  const int font = text.GetFontIndex("Large");
  // The size is measured first because the texture request below and the billboard in Draw both
  // use it.
  m_labelSize = text.MeasureString(kHandleLabel, glm::ivec4(255), font);
  m_label = factory->GetLabelTexture(kHandleLabel, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), font,
                                     m_labelSize, true);
}

void KeyFrameRotationHandle::Draw() {
  GeometryRenderer* renderer = m_core != nullptr ? m_core->GetGeometryRenderer() : nullptr;
  if (renderer == nullptr) return;
  const glm::ivec4 colour = HandleAccentColour();
  const glm::vec3 position = m_point->GetPosition();
  const glm::vec3 axis = Axis();
  // While grabbed, a larger orange point (0.007 against 0.005) is added at the same position.
  if (m_point->m_grabbed) renderer->AddVertex(position, 0.007f, glm::ivec4(255, 175, 0, 255));
  renderer->AddVertex(position, 0.005f, colour);
  renderer->EndPoints();
  renderer->AddVertex(position, 0.002f, colour);
  renderer->AddVertex(position + 0.05f * axis, 0.002f, colour);
  renderer->EndLines();
  // The arrow head narrows from 0.007 to 0.0001 between 0.04 and 0.055 along the axis, so it
  // covers the end of the line, which stops at 0.05.
  renderer->AddVertex(position + 0.04f * axis, 0.007f, colour);
  renderer->AddVertex(position + 0.055f * axis, 0.0001f, colour);
  renderer->EndCylinders();
  // Without a factory the label stays null, and each later draw tries again.
  if (m_label == nullptr) MakeLabel();
  if (m_label == nullptr) return;
  renderer->SetBillboardTexture(m_label, m_labelSize, m_labelSize / 2);
  renderer->AddVertex(position - 0.025f * axis, 0.00025f, glm::ivec4(255));
  renderer->EndBillboards();
}

void KeyFrameRotationHandle::FollowWorldState(const BaseProject& project) {
  const ITransformation* transformation = project.GetTransformation();
  const StateSync::WorldState* world = m_core != nullptr ? m_core->GetWorldState() : nullptr;
  if (transformation == nullptr || world == nullptr) return;
  const glm::vec3 point = world->GetField<glm::vec3>(StateSync::GlobalStateRecord::RotationPoint);
  const glm::vec3 direction = world->GetField<glm::vec3>(StateSync::GlobalStateRecord::RotationDirection);
  const glm::vec3 axis = glm::vec3(transformation->GetTransform() * glm::vec4(direction, 0.0f));
  // A key frame without a rotation has the direction (0, 0, 0): the handle
  // points straight down, as it is drawn, rather than taking a rotation of
  // numbers that are not numbers, which a grab would carry into the key
  // frame's direction and its spin.
  const float length = glm::length(axis);
  const glm::vec3 unit = std::isfinite(length) && length > 0.0f ? axis / length : glm::vec3(0.0f, 0.0f, -1.0f);
  // HandleRotationOnto needs the unit vector made above. The point goes through LocalToWorld, as
  // it is a position and not a direction.
  m_point->SetTransform(HandleRotationOnto(unit), transformation->LocalToWorld(point));
}

void KeyFrameRotationHandle::SendReleasedPose(const BaseProject& project, ITrack& worldStateTrack, int32_t time) {
  const ITransformation* transformation = project.GetTransformation();
  MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (transformation != nullptr && client != nullptr) {
    client->UpdateRotationPoint(transformation->WorldToLocal(m_point->GetPosition()));
    client->UpdateRotationDirection(GetRotationDirection(&project));
  }
  // Runs whether or not a pose could be sent, so every release that Step handles asks the track
  // for a key frame at this time.
  worldStateTrack.AddKeyFrame(time, 0, false);
}
