#pragma once
// ProjectViewerMenuState: the state (type id 7) under the menus of an
// opened project. Loading it makes a new, empty main VoxelProject the
// Core's project, which the opening routine then fills; leaving it removes
// the wrist menu and closes every opened project. It has no menu of its
// own. While it is the front state the desktop keys step frames (comma
// back, period forward, on release) and spin the main project about its
// own axes at 1 rad/s while held: keypad 4 and 6 about x, 2 and 8 about y,
// 1 and 7 about z (the first of each pair negative). Opposite keys held
// together cancel, yet the transformation is still written; with no key
// held it is never written, so a change made elsewhere stands.
//
// The key handlers belong to the state: the machine's pause, resume and
// pop disable, enable and remove them with it.
//
// Thread: render thread only.
#include <cstdint>

#include "menustates/istate.h"

class ProjectViewerMenuState : public IState {
 public:
  // Bits of a rotation key mask.
  static constexpr int32_t kNegativeHeld = 1;
  static constexpr int32_t kPositiveHeld = 2;

  explicit ProjectViewerMenuState(MenuStateMachine* machine);

  void LoadGUI() override;
  void OnExit() override;
  void Update(float dt) override;
  bool WantsNonUIRender() const override { return true; }
  MenuID GetID() const override { return kProjectViewerState; }

 private:
  // Registers press and release of `negativeKey`, then of `positiveKey`,
  // each setting or clearing its bit of `mask`.
  void RegisterRotationKeys(int32_t negativeKey, int32_t positiveKey, int32_t& mask);
  void RegisterFrameKey(int32_t key, void (*step)(VoxelProject&));
  void ResetViewerCamera() const;

  int32_t m_xKeys = 0;
  int32_t m_yKeys = 0;
  int32_t m_zKeys = 0;
};
