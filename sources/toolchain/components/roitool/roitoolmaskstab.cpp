/*
 * Turns the GUI actions of the mask page into changes of settings, renderer, ROI manager, project
 * file and room, and writes the resulting state back into the menu's widgets. An action is tried
 * first as a setting, which needs no open project, then as a project action, which needs a project
 * with an ROI manager. Changes mark the affected menus dirty or request a refresh instead of
 * editing most widgets directly; Refresh and Update then read the state again. Renaming, resetting
 * and trimming finish later in prompt callbacks, which look the project up again and do nothing if
 * it is gone. The colour picker keeps its state in one static object, used by its page's actions
 * and by the final apply.
 */
#include "toolchain/components/roitool/roitoolmaskstab.h"

#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "menustates/menustatemachine.h"
#include "misc/colorpalette.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "projectfileio/project.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/removeforbiddenlabelcharacters.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"
#include "toolchain/components/toolhelpers.h"
#include "virtualdisplay/voiceprompt.h"

namespace {

constexpr const char* kMaskRenameRefusal =
    "Only existing masks can be renamed.<n>Apply this mask to some region before renaming.";
constexpr const char* kMaskNameResetRefusal = "Only existing mask names can be reset.";
constexpr const char* kMaskHideRefusal =
    "Only existing masks can be hidden.<n>Apply this mask to some region before hiding.";
constexpr const char* kMaskUndoWarning = "This cannot be undone.";
constexpr const char* kMaskColorPickerPage = "ColorPickerPrompt.xml";
constexpr int kMaskPaletteSize = 24;
constexpr uint8_t kMaskColorMapNumber = 1;

// Does nothing when the menu is null, the child is missing or the child is not a CheckBox, because
// dynamic_cast gives null in each case.
void SetMaskCheckBox(GUIElement* menu, const char* name, bool checked, bool enabled) {
  if (auto* box = dynamic_cast<CheckBox*>(menu != nullptr ? menu->FindChild(name) : nullptr)) {
    box->SetChecked(checked);
    box->SetEnabled(enabled);
  }
}

// `kind` tells the prompt page how to read `values`: one float for a slider, two for a position,
// three or four for a colour.
void SetPickerParameter(Core& core, const char* element, std::vector<float> values, int kind) {
  if (MenuStateMachine* const machine = core.GetMenuStateMachine())
    machine->UpdateSetterPromptParameter({element, std::move(values)}, kind);
}

void ShowPickedPreview(Core& core, const glm::vec3& picked) {
  SetPickerParameter(core, "ColorPreview", {picked.r, picked.g, picked.b, 1.0f}, MenuStateMachine::kSetterProxyColour);
}

}  // namespace

// Holds hue and cursor between GUI actions, so it carries over from one opening to the next unless
// Reset runs.
MaskColorPicker RoiToolMasksTab::s_colorPicker;

// Skips 0 when wrapping: 65535 goes to 1, where a plain 16-bit increment would give 0.
uint16_t RoiToolMasksTab::NextMaskID(uint16_t id) { return id == 0xFFFF ? 1 : static_cast<uint16_t>(id + 1); }

// The test for 1 keeps 0 out of the cycle: 1 goes to 65535, 2 to 1. An id of 0 also ends at 65535,
// through the cast of -1.
uint16_t RoiToolMasksTab::PreviousMaskID(uint16_t id) { return id == 1 ? 0xFFFF : static_cast<uint16_t>(id - 1); }

// A packed value of 0 means the mask has no colour of its own. Otherwise red is the lowest byte,
// then green, then blue: 0x0000FF80 gives about (0.5, 1, 0). The top byte is ignored and alpha is
// always 1, so the hidden bit never tints the swatch. Default colours repeat every 24 ids: mask 24
// takes colour 24, mask 25 takes (24 % 24) + 1 = 1.
glm::vec4 RoiToolMasksTab::SwatchColor(uint16_t id, uint32_t packed) {
  if (packed != 0)
    return glm::vec4(static_cast<float>(packed & 0xFF), static_cast<float>((packed >> 8) & 0xFF),
                     static_cast<float>((packed >> 16) & 0xFF), 255.0f) /
           255.0f;
  // The remainder keeps the sign of id - 1, so mask 0 takes colour 0.
  return GetVec4Color((static_cast<int>(id) - 1) % kMaskPaletteSize + 1) / 255.0f;
}

