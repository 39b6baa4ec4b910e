// The Video tab: capture mode, resolution, frame rate, bit rate, camera
// smoothing, data quality, multisampling and the burnt-in scale bar. While
// a key-frame capture runs, mode, resolution, frame rate, bit rate and data
// quality stay as they are.
#include <cstdio>
#include <string>

#include "configsettings/configmanager.h"
#include "menustates/configmenustate.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

const std::vector<std::pair<const char*, const char*>> kVideoCheckBoxes{
    {"useMSAA", "useMSAA"},
    {"scaleBar", "renderScaleBar"},
};

const std::vector<const char*> kVideoResetList{"captureBitRateMbps", "cameraSmoothing",     "useHighDataQuality",
                                               "renderScaleBar",     "captureFrameRate",    "videoCaptureMode",
                                               "videoCaptureResolution", "scaleBarRightEdge"};

std::string FormattedVideoValue(const char* format, float value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, static_cast<double>(value));
  return text;
}

const char* ScaleBarCornerName(bool rightEdge) { return rightEdge ? "Bottom-Right" : "Bottom-Left"; }

}  // namespace

void ConfigMenuState::RefreshVideoTab() {
  const float bitRate = ConfigManager::GetFloatVariable("captureBitRateMbps");
  SetValueText("capture_bitRate_value", FormattedVideoValue("%.1f Mbps", bitRate));
  SetSliderValue("BitRateSlider", bitRate);
  const float smoothing = ConfigManager::GetFloatVariable("cameraSmoothing");
  SetValueText("camera_smoothing_value", FormattedVideoValue("%.1f", smoothing));
  SetSliderValue("CameraSmoothingSlider", smoothing);
  SetChecked("check_dataQuality", ConfigManager::GetBoolVariable("useHighDataQuality"));
  SetChecked("check_msaa", ConfigManager::GetBoolVariable("useMSAA"));
  SetChecked("scaleBar", ConfigManager::GetBoolVariable("renderScaleBar"));
  SetText("scale_bar_placement_label", ScaleBarCornerName(ConfigManager::GetBoolVariable("scaleBarRightEdge")));
  RefreshCaptureLabels();

  for (bool up : {true, false}) {
    Bind(up ? "vidcapture_increase_state" : "vidcapture_decrease_state", [this, up](const Event&) { OnCaptureModeStep(up); });
    Bind(up ? "vidcapture_increase_resolution" : "vidcapture_decrease_resolution",
         [this, up](const Event&) { OnResolutionStep(up); });
    Bind(up ? "vidcapture_increase_framerate" : "vidcapture_decrease_framerate",
         [this, up](const Event&) { OnFrameRateStep(up); });
  }
  Bind("captureBitRate", [this, apply = SliderHandler("captureBitRateMbps", "BitRateSlider", "capture_bitRate_value",
                                                      "%.1f Mbps", 1.0f, nullptr)](const Event& event) {
    if (CaptureRunning()) {
      SetSliderValue("BitRateSlider", ConfigManager::GetFloatVariable("captureBitRateMbps"));
      return;
    }
    apply(event);
  });
  BindSlider("captureCameraSmoothing", "cameraSmoothing", "CameraSmoothingSlider", "camera_smoothing_value", "%.1f",
             1.0f, nullptr);
  Bind("captureDataQuality", [this](const Event& event) { OnDataQuality(event); });
  BindCheckBoxSettings(kVideoCheckBoxes);
  Bind("scale_bar_switch_placement", [this](const Event&) {
    ConfigManager::SetBoolVariable("scaleBarRightEdge", !ConfigManager::GetBoolVariable("scaleBarRightEdge"));
    SetText("scale_bar_placement_label", ScaleBarCornerName(ConfigManager::GetBoolVariable("scaleBarRightEdge")));
  });
  Bind("stereoResolution", [this](const Event& event) { OnNumericResolution(event); });
  Bind("captureResolution", [this](const Event& event) { OnNumericResolution(event); });
  BindResetPrompt("video_resetDefaults", "Video", [] { ResetSettings(kVideoResetList); });
}

// A stored rate outside the four choices is shown as stored.
void ConfigMenuState::RefreshCaptureLabels() {
  const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
  m_resolutions = ConfigMenuRules::ResolutionsFor(mode);
  SetText("label_current_capture_mode", mode);
  SetText("label_current_resolution",
          ConfigMenuRules::ResolutionLabel(m_resolutions, ConfigManager::GetIntVariable("videoCaptureResolution")));
  SetText("label_current_framerate", std::to_string(ConfigManager::GetIntVariable("captureFrameRate")));
}

void ConfigMenuState::OnCaptureModeStep(bool up) {
  if (CaptureRunning()) return;
  const std::string mode = ConfigMenuRules::StepCaptureMode(ConfigManager::GetStringVariable("videoCaptureMode"), up);
  ConfigManager::SetStringVariable("videoCaptureMode", mode);
  ConfigManager::SetIntVariable("videoCaptureResolution", ConfigMenuRules::ResolutionsFor(mode).front().height);
  RefreshCaptureLabels();
}

void ConfigMenuState::OnResolutionStep(bool up) {
  if (CaptureRunning()) return;
  ConfigManager::SetIntVariable(
      "videoCaptureResolution",
      ConfigMenuRules::StepResolution(m_resolutions, ConfigManager::GetIntVariable("videoCaptureResolution"), up));
  RefreshCaptureLabels();
}

void ConfigMenuState::OnFrameRateStep(bool up) {
  if (CaptureRunning()) return;
  const int rate = ConfigMenuRules::StepFrameRate(ConfigManager::GetIntVariable("captureFrameRate"), up);
  SetText("label_current_framerate", std::to_string(rate));
  ConfigManager::SetIntVariable("captureFrameRate", rate);
}

void ConfigMenuState::OnDataQuality(const Event& event) {
  if (CaptureRunning()) {
    SetChecked("check_dataQuality", !event.state);
    return;
  }
  ConfigManager::SetBoolVariable("useHighDataQuality", event.state);
}

void ConfigMenuState::OnNumericResolution(const Event& event) {
  if (CaptureRunning()) return;
  int32_t value = 0;
  if (!ConfigMenuRules::ParseLeadingInt(event.argument, value)) {
    Log(1, "Ignored the resolution \"%s\" of %s: not a number that fits an int", event.argument.c_str(),
        event.action.c_str());
    return;
  }
  ConfigManager::SetIntVariable(event.action.c_str(), value);
  RefreshCaptureLabels();
}
