// The lookup-table list of the volume action menu (shown while the render
// uses a colour map), the transfer-function box that opens its editor, and
// saving the visualisation settings into the project.
#include <memory>

#include "core.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/highlightmaterial.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// Both the item's top offset and the list's total length are built from this pitch, so the third
// item (index 2) starts at 170 points.
constexpr float kPaletteItemPitchPoints = 85.0f;
constexpr float kPaletteItemLeftPoints = 20.0f;
// The list's share of the panel's width beside the sliders.
constexpr float kLookupTableMarginPercent = 10.0f;
constexpr float kSettingsSavedSeconds = 1.0f;

// The cast gives null for a missing element and for one that is not a checkbox, so callers can
// pass the result of Element() unchecked.
void SetLookupTableBox(GUIElement* element, bool checked) {
  if (auto* box = dynamic_cast<CheckBox*>(element)) box->SetChecked(checked);
}

void ColorLookupTableElement(GUIElement* element, const char* variable) {
  if (element != nullptr) element->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable(variable));
}

}  // namespace

// A missing render counts as having no colour map: the panel hides and the sliders go back to a
// right margin of 0 percent instead of 10.
void DenseVoxelActionMenuState::RefreshLookupTables() {
  const SchemeRender* render = CurrentRender();
  const bool colorMap = render != nullptr && render->IsOptionEnabled("COLORMAP");
  for (const char* name : {"SliderBox", "SliderTitlePanel"}) {
    if (GUIElement* element = Element(name)) {
      element->SetAnchor(kAnchorRight, kUnitPercent, colorMap ? kLookupTableMarginPercent : 0.0f);
    }
  }
  if (GUIElement* panel = Element("LUTPanel")) panel->SetVisible(colorMap);
  if (colorMap) FillLookupTableList();
}

// Rebuilds the list from the template, one item per palette texture. Each item carries its palette
// name as argument, which is what CheckOnlyPalette compares and OnPalette uses to choose the
// palette.
void DenseVoxelActionMenuState::FillLookupTableList() {
  auto* list = dynamic_cast<ScrollWindow*>(Element("LUTList"));
  RenderSchemes* schemes = m_project->GetRenderSchemes();
  // Tested before the old items are deleted, so a missing scheme or template leaves the list as it
  // was.
  if (list == nullptr || schemes == nullptr || m_paletteItemTemplate == nullptr) return;
  list->DeleteChildren();
  const std::string current = schemes->GetCurrentPaletteID();
  int index = 0;
  for (const auto& [name, texture] : schemes->GetPaletteTextures()) {
    std::unique_ptr<GUIElement> item = m_paletteItemTemplate->Clone();
    item->SetAnchor(kAnchorLeft, kUnitPoints, kPaletteItemLeftPoints);
    item->SetAnchor(kAnchorTop, kUnitPoints, kPaletteItemPitchPoints * static_cast<float>(index));
    SetHighLightMaterial(*item, HighLightProgram::kFaded, "PaletteMaterial", texture);
    ColorLookupTableElement(item.get(), "Button");
    if (auto* box = dynamic_cast<CheckBox*>(item.get())) {
      box->SetArgument(name);
      box->SetChecked(name == current);
    }
    // Ownership passes to the list here, so the item has to be fully set up before this step.
    list->AddChild(std::move(item));
    ++index;
  }
  list->SetItemSpacing(kPaletteItemPitchPoints);
  // The index has counted every item by now: four palettes give 340 points, and none gives 0.
  list->SetInternalLength(kPaletteItemPitchPoints * static_cast<float>(index));
  if (NQ::EventManager* events = GetEventManager()) list->RegisterListeners(events, 1);
  // The transfer-function box is looked up on its own and not built by the loop above, so its
  // check is set separately.
  SetLookupTableBox(Element("TFCheckBox"), current == RenderSchemes::k_transferFunctionPaletteID);
}

// Makes the boxes act as a radio group: a box is checked only if its argument equals the name, and
// all others are cleared.
void DenseVoxelActionMenuState::CheckOnlyPalette(const std::string& name) {
  GUIElement* list = Element("LUTList");
  if (list == nullptr) return;
  for (size_t i = 0; i < list->GetChildCount(); ++i) {
    auto* box = dynamic_cast<CheckBox*>(list->GetChild(i));
    if (box != nullptr) box->SetChecked(box->GetArgument() == name);
  }
}