// Each flag adds its own bit to a base of 4, so results run from 4 to 60. Masked voxels and mask
// layer on, unmasked off, gives 4 + 8 + 32 = 44.
int32_t RoiToolMasksTab::ShowHideMasksFlags(bool maskedVoxels, bool unmaskedVoxels, bool maskLayer) {
  return 4 + 8 * static_cast<int32_t>(maskedVoxels) + 16 * static_cast<int32_t>(unmaskedVoxels) +
         32 * static_cast<int32_t>(maskLayer);
}

// Returns whether the action was handled. Project actions count as unhandled while no project or
// ROI manager exists.
bool RoiToolMasksTab::OnAction(const NQ::BasicEvents::GUIAction& action) {
  if (OnSettingAction(action)) return true;
  VoxelProject* const project = m_panel.CurrentProject();
  ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  return roi != nullptr && OnProjectAction(action, *project, *roi);
}

bool RoiToolMasksTab::OnSettingAction(const NQ::BasicEvents::GUIAction& action) {
  if (action.action == "mask_blank") {
    ConfigManager::SetBoolVariable("maskBlank", action.state);
    m_panel.MarkOtherMenuDirty();
  } else if (action.action == "erase_current") {
    SetExclusiveOption("eraseCurrentMask", "overwriteExistingMaskOnly", action.state);
  } else if (action.action == "overwrite_existing_only") {
    SetExclusiveOption("overwriteExistingMaskOnly", "eraseCurrentMask", action.state);
  } else if (action.action == "brush_option") {
    const int brush = ParseColorArgument(action.argument, 1);
    // A negative result leaves the stored brush type as it was.
    if (brush >= 0) ConfigManager::SetIntVariable("ROIBrushType", brush);
  } else if (action.action == "trim_current_mask") {
    PromptTrim();
  } else {
    return false;
  }
  return true;
}

// Switching one option on clears the other; switching it off leaves the other alone, so both may
// be off. The refresh is requested only when the opposite option really changed, since its
// checkbox in this menu is then out of date.
void RoiToolMasksTab::SetExclusiveOption(const char* name, const char* opposite, bool state) {
  ConfigManager::SetBoolVariable(name, state);
  if (state && ConfigManager::GetBoolVariable(opposite)) {
    ConfigManager::SetBoolVariable(opposite, false);
    m_panel.RequestRefresh();
  }
  m_panel.MarkOtherMenuDirty();
}

bool RoiToolMasksTab::OnProjectAction(const NQ::BasicEvents::GUIAction& action, VoxelProject& project,
                                      ROIManager& roi) {
  if (action.action == "view_mask_colors") {
    // With more than one frame the action is still reported as handled, but nothing changes.
    if (project.GetFrameCount() <= 1) ShowMaskColors(action.state, project);
  } else if (action.action == "flat_brush") {
    // The flat stroke setting lives in the renderer's mask edit, not in the config, so without a
    // renderer there is nothing to set.
    if (const std::shared_ptr<DenseVoxelRenderer> renderer = m_panel.Renderer())
      renderer->GetMaskEdit().SetFlatStroke(action.state);
    m_panel.MarkBothMenusDirty();
  } else if (action.action == "next_mask") {
    StepMask(NextMaskID(roi.GetMaskID()), project);
  } else if (action.action == "previous_mask") {
    StepMask(PreviousMaskID(roi.GetMaskID()), project);
  } else if (action.action == "rename_mask") {
    RenameMask(project, roi);
  } else if (action.action == "reset_mask_name") {
    PromptNameReset(roi);
  } else if (action.action == "toggle_mask_visibility") {
    ToggleMaskVisibility(roi);
  } else if (action.action == "set_mask_color") {
    OpenColorPicker();
  } else {
    return false;
  }
  return true;
}

// The locked pointer keeps the renderer alive for the whole call. The room gets all three display
// flags together, so the two voxel flags are read back from the renderer and sent unchanged beside
// the new layer flag.
void RoiToolMasksTab::ShowMaskColors(bool shown, VoxelProject& project) {
  const std::shared_ptr<DenseVoxelRenderer> renderer = project.GetDVR().lock();
  if (renderer == nullptr) return;
  renderer->SetShowMaskLayer(shown);
  if (MultiplayerClient* const client = m_panel.GetCore()->GetMultiplayerClient())
    client->UpdateShowHideMasks(
        ShowHideMasksFlags(renderer->GetShowMaskedVoxels(), renderer->GetShowUnmaskedVoxels(), shown));
  m_panel.MarkOtherMenuDirty();
}

