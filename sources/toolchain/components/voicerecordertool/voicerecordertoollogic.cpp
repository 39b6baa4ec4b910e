/*
 * Update reads the recorder's state once a frame and derives the blink angle, the drawing at the
 * controller's tip and the radial item from it. Choosing the item leads through Record or Stop to
 * the shared clip functions, and a later Update sees the new state and swaps the item. No
 * recording flag is kept here, so a clip started or stopped from a menu or the other hand shows in
 * the same way.
 */
#include "toolchain/components/voicerecordertool/voicerecordertoollogic.h"

#include <cmath>

#include "audio/audiorecorder.h"
#include "audio/audioscene.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqbase/nqlog.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/levelmeter.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/components/voicerecordertool/voiceclipcontrol.h"
#include "toolchain/tool.h"

namespace {

constexpr const char* kVoiceRecorderIconFiles[] = {"captureIcon.pvr", "stopIcon.pvr"};
constexpr LevelMeterColours kVoiceRecorderMeter{{255, 128, 0, 255}, {100, 0, 200, 255}};
constexpr float kVoiceRecorderBlinkRate = 2.0f;

}  // namespace

int VoiceRecorderToolLogic::TypeId() { return ComponentTypeIdOf<VoiceRecorderToolLogic>(); }

VoiceRecorderToolLogic::VoiceRecorderToolLogic(Tool* tool) : ToolComponent(tool) {}

AudioRecorder* VoiceRecorderToolLogic::Recorder() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetAudioRecorder() : nullptr;
}

void VoiceRecorderToolLogic::Record() const {
  if (AudioRecorder* const recorder = Recorder()) voice_clip::Start(*recorder, GetTool()->GetCore()->GetHUD());
}

void VoiceRecorderToolLogic::Stop() const {
  AudioRecorder* const recorder = Recorder();
  // The callback dates from the last Update, and the clip may have been ended elsewhere since
  // then. A late Stop is therefore dropped without a warning.
  if (recorder == nullptr || recorder->GetState() != AudioRecorder::Recording) return;
  voice_clip::Stop(*recorder, GetTool()->GetCore()->GetHUD());
}

void VoiceRecorderToolLogic::Update(float seconds) {
  const AudioRecorder* const recorder = Recorder();
  if (recorder == nullptr) return;
  const int state = recorder->GetState();
  // The angle is in radians and grows by 2 per second. Outside a recording it returns to 0, so
  // each new one starts its pulse at the same brightness.
  m_blinkAngle = state == AudioRecorder::Recording ? m_blinkAngle + kVoiceRecorderBlinkRate * seconds : 0.0f;
  const Core* const core = GetTool()->GetCore();
  if (!IsKeyFrameCapture(core) && !IsKeyFramePreviewCapture(core)) DrawIndicators(state);
  // An unknown state leaves the radial item as the last known state set it.
  if (state != AudioRecorder::Idle && state != AudioRecorder::Recording) {
    LOG_ERROR("Unhandled state in VoiceRecorderToolLogic::Update()");
    return;
  }
  ShowRadialItem(state);
}

void VoiceRecorderToolLogic::DrawIndicators(int state) const {
  const Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core->GetGeometryRenderer();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (renderer == nullptr || !controller) return;
  const glm::vec3 tip = GetControllerTipPosition(controller);
  const glm::mat4 pose = GetControllerWorldMatrix(controller);
  const AudioScene* const audio = core->GetAudioScene();
  // Without an audio scene the meter is still drawn, at amplitude 0.
  DrawLevelMeter(*renderer, tip, pose, audio != nullptr ? audio->GetCaptureAmplitude() : 0, kVoiceRecorderMeter);
  // The sine is shifted and scaled to 0..254: angle 0 gives 127, pi/2 gives 254 and 3*pi/2 gives
  // 0.
  if (state == AudioRecorder::Recording)
    DrawRecordingLight(*renderer, tip, pose, static_cast<int>((std::sin(m_blinkAngle) + 1.0f) * 127.0f));
}

void VoiceRecorderToolLogic::ShowRadialItem(int state) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  LoadToolIcons(kVoiceRecorderIconFiles, m_icons.data(), kIconCount);
  const bool recording = state == AudioRecorder::Recording;
  // Icon, label and callback are set together from one flag, so the item cannot read Stop while
  // its callback records.
  menu->SetItemIcon(RadialDirection::Up, m_icons[recording ? kStopIcon : kRecordIcon]);
  menu->SetItemLabel(RadialDirection::Up, recording ? "Stop" : "Record");
  if (recording)
    menu->SetItemCallback(RadialDirection::Up, RadialItemEvent::Select, [this] { Stop(); });
  else
    menu->SetItemCallback(RadialDirection::Up, RadialItemEvent::Select, [this] { Record(); });
}
