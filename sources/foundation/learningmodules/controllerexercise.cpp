/*
 * Builds a prompt from a list of required buttons and tests the controllers' state against that
 * list at each press. Init has to attach the owner before Start runs, because naming the buttons
 * asks Services() which headset is in use. Start stores the composed text, Update calls ShowPrompt
 * on each call, and OnPress awards the points and completes. The list itself comes from the
 * constructor, from JSON or from a file record.
 */
#include "foundation/learningmodules/controllerexercise.h"

#include <array>

#include <json/json.h>

#include "foundation/learningmodules/exercisejson.h"
#include "nqframework/nqvr/vivevr/openvrbuttons.h"
#include "nqframework/nqvr/vrcontroller.h"

namespace {

// The position of a name is its button value, so 4 gives "Trigger". The array's length also sets
// which values LoadFromJson accepts.
constexpr std::array<const char*, 5> kButtonNames = {"Menu", "A/X", "Grip", "Touchpad", "Trigger"};
constexpr const char* kWindowsMRButtonName = "B/Y";
constexpr const char* kPromptStart = "Press ";
constexpr const char* kButtonSeparator = " + ";

}  // namespace

ControllerExercise::ControllerExercise() : SceneExercise(nullptr, {}, {}, 1) {}

ControllerExercise::ControllerExercise(Core* owner, const std::string& prompt, const std::string& explanation,
                                       int32_t possiblePoints, const std::vector<ButtonEvent>& buttonEvents)
    : SceneExercise(owner, prompt, explanation, possiblePoints), m_buttonEvents(buttonEvents) {}

std::string ControllerExercise::GetButtonName(int32_t button) {
  // The range is tested before the array is read: -1 or 5 gives an empty string, which
  // LoadFromJson takes as the sign of an unknown button.
  if (button < 0 || button >= static_cast<int32_t>(kButtonNames.size())) return std::string();
  return kButtonNames[button];
}

bool ControllerExercise::IsWindowsMRController(const std::string& modelNumber) {
  return NQ::OpenVR::IsWindowsMRModelNumber(modelNumber);
}

void ControllerExercise::Init(Core* owner) {
  Attach(owner);
  m_results.explanation = ExplanationOrPrompt(true);
  // Start names the buttons for the headset the student wears.
  m_shownPrompt = std::string();
  m_results.possiblePoints = m_possiblePoints;
}

void ControllerExercise::Start() {
  std::string prompt = kPromptStart;
  // Buttons 0 and 4 give "Press Menu + Trigger"; the separator is skipped before the first name,
  // so a single button reads "Press Menu".
  for (size_t i = 0; i < m_buttonEvents.size(); ++i) {
    if (i > 0) prompt += kButtonSeparator;
    prompt += ShownButtonName(m_buttonEvents[i].button);
  }
  m_shownPrompt = std::move(prompt);
  m_started = true;
}

std::string ControllerExercise::ShownButtonName(int32_t button) {
  if (button != NQ::VR::IController::AX) return GetButtonName(button);
  if (Services().IsOculusActive()) return kButtonNames[NQ::VR::IController::AX];
  // One prompt serves both hands, so a match on either hand is enough for this name.
  if (IsWindowsMRHand(false) || IsWindowsMRHand(true)) return kWindowsMRButtonName;
  return kButtonNames[NQ::VR::IController::Grip];
}

bool ControllerExercise::IsWindowsMRHand(bool secondHand) {
  return IsWindowsMRController(Services().GetControllerModelNumber(secondHand));
}

void ControllerExercise::Update(float) { ShowPrompt(); }

bool ControllerExercise::OnPress(ControllerPtr controller, ControllerPtr other, Button) {
  // Each controller is tested alone: Menu on one hand and Trigger on the other do not add up to
  // the combination. The button of the event is ignored, since the whole state is read.
  const bool held = (controller != nullptr && HoldsAllButtons(*controller)) || (other != nullptr && HoldsAllButtons(*other));
  if (held) {
    m_results.earnedPoints = m_possiblePoints;
    Complete();
  }
  return false;
}

bool ControllerExercise::HoldsAllButtons(NQ::VR::IController& controller) {
  const std::vector<int32_t>& states = controller.GetButtons();
  // The hand is looked up for this controller, unlike in the prompt, where either hand decides.
  const bool hasAX = Services().IsOculusActive() || IsWindowsMRHand(controller.GetHandFlag() != 0);
  for (const ButtonEvent& event : m_buttonEvents) {
    int32_t index = event.button;
    // The swap comes before the range test, so the index tested is the one read. Without an A/X
    // button, a list of A/X and grip is met by the grip alone.
    if (index == NQ::VR::IController::AX && !hasAX) index = NQ::VR::IController::Grip;
    // A button outside the reported states counts as not held. This also covers values from
    // LoadRecord, which takes them as they come.
    if (index < 0 || index >= static_cast<int32_t>(states.size())) return false;
    // Only the pressed bit matters; other bits set in the same state make no difference.
    if ((states[index] & NQ::VR::kButtonPressed) == 0) return false;
  }
  return true;
}

Json::Value ControllerExercise::GetAsJson() const {
  Json::Value value(Json::objectValue);
  value["version"] = m_version;
  value["prompt"] = m_prompt;
  Json::Value buttons(Json::arrayValue);
  for (const ButtonEvent& event : m_buttonEvents) buttons.append(event.button);
  value["buttons"] = buttons;
  return value;
}

// Everything is read into locals and assigned at the end, so refused input leaves the exercise as
// it was.
bool ControllerExercise::LoadFromJson(const Json::Value& value) {
  // The object test must come first, as JsonCpp does not allow lookup by name on an array or a
  // number. A missing key reads as null and is refused here.
  if (!value.isObject() || value["version"].isNull() || !value["buttons"].isArray()) return false;
  int32_t version = 0;
  std::string prompt;
  const Json::Value& buttons = value["buttons"];
  if (!ExerciseJson::ReadInt(value, "version", version) || !ExerciseJson::ReadString(value, "prompt", prompt)) {
    return false;
  }
  std::vector<ButtonEvent> events;
  for (const Json::Value& button : buttons) {
    // A button no controller has could never be held.
    if (!button.isInt() || GetButtonName(button.asInt()).empty()) return false;
    ButtonEvent event;
    event.button = button.asInt();
    events.push_back(event);
  }
  m_version = version;
  m_prompt = std::move(prompt);
  m_buttonEvents = std::move(events);
  return true;
}

ControllerExerciseRecord ControllerExercise::GetRecord() const {
  ControllerExerciseRecord record{m_version, m_prompt, m_possiblePoints, m_explanation, {}};
  // The touch flag and the event's own version travel in the record, whereas GetAsJson writes the
  // button value alone.
  for (const ButtonEvent& event : m_buttonEvents) record.buttonEvents.push_back({event.version, event.button, event.isTouched});
  return record;
}

void ControllerExercise::LoadRecord(const ControllerExerciseRecord& record) {
  m_version = record.version;
  m_prompt = record.prompt;
  m_possiblePoints = record.possiblePoints;
  m_explanation = record.explanation;
  m_buttonEvents.clear();
  for (const ControllerButtonEvent& event : record.buttonEvents) {
    m_buttonEvents.push_back({event.version, event.button, event.isTouched});
  }
}