void RoiToolMasksTab::StepMask(uint16_t id, VoxelProject& project) {
  project.SetMaskID(id, false);
  m_panel.MarkBothMenusDirty();
}

// Handled as a setting, so the prompt can open with no project. The project is fetched when the
// user confirms, not when the prompt opens, and a missing project or octree makes the confirmation
// do nothing.
void RoiToolMasksTab::PromptTrim() {
  Core* const core = m_panel.GetCore();
  MenuStateMachine* const machine = core != nullptr ? core->GetMenuStateMachine() : nullptr;
  if (machine == nullptr) return;
  machine->ShowPrompt(
      kMaskUndoWarning, "Trim current mask?", "Cancel", "Trim", "", [] {},
      [core] {
        VoxelProject* const project = core->GetCurrentProject();
        if (project != nullptr && project->GetOctree() != nullptr) project->GetOctree()->SetCullMask(true);
      },
      {}, nullptr);
}

// The current mask counts as unused when its id equals the manager's next unused id. A true result
// tells the caller to stop, and it is returned even when there is no HUD to show the text. The
// refresh puts back widgets the click may have changed, such as the visibility checkbox.
bool RoiToolMasksTab::RefuseUnusedMask(ROIManager& roi, const char* refusal) const {
  if (roi.GetMaskID() != roi.GetNextUnusedMaskID()) return false;
  const Core* const core = m_panel.GetCore();
  if (HUD* const hud = core != nullptr ? core->GetHUD() : nullptr) hud->ShowText(refusal, kRefusalMs, true);
  RefreshMaskStateAndOtherMenu();
  return true;
}

void RoiToolMasksTab::RefreshMaskState() const {
  m_panel.RequestRefresh();
  if (RoiToolLogic* const logic = m_panel.Logic()) logic->RefreshState(true, true);
}

void RoiToolMasksTab::RefreshMaskStateAndOtherMenu() const {
  RefreshMaskState();
  m_panel.MarkOtherMenuDirty();
}

// The mask id and a weak pointer to the renderer are taken now, because the current mask or
// project may change while the user dictates. The weak pointer identifies the project without
// keeping its renderer alive.
void RoiToolMasksTab::RenameMask(VoxelProject& project, ROIManager& roi) {
  if (RefuseUnusedMask(roi, kMaskRenameRefusal)) return;
  Core* const core = m_panel.GetCore();
  VoicePrompt* const prompt = core->GetVoicePrompt();
  if (prompt == nullptr) return;
  const std::weak_ptr<DenseVoxelRenderer> bound = project.GetDVR();
  const uint16_t id = roi.GetMaskID();
  prompt->SetAcceptText("Save");
  prompt->SetDefaultText("Cancel");
  prompt->SetPromptText("Dictate new name:");
  prompt->SetSilenceTimeout(kRenameSilenceSeconds);
  // Runs after this method has returned, so it captures copies of `bound` and `id`, never the
  // `project` and `roi` references. The tab and core are held as raw pointers and must outlive the
  // prompt.
  prompt->SetAcceptCallback([this, core, bound, id] {
    VoxelProject* const open = m_panel.OpenProjectOf(bound);
    if (open == nullptr || open->GetROIManager() == nullptr || core->GetVoicePrompt() == nullptr) return;
    // The text is filtered here as well as during transcription, and a name left empty by the
    // filter changes nothing.
    const std::string name = RemoveForbiddenLabelCharacters(core->GetVoicePrompt()->GetText());
    if (name.empty()) return;
    ProjectIO::Project file = open->GetProjectFile();
    // The project file and the ROI manager each hold the name, so both are updated; changing one
    // alone would leave the stored and the displayed name different.
    file.RenameMask(file.GetCurrentExperiment(), name, id);
    open->GetROIManager()->UpdateExistingMaskName(id, name);
    RefreshMaskState();
  });
  prompt->SetDeclineCallback([] {});
  prompt->SetTranscriptionFilter(RemoveForbiddenLabelCharacters);
  prompt->Show();
}

