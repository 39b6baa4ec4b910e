// Opening converted projects from the main menu over a whole Core: at once
// with nothing open, through the save question with a project open, and
// two projects from the two slots; then the project viewer's keys.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "menustates/helpmenustate.h"
#include "menustates/mainmenufixture.h"
#include "menustates/mainmenustate.h"
#include "menustates/menustatemachine.h"
#include "menustates/projectviewermenustate.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/inputhandler.h"
#include "scene/inputmanager.h"
#include "support/greycubeproject.h"
#include "virtualdisplay/virtualdisplay.h"

namespace main_menu_test {
namespace {

using VD = VirtualDisplay;

// Converts the projects once per suite and shares them through static pointers, since the tests
// only open them. Each test builds its own library entries that point at these files.
class MainMenuOpeningGLTest : public MainMenuFixture {
 protected:
  // This static hides the base fixture's function of the same name, so the base has to be called
  // by hand, and first.
  static void SetUpTestSuite() {
    MainMenuFixture::SetUpTestSuite();
    s_folder = new testing_support::TempFolder;
    s_one = new std::string(testing_support::ConvertGreyCubeProject(s_folder->Path(), "one", 1));
    s_two = new std::string(testing_support::ConvertGreyCubeProject(s_folder->Path(), "two", 2));
    // The numbers after the name are the channel count and the frame count: this project has one
    // channel and three frames, while s_two has two channels.
    s_frames = new std::string(testing_support::ConvertGreyCubeProject(s_folder->Path(), "frames", 1, 3));
  }
  // Undoes the set-up in reverse order: the paths and the folder go before the base fixture's own
  // shared state.
  static void TearDownTestSuite() {
    delete s_one;
    delete s_two;
    delete s_frames;
    delete s_folder;
    MainMenuFixture::TearDownTestSuite();
  }

  // Without a prompt the placeholder text makes a comparison fail with a readable message instead
  // of reading through a null root.
  std::string PromptText(const std::string& name) const {
    GUIElement* root = Machine().GetPromptRoot();
    return root != nullptr ? LabelText(root->FindChild(name)) : "<no prompt>";
  }
  // A prompt button as the prompt view sends it, then the answer's job.
  void Answer(int option) {
    NQ::BasicEvents::GUIAction event;
    // Options count from 1 in the order of the labels, so for the save question 1 is Cancel, 2 is
    // Exit and 3 is Save & Exit.
    event.action = "promptOption" + std::to_string(option);
    core_->GetEventManager()->Publish(event, VD::GetMask(VD::kPrompt));
    // The answer may queue a job, so the tasks run before the frame; a test can then look at the
    // finished result as soon as Answer returns.
    RunTasks();
    Frame();
  }
  // Null while no project is open, which several tests use as their check that nothing was opened.
  VoxelProject* Current() const { return core_->GetCurrentProject(); }
  // An opened project shows its volume menu over the viewer; closing that
  // menu, as the user does to look at the volume, leaves the viewer in front.
  testing::AssertionResult CloseTheVolumeMenu() {
    // Returns a failure with its reason instead of asserting here, so that the calling test
    // decides whether to go on. The state is checked before the pop, because popping anything else
    // would take the wrong menu off the stack.
    if (!Machine().IsProjectBaseState()) return testing::AssertionFailure() << "no volume menu in front";
    Machine().PopState();
    Frame();
    if (!Machine().IsProjectViewerState()) return testing::AssertionFailure() << "no viewer under the volume menu";
    return testing::AssertionSuccess();
  }

  // Raw pointers, because the values can be made only once the suite starts and must go before the
  // base fixture is torn down.
  static testing_support::TempFolder* s_folder;
  static std::string* s_one;
  static std::string* s_two;
  static std::string* s_frames;
};

testing_support::TempFolder* MainMenuOpeningGLTest::s_folder = nullptr;
std::string* MainMenuOpeningGLTest::s_one = nullptr;
std::string* MainMenuOpeningGLTest::s_two = nullptr;
std::string* MainMenuOpeningGLTest::s_frames = nullptr;

TEST_F(MainMenuOpeningGLTest, WithNothingOpenAProjectOpensAtOnceIntoTheViewerAndTheMenuHides) {
  // The arguments are the name, the folder, the thumbnail and the path of the project file; empty
  // strings put it at the top level without a picture.
  AddProject("Two channels", "", "", *s_two);
  PushMainMenu();
  // The menu view is shown by hand first, so that finding it hidden later proves that opening the
  // project hid it.
  Display().SetViewVisible(VD::kMenuView, true);
  testing::internal::CaptureStdout();
  Act("dense_voxel_action", "Two channels");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("PushState: 2"), std::string::npos) << printed;
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->GetProjectName(), "Two channels");
  EXPECT_EQ(Current()->GetChannelCount(), 2);
  EXPECT_TRUE(CloseTheVolumeMenu());
  EXPECT_TRUE(Display().IsViewHidden(VD::kMenuView));
  EXPECT_FALSE(Display().IsViewHidden(VD::kWristMenu)) << "the wrist menu of two channels";
  EXPECT_NE(Machine().GetViewRoot(VD::kWristMenu), nullptr);
  // A name the library does not hold must leave the open project in place, without closing it
  // first.
  Act("dense_voxel_action", "Not in the library");
  EXPECT_EQ(Current()->GetProjectName(), "Two channels");
}

