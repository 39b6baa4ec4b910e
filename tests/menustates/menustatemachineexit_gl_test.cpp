// The navigation bar's exit question on a real converted project: its
// texts, and what each of its three answers does to the project's saved
// visualisation settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "core.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/renderschemes/schemerender.h"
#include "menustates/menustatefactory.h"
#include "menustates/menustatemachine.h"
#include "menustates/probestate.h"
#include "menustates/toolmachinefixture.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshader.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/dataarchive.h"
#include "support/freshsettings.h"
#include "support/fulldisk.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The opacity given to the open project in memory. It has to differ from the saved one, or a saved
// project could not be told from an unsaved one.
constexpr float kExitOpacity = 0.3f;

// Each test converts a project of its own, opens it in a Core and changes its opacity in memory
// only. After an answer, the front state tells whether the project was closed (main menu) or
// stayed open (root state), and opening the file a second time tells whether the change was saved.
class ExitPromptTest : public testing::Test {
 protected:
  // What the tests share: the GL context and the folder that holds their projects. The folder is
  // destroyed before the context, in reverse order of declaration.
  struct Suite {
    testing_support::HiddenGLContext context;
    testing_support::TempFolder folder;
  };
  static void SetUpTestSuite() { s_suite = new Suite; }
  static void TearDownTestSuite() {
    // Tasks may still be running after the last test, so they are waited for before the context
    // and the folder go.
    TaskManager::GetInstance().WaitForAll();
    delete s_suite;
    s_suite = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_suite->context.Valid());
    NQ::Shader::ResetCurrentProgram();
    // The project is named after the running test, so a test that saves its settings cannot change
    // the saved opacity that another one reads.
    path_ = testing_support::ConvertGreyCubeProject(s_suite->folder.Path(), ::testing::UnitTest::GetInstance()
                                                                                 ->current_test_info()
                                                                                 ->name(),
                                                    1);
    core_.SetProject(Open());
    Machine().PushState(IState::kIdleState);
    // Writes to the open project alone; the file keeps its old opacity until something saves it.
    Opacity(*core_.GetCurrentProject()) = kExitOpacity;
  }
  // The stack is emptied first, and the tick gives states popped earlier their turn to be deleted.
  // Then the tasks are waited for, before the members are destroyed.
  void TearDown() override {
    Machine().Reset();
    Machine().OnTick(0.0f);
    TaskManager::GetInstance().WaitForAll();
    GUILoader::GetInstance().SetRootPath("");
  }

  MenuStateMachine& Machine() { return *core_.GetMenuStateMachine(); }
  VoxelProject* Open() const { return testing_support::OpenConvertedProject(path_, false); }
  // Returns a reference into the project, so that SetUp can write the slider through it and
  // SavedOpacity can read it. It is valid no longer than the project.
  static float& Opacity(VoxelProject& project) {
    return project.GetRenderSchemes()->GetCurrentRender()->FindFloatSlider("Opacity")->value;
  }
  // A missing prompt, a missing child or a child that is no Label gives "<no label>", so the
  // comparison fails with a readable text instead of a null access.
  std::string PromptText(const char* name) const {
    GUIElement* root = core_.GetMenuStateMachine()->GetPromptRoot();
    const auto* label = dynamic_cast<const Label*>(root != nullptr ? root->FindChild(name) : nullptr);
    return label != nullptr ? label->GetText() : "<no label>";
  }
  bool PromptShown() const { return core_.GetVirtualDisplay()->IsViewVisible(VirtualDisplay::kPrompt); }
  // The request goes straight to the machine's OnEvent, without passing through the event manager.
  void Ask() {
    NQ::BasicEvents::GUIAction exit;
    exit.action = "exit_project";
    Machine().OnEvent(exit);
  }
  // The answer is published under the prompt view's mask, as a press on the prompt would be. The
  // task manager then gets an update, so that work waiting for it is done before the test looks.
  void Answer(const char* option) {
    NQ::BasicEvents::GUIAction answer;
    answer.action = option;
    core_.GetEventManager()->Publish(answer, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
    TaskManager::GetInstance().Update();
  }
  // The opacity the project file holds now.
  float SavedOpacity() const {
    // A second project object is read from the file, so the value does not depend on what the open
    // project holds in memory. It is deleted on return.
    std::unique_ptr<VoxelProject> reopened(Open());
    return Opacity(*reopened);
  }

  static Suite* s_suite;
  // Members are built in this order: the archive, the user folders and the settings must be in
  // place before the Core is constructed, and they outlast it on the way down.
  std::unique_ptr<testing_support::ScopedMount> archive_ = testing_support::MountTestDataArchiveInUse();
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  Core core_{glm::ivec2(96, 96), true, false};
  // Leaving the project pushes the main menu by its id; this registration makes that a probe.
  const MenuStateFactory::Scoped main_{IState::kMainMenuState, MenuStateFactory::MakerOf<menustate_test::MainProbe>()};
  std::string path_;
};

