#pragma once
// OnionTrackerToolMenuHandler: the onion tracker tool's menu,
// "OnionTrackerToolMenu.xml": the settings "showOnionSeriesNumbers",
// "showOnionTrails", "advanceFrameOnRelease" and "eraseEntireOnionSeries",
// the logic's colour-series mode, this hand's frame skip (slider and its
// value) and this hand's colour.
//
// The two hands' handlers keep each other's setting boxes current through
// the main project's onion manager's menus-dirty pair: a setting changed
// here marks the other hand's flag; each handler re-reads its boxes at its
// update when its own flag is set and clears only that flag. Without a
// main project the settings are still saved but nothing is marked.
//
// Thread: render thread only.
#include <memory>
#include <string>

#include "toolchain/toolmenuhandler.h"

class OnionTrackingManager;

class OnionTrackerToolMenuHandler : public ToolMenuHandler {
 public:
  static constexpr int kColorCount = 7;

  explicit OnionTrackerToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  void Update(float seconds) override;
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;
  // The four setting boxes from the settings.
  void RefreshCheckboxes() const;

 private:
  OnionTrackingManager* MainManager() const;
  void ChangeSetting(const char* name, bool value) const;
  void ShowFrameSkip(int skip) const;
};