// Fixes the mask id when the prompt opens, so stepping to another mask before confirming does not
// change which one is reset.
void RoiToolMasksTab::PromptNameReset(ROIManager& roi) {
  if (RefuseUnusedMask(roi, kMaskNameResetRefusal)) return;
  Core* const core = m_panel.GetCore();
  MenuStateMachine* const machine = core->GetMenuStateMachine();
  if (machine == nullptr) return;
  const uint16_t id = roi.GetMaskID();
  machine->ShowPrompt(
      kMaskUndoWarning, "Reset current mask name?", "Cancel", "Reset", "", [] {},
      [this, core, id] {
        VoxelProject* const project = core->GetCurrentProject();
        if (project == nullptr || project->GetROIManager() == nullptr) return;
        ProjectIO::Project file = project->GetProjectFile();
        file.ResetMaskNames(file.GetCurrentExperiment(), {id});
        // A reset name is the id in decimal: mask 7 is called "7" again.
        project->GetROIManager()->UpdateExistingMaskName(id, std::to_string(id));
        RefreshMaskState();
      },
      {}, nullptr);
}

// `hidden` is the state before the click, so the mark is shown when it was false. The xor flips
// the top bit alone and keeps the colour: 0x000000FF becomes 0x800000FF, and a second click
// restores it.
void RoiToolMasksTab::ToggleMaskVisibility(ROIManager& roi) {
  if (!RefuseUnusedMask(roi, kMaskHideRefusal)) {
    const uint16_t id = roi.GetMaskID();
    const uint32_t color = roi.GetMaskColorByID(id);
    const bool hidden = (color & kHiddenMaskBit) != 0;
    GUIElement* const menu = m_panel.GetMenu();
    if (GUIElement* const mark = menu != nullptr ? menu->FindChild("current_mask_hidden") : nullptr)
      mark->SetVisible(!hidden);
    // The project is dereferenced unchecked because OnAction has already found it non-null before
    // any project action runs.
    WriteMaskColor(*m_panel.CurrentProject(), id, color ^ kHiddenMaskBit);
    RefreshMaskStateAndOtherMenu();
  }
}

// Callers must have checked the ROI manager. The renderer takes id then colour, the manager colour
// then id; both are integers, so swapped arguments would still compile. The project file is not
// written here, which is why ApplyPickedColor does that itself.
void RoiToolMasksTab::WriteMaskColor(VoxelProject& project, uint16_t id, uint32_t color) const {
  if (const std::shared_ptr<DenseVoxelRenderer> renderer = project.GetDVR().lock()) renderer->SetMaskColor(id, color);
  project.GetROIManager()->SetMaskColorByID(color, id);
  MultiplayerClient* const client = m_panel.GetCore()->GetMultiplayerClient();
  if (client != nullptr && client->IsActiveState()) client->UpdateMaskTexelByID({{id, color}});
}

void RoiToolMasksTab::OpenColorPicker() {
  Core* const core = m_panel.GetCore();
  MenuStateMachine* const machine = core->GetMenuStateMachine();
  if (machine == nullptr) return;
  const bool shown = machine->ShowSetterPrompt(
      kMaskColorPickerPage, [] {}, [this] { ApplyPickedColor(); },
      [core](const NQ::BasicEvents::GUIAction& action) { OnPickerAction(*core, action); });
  // The parameters below go to the open page, so a prompt that failed to open must leave the
  // picker state untouched too.
  if (!shown) return;
  // Reset comes before the preview, which reads the picked colour. The slider, cursor and hue
  // values are constants, so they have to match the state Reset leaves: pure red, hue 0, cursor at
  // (1, 0.5).
  s_colorPicker.Reset();
  SetPickerParameter(*core, "HueSlider", {0.0f}, MenuStateMachine::kSetterSliderValue);
  SetPickerParameter(*core, "ColorPickerCursor", {1.0f, 0.5f}, MenuStateMachine::kSetterPosition);
  SetPickerParameter(*core, "ColorPicker", {1.0f, 0.0f, 0.0f}, MenuStateMachine::kSetterUniformColour);
  ShowPickedPreview(*core, s_colorPicker.GetPickedColor());
}

// Chooses by the action's argument, not its name, and ignores other arguments. A hue change
// recolours the field and also the preview, since the picked colour depends on both hue and
// cursor; a drag leaves the hue field alone.
void RoiToolMasksTab::OnPickerAction(Core& core, const NQ::BasicEvents::GUIAction& action) {
  if (action.argument == "slide_hue") {
    s_colorPicker.SlideHue(action.value);
    const glm::vec3& hue = s_colorPicker.GetHueColor();
    SetPickerParameter(core, "ColorPicker", {hue.r, hue.g, hue.b}, MenuStateMachine::kSetterUniformColour);
    ShowPickedPreview(core, s_colorPicker.GetPickedColor());
  } else if (action.argument == "drag_color") {
    s_colorPicker.DragCursor(action.value, action.value2);
    ShowPickedPreview(core, s_colorPicker.GetPickedColor());
    SetPickerParameter(core, "ColorPickerCursor", {action.value, action.value2}, MenuStateMachine::kSetterPosition);
  }
}

