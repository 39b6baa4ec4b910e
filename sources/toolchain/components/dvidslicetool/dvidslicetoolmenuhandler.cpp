/*
 * Carries two integer settings between the hand's configuration and the menu: LoadMenu reads them
 * into sliders and labels, and slider events write them back and renew the label. Both directions
 * build the variable's name with HandSettingName from the tool's hand, so a right-hand menu works
 * on "sliceSizeR" and "sliceDistR" alone.
 */
#include "toolchain/components/dvidslicetool/dvidslicetoolmenuhandler.h"

#include <string>

#include "configsettings/configmanager.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "toolchain/components/handsettings.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/tool.h"

namespace {

std::string DVIDSliceValueText(int value) { return " " + std::to_string(value) + " "; }

}  // namespace

std::unique_ptr<GUIElement> DVIDSliceToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("DvidSliceToolMenu.xml");
  // Must come before ShowSetting, which reaches the widgets through GetMenu(). Without a
  // controller the widgets keep what the menu file gives them.
  SetMenu(root.get());
  if (GetTool()->GetController()) {
    ShowSetting("sliceSize", "slice_size_slider", "slice_size_value");
    ShowSetting("sliceDist", "slice_cutplane_dist", "slice_dist_value");
  }
  return root;
}

void DVIDSliceToolMenuHandler::ShowSetting(const char* base, const char* slider, const char* label) const {
  const int value = ConfigManager::GetIntVariable(HandSettingName(base, GetTool()->GetIsRight()).c_str());
  SetMenuSliderValue(GetMenu(), slider, static_cast<float>(value));
  SetMenuLabelText(GetMenu(), label, DVIDSliceValueText(value));
}

void DVIDSliceToolMenuHandler::StoreSetting(const char* base, const char* label, int value) const {
  ConfigManager::SetIntVariable(HandSettingName(base, GetTool()->GetIsRight()).c_str(), value);
  SetMenuLabelText(GetMenu(), label, DVIDSliceValueText(value));
}

void DVIDSliceToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  // The cast drops the fraction, so a slider at 99.9 stores and shows 99.
  if (event.action == "slice_size")
    StoreSetting("sliceSize", "slice_size_value", static_cast<int>(event.value));
  else if (event.action == "slice_dist")
    StoreSetting("sliceDist", "slice_dist_value", static_cast<int>(event.value));
}