TEST_F(MainMenuOpeningGLTest, WithAProjectOpenTheMenuAsksCancelKeepsItAndSaveAndExitSavesAndOpens) {
  AddProject("One", "", "", *s_one);
  AddProject("Two", "", "", *s_two);
  PushMainMenu();
  Act("dense_voxel_action", "One");
  // The pointer is kept to show that Cancel leaves the very same object open, not a reopened
  // project of the same name.
  VoxelProject* opened = Current();
  ASSERT_NE(opened, nullptr);
  PushMainMenu();
  // Taken with the menu already pushed over the viewer, so an equal depth after Cancel means that
  // the prompt left no state behind.
  const size_t depth = Machine().GetDepth();
  Act("dense_voxel_action", "Two");
  EXPECT_EQ(PromptText("promptTitle"), "Save visualization settings?");
  EXPECT_EQ(PromptText("promptLabel"),
            "Annotations are saved automatically. Before switching projects,<n>you can also save changes to "
            "visualization settings.");
  EXPECT_EQ(PromptText("option1Label"), "Cancel");
  EXPECT_EQ(PromptText("option2Label"), "Exit");
  EXPECT_EQ(PromptText("option3Label"), "Save & Exit");
  Answer(1);
  EXPECT_EQ(Current(), opened);
  EXPECT_EQ(Machine().GetDepth(), depth);
  EXPECT_TRUE(Display().IsViewHidden(VD::kPrompt));

  Act("dense_voxel_action", "Two");
  // This answer saves, closes the first project and opens the second in one go. The notice about
  // the saved settings is then still on screen, over the new project.
  Answer(3);
  EXPECT_EQ(PromptText("promptTitle"), "Settings saved");
  // The notice starts with one second to run, and Answer has already spent a frame of it; the
  // tolerance of 0.02 covers that frame.
  EXPECT_NEAR(Machine().GetPromptTimer(), 1.0f, 0.02f) << "one frame has passed";
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->GetProjectName(), "Two");
  EXPECT_TRUE(CloseTheVolumeMenu());
}

TEST_F(MainMenuOpeningGLTest, ConfirmingTwoSlotsOpensTheFirstAsMainAndTheSecondAttachedAndBound) {
  AddProject("First", "", "", *s_two);
  AddProject("Second", "", "", *s_one);
  PushMainMenu();
  // Confirming with no slot filled does nothing, and below the same holds with one slot filled.
  Act("confirm_selection");
  EXPECT_EQ(Current(), nullptr) << "two slots must be filled";
  // From here on a click on a project fills a slot instead of opening the project.
  Act("select_multiple");
  Act("dense_voxel_action", "First");
  Act("confirm_selection");
  EXPECT_EQ(Current(), nullptr);
  Act("dense_voxel_action", "Second");
  Act("confirm_selection");
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->GetProjectName(), "First");
  VoxelProject* attached = core_->GetAttachedProject();
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(attached->GetProjectName(), "Second");
  // Just one of the two projects is the current one; the attached project is bound to it instead.
  EXPECT_FALSE(attached->GetIsCurrent());
  EXPECT_TRUE(attached->GetIsBound());
  // Copied by value before the reset, which changes the transformation that is being compared. If
  // opening had placed the project anywhere else, the two matrices would differ.
  const glm::mat4 placed = attached->GetTransformation()->GetTransform();
  attached->ResetPositionInRoom();
  const glm::mat4 reset = attached->GetTransformation()->GetTransform();
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(placed[c][r], reset[c][r], 1e-5f) << "at its default place";
  }
  // The first project has two channels, which brings up the wrist menu when it is opened alone, so
  // it is the attached project that keeps the menu hidden here.
  EXPECT_TRUE(Display().IsViewHidden(VD::kWristMenu)) << "no channel menu beside an attached project";
}

TEST_F(MainMenuOpeningGLTest, AProjectFileThatDoesNotOpenLeavesTheMenuInFrontAndNothingOpen) {
  AddProject("Broken");  // an empty stand-in, not a project
  PushMainMenu();
  Act("dense_voxel_action", "Broken");
  EXPECT_EQ(Current(), nullptr);
  EXPECT_TRUE(Machine().IsGivenState(IState::kMainMenuState));
}

// The viewer's spin: M becomes M x R(angle, axis) per frame.
glm::mat4 Spun(glm::mat4 matrix, float angle, const glm::vec3& axis, int frames) {
  // The rotation is multiplied on the right, so the axis is the volume's own and not the room's.
  // Repeating it per frame, as the viewer does, also collects the same rounding.
  for (int i = 0; i < frames; ++i) matrix = matrix * glm::rotate(glm::mat4(1.0f), angle, axis);
  return matrix;
}

