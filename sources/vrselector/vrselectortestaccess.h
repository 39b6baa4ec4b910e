#pragma once
// The selector's state, opened for the tests of what a headset changes
// (the in-VR displays and the read-outs drawn at the controllers) on a
// machine without a headset runtime. Nothing in the engine includes this
// header.
#include "vrselector/vrselector.h"

class VRSelectorTestAccess {
 public:
  static void SetState(VRSelector& selector, VRSelector::State state) { selector.m_state = state; }
  // What a started headset of `state` sets up, on whatever back end runs.
  static void EnterHeadsetState(VRSelector& selector, VRSelector::State state) { selector.EnterHeadsetState(state); }
};