// Unlike a rename, this acts on the project and mask that are current when the user applies.
void RoiToolMasksTab::ApplyPickedColor() const {
  VoxelProject* const project = m_panel.CurrentProject();
  ROIManager* const roi = project != nullptr ? project->GetROIManager() : nullptr;
  if (roi == nullptr) return;
  const uint16_t id = roi->GetMaskID();
  // The old colour must be read before WriteMaskColor replaces it, as PackOver takes the hidden
  // flag from it.
  const uint32_t color = s_colorPicker.PackOver(roi->GetMaskColorByID(id));
  const glm::ivec3 bytes = s_colorPicker.GetPickedBytes();
  WriteMaskColor(*project, id, color);
  ProjectIO::Project file = project->GetProjectFile();
  // The stored map gets the picked bytes with a fourth value of 0, not `color`, so the hidden bit
  // is not passed on here.
  file.UpdateMaskColorMap(file.GetCurrentExperiment(), {id},
                          {static_cast<uint8_t>(bytes.r), static_cast<uint8_t>(bytes.g),
                           static_cast<uint8_t>(bytes.b), 0},
                          kMaskColorMapNumber);
  if (RoiToolLogic* const logic = m_panel.Logic()) logic->RefreshState(true, true);
}

// The checkboxes keep their last state when there is no ROI manager. The brush buttons depend on
// the config alone, so they are set either way.
void RoiToolMasksTab::Refresh(const RoiMenuState&) {
  GUIElement* const menu = m_panel.GetMenu();
  if (const ROIManager* const roi = m_panel.CurrentRoi()) {
    if (const std::shared_ptr<DenseVoxelRenderer> renderer = m_panel.Renderer())
      SetMenuCheckBox(menu, "flat_brush_checkbox", renderer->GetMaskEdit().GetFlatStroke());
    SetMenuCheckBox(menu, "mask_blank_checkbox", ConfigManager::GetBoolVariable("maskBlank"));
    SetMenuCheckBox(menu, "erase_current_checkbox", ConfigManager::GetBoolVariable("eraseCurrentMask"));
    SetMenuCheckBox(menu, "overwrite_existing_only_checkbox",
                    ConfigManager::GetBoolVariable("overwriteExistingMaskOnly"));
    // The checkbox means visible and the mark means hidden, so they take opposite values of the
    // same bit.
    const bool hidden = (roi->GetMaskColorByID(roi->GetMaskID()) & kHiddenMaskBit) != 0;
    SetMenuCheckBox(menu, "mask_visibility_checkbox", !hidden);
    if (GUIElement* const mark = menu != nullptr ? menu->FindChild("current_mask_hidden") : nullptr)
      mark->SetVisible(hidden);
  }
  const int brush = ConfigManager::GetIntVariable("ROIBrushType");
  auto* const brushes = dynamic_cast<RadioButton*>(menu != nullptr ? menu->FindChild("radio_buttons_brush_options") : nullptr);
  // A stored brush type other than 0 or 1 has no button here, so the selection stays as it is.
  if (brushes != nullptr && (brush == 0 || brush == 1)) brushes->Select(brush);
}

// The colour-view checkbox is set here and not in Refresh, so both its tick and its enabled state
// follow the renderer without a refresh request.
void RoiToolMasksTab::Update(bool) {
  ROIManager* const roi = m_panel.CurrentRoi();
  if (roi == nullptr) return;
  GUIElement* const menu = m_panel.GetMenu();
  if (const std::shared_ptr<DenseVoxelRenderer> renderer = m_panel.Renderer())
    SetMaskCheckBox(menu, "view_mask_colors_checkbox", renderer->GetShowMaskLayer(), renderer->GetMaskPreviewFlag());
  const uint16_t id = roi->GetMaskID();
  if (GUIElement* const swatch = menu != nullptr ? menu->FindChild("current_mask_swatch") : nullptr)
    swatch->GetRenderProxy().SetColor(SwatchColor(id, roi->GetMaskColorByID(id)));
  SetMenuLabelText(menu, "current_mask_label", roi->GetMaskNameByID(id));
}

// Nothing to prepare: Refresh and Update fill the widgets from current state.
void RoiToolMasksTab::OnShown() {}
