#pragma once
// MainMenuFixture: a whole Core (hidden GL context, the packed data archive,
// user folders in a temporary folder) with its menu stack holding the root
// state, helpers to fill the volume library with entries whose project
// files exist, to push the main menu and drive it with GUI actions, to run
// the task manager's completions and to draw the front state's menu into
// an off-screen target of the default menu view's 1503 x 1024 pixels
// (the scroll lists clip their content with scissor boxes in those pixels).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "menustates/mainmenustate.h"
#include "nqframework/nqrender/nqfbo.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

class GUIElement;
class MenuStateMachine;
class VirtualDisplay;

namespace main_menu_test {

class MainMenuFixture : public testing::Test {
 protected:
  static constexpr int kTargetWidth = 1503;
  static constexpr int kTargetHeight = 1024;

  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  MenuStateMachine& Machine() const;
  VirtualDisplay& Display() const;
  // A library entry named `name` whose project file exists (an empty file
  // unless `path` names one), in `folder`.
  VolumeLibrary::LibraryEntry AddProject(const std::string& name, const std::string& folder = "",
                                         const std::string& thumbnail = "", const std::string& path = "");
  MainMenuState& PushMainMenu();
  // The front state's action as its button sends it, then one frame.
  void Act(const std::string& action, const std::string& argument = "");
  // One frame of the menus: the front state's update and the deferred
  // deletions.
  void Frame();
  // Lets every queued task finish and runs the completions and jobs.
  void RunTasks();
  GUIElement* Element(const std::string& name) const;
  // The list entry's "Button", named after the entry.
  GUIElement* Entry(const std::string& name) const;
  std::string LabelText(GUIElement* element) const;
  // The front state's menu as drawn (layout x -aspect..aspect, y -1..1).
  testing_support::GLPixels Draw();
  // The pixel under the centre of `element` in the last Draw.
  glm::ivec2 PixelOf(const GUIElement& element) const;

  static testing_support::HiddenGLContext* s_context;
  std::unique_ptr<testing_support::RedirectedUserFolders> folders_;
  std::unique_ptr<testing_support::ScopedMount> archive_;
  testing_support::TempFolder projects_;
  std::unique_ptr<Core> core_;
  NQ::FBO target_;
  MainMenuState* menu_ = nullptr;
};

}  // namespace main_menu_test
