#pragma once
// MeasuringToolMenuHandler: the measuring tool's menu,
// "MeasuringToolMenu.xml". It deletes the last or all distance
// measurements or angles after a prompt (the deletion acts on the project
// current when "Delete" is chosen), switches between distance and angle
// measuring (the manager's mode and the readout, not the radial item) and
// edits the settings "measureLineSegments" and "measureWithinCutplanes".
//
// The two hands' handlers keep each other's setting boxes current through
// the measuring manager's menus-dirty pair: a change here marks the other
// hand's flag, and the other handler re-reads its boxes at its next update.
// Without a current project the settings, the mode switch and the
// deletions do nothing.
//
// Thread: render thread only; prompt choices run later as main-thread jobs.
#include <memory>
#include <string>

#include "toolchain/toolmenuhandler.h"

class MeasuringToolManager;
class MeasuringToolScene;

class MeasuringToolMenuHandler : public ToolMenuHandler {
 public:
  explicit MeasuringToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  void Update(float seconds) override;
  // The wrist menu's selection of the tool ("wrist_selection_action")
  // reaches the handler too (bit 0x20).
  bool UsesMaskBit20() const override { return true; }
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;

  // With a loaded panel that has "angle_tool_checkbox" and a current
  // project: shows the measurements, ticks the box by the manager's mode
  // and resets the readout to that mode with zero values.
  void RefreshAngleMode();

 private:
  MeasuringToolManager* CurrentManager() const;
  MeasuringToolScene* MeasuringScene() const;
  void ShowDeletePrompt(const std::string& title, const std::string& message,
                        void (*remove)(MeasuringToolManager&, MeasuringToolScene*));
  void ChangeSetting(const char* name, bool value);
  void ReadSettingBoxes() const;
};
