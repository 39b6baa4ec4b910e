#pragma once
// RoiToolIdleTab: the content of an ROI menu tab whose widgets this panel
// does not drive (surface extraction and proofreading are answered by
// their own tab classes once they exist): it claims no action and writes
// no widget, so the tab's button still switches to its content.
//
// Thread: render thread only.
#include "toolchain/components/roitool/roitoolmenutab.h"

class RoiToolIdleTab : public RoiToolMenuTab {
 public:
  bool OnAction(const NQ::BasicEvents::GUIAction& action) override;
  void Refresh(const RoiMenuState& state) override;
  void Update(bool rebuilt) override;
  void OnShown() override;
};
