#pragma once
// A running application with a converted grey cube open and one tool
// equipped on the right hand through the scripted headset, for the tests
// of tool menus that need the menu state machine, its prompts and a
// project database. Press sends a prompt button's action as the prompt
// page does and runs the main-thread jobs its answer posts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nqframework/nqgui/basicevents.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/headsetrig.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "vqapplication.h"

class Tool;
class VoxelProject;

namespace testing_support {

class AnnotationToolApplication : public testing::Test {
 protected:
  // Opens the cube and equips `tool` on the right hand.
  void StartWith(const std::string& tool);
  void TearDown() override;
  void OpenCube();
  // A GUI action with `argument` (and check-box `state`) to the tool's
  // menu handler.
  void Act(const std::string& action, const std::string& argument = "", bool state = false);
  // "promptOption1" (decline, left) or "promptOption2" (accept, right).
  void Press(const std::string& option);
  // A text ("promptTitle", "promptLabel") of the menu state machine's
  // prompt page; "<no prompt>" without one.
  std::string PromptText(const char* label) const;

  RedirectedUserFolders folders_;
  FreshSettings settings_;
  RestoredMounts mounts_;
  HiddenGLContext context_;
  LogCapture log_;
  TempFolder folder_;
  vqApplication app_;
  std::unique_ptr<HeadsetRig> rig_;
  std::shared_ptr<Tool> tool_;
  VoxelProject* project_ = nullptr;
  int cubes_ = 0;
};

}  // namespace testing_support