// glm indexes the column first, so a failure prints column and then row. The tolerance leaves room
// for rounding that grows over dozens of multiplied frames.
void ExpectMatrixNear(const glm::mat4& a, const glm::mat4& b, const char* what) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], 1e-4f) << what << " [" << c << "][" << r << "]";
  }
}

TEST_F(MainMenuOpeningGLTest, TheViewerSpinsWhileKeysAreHeldStopsUnderAMenuAndClosesTheProjectsWhenPopped) {
  AddProject("Two", "", "", *s_two);
  PushMainMenu();
  Act("dense_voxel_action", "Two");
  ASSERT_TRUE(CloseTheVolumeMenu());
  // Belongs to the open project, so it must not be read after the viewer is popped near the end of
  // the test.
  ITransformation& transformation = *core_->GetProject()->GetTransformation();
  InputManager& input = *core_->GetInputManager();
  // The spin turns one radian per second: a frame of 1/60 s adds 1/60 radian, and the 30 frames
  // below add half a radian. That is why the same constant serves as time step and as angle.
  constexpr float kStep = 1.0f / 60.0f;
  // Ticks the state machine directly with a fixed step, so the angle does not depend on how long
  // the test takes.
  const auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) Machine().OnTick(kStep);
  };
  const glm::mat4 start = transformation.GetTransform();
  frames(5);
  ExpectMatrixNear(transformation.GetTransform(), start, "no key held");

  struct Spin {
    int32_t key;
    float sign;
    glm::vec3 axis;
  };
  // The keys come in pairs, one for each direction about an axis: 59 and 61 turn about x, 57 and
  // 63 about y, 56 and 62 about z.
  const Spin spins[] = {{59, -1.0f, {1, 0, 0}}, {61, 1.0f, {1, 0, 0}}, {57, -1.0f, {0, 1, 0}},
                        {63, 1.0f, {0, 1, 0}},  {56, -1.0f, {0, 0, 1}}, {62, 1.0f, {0, 0, 1}}};
  for (const Spin& spin : spins) {
    // Taken afresh for each key, since the turns add up from one case to the next.
    const glm::mat4 before = transformation.GetTransform();
    input.Dispatch(spin.key, InputHandler::Press);
    frames(30);
    input.Dispatch(spin.key, InputHandler::Release);
    // Ticks after the release must add nothing: the expected matrix holds exactly the 30 held
    // frames, not 33.
    frames(3);
    ExpectMatrixNear(transformation.GetTransform(), Spun(before, spin.sign * kStep, spin.axis, 30),
                     ("key " + std::to_string(spin.key)).c_str());
  }
  const glm::mat4 held = transformation.GetTransform();
  input.Dispatch(59, InputHandler::Press);
  input.Dispatch(61, InputHandler::Press);
  frames(10);
  ExpectMatrixNear(transformation.GetTransform(), held, "opposite keys cancel");
  input.Dispatch(59, InputHandler::Release);
  input.Dispatch(61, InputHandler::Release);

  // With another menu on top, a held key must not turn the volume. The key is released again
  // before that menu closes, so no hold carries over to the viewer.
  Machine().PushState(IState::kHelpMenuState);
  input.Dispatch(59, InputHandler::Press);
  frames(10);
  input.Dispatch(59, InputHandler::Release);
  ExpectMatrixNear(transformation.GetTransform(), held, "under a pushed menu");
  Machine().PopState();
  frames(1);

  // Popping the viewer itself closes the project, so from here on GetProject returns null.
  Machine().PopState();
  frames(1);
  EXPECT_EQ(core_->GetProject(), nullptr);
  EXPECT_TRUE(Display().IsViewHidden(VD::kWristMenu));
  EXPECT_EQ(input.GetHandlerCount(59), 0u) << "the viewer's keys leave with it";
}

TEST_F(MainMenuOpeningGLTest, TheFrameKeysStepOnReleaseOnly) {
  AddProject("Frames", "", "", *s_frames);
  PushMainMenu();
  Act("dense_voxel_action", "Frames");
  ASSERT_NE(Current(), nullptr);
  ASSERT_EQ(Current()->GetFrameCount(), 3);
  ASSERT_TRUE(CloseTheVolumeMenu());
  InputManager& input = *core_->GetInputManager();
  struct Step {
    int32_t key;
    int32_t action;
    int frame;
  };
  // The steps build on each other: 40 goes forward from 0 to 1 to 2 and 39 goes back to 1. A press
  // or a repeat leaves the frame as it was, so holding a key does not run through the frames.
  const Step steps[] = {{40, InputHandler::Press, 0},  {40, InputHandler::Repeat, 0}, {40, InputHandler::Release, 1},
                        {40, InputHandler::Release, 2}, {39, InputHandler::Press, 2},  {39, InputHandler::Repeat, 2},
                        {39, InputHandler::Release, 1}};
  for (const Step& step : steps) {
    input.Dispatch(step.key, step.action);
    Frame();
    EXPECT_EQ(Current()->GetCurrentFrameId(), step.frame) << "key " << step.key << " action " << step.action;
  }
}

}  // namespace
}  // namespace main_menu_test
