#include "toolchain/components/menuwidgets.h"

#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqguiloader.h"

namespace {

template <class Widget>
Widget* FindMenuWidget(GUIElement* root, const char* name) {
  return dynamic_cast<Widget*>(root != nullptr ? root->FindChild(name) : nullptr);
}

}  // namespace

void SetMenuLabelText(GUIElement* root, const char* name, const std::string& text) {
  if (auto* label = FindMenuWidget<Label>(root, name)) label->SetText(text);
}

void SetMenuCheckBox(GUIElement* root, const char* name, bool checked) {
  if (auto* box = FindMenuWidget<CheckBox>(root, name)) box->SetChecked(checked);
}

void SetMenuSliderRange(GUIElement* root, const char* name, float minimum, float maximum) {
  if (auto* slider = FindMenuWidget<Slider>(root, name)) slider->SetRange(minimum, maximum);
}

void SetMenuSliderValue(GUIElement* root, const char* name, float value) {
  if (auto* slider = FindMenuWidget<Slider>(root, name)) slider->SetValue(value);
}

void SetMenuElementColor(GUIElement* root, const char* name, const char* variable) {
  if (GUIElement* const element = FindMenuWidget<GUIElement>(root, name))
    element->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable(variable));
}

void ShowMenuElement(GUIElement* root, const char* name, bool shown) {
  if (GUIElement* const element = FindMenuWidget<GUIElement>(root, name)) {
    element->SetVisible(shown);
    element->SetActive(shown);
  }
}

void SetMenuButtonUsable(GUIElement* root, const char* name, bool usable) {
  if (GUIElement* const element = FindMenuWidget<GUIElement>(root, name)) {
    element->SetActive(usable);
    element->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable(usable ? "Accent" : "InactiveLightGray"));
  }
}

void ResetMenuTabs(GUIElement* root, const MenuTabNames* tabs, int count) {
  for (int tab = 0; tab < count; ++tab) {
    SetMenuElementColor(root, tabs[tab].button, "FaintBackground");
    ShowMenuElement(root, tabs[tab].content, false);
    SetMenuLabelText(root, tabs[tab].label, tabs[tab].plain);
  }
}

void OpenMenuTab(GUIElement* root, const MenuTabNames& tab) {
  SetMenuElementColor(root, tab.button, "Background");
  ShowMenuElement(root, tab.content, true);
  SetMenuLabelText(root, tab.label, tab.selected);
}