ExitPromptTest::Suite* ExitPromptTest::s_suite = nullptr;

TEST_F(ExitPromptTest, TheQuestionOffersToCancelExitOrSaveAndExit) {
  Ask();
  ASSERT_TRUE(PromptShown());
  EXPECT_EQ(PromptText("promptTitle"), "Exit the project?");
  // The "<n>" is part of the label's text as GetText returns it.
  EXPECT_EQ(PromptText("promptLabel"),
            "Annotations are saved automatically. You can also save changes<n>to visualization settings before "
            "exiting the current project.");
  EXPECT_EQ(PromptText("option1Label"), "Cancel");
  EXPECT_EQ(PromptText("option2Label"), "Exit");
  EXPECT_EQ(PromptText("option3Label"), "Save & Exit");
}

TEST_F(ExitPromptTest, CancelOnlyHidesTheQuestion) {
  const float saved = SavedOpacity();
  Ask();
  Answer("promptOption1");
  EXPECT_FALSE(PromptShown());
  EXPECT_TRUE(Machine().IsGivenState(IState::kIdleState)) << "the project stays open";
  EXPECT_FLOAT_EQ(SavedOpacity(), saved);
}

TEST_F(ExitPromptTest, ExitClosesWithoutSavingTheSettings) {
  const float saved = SavedOpacity();
  // Guards the last check: if the file already held 0.3, an unwanted save would go unnoticed.
  ASSERT_NE(saved, kExitOpacity);
  Ask();
  Answer("promptOption2");
  EXPECT_TRUE(Machine().IsGivenState(IState::kMainMenuState));
  EXPECT_FLOAT_EQ(SavedOpacity(), saved);
}

TEST_F(ExitPromptTest, SaveAndExitSavesTheSettingsTellsSoAndCloses) {
  Ask();
  Answer("promptOption3");
  EXPECT_TRUE(Machine().IsGivenState(IState::kMainMenuState));
  // The prompt is visible again with another text, no longer as a question. Its timer of 1 lets
  // the ticks hide it without an answer.
  EXPECT_TRUE(PromptShown());
  EXPECT_EQ(PromptText("promptTitle"), "Settings saved");
  EXPECT_FLOAT_EQ(Machine().GetPromptTimer(), 1.0f);
  EXPECT_FLOAT_EQ(SavedOpacity(), kExitOpacity);
}

// On a disk too full for the settings, "Save & Exit" said "Settings saved"
// and closed the project, losing them: now it says so and keeps it open.
TEST_F(ExitPromptTest, SaveAndExitOnADiskTooFullKeepsTheProjectOpenAndSaysSo) {
  const float saved = SavedOpacity();
  // Takes the last four characters, a dot and a three-letter extension, off the path and appends
  // the suffix: "a/b.xyz" would give "a/b_metadata". The assertion below catches a wrong guess
  // before the disk is filled.
  const boost::filesystem::path metadata(path_.substr(0, path_.size() - 4) + "_metadata");
  ASSERT_TRUE(boost::filesystem::is_directory(metadata)) << metadata;
  Ask();
  {
    // The disk is full only inside this block, so the project can be opened again normally for the
    // last check.
    const testing_support::FullDisk full(metadata, 0);
    Answer("promptOption3");
  }
  EXPECT_TRUE(Machine().IsGivenState(IState::kIdleState)) << "the project stays open";
  EXPECT_NE(core_.GetCurrentProject(), nullptr);
  EXPECT_TRUE(PromptShown());
  EXPECT_EQ(PromptText("promptTitle"), MenuStateMachine::kSettingsNotSavedText);
  EXPECT_FLOAT_EQ(SavedOpacity(), saved);
}

TEST_F(ExitPromptTest, WithAProjectTheImageSettingsIconIsDrawnWhite) {
  VirtualDisplay& display = *core_.GetVirtualDisplay();
  Machine().ReloadToolbar(core_.GetEventManager());
  display.SetViewVisible(VirtualDisplay::kNavigationBar, true);
  Machine().SetIsMenuOpen(true, false);
  // The tick sets the icon's colour and the draw hook then paints it, so the tick has to come
  // first. Without a project the same icon would be grey.
  Machine().OnTick(0.016f);
  Machine().OnUIPreRender();
  GUIElement* icon = Machine().GetViewRoot(VirtualDisplay::kNavigationBar)->FindChild("ImageSettingsButton")->FindChild("Icon");
  const testing_support::Rgba drawn = toolmachine_test::DrawnCentre(display, VirtualDisplay::kNavigationBar, *icon);
  EXPECT_GT(drawn[0], 240);
  EXPECT_GT(drawn[2], 240);
}

}  // namespace
