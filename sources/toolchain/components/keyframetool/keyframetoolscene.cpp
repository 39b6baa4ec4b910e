/*
 * Turns rotation on the touchpad into key-frame time and shows the result on the controller's
 * readout. The touch events only set the dial's touching flag and its start direction. Update then
 * advances the dial, compares its step with m_lastStep, hands the difference to MoveTime and
 * redraws the text. Init has to run before the first Update, because it sets up both the dial and
 * the step it is compared with.
 */
#include "toolchain/components/keyframetool/keyframetoolscene.h"

#include <cstdio>

#include <glm/geometric.hpp>

#include "core.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "toolchain/components/keyframetool/keyframetoollogic.h"
#include "toolchain/components/keyframetool/keyframetoolmenuhandler.h"
#include "toolchain/tool.h"

namespace {

constexpr int32_t kKeyFrameSceneUserTrack = 1;
constexpr const char* kKeyFrameSceneReadoutFont = "Regular";
const glm::vec2 kKeyFrameSceneReadoutPosition(10.0f, 30.0f);

}  // namespace

void KeyFrameToolScene::Init(const pugi::xml_node& element) {
  DefaultToolScene::Init(element);
  SetUpTimeDial(m_dial, GetTool(), kDialSteps);
  // Taken over after the dial is set up, so that the first Update does not mistake the dial's
  // starting step for a turn of the finger.
  m_lastStep = m_dial.currentStep;
  m_readout.Init();
}

bool KeyFrameToolScene::OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                      NQ::VR::IController::Button button) {
  DefaultToolScene::OnButtonTouch(controller, other, button);
  if (button == NQ::VR::IController::Touchpad) {
    m_dial.touching = true;
    const std::vector<glm::vec2>* const axes = controller ? &controller->GetAxes() : nullptr;
    // A touch at the very centre has no direction, and normalizing a zero vector would give NaN,
    // so the previous direction stays in place.
    if (axes != nullptr && !axes->empty() && glm::length(axes->front()) > 0.001f)
      m_dial.lastDirection = glm::normalize(axes->front());
  }
  return true;
}

bool KeyFrameToolScene::OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                        NQ::VR::IController::Button button) {
  DefaultToolScene::OnButtonUntouch(controller, other, button);
  if (button == NQ::VR::IController::Touchpad) m_dial.touching = false;
  return true;
}

KeyFrameManager* KeyFrameToolScene::KeyFrames() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetKeyFrameManager() : nullptr;
}

// Only the sense of the turn counts, with the seam between 0 and 11 tested apart: 4 to 3 and 0 to
// 11 give +100, 3 to 4 and 11 to 0 give -100, and 5 to 2 is still just +100.
int32_t KeyFrameToolScene::StepDelta(int previous, int step) {
  const int last = kDialSteps - 1;
  const bool wrapDown = previous == 0 && step == last;
  const bool wrapUp = step == 0 && previous == last;
  if (wrapDown || (step < previous && !wrapUp)) return kDialStepMs;
  if (wrapUp || (step > previous && !wrapDown)) return -kDialStepMs;
  return 0;
}

void KeyFrameToolScene::Update(float seconds) {
  KeyFrameManager* const keyFrames = KeyFrames();
  if (keyFrames == nullptr) return;
  UpdateTouchpadDial(m_dial, GetTool()->GetController(), seconds);
  const int previous = m_lastStep;
  m_lastStep = m_dial.currentStep;
  const int32_t delta = StepDelta(previous, m_lastStep);
  MoveTime(*keyFrames, delta);
  if (delta != 0) {
    // The cast yields null for a missing handler or one of another type, and then no menu is
    // refreshed.
    if (auto* const menu = dynamic_cast<KeyFrameToolMenuHandler*>(GetTool()->GetMenuHandler())) menu->Refresh();
  }
  RedrawReadout(*keyFrames);
}

void KeyFrameToolScene::MoveTime(KeyFrameManager& keyFrames, int32_t delta) const {
  const auto* const logic = GetTool()->GetComponent<KeyFrameToolLogic>();
  if (logic != nullptr && logic->GetMoveKeyFrame()) {
    keyFrames.SetTimeAndMoveKeyFrame(kKeyFrameSceneUserTrack, keyFrames.GetTime() + delta);
  } else if (delta != 0) {
    keyFrames.SetTime(keyFrames.GetTime() + delta, true);
  }
}

std::string KeyFrameToolScene::FrameLabel(const std::map<int32_t, int32_t>& keys,
                                          const std::pair<int32_t, int32_t>& current) {
  if (current.first == -1 && current.second == -1) return "None";
  int number = 1;
  // The map is sorted by start time, so counting gives the rank in time: with keys at 0, 500 and
  // 900, a current start of 500 returns " #2 ".
  for (const auto& [time, hold] : keys) {
    if (time == current.first) return " #" + std::to_string(number) + " ";
    ++number;
  }
  return "None";
}

std::string KeyFrameToolScene::ReadoutText(int32_t timeMs, const std::string& frameLabel) {
  char text[160];
  // snprintf cuts an overlong label at the end of the buffer and still terminates it. A time of
  // 2300 ms prints as 2.3.
  std::snprintf(text, sizeof text, "<b><c#60c060ff>Time (s):  </c></b>%.1f\n<b><c#6060c0ff>Frame:  </c></b>%s",
                static_cast<double>(timeMs) * 0.001, frameLabel.c_str());
  return text;
}

void KeyFrameToolScene::RedrawReadout(const KeyFrameManager& keyFrames) {
  const std::shared_ptr<ITrack> track = keyFrames.GetKeyFrameTrack(kKeyFrameSceneUserTrack);
  const std::string label = FrameLabel(track->GetKeyFrameTimes(), keyFrames.GetKeyFrameTime(kKeyFrameSceneUserTrack));
  m_readout.Render(
      {{ReadoutText(keyFrames.GetTime(), label), kKeyFrameSceneReadoutFont, kKeyFrameSceneReadoutPosition}});
}

void KeyFrameToolScene::LoadControllerModel(bool isRight) {
  // The base call goes first, so that the display node is looked up in the model that is current
  // after it.
  DefaultToolScene::LoadControllerModel(isRight);
  m_readout.FindDisplayNode(GetControllerModel().get());
}

void KeyFrameToolScene::DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) {
  DefaultToolScene::DrawQueue(queue, camera);
  m_readout.DrawDisplay(camera);
}
