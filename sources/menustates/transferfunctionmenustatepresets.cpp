// The preset menu of TransferFunctionMenuState: pages of preset buttons,
// applying, restoring, saving and clearing presets.
#include <string>
#include <vector>

#include "foundation/voxels/renderschemes/transferfunction.h"
#include "menustates/menustatemachine.h"
#include "menustates/transferfunctionmenustate.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"

// Leaves m_presetPage alone; the two page handlers move it before calling. A page past the last
// name yields no names, so the window ends up with no new buttons.
void TransferFunctionMenuState::ShowPresetPage(int page) {
  GUIElement* window = Element("PresetWindow");
  if (window == nullptr) return;
  // Detach only queues the old buttons for the next Update. Taking them out here would change the
  // child list while ForEachChild walks it.
  window->ForEachChild([this](GUIElement* button) { Detach(button); });
  const std::vector<std::string> names = m_presets.GetPageNames(page);
  // Offsets grow by one pitch per button: the third (i = 2) sits at 0.34, the sixth at 0.85.
  for (size_t i = 0; i < names.size(); ++i) AddPresetButton(names[i], kPresetPitch * static_cast<float>(i));
  if (NQ::EventManager* events = GetEventManager()) window->RegisterListeners(events, MenuStateMachine::kMenuEventMask);
}

// Adds nothing when the window or the template's "Button" is missing. The preset name serves as
// element name, label text and action argument; the argument is what OnApplyPreset gets back as
// event.argument.
void TransferFunctionMenuState::AddPresetButton(const std::string& name, float offset) {
  GUIElement* window = Element("PresetWindow");
  GUIElement* source = m_presetButtonTemplate != nullptr ? m_presetButtonTemplate->FindChild("Button") : nullptr;
  if (window == nullptr || source == nullptr) return;
  std::unique_ptr<GUIElement> button = source->Clone();
  button->AddAnchor(kAnchorTop, kUnitAbsolute, offset);
  button->SetName(name);
  if (auto* widget = dynamic_cast<GUIWidget*>(button.get())) {
    widget->SetAction("applyPreset");
    widget->SetArgument(name);
  }
  if (auto* label = dynamic_cast<Label*>(button->FindChild("ButtonLabel"))) label->SetText(name);
  // The move below empties the unique_ptr, so the raw pointer is taken first to register the
  // button once the window owns it.
  GUIElement* added = button.get();
  window->AddChild(std::move(button));
  if (NQ::EventManager* events = GetEventManager()) added->RegisterListeners(events, MenuStateMachine::kMenuEventMask);
}

// Opening and closing are mirror images: one side is shown and takes input while the other is
// hidden and inactive.
void TransferFunctionMenuState::OpenPresetMenu(bool open) {
  if (GUIElement* window = Element("PresetWindow")) window->SetActive(open);
  if (GUIElement* presetMenu = Element("TransferFunctionPresetMenu")) presetMenu->SetVisible(open);
  GUIElement* panel = Element("TransferFunctionMenu");
  if (panel != nullptr) {
    panel->SetVisible(!open);
    panel->ForEachChild([open](GUIElement* child) { child->SetActive(!open); });
  }
  // The slider's buttons sit one level below its anchors, so the walk over the panel's own
  // children does not name them.
  if (GUIElement* slider = Element("ColorSlider")) {
    slider->ForEachChild([open](GUIElement* anchor) {
      if (GUIElement* button = anchor->FindChild("SliderButton")) button->SetActive(!open);
    });
  }
  if (open) return;
  if (GUIElement* options = Element("PresetOptions")) {
    const bool current = !m_currentPreset.empty();
    options->ForEachChild([current](GUIElement* option) { option->SetVisible(current); });
  }
}

// Has to follow any change of m_currentPreset, and in OnApplyPreset also OpenPresetMenu(false),
// which activates the panel's children regardless of the current preset.
void TransferFunctionMenuState::ShowPresetOptions() {
  GUIElement* options = Element("PresetOptions");
  if (options == nullptr) return;
  const bool current = !m_currentPreset.empty();
  options->SetVisible(current);
  options->ForEachChild([current](GUIElement* option) { option->SetActive(current); });
}

bool TransferFunctionMenuState::ApplyPreset(const std::string& name, bool fromDefaults) {
  TransferFunctionPresets::Preset preset;
  if (!m_presets.Read(name, fromDefaults, preset)) return false;
  ApplyToFunction(preset);
  return true;
}

// The function ignores the preset while the user holds a histogram drag.
void TransferFunctionMenuState::ApplyToFunction(const TransferFunctionPresets::Preset& preset) {
  m_transferFunction->SetPoints(preset.colors, preset.opacities);
}

// Stores the function's points as they are now; m_currentPreset does not change, so saving does
// not select the preset. Needs a non-null function.
bool TransferFunctionMenuState::SavePreset(const std::string& name) {
  return m_presets.Save(name, *m_transferFunction);
}

// A preset that cannot be read leaves the menu open and the former preset current. The name is set
// before OpenPresetMenu and ShowPresetOptions because both test it.
void TransferFunctionMenuState::OnApplyPreset(const NQ::BasicEvents::GUIAction& event) {
  if (!ApplyPreset(event.argument, false)) return;
  m_currentPreset = event.argument;
  RebuildColorSlider();
  UpdateTransferFunction(true);
  OpenPresetMenu(false);
  ShowPresetOptions();
}

void TransferFunctionMenuState::OnApplyDefaultPreset(const NQ::BasicEvents::GUIAction&) {
  if (!ApplyPreset(m_currentPreset, true)) return;
  RebuildColorSlider();
  UpdateTransferFunction(true);
}

// Deletes nothing from the stored presets: the function gets two empty point lists and no preset
// is current any more, which hides the options.
void TransferFunctionMenuState::OnClearPreset(const NQ::BasicEvents::GUIAction&) {
  m_currentPreset.clear();
  ApplyToFunction({});
  RebuildColorSlider();
  UpdateTransferFunction(true);
  ShowPresetOptions();
}

void TransferFunctionMenuState::OnPreviousPresetPage(const NQ::BasicEvents::GUIAction&) {
  if (m_presetPage < 1) return;
  ShowPresetPage(--m_presetPage);
}

// With 13 names the last page is 2, so a press on page 2 does nothing.
void TransferFunctionMenuState::OnNextPresetPage(const NQ::BasicEvents::GUIAction&) {
  if (m_presetPage >= m_presets.GetLastPage()) return;
  ShowPresetPage(++m_presetPage);
}
