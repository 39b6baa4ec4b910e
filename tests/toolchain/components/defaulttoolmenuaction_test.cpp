// The menu action without a display to point at: the menu button acts at
// its release, and a trigger pointing at nothing is left to the tool.
#include "toolchain/components/defaulttoolmenuaction.h"

#include <gtest/gtest.h>

#include <memory>

#include "core.h"
#include "menustates/menustatemachine.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "toolchain/tool.h"

namespace {

using NQ::VR::IController;

TEST(DefaultToolMenuActionTest, TheMenuButtonActsAtReleaseAndATriggerAtNothingIsNotConsumed) {
  testing_support::RedirectedUserFolders folders;
  testing_support::FreshSettings settings;
  testing_support::LogCapture log;
  Core core(glm::ivec2(96, 96), true, false);
  Tool tool(&core, "t");
  DefaultToolMenuAction* action = tool.AddComponent<DefaultToolMenuAction>();
  auto controller = std::make_shared<NQ::VR::FakeController>("hand", 1);
  // Pointing down, away from every view.
  controller->SetRotation(glm::mat4(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                    0.0f, 0.0f, 0.0f, 1.0f));
  tool.SetController(controller);
  MenuStateMachine* menu = core.GetMenuStateMachine();
  const bool open = menu->IsMenuOpen();

  EXPECT_TRUE(action->OnButtonPress(controller, nullptr, IController::Menu));
  EXPECT_EQ(menu->IsMenuOpen(), open);
  EXPECT_TRUE(action->OnButtonUnpress(controller, nullptr, IController::Menu));
  EXPECT_NE(menu->IsMenuOpen(), open);
  menu->SetIsMenuOpen(false);

  action->Update(0.016f);
  EXPECT_FALSE(action->OnButtonPress(controller, nullptr, IController::Trigger));
  EXPECT_FALSE(action->OnButtonUnpress(controller, nullptr, IController::Trigger));
  EXPECT_FALSE(action->OnButtonUnpress(controller, nullptr, IController::Grip));
  EXPECT_FALSE(action->IsHidden());
}

}  // namespace
