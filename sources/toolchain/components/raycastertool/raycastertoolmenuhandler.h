#pragma once
// RayCasterToolMenuHandler: the ray caster tool's menu,
// "RayCasterToolMenu.xml". It shows the last cast of the current
// project's ray caster (the intensity-versus-distance histogram between
// its two distance thresholds, "Thickness: ..." between the thresholds and
// "Volume: ... cubic ..." of the box slice between them) and the box face
// area, and sets the box width and lock mode of the tool's logic, the ray
// caster's thresholds, map layer, show-rays and skip-preview switches, the
// setting "rayCastOnLaunch", the export and, after a prompt, the deletion
// of every saved site.
//
// The two hands' handlers keep each other current through the ray
// caster's menus-dirty pair (the right hand's flag first): a change here
// marks the other hand's flag, and each handler refreshes in its update
// when its own is set. Lengths are in the project's unit, "units" when it
// has none.
//
// Thread: render thread only; the delete prompt's choice runs later and
// acts on the project current then.
#include <memory>
#include <string>

#include "toolchain/toolmenuhandler.h"

class BaseProject;
class RayCaster;
class RayCasterToolLogic;
class VoxelProject;

class RayCasterToolMenuHandler : public ToolMenuHandler {
 public:
  explicit RayCasterToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  void Update(float seconds) override;
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;

  // The project's unit, or "units" without one.
  static std::string UnitsText(const BaseProject& project);
  // The box face of width `width` on a stack whose largest side is
  // `largestSide`: 4 x width^2 x side^2 with two decimals and the square
  // unit ("10000.00 um2").
  static std::string AreaText(float width, float largestSide, const std::string& units);

 private:
  VoxelProject* CurrentProject() const;
  RayCasterToolLogic* Logic() const;
  bool HandleProjectAction(const NQ::BasicEvents::GUIAction& event, VoxelProject& project, RayCaster& caster);
  void MarkOtherMenuDirty(RayCaster& caster) const;
  void ConfirmDeleteSites() const;
  void RefreshBoxScale();
  void RefreshCheckboxes();
  void RefreshHistogram();
  void RefreshLockModes();
  // The map layers 0 to 2 of the ray caster, or none (3).
  void RefreshMapModes();
  void RefreshThresholdSlider();
  void RefreshThicknessVolume();
  void RefreshAutoCast();
  void SetLabel(const char* name, const std::string& text) const;
};
