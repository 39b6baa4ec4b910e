#pragma once
// RoiToolMasksTab: the Masks tab of the ROI tool's menu panel. It sets
// the brush options of mask painting (sphere or cube, flat, blank, and
// erase-current or overwrite-only, never both), steps the current mask
// from 1 to 65535 with wrap, renames the current mask by dictation (the
// name filtered as dictated names are), resets its name, hides and shows
// it, trims it, shows the masks in colour (single-frame projects only) and
// opens the mask colour picker. Every frame it shows the current mask's
// swatch (its own colour, else the default palette's) and name.
//
// Renaming, resetting and hiding are refused for a mask id nothing uses
// yet. A rename acts on the project and mask of the moment the prompt
// opened, and renames nothing when that project has closed since.
//
// The colour picker is one process-wide MaskColorPicker shared by both
// hands and reset each time it opens; applying writes the picked colour,
// with the mask's hidden flag kept, to the renderer, the ROI manager, the
// project's stored colour map and the room.
//
// Thread: render thread only; prompt answers run later as main-thread
// jobs.
#include <cstdint>

#include <glm/vec4.hpp>

#include "toolchain/components/roitool/maskcolorpicker.h"
#include "toolchain/components/roitool/roitoolmenutab.h"

class Core;
class ROIManager;
class RoiToolMenuHandler;
class VoxelProject;

class RoiToolMasksTab : public RoiToolMenuTab {
 public:
  static constexpr int kRefusalMs = 3000;
  static constexpr float kRenameSilenceSeconds = 2.0f;
  static constexpr uint32_t kHiddenMaskBit = 0x80000000u;

  explicit RoiToolMasksTab(RoiToolMenuHandler& panel) : m_panel(panel) {}

  bool OnAction(const NQ::BasicEvents::GUIAction& action) override;
  void Refresh(const RoiMenuState& state) override;
  void Update(bool rebuilt) override;
  void OnShown() override;

  // The next and previous mask ids: 1 to 65535 round.
  static uint16_t NextMaskID(uint16_t id);
  static uint16_t PreviousMaskID(uint16_t id);
  // The swatch of mask `id` with packed colour `packed` (RGBA, 0 to 1).
  static glm::vec4 SwatchColor(uint16_t id, uint32_t packed);
  // The int of the room's show-hide-masks item.
  static int32_t ShowHideMasksFlags(bool maskedVoxels, bool unmaskedVoxels, bool maskLayer);

  static MaskColorPicker& GetColorPicker() { return s_colorPicker; }
  // What the picker's GUI actions ("slide_hue", "drag_color") do to the
  // open prompt page.
  static void OnPickerAction(Core& core, const NQ::BasicEvents::GUIAction& action);
  // What the picker's "Apply" does to the current project's current mask.
  void ApplyPickedColor() const;

 private:
  bool OnSettingAction(const NQ::BasicEvents::GUIAction& action);
  bool OnProjectAction(const NQ::BasicEvents::GUIAction& action, VoxelProject& project, ROIManager& roi);
  void SetExclusiveOption(const char* name, const char* opposite, bool state);
  void ShowMaskColors(bool shown, VoxelProject& project);
  void PromptTrim();
  void StepMask(uint16_t id, VoxelProject& project);
  void RenameMask(VoxelProject& project, ROIManager& roi);
  void PromptNameReset(ROIManager& roi);
  void ToggleMaskVisibility(ROIManager& roi);
  void OpenColorPicker();
  // True when the current mask is an id nothing uses yet: the HUD shows
  // `refusal`, and the panels and readouts are refreshed.
  bool RefuseUnusedMask(ROIManager& roi, const char* refusal) const;
  // A refresh on the next update, both hands' readouts, the other menu.
  void RefreshMaskState() const;
  void RefreshMaskStateAndOtherMenu() const;
  void WriteMaskColor(VoxelProject& project, uint16_t id, uint32_t color) const;

  static MaskColorPicker s_colorPicker;
  RoiToolMenuHandler& m_panel;
};
