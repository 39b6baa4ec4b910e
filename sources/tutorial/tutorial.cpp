#include "tutorial/tutorial.h"

#include <pugixml.hpp>

#include <glm/glm.hpp>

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

TutorialStep ReadStep(const pugi::xml_node& element) {
  TutorialStep step;
  step.name = element.attribute("name").as_string();
  step.text = element.attribute("text").as_string();
  step.endevent = element.attribute("endevent").as_string();
  step.duration = element.attribute("duration").as_int();
  for (const pugi::xml_node& var : element.children("var")) {
    step.values[var.attribute("name").as_string()] = var.attribute("value").as_bool();
  }
  return step;
}

std::vector<TutorialStep> ReadSteps(const NQ::FileHandle& file) {
  std::vector<TutorialStep> steps;
  std::string bytes(file.GetSize(), '\0');
  size_t count = 0;
  if (!bytes.empty() && !file.Read(bytes.data(), bytes.size(), &count)) return steps;
  bytes.resize(count);
  pugi::xml_document document;
  if (!document.load_buffer(bytes.data(), bytes.size())) return steps;
  for (const pugi::xml_node& element : document.child("tutorial").children("step")) {
    steps.push_back(ReadStep(element));
  }
  return steps;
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
    return;
  }
  m_steps = ReadSteps(file);
  m_currentStep = 0;
}

void Tutorial::Start() {
  m_active = true;
  m_currentStep = 0;
  m_stepTime = 0;
}

bool Tutorial::HasCurrentStep() const {
  return m_currentStep >= 0 && static_cast<size_t>(m_currentStep) < m_steps.size();
}

bool Tutorial::GetCurrentStepValue(const std::string& name) const {
  if (!m_active || !HasCurrentStep()) return false;
  const std::map<std::string, bool>& values = m_steps[m_currentStep].values;
  const auto found = values.find(name);
  return found != values.end() && found->second;
}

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
  if (static_cast<size_t>(m_currentStep) == m_steps.size()) EndRun();
}

void Tutorial::Update(float seconds) {
  m_stepTime += static_cast<int32_t>(seconds * 1000.0f);
  if (!m_active) return;
  if (!HasCurrentStep()) {
    EndRun();
    return;
  }
  const TutorialStep& step = m_steps[m_currentStep];
  if (!step.text.empty()) DrawStepText(step.text);
  if (step.duration != 0 && m_stepTime > step.duration) NextStep();
}

void Tutorial::DrawStepText(const std::string& text) const {
  if (m_core == nullptr) return;
  GeometryRenderer* renderer = m_core->GetGeometryRenderer();
  LabelTextureFactory* labels = m_core->GetLabelTextureFactory();
  const NQ::VRWorldTransform* world = m_core->GetVRWorldTransform();
  if (renderer == nullptr || labels == nullptr || world == nullptr) return;
  const NQ::TexturePtr texture =
      labels->GetLabelTexture(text, kStepTextColour, kStepBackground, kStepFont, kStepPixels, true);
  // One unit in front of the viewer, who looks along -z.
  const glm::mat4 head = world->GetRotatedHeadPose();
  const glm::vec3 position = world->GetWorldHeadPosition() - glm::vec3(head[2]);
  renderer->AddVertex(position, kStepBillboardSize, glm::ivec3(255, 255, 255));
  renderer->SetBillboardTexture(texture, kStepPixels, kStepPixels / 2);
  renderer->EndBillboards();
}
