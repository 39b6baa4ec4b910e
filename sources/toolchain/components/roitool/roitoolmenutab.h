#pragma once
// RoiToolMenuTab: what the ROI tool's menu panel asks of the content of
// one of its tabs. The panel (RoiToolMenuHandler) owns the tab buttons,
// the switch between them and the refresh cycle; a tab answers the GUI
// actions of its widgets while it is shown, writes its widgets when the
// panel is rebuilt and keeps its live widgets current every frame.
//
// RoiMenuState: the state of the current project that several tabs show,
// read once per rebuild (all false without a project).
//
// Thread: render thread only.
#include "nqframework/nqgui/basicevents.h"

struct RoiMenuState {
  // The renderer's mask preview is on.
  bool maskPreview = false;
  // The preview is on and the ROI is locked.
  bool lockedPreview = false;
  // The preview is on, the ROI is locked and not being resized.
  bool lockState = false;
  // The octree's level is fixed while the preview is on.
  bool levelFixedState = false;
};

class RoiToolMenuTab {
 public:
  virtual ~RoiToolMenuTab() = default;
  // True when the action is one of this tab's and the tab took it (an
  // action with an argument that is not a number is taken and ignored);
  // false when the tab has nothing to do with it now.
  virtual bool OnAction(const NQ::BasicEvents::GUIAction& action) = 0;
  // The panel is rebuilt while this tab is shown.
  virtual void Refresh(const RoiMenuState& state) = 0;
  // Every frame while this tab is shown and a project is open;
  // `rebuilt` tells whether the panel was rebuilt in this frame.
  virtual void Update(bool rebuilt) = 0;
  // The tab has just been switched to.
  virtual void OnShown() = 0;
};
