// The supplemental file manager's question as a full Core answers it: the
// skipped-video question is asked on the menus' three-button prompt, with
// a button per option that has an action, and a button's action runs as
// the prompt's answer.
#include "supplementalfiles/coreslideservices.h"

#include <gtest/gtest.h>

#include <memory>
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

// A hidden context for the suite, and a Core built while it is not current
// (off-screen): the prompt's layout then loads under the test's context.
struct OffscreenSlideCore {
  OffscreenSlideCore() {
    testing_support::HiddenGLContext::ReleaseCurrent();
    core = std::make_unique<Core>(glm::ivec2(96, 96), true, false);
    context.MakeCurrent();
  }
  testing_support::HiddenGLContext context;
  std::unique_ptr<Core> core;
};

class CoreSlideServicesGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_slideCore = new OffscreenSlideCore; }
  static void TearDownTestSuite() {
    delete s_slideCore;
    s_slideCore = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_slideCore->context.Valid());
    archive_ = testing_support::MountTestDataArchive();
    ASSERT_NE(archive_, nullptr);
    testing_support::UseArchiveResourceFolders();
    core_ = s_slideCore->core.get();
  }
  void TearDown() override { GUILoader::GetInstance().SetRootPath(""); }

  static inline OffscreenSlideCore* s_slideCore = nullptr;
  std::unique_ptr<testing_support::ScopedMount> archive_;
  Core* core_ = nullptr;
};

TEST_F(CoreSlideServicesGLTest, TheSkippedVideoQuestionIsAskedOnTheMenusPrompt) {
  int doNotWarn = 0;
  int ok = 0;
  const SlideServices services = CoreSlideServices(core_);
  services.playback->ShowPrompt("The video slide was skipped.", "Skipped video slide", {"Do Not Warn", "2", "Ok"},
                                {[&] { ++doNotWarn; }, nullptr, [&] { ++ok; }});
  GUIElement* prompt = core_->GetMenuStateMachine()->GetPromptRoot();
  ASSERT_NE(prompt, nullptr);
  EXPECT_TRUE(core_->GetVirtualDisplay()->IsViewVisible(VirtualDisplay::kPrompt));
  EXPECT_EQ(dynamic_cast<Label*>(prompt->FindChild("promptTitle"))->GetText(), "Skipped video slide");
  EXPECT_EQ(dynamic_cast<Label*>(prompt->FindChild("option1Label"))->GetText(), "Do Not Warn");
  EXPECT_TRUE(prompt->FindChild("Option1Button")->IsVisible());
  EXPECT_FALSE(prompt->FindChild("Option2Button")->IsVisible()) << "the option without an action";
  EXPECT_TRUE(prompt->FindChild("Option3Button")->IsVisible());

  NQ::BasicEvents::GUIAction press;
  press.action = "promptOption1";
  core_->GetEventManager()->Publish(press, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
  TaskManager::GetInstance().Update();
  EXPECT_EQ(doNotWarn, 1);
  EXPECT_EQ(ok, 0);
  EXPECT_FALSE(core_->GetVirtualDisplay()->IsViewVisible(VirtualDisplay::kPrompt));
}

}  // namespace