void DenseVoxelActionMenuState::SendPaletteToPeers(const std::string& name) {
  MultiplayerClient* client = GetCore()->GetMultiplayerClient();
  VoxelProject* current = GetCurrentProject();
  RenderSchemes* schemes = current != nullptr ? current->GetRenderSchemes() : nullptr;
  if (client == nullptr || schemes == nullptr) return;
  // Comparing the pointers picks the message pair. With no project attached the main pair is used.
  if (m_project == GetCore()->GetAttachedProject()) {
    client->UpdateNewAttachedColorPalette(name);
    client->UpdateAttachedRasterPalette(schemes->GetRaster());
  } else {
    client->UpdateNewColorPalette(name);
    client->UpdateRasterPalette(schemes->GetRaster());
  }
}

void DenseVoxelActionMenuState::OnPalette(const Event& event) {
  // Done before the state test, so clicking the palette already in use checks its box again
  // instead of leaving the group without a choice.
  CheckOnlyPalette(event.argument);
  RenderSchemes* schemes = m_project->GetRenderSchemes();
  if (!event.state || schemes == nullptr) return;
  SetLookupTableBox(Element("TFCheckBox"), false);
  // The scheme changes before the peers are told, because SendPaletteToPeers reads the raster back
  // from the scheme.
  schemes->SetCurrentPalette(event.argument);
  SendPaletteToPeers(event.argument);
  RefreshWorldStateKeyFrame(*this);
}

// The event's state is ignored: a click on the checked box keeps it checked and opens the editor
// again.
void DenseVoxelActionMenuState::OnTransferFunction(const Event&) {
  RenderSchemes* schemes = m_project->GetRenderSchemes();
  if (schemes == nullptr) return;
  schemes->SetCurrentPalette(std::string(RenderSchemes::k_transferFunctionPaletteID));
  SetLookupTableBox(Element("TFCheckBox"), true);
  // The empty name stands for no palette, which clears the items of the list.
  CheckOnlyPalette("");
  SendPaletteToPeers(RenderSchemes::k_transferFunctionPaletteID);
  // Pushed last, so palette, boxes and peers are already up to date when the editor's state takes
  // over.
  GetStateMachine()->PushState(kTransferFunctionState);
}

// The machine keeps the question up after this menu may have closed (its
// project open still, or closed too): the answer then saves that project
// while the Core holds it, and otherwise does nothing.
void DenseVoxelActionMenuState::OnSaveSettings(const Event&) {
  MenuStateMachine* machine = GetStateMachine();
  // The weak pointer reports whether the menu still exists without keeping it alive. Machine, core
  // and project are captured as values because they cannot be read through the menu once it is
  // gone.
  auto save = [this, alive = std::weak_ptr<int>(m_lifetime), machine, core = GetCore(), project = m_project] {
    if (!alive.expired()) {
      SaveVisualisationSettings();
    } else if (project == core->GetProject() || project == core->GetAttachedProject()) {
      // The project is dereferenced only after its pointer matched one the Core holds; the
      // comparison itself does not touch the object.
      SaveProjectSettings(*machine, *project);
    }
  };
  machine->ShowPrompt("This will save changes to visualization settings, but will not alter<n>the original data.",
                      "Save visualization settings?", "Cancel", "Save", "", [] {}, save, nullptr, nullptr);
}

// The icon changes colour only after a successful save. OnRenderModeBox sets it to "White" when a
// render mode is clicked.
void DenseVoxelActionMenuState::SaveVisualisationSettings() {
  if (SaveProjectSettings(*GetStateMachine(), *m_project)) ColorLookupTableElement(Element("Save icon"), "OffWhite");
}

// Works on its two arguments alone and must not read menu members, since the prompt's answer can
// call it after the menu is gone.
bool DenseVoxelActionMenuState::SaveProjectSettings(MenuStateMachine& machine, VoxelProject& project) {
  if (!project.SaveSettings()) {
    machine.ShowPrompt(MenuStateMachine::kSettingsNotSavedText, MenuStateMachine::kSettingsNotSavedSeconds);
    return false;
  }
  machine.ShowPrompt("Settings saved", kSettingsSavedSeconds);
  return true;
}
