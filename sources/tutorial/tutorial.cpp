/*
 * Reads the steps of a guided run from an XML resource and moves through them. ReadSteps and
 * ReadStep check the file and return the reason for a refusal, where an empty text means accepted.
 * Two paths advance a run: Update by elapsed time and NotifyEvent by a matching event name. Both
 * use NextStep, which can leave the index one past the last step, so HasCurrentStep is asked
 * before the index is used. Steps must be loaded before Start can begin a run.
 */
#include "tutorial/tutorial.h"

#include <pugixml.hpp>

#include <algorithm>
#include <boost/algorithm/string/trim.hpp>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <glm/glm.hpp>
#include <iterator>
#include <optional>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "scene/labeltexturefactory.h"

namespace {

// The step text's label: white on a nearly clear grey, in its own font,
// drawn at a fixed pixel size whatever the text's length.
const glm::vec4 kStepTextColour(255.0f, 255.0f, 255.0f, 255.0f);
const glm::vec4 kStepBackground(0.4f, 0.4f, 0.4f, 0.1f);
constexpr int kStepFont = 3;
const glm::ivec2 kStepPixels(900, 300);
constexpr float kStepBillboardSize = 0.0012f;

// The tool events that end a step (see the header).
constexpr const char* kEndEvents[] = {"TeleportPress", "TeleportUnpress", "MenuMoveStep"};

bool IsEndEvent(const std::string& event) {
  return std::any_of(std::begin(kEndEvents), std::end(kEndEvents), [&](const char* known) { return event == known; });
}

// Milliseconds, decimal or 0x-hexadecimal as the shipped files write them;
// nothing for another text or a value outside 0 to INT32_MAX. A missing
// or empty attribute is 0.
std::optional<int32_t> ReadDuration(const pugi::xml_attribute& attribute) {
  std::string text = attribute.as_string();
  boost::algorithm::trim(text);
  if (text.empty()) return 0;
  // More than two characters are required, so "0x" alone is taken as decimal, stops at the x and
  // is refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = text.c_str() + (hex ? 2 : 0);
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise count against this value.
  errno = 0;
  const long long value = std::strtoll(digits, &end, hex ? 16 : 10);
  // Refuses text without digits, trailing text such as "500ms", overflow, and values out of range.
  // "0x1F4" passes as 500.
  if (end == digits || *end != '\0' || errno != 0 || value < 0 || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// The step, or why the file is refused: a duration that is no time, or a
// step nothing would end, which would hold the user there for good.
std::string ReadStep(const pugi::xml_node& element, size_t number, TutorialStep& step) {
  step.name = element.attribute("name").as_string();
  step.text = element.attribute("text").as_string();
  step.endevent = element.attribute("endevent").as_string();
  const std::string which = "step " + std::to_string(number) + " (" + step.name + ")";
  const std::optional<int32_t> duration = ReadDuration(element.attribute("duration"));
  if (!duration) {
    return which + " has the duration \"" + element.attribute("duration").as_string() +
           "\", not milliseconds of 0 or more";
  }
  step.duration = *duration;
  // A duration of 0 means no time limit, so such a step needs an event. With both given, whichever
  // comes first ends the step.
  if (step.duration == 0 && step.endevent.empty()) {
    return which + " never ends: it has neither a duration nor an end event";
  }
  if (!step.endevent.empty() && !IsEndEvent(step.endevent)) {
    return which + " ends on \"" + step.endevent + "\", which no tool reports";
  }
  for (const pugi::xml_node& var : element.children("var")) {
    // A repeated name keeps its last value; a missing value reads as false.
    step.values[var.attribute("name").as_string()] = var.attribute("value").as_bool();
  }
  return "";
}

// The steps, or why the file is refused (then `steps` is empty).
std::string ReadSteps(const NQ::FileHandle& file, std::vector<TutorialStep>& steps) {
  steps.clear();
  std::string bytes(file.GetSize(), '\0');
  size_t count = 0;
  // An empty file skips the read and is refused by the parser for lacking a document element.
  if (!bytes.empty() && !file.Read(bytes.data(), bytes.size(), &count)) return "it could not be read";
  // After a short read this cuts off the zero filler, which the parser would otherwise see as
  // content.
  bytes.resize(count);
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
  if (!parsed) {
    const size_t offset = std::min(static_cast<size_t>(std::max<ptrdiff_t>(parsed.offset, 0)), bytes.size());
    const size_t line = 1 + static_cast<size_t>(std::count(bytes.begin(), bytes.begin() + offset, '\n'));
    return "line " + std::to_string(line) + ": " + parsed.description();
  }
  const pugi::xml_node tutorial = document.child("tutorial");
  if (!tutorial) return "it has no tutorial element";
  for (const pugi::xml_node& element : tutorial.children("step")) {
    TutorialStep step;
    const std::string refusal = ReadStep(element, steps.size() + 1, step);
    if (!refusal.empty()) {
      // Steps already accepted are dropped too, so a refused file never leaves a partial list.
      steps.clear();
      return refusal;
    }
    steps.push_back(std::move(step));
  }
  return steps.empty() ? "it has no steps" : "";
}

}  // namespace

Tutorial& Tutorial::GetInstance() {
  static Tutorial instance;
  return instance;
}

void Tutorial::Init(Core* core) {
  m_core = core;
  LoadTutorialFile();
}

void Tutorial::LoadTutorialFile() {
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(kFileName, NQ::IFile::FILE_READ, NQ::Location::Resources);
  if (!file.Valid()) {
    LOG_ERROR("Missing file: %s", kFileName);
    // Returning here leaves the steps and the current index of an earlier load untouched.
    return;
  }
  const std::string refusal = ReadSteps(file, m_steps);
  if (!refusal.empty()) LOG_ERROR("%s is refused: %s", kFileName, refusal.c_str());
  m_currentStep = 0;
}

void Tutorial::Start() {
  if (m_steps.empty()) {
    LOG_ERROR("The tutorial cannot start: %s gave no steps", kFileName);
    return;
  }
  m_active = true;
  m_currentStep = 0;
  m_stepTime = 0;
}

bool Tutorial::HasCurrentStep() const {
  // The sign is tested before the cast to an unsigned type. With three steps, index 2 is the last
  // valid one and 3 means past the end.
  return m_currentStep >= 0 && static_cast<size_t>(m_currentStep) < m_steps.size();
}

bool Tutorial::GetCurrentStepValue(const std::string& name) const {
  // The index rests at 0 outside a run, which is a valid step, so without the activity test the
  // first step's flags would apply then.
  if (!m_active || !HasCurrentStep()) return false;
  const std::map<std::string, bool>& values = m_steps[m_currentStep].values;
  const auto found = values.find(name);
  return found != values.end() && found->second;
}

// Does not check the bound; the callers deal with an index past the last step.
void Tutorial::NextStep() {
  m_stepTime = 0;
  ++m_currentStep;
}

void Tutorial::EndRun() {
  m_active = false;
  m_currentStep = 0;
  m_stepTime = 0;
}

void Tutorial::NotifyEvent(const std::string& event) {
  if (!m_active || !HasCurrentStep()) return;
  if (event != m_steps[m_currentStep].endevent) return;
  NextStep();
  // After the last step the run ends at once here, whereas a step that times out leaves this to
  // the next Update.
  if (static_cast<size_t>(m_currentStep) == m_steps.size()) EndRun();
}

void Tutorial::Update(float seconds) {
  if (!m_active) return;
  // Saturating: a stalled frame's milliseconds may not fit.
  const double milliseconds = std::clamp(static_cast<double>(seconds) * 1000.0, 0.0, double{INT32_MAX});
  // The sum is formed in 64 bits before it is limited, since adding to a time near INT32_MAX would
  // overflow 32 bits.
  m_stepTime = static_cast<int32_t>(std::min<int64_t>(int64_t{m_stepTime} + static_cast<int64_t>(milliseconds),
                                                      INT32_MAX));
  // Reached when the last step timed out in the previous frame; the run closes before the index is
  // used.
  if (!HasCurrentStep()) {
    EndRun();
    return;
  }
  const TutorialStep& step = m_steps[m_currentStep];
  if (!step.text.empty()) DrawStepText(step.text);
  // Comparison is strict: a duration of 1000 still holds at 1000 ms and ends at 1001. The text is
  // drawn first, so even a step that ends in this frame is shown.
  if (step.duration != 0 && m_stepTime > step.duration) NextStep();
}

void Tutorial::DrawStepText(const std::string& text) const {
  if (m_core == nullptr) return;
  GeometryRenderer* renderer = m_core->GetGeometryRenderer();
  LabelTextureFactory* labels = m_core->GetLabelTextureFactory();
  const NQ::VRWorldTransform* world = m_core->GetVRWorldTransform();
  // Without one of these only the text is left out; Update goes on counting the step's time.
  if (renderer == nullptr || labels == nullptr || world == nullptr) return;
  const NQ::TexturePtr texture =
      labels->GetLabelTexture(text, kStepTextColour, kStepBackground, kStepFont, kStepPixels, true);
  // One unit in front of the viewer, who looks along -z.
  const glm::mat4 head = world->GetRotatedHeadPose();
  // Column 2 of the pose is the head's z axis in world space, and subtracting it moves forward. An
  // unrotated head at (0, 1.7, 0) puts the text at (0, 1.7, -1).
  const glm::vec3 position = world->GetWorldHeadPosition() - glm::vec3(head[2]);
  renderer->AddVertex(position, kStepBillboardSize, glm::ivec3(255, 255, 255));
  // Half the pixel size, (450, 150), is the middle of the label.
  renderer->SetBillboardTexture(texture, kStepPixels, kStepPixels / 2);
  renderer->EndBillboards();
}
