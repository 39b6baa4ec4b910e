#pragma once
// CoreActionMenuServices: the dense-voxel action menu's services as the
// engine answers them: the narration player's and the presentation
// manager's states (both stopped when the menu closes the project), the
// tablet the menu shows in front of the user, and the key-frame timeline
// that follows the shown time point. Each service is looked up at the call
// through the machine's Core; a machine without a Core, or a Core without
// the service, answers as the base does (nothing plays, the tablet and the
// timeline stay as they are).
//
// Thread: render thread, like the menu.
#include "menustates/actionmenuservices.h"

class MenuStateMachine;

class CoreActionMenuServices : public ActionMenuServices {
 public:
  explicit CoreActionMenuServices(const MenuStateMachine* machine) : m_machine(machine) {}

  int GetNarrationState() const override;
  void StopNarration() override;
  int GetPresentationState() const override;
  void StopPresentation() override;

  void SetTabletEnabled(bool enabled) override;
  void SetTabletTransform(const glm::mat4& transform) override;

  // Unless the key-frame manager plays its intro or its key frames or
  // captures: its time becomes the shown time point's place on the
  // timeline and its menus are redrawn.
  void UpdateKeyFrameTime(VoxelProject& project) override;

 private:
  const MenuStateMachine* const m_machine;
};
