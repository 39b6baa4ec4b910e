/*
 * Runs the part of a recording that the recorders share: floating buttons, the ending and the
 * head-up messages. Init makes the Cancel button, and Update then moves it with the head and draws
 * it. A click on it calls Cancel, while a Complete button calls Finish; both set their flag and
 * meet in End, which tidies up the scene and menus. The application is reached through Services(),
 * which keeps one ExerciseServices for the recorder's life.
 */
#include "foundation/learningmodules/exerciserecorder.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "interactiveobject/interactivepoint.h"
#include "nqframework/nqworldrecords/narrationrecords.h"

namespace {

constexpr float kPickRadius = 0.05f;
constexpr float kRotationEasePerSecond = 5.0f;
constexpr float kLabelVertexSize = 0.0006f;
constexpr int kRefusalMs = 5000;
const glm::vec2 kRefusalOffset(0.0f, 0.03f);
// Short on purpose: an instruction stays up only while ShowInstruction is called again within this
// time, and fades out soon after the calls stop.
constexpr int kInstructionMs = 500;
const glm::vec2 kInstructionOffset(0.0f, 0.1f);

// Keeps the three axis columns and drops the translation, so the result turns offsets without
// moving them. Scale is not removed, so the pose should have none.
glm::mat4 RotationOf(const glm::mat4& pose) {
  glm::mat4 rotation(1.0f);
  for (int axis = 0; axis < 3; ++axis) rotation[axis] = glm::vec4(glm::vec3(pose[axis]), 0.0f);
  return rotation;
}

}  // namespace

const glm::vec3 ExerciseRecorder::kCancelOffset(0.0f, 0.125f, -0.5f);
const glm::vec3 ExerciseRecorder::kCompleteOffset(0.125f, 0.125f, -0.5f);
const glm::vec4 ExerciseRecorder::kCancelIdleColour(0.235f, 0.235f, 0.235f, 0.275f);
const glm::vec4 ExerciseRecorder::kCancelActiveColour(1.0f, 0.0f, 0.0f, 0.275f);
const glm::vec4 ExerciseRecorder::kCompleteIdleColour(0.5f, 0.5f, 0.235f, 0.5f);
const glm::vec4 ExerciseRecorder::kCompleteActiveColour(0.0f, 1.0f, 0.0f, 0.275f);

ExerciseServices& ExerciseRecorder::Services() {
  if (m_services == nullptr) m_services = ExerciseServices::For(m_owner);
  return *m_services;
}

// The callback holds only a weak reference to m_alive, which dies with the recorder, so a late
// click does not reach a dangling `this`. The check does not keep the recorder alive during the
// call; that relies on clicks and destruction sharing one thread.
std::function<void()> ExerciseRecorder::WhileAlive(std::function<void()> call) const {
  return [alive = std::weak_ptr<const char>(m_alive), call = std::move(call)] {
    if (alive.lock() != nullptr) call();
  };
}

void ExerciseRecorder::Init(Core* owner) {
  m_owner = owner;
  m_services = ExerciseServices::For(owner);
  // Cancel is virtual, so a derived recorder's own version runs. The text is cleared here and not
  // in Cancel, which lets RefuseWith cancel and still show its reason.
  m_cancel = MakeButton("Cancel", [this] {
    Cancel();
    Services().ClearHeadUpText();
  });
}

ExerciseRecorder::FloatingButton ExerciseRecorder::MakeButton(const std::string& text, std::function<void()> onClick) {
  FloatingButton button;
  button.point = std::make_shared<InteractivePoint>();
  button.point->SetRadius(kPickRadius);
  button.point->m_enabled = true;
  button.point->SetOnClick(WhileAlive(std::move(onClick)));
  Services().AddSceneObject(kRecorderScene, button.point);
  button.label = Services().MakeLabel(text);
  return button;
}

void ExerciseRecorder::Update(float dt) {
  if (m_cancel.point != nullptr) PlaceAndDrawButton(m_cancel, kCancelOffset, dt, kCancelIdleColour, kCancelActiveColour);
}

