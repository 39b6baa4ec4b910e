// The Controller tab: pose smoothing, the wrist menu's hand, button labels
// and per controller swipe rotation, teleport, free flight and the radial
// menu's touchpad mode.
#include <cstdio>
#include <string>

#include "configsettings/configmanager.h"
#include "menustates/configmenustate.h"

namespace {

// The boxes, named check_ + setting, whose action is the setting's name.
const std::vector<std::pair<const char*, const char*>> kControllerCheckBoxes{
    {"showButtonLabels", "showButtonLabels"},
    {"primarySwipeToRotate", "primarySwipeToRotate"},
    {"secondarySwipeToRotate", "secondarySwipeToRotate"},
    {"primaryTeleport", "primaryTeleport"},
    {"secondaryTeleport", "secondaryTeleport"},
    {"primaryFreeFly", "primaryFreeFly"},
    {"secondaryFreeFly", "secondaryFreeFly"},
    {"primaryRadialMenuTouchpadMode", "primaryRadialMenuTouchpadMode"},
    {"secondaryRadialMenuTouchpadMode", "secondaryRadialMenuTouchpadMode"},
};

// This holds the nine check box settings plus the smoothing and the wrist hand. A setting added to
// the tab has to be added here too, or the reset will pass over it.
const std::vector<const char*> kControllerResetList{
    "controllerSmoothing", "isPrimaryWristHand", "showButtonLabels",         "primarySwipeToRotate",
    "secondarySwipeToRotate", "primaryTeleport", "secondaryTeleport",        "primaryFreeFly",
    "secondaryFreeFly",    "primaryRadialMenuTouchpadMode", "secondaryRadialMenuTouchpadMode"};

// The setting is a flag, so true reads as Left and false as Right.
const char* WristHandName(bool primary) { return primary ? "Left" : "Right"; }

}  // namespace

void ConfigMenuState::RefreshControllerTab() {
  const float smoothing = ConfigManager::GetFloatVariable("controllerSmoothing");
  char text[32];
  // One decimal, as in the slider binding below, so a smoothing of 0.5 reads "0.5" both on opening
  // and while dragging.
  std::snprintf(text, sizeof(text), "%.1f", static_cast<double>(smoothing));
  SetSliderValue("controllerSmoothingSlider", smoothing);
  SetValueText("controllerSmoothingValue", text);
  SetText("option_label_hand", WristHandName(ConfigManager::GetBoolVariable("isPrimaryWristHand")));
  for (const auto& [action, setting] : kControllerCheckBoxes) {
    // The box name is built from the setting: primaryTeleport is shown by check_primaryTeleport.
    // An entry whose box is named otherwise does not fit this table.
    SetChecked(std::string("check_") + setting, ConfigManager::GetBoolVariable(setting));
  }
  BindCheckBoxSettings(kControllerCheckBoxes);
  BindSlider("controllerSmoothingSlider", "controllerSmoothing", "controllerSmoothingSlider", "controllerSmoothingValue",
             "%.1f", 1.0f, nullptr);
  Bind("switch_hand", [this](const Event&) { OnSwitchHand(); });
  // The handler captures nothing, because the reset list lives as long as the program.
  BindResetPrompt("controller_resetDefaults", "Controller", [] { ResetSettings(kControllerResetList); });
}

void ConfigMenuState::OnSwitchHand() {
  ConfigManager::SetBoolVariable("isPrimaryWristHand", !ConfigManager::GetBoolVariable("isPrimaryWristHand"));
  // The label is read back from the setting just stored, so it shows the value in force.
  SetText("option_label_hand", WristHandName(ConfigManager::GetBoolVariable("isPrimaryWristHand")));
}
