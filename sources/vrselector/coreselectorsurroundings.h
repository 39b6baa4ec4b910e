#pragma once
// CoreSelectorSurroundings: the running engine's part in the VR
// selector's switches (see SelectorSurroundings): the audio devices the
// settings name, the menus, the desktop view's start, the studio camera,
// the selection and intro flight, and the opened projects' foveation,
// whose settings tab refreshes when it changes with a headset.
//
// Ownership: Core makes one for its selector, which owns it; it borrows
// the Core.
//
// Thread: render thread.
#include "vrselector/selectorsurroundings.h"

class Core;

class CoreSelectorSurroundings : public SelectorSurroundings {
 public:
  explicit CoreSelectorSurroundings(Core& core) : m_core(core) {}

  void BeforeSwitch() override;
  void OnDesktopBackEnd() override;
  void BeforeHeadsetStart() override;
  void OnDesktopEntered() override;
  void OnHeadsetEntered(VRSelector::State state) override;

 private:
  void SetProjectsFoveated(bool foveated);

  Core& m_core;
};
