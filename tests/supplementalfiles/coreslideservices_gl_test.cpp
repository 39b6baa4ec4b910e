// The supplemental file manager's question as a full Core answers it: the
// skipped-video question is asked on the menus' three-button prompt, with
// a button per option that has an action, and a button's action runs as
// the prompt's answer.
#include "supplementalfiles/coreslideservices.h"

#include <gtest/gtest.h>

#include <string>

#include "core.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

class CoreSlideServicesGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_context = new testing_support::HiddenGLContext;
    // Built off-screen; the prompt's layout loads under the test's context.
    testing_support::HiddenGLContext::ReleaseCurrent();
    s_core = new Core(glm::ivec2(96, 96), true, false);
    s_context->MakeCurrent();
  }
  static void TearDownTestSuite() {
    delete s_core;
    delete s_context;
  }
  void SetUp() override {
    ASSERT_TRUE(s_context->Valid());
    archive_ = testing_support::MountTestDataArchive();
    ASSERT_NE(archive_, nullptr);
    testing_support::UseArchiveResourceFolders();
  }
  void TearDown() override { GUILoader::GetInstance().SetRootPath(""); }

  static testing_support::HiddenGLContext* s_context;
  static Core* s_core;
  std::unique_ptr<testing_support::ScopedMount> archive_;
};

testing_support::HiddenGLContext* CoreSlideServicesGLTest::s_context = nullptr;
Core* CoreSlideServicesGLTest::s_core = nullptr;

TEST_F(CoreSlideServicesGLTest, TheSkippedVideoQuestionIsAskedOnTheMenusPrompt) {
  int doNotWarn = 0;
  int ok = 0;
  const SlideServices services = CoreSlideServices(s_core);
  services.playback->ShowPrompt("The video slide was skipped.", "Skipped video slide", {"Do Not Warn", "2", "Ok"},
                                {[&] { ++doNotWarn; }, nullptr, [&] { ++ok; }});
  GUIElement* prompt = s_core->GetMenuStateMachine()->GetPromptRoot();
  ASSERT_NE(prompt, nullptr);
  EXPECT_TRUE(s_core->GetVirtualDisplay()->IsViewVisible(VirtualDisplay::kPrompt));
  EXPECT_EQ(dynamic_cast<Label*>(prompt->FindChild("promptTitle"))->GetText(), "Skipped video slide");
  EXPECT_EQ(dynamic_cast<Label*>(prompt->FindChild("option1Label"))->GetText(), "Do Not Warn");
  EXPECT_TRUE(prompt->FindChild("Option1Button")->IsVisible());
  EXPECT_FALSE(prompt->FindChild("Option2Button")->IsVisible()) << "the option without an action";
  EXPECT_TRUE(prompt->FindChild("Option3Button")->IsVisible());

  NQ::BasicEvents::GUIAction press;
  press.action = "promptOption1";
  s_core->GetEventManager()->Publish(press, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
  TaskManager::GetInstance().Update();
  EXPECT_EQ(doNotWarn, 1);
  EXPECT_EQ(ok, 0);
  EXPECT_FALSE(s_core->GetVirtualDisplay()->IsViewVisible(VirtualDisplay::kPrompt));
}

}  // namespace