void ExerciseRecorder::PlaceAndDrawButton(FloatingButton& button, const glm::vec3& offset, float dt,
                                          const glm::vec4& idle, const glm::vec4& active) {
  InteractivePoint& point = *button.point;
  const glm::mat4 head = RotationOf(Services().GetHeadMatrix());
  // The w of 0 makes the offset a direction: it turns with the head, and the head's position is
  // added once.
  const glm::vec3 position = Services().GetHeadPosition() + glm::vec3(head * glm::vec4(offset, 0.0f));
  // A point still at the origin with no rotation counts as not yet placed; it takes the head's
  // rotation at once instead of easing from the identity.
  const bool untouched = point.GetRotation() == glm::mat4(1.0f) && point.GetPosition() == glm::vec3(0.0f);
  glm::mat4 rotation = head;
  if (!untouched && Services().UsesVirtualDisplay()) {
    // The share of the remaining turn made in this frame: a dt of 0.02 s gives 0.1, and from 0.2 s
    // on the clamp makes it the whole turn. Without the clamp a long frame would overshoot. The
    // position is not eased.
    const float ease = std::clamp(dt * kRotationEasePerSecond, 0.0f, 1.0f);
    rotation = glm::mat4_cast(glm::slerp(glm::quat_cast(point.GetRotation()), glm::quat_cast(head), ease));
  }
  point.SetTransform(rotation, position);
  const bool lit = point.m_hoveredByFirstHand || point.m_hoveredBySecondHand || point.m_grabbed;
  Services().DrawSphere(glm::translate(glm::mat4(1.0f), position) * rotation, lit ? active : idle);
  Services().DrawBillboard(position, button.label, kLabelVertexSize);
}

bool ExerciseRecorder::OnPress(ControllerPtr, ControllerPtr, Button) { return false; }

bool ExerciseRecorder::OnUnpress(ControllerPtr, ControllerPtr, Button) { return false; }

void ExerciseRecorder::Cancel() {
  m_cancelled = true;
  End();
}

void ExerciseRecorder::Finish() {
  m_finished = true;
  End();
}

// The menu button is pressed only when the menu is closed, so a menu that is already open is left
// alone. Clearing the scene during a click does not destroy the Cancel point, since m_cancel holds
// a share of it.
void ExerciseRecorder::End() {
  if (!Services().IsMenuOpen()) Services().PressMenuButton();
  Services().MarkExerciseCreatorMenusDirty();
  Services().ClearScene(kRecorderScene);
}

void ExerciseRecorder::SetPreviousTool(const std::string& tool, bool firstHand, int32_t slot) {
  m_previousTool = tool;
  m_previousToolFirstHand = firstHand;
  m_previousToolSlot = slot;
}

// An empty name means no tool was stored, and the hand is left as it is. The slot must not be
// negative, as the cast would turn it into a huge index.
void ExerciseRecorder::RestorePreviousTool() {
  if (m_previousTool.empty()) return;
  Services().ShowToolInSlot(m_previousToolFirstHand, static_cast<size_t>(m_previousToolSlot), m_previousTool);
}

void ExerciseRecorder::CaptureWorldState(NarrationIndexEntry& snapshot) { Services().CaptureWorldState(snapshot); }

// The caller keeps the button and has to pass it to DrawCompleteButton each frame; the base Update
// handles only Cancel.
ExerciseRecorder::FloatingButton ExerciseRecorder::MakeCompleteButton() {
  return MakeButton("Complete", [this] { Finish(); });
}

void ExerciseRecorder::DrawCompleteButton(FloatingButton& button, float dt) {
  PlaceAndDrawButton(button, kCompleteOffset, dt, kCompleteIdleColour, kCompleteActiveColour);
}

void ExerciseRecorder::RefuseWith(const std::string& reason) {
  // Cancelling first ends the recording before the reason is shown.
  Cancel();
  Services().ShowHeadUpText(reason, kRefusalMs, kRefusalOffset, true);
}

void ExerciseRecorder::ShowInstruction(const std::string& text) {
  Services().ShowHeadUpText(text, kInstructionMs, kInstructionOffset, true);
}
