// The wrist menu and its channel controls over opened projects of the
// conversion driver: which boxes a reload keeps and how wide the wrist
// view becomes, the channel toggles against the project's current render
// and what they send, the mirror-only form, the refresh of colours and
// states, the project selection of a pair, arguments that are not the
// menu's numbers, and the key frame that takes a toggle.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "keyframes/keyframemanager.h"
#include "menustates/channelcontrols.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqshader/nqshader.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/coveringkeyframe.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/guirecorder.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using NQ::BasicEvents::GUIAction;

// The GL context, the mounted archive and the converted projects are made once for the suite. The
// core, the event manager, the display and the menu machine are new for each test, so no toggle or
// selection carries over.
class WristMenuGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_context = new testing_support::HiddenGLContext;
    // Mounted for the whole suite: the schemes the projects copy their
    // renders from are read once.
    s_archive = testing_support::MountTestDataArchive().release();
    testing_support::UseArchiveResourceFolders();
    // The schemes are shared by the whole process, so the file is read only when none are loaded
    // yet.
    if (s_archive != nullptr && RenderSchemes::GetRenders().empty()) {
      RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    }
    s_folder = new testing_support::TempFolder;
    // Converted once; each test opens the resulting files itself and so gets project objects of
    // its own.
    s_two = new std::string(testing_support::ConvertGreyCubeProject(s_folder->Path(), "two", 2));
    s_pair = new std::string(testing_support::ConvertGreyCubeProject(s_folder->Path(), "pair", 2));
  }
  static void TearDownTestSuite() {
    // Background tasks may still be reading the projects, so they finish before the folder and the
    // mount go. The GL context is deleted last, after what was made under it.
    TaskManager::GetInstance().WaitForAll();
    delete s_two;
    delete s_pair;
    delete s_folder;
    delete s_archive;
    delete s_context;
    // The loader is a singleton that outlives the suite, so its root path must not keep pointing
    // into the archive.
    GUILoader::GetInstance().SetRootPath("");
  }

  void SetUp() override {
    ASSERT_TRUE(s_context->Valid() && s_archive != nullptr);
    NQ::Shader::ResetCurrentProgram();
    // The display comes first: the menu machine was built with its address, and a reload of the
    // wrist menu sizes and hides a view of it.
    display_.Init(&core_, nullptr, 2, 2, glm::vec2(1.175f, 0.4f), 0.5f, glm::ivec2(0));
    machine_.InjectServices(&core_, &events_, nullptr);
  }
  void TearDown() override {
    // A reload for no channels drops the wrist view while the core, the display and the GL context
    // still exist. Then the background tasks are waited for, before the members are destroyed.
    machine_.ReloadWristMenu(0, false);
    machine_.OnTick(0.0f);
    TaskManager::GetInstance().WaitForAll();
  }

  // The project is created with new and not deleted here; callers hand it to the core with
  // SetProject or SetAttachedProject.
  VoxelProject* OpenProject(const std::string& path) {
    auto* project = new VoxelProject;
    project->Init();
    project->OpenProjectFile(path.c_str(), false, false);
    return project;
  }
  // The two-channel project as the main one, with its wrist menu.
  void OpenMain() {
    // The project is set before the menu is loaded, because the channel controls act on the core's
    // current project.
    core_.SetProject(OpenProject(*s_two));
    machine_.ReloadWristMenu(2, false);
    ASSERT_NE(Box(0), nullptr);
  }
  // Looked up anew at each call, so a test always compares with the render of the project that is
  // current at that moment.
  RenderSchemes::Render& Render() {
    RenderSchemes::Render* render = core_.GetCurrentProject()->GetRenderSchemes()->GetCurrentRender();
    EXPECT_NE(render, nullptr);
    return *render;
  }
  ChannelControls& Controls() { return *machine_.GetWristMenu(); }
  GUIElement* Wrist() const { return machine_.GetViewRoot(VirtualDisplay::kWristMenu); }
  // Null when there is no wrist view, when no element has that name, or when the element is not a
  // check box. The tests use this to tell which boxes a reload kept.
  CheckBox* Box(int channel) const {
    return Wrist() != nullptr ? dynamic_cast<CheckBox*>(Wrist()->FindChild("Checkbox" + std::to_string(channel)))
                              : nullptr;
  }
  glm::ivec2 WristSurface() {
    int width = 0;
    int height = 0;
    display_.GetFrameBuffer(VirtualDisplay::kWristMenu)->GetSize(width, height);
    return {width, height};
  }
  // Publishes what a press in the wrist menu would. The default value of 0 makes it a real toggle;
  // -999 makes it the form that only mirrors the box. The tests check the effects right after the
  // call, with no tick in between.
  void Send(const char* action, const std::string& argument, bool checked, float value = 0.0f) {
    GUIAction event;
    event.action = action;
    event.argument = argument;
    event.state = checked;
    event.value = value;
    events_.Publish(event, ChannelControls::kWristEventMask);
  }
  // What the controls sent, without what the test itself published.
  std::vector<GUIAction> Sent(const char* action) const {
    std::vector<GUIAction> sent;
    // The recorder listens under the same mask the test publishes with, so it also holds the
    // test's own events; the action name separates them.
    for (const GUIAction& event : recorder_.actions) {
      if (event.action == action) sent.push_back(event);
    }
    return sent;
  }

  static testing_support::HiddenGLContext* s_context;
  static testing_support::TempFolder* s_folder;
  static std::string* s_two;
  static std::string* s_pair;
  static testing_support::ScopedMount* s_archive;

  Core core_;
  NQ::EventManager events_;
  // Built from the event manager, so it has to be declared after it. The machine likewise follows
  // the display whose address it takes.
  testing_support::GUIEventRecorder recorder_{events_, ChannelControls::kWristEventMask};
  VirtualDisplay display_;
  MenuStateMachine machine_{&display_};
};

testing_support::HiddenGLContext* WristMenuGLTest::s_context = nullptr;
testing_support::TempFolder* WristMenuGLTest::s_folder = nullptr;
std::string* WristMenuGLTest::s_two = nullptr;
std::string* WristMenuGLTest::s_pair = nullptr;
testing_support::ScopedMount* WristMenuGLTest::s_archive = nullptr;

TEST_F(WristMenuGLTest, AReloadKeepsTheBoxesOfTheChannelsAndSizesTheWristView) {
  struct Case {
    int channels;
    bool attached;
    int boxes;
    glm::ivec2 surface;
  };
  // Four channels give 175 by 50, and fewer take their share of the width, cut to whole pixels: 2
  // of 4 is 87.5, so 87, and 3 of 4 is 131.25, so 131. A single channel has nothing to choose
  // between and gets no menu, and neither does an attached project, even with four channels.
  for (const Case& c : {Case{4, false, 4, {175, 50}}, Case{2, false, 2, {87, 50}}, Case{3, false, 3, {131, 50}},
                        Case{1, false, 0, {}}, Case{4, true, 0, {}}, Case{0, false, 0, {}}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, attached " << c.attached);
    machine_.ReloadWristMenu(c.channels, c.attached);
    // Holds in each case, also without a menu, when both are null: the controls must not keep the
    // root of a view that is gone.
    EXPECT_EQ(Controls().GetRoot(), Wrist());
    if (c.boxes == 0) {
      EXPECT_EQ(Wrist(), nullptr);
      EXPECT_TRUE(display_.IsViewHidden(VirtualDisplay::kWristMenu));
      continue;
    }
    ASSERT_NE(Wrist(), nullptr);
    EXPECT_FALSE(display_.IsViewHidden(VirtualDisplay::kWristMenu));
    EXPECT_EQ(WristSurface(), c.surface);
    EXPECT_EQ(Wrist()->FindChild("CheckboxList_1"), nullptr);
    // Runs over all four possible boxes, so it also proves that the surplus ones and their labels
    // were removed.
    for (int channel = 0; channel < 4; ++channel) {
      const bool kept = channel < c.boxes;
      EXPECT_EQ(Box(channel) != nullptr, kept) << channel;
      EXPECT_EQ(Wrist()->FindChild("Label" + std::to_string(channel)) != nullptr, kept) << channel;
    }
  }
}

TEST_F(WristMenuGLTest, UncheckingSavesTheSliderAndDisablesTheChannelCheckingBringsItBack) {
  OpenMain();
  // Read before the channel is switched off, as the value that must come back when it is switched
  // on again.
  const float slider = Render().GetSliderValues()[1];
  ASSERT_TRUE(Render().IsChannelEnabled(1));
  Send("ToggleChn", "1", false);
  EXPECT_FALSE(Render().IsChannelEnabled(1));
  EXPECT_TRUE(Render().IsChannelEnabled(0));
  std::vector<GUIAction> sent = Sent("checkbox_channel_select");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].argument, "1");
  EXPECT_FALSE(sent[0].state);
  // A channel that is switched off is sent with -19 in place of its slider; the second half of the
  // test shows that one switched on is sent with the slider itself.
  EXPECT_EQ(sent[0].value, -19.0f);
  EXPECT_EQ(sent[0].value2, -999.0f);

  // Without this the event of the first toggle would still be counted below.
  recorder_.Clear();
  Send("ToggleChn", "1", true);
  EXPECT_TRUE(Render().IsChannelEnabled(1));
  sent = Sent("checkbox_channel_select");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].state);
  // The value saved before the toggle came back, and is what was sent.
  EXPECT_EQ(Render().GetSliderValues()[1], slider);
  EXPECT_EQ(sent[0].value, slider);
}

// The fixture's Core has no key frames; this test's has every service.
// While key frames are on, a toggle retakes the world state into the user's
// key frame covering the current time.
TEST_F(WristMenuGLTest, AToggleIsRecordedInTheKeyFrameCoveringTheCurrentTime) {
  Core core(glm::ivec2(96, 96), true, false);
  // Points the machine at this test's core before the project and the menu are set up, so that the
  // toggles act on the core whose key frames are checked.
  machine_.InjectServices(&core, &events_, nullptr);
  core.SetProject(OpenProject(*s_two));
  machine_.ReloadWristMenu(2, false);
  ASSERT_NE(Box(1), nullptr);
  const testing_support::CoveringKeyFrame keyFrame(core);
  Send("ToggleChn", "1", false);
  EXPECT_FALSE(keyFrame.TookLiveState()) << "key frames off";
  // The first toggle ran with key frames off and left the key frame alone. The opposite toggle now
  // must reach it, so the key frames being active is what makes the difference.
  core.GetKeyFrameManager()->SetAreKeyFramesActive(true);
  Send("ToggleChn", "1", true);
  EXPECT_TRUE(keyFrame.TookLiveState());
  // The local core is destroyed before TearDown runs, and TearDown uses the machine again. So the
  // menu is dropped first, and then the machine gets back the core of the fixture.
  machine_.ReloadWristMenu(0, false);
  machine_.OnTick(0.0f);
  machine_.InjectServices(&core_, &events_, nullptr);
}

TEST_F(WristMenuGLTest, TheMirrorOnlyFormSetsTheBoxAndNothingElse) {
  OpenMain();
  const glm::vec4 sliders = Render().GetSliderValues();
  // The value -999 marks the form that only mirrors: the box is unchecked, but the render, the
  // sliders and the outgoing events stay as they were. A box can so follow a change made elsewhere
  // without starting another one.
  Send("ToggleChn", "1", false, -999.0f);
  EXPECT_FALSE(Box(1)->IsChecked());
  EXPECT_TRUE(Render().IsChannelEnabled(1));
  EXPECT_EQ(Render().GetSliderValues(), sliders);
  EXPECT_TRUE(Sent("checkbox_channel_select").empty());
}

TEST_F(WristMenuGLTest, RefreshColoursEachBoxWithItsChannelAndChecksItAsTheRenderSays) {
  OpenMain();
  Send("ToggleChn", "0", false);
  // Makes box and render disagree: channel 0 is off in the render while its box is checked.
  // Refresh must take the side of the render.
  Box(0)->SetChecked(true);
  Controls().Refresh();
  for (int channel = 0; channel < 2; ++channel) {
    const glm::vec3 colour = core_.GetCurrentProject()->GetColorForChannel(channel);
    const glm::vec4& shown = Box(channel)->GetRenderProxy().GetColor();
    for (int component = 0; component < 3; ++component) {
      // The box holds the channel colour raised to the power 2.2, component by component, so 0.5
      // is shown as about 0.218.
      EXPECT_NEAR(shown[component], std::pow(colour[component], 2.2f), 1e-4f) << channel << " " << component;
    }
    EXPECT_EQ(Box(channel)->IsChecked(), Render().IsChannelEnabled(channel)) << channel;
  }
  EXPECT_FALSE(Box(0)->IsChecked());
}

TEST_F(WristMenuGLTest, SetChannelCheckedSetsTheOffSliderAndTheBox) {
  OpenMain();
  // The flag reads in the opposite sense to the box: true sets the slider to 3 and leaves the box
  // unchecked, false checks the box.
  Controls().SetChannelChecked(1, true);
  EXPECT_EQ(Render().GetSliderValues()[1], 3.0f);
  EXPECT_FALSE(Box(1)->IsChecked());
  Controls().SetChannelChecked(1, false);
  EXPECT_TRUE(Box(1)->IsChecked());
  Controls().SetChannelChecked(7, true);  // beyond the menu's boxes: ignored
}

TEST_F(WristMenuGLTest, ArgumentsThatAreNotTheMenusNumbersAreIgnoredWithAWarning) {
  OpenMain();
  const glm::vec4 sliders = Render().GetSliderValues();
  // The whole text has to be a number in range: a trailing letter, a leading space and a value too
  // large for 32 bits are all turned down. Channels run from 0 to 3 and selections from 0 to 2, so
  // the selection is sent 3 where the channel is sent 4, each just past its end.
  for (const char* argument : {"", "x", "4", "-1", "1x", " 1", "99999999999"}) {
    SCOPED_TRACE(argument);
    // A new capture for each argument, so that a warning for an earlier one cannot count for a
    // later one.
    testing_support::LogCapture log;
    Send("ToggleChn", argument, false);
    Send("ToggleSelection", argument == std::string("4") ? "3" : argument, false);
    EXPECT_TRUE(log.Contains("W: ")) << log.Text();
  }
  EXPECT_TRUE(Render().IsChannelEnabled(0));
  EXPECT_TRUE(Render().IsChannelEnabled(1));
  EXPECT_EQ(Render().GetSliderValues(), sliders);
  EXPECT_TRUE(Sent("checkbox_channel_select").empty());
  EXPECT_TRUE(Sent("wrist_selection_action").empty());
}

TEST_F(WristMenuGLTest, TheSelectionOfAPairMovesTheCurrentProjectAndFadesTheBoxes) {
  OpenMain();
  VoxelProject* main = core_.GetCurrentProject();
  core_.SetAttachedProject(OpenProject(*s_pair));
  VoxelProject* attached = core_.GetAttachedProject();
  // The main project has to be the current one at the start, so that the first selection below is
  // a real change.
  attached->SetIsCurrent(false);
  // The colocalisation of the project a selection makes current is taken
  // anew for the tablet.
  const auto colocAsked = [](VoxelProject* project) {
    // Reads the request and clears it, so each call tells whether one was made since the last. The
    // two calls before the first selection discard what opening the projects may have left.
    const bool asked = project->GetOctree()->GetCalculateColoc();
    project->GetOctree()->SetCalculateColoc(false);
    return asked;
  };
  colocAsked(main);
  colocAsked(attached);

  // The argument 1 selects the attached project, 0 the main one and 2 both. Only the project that
  // becomes current may ask for a new colocalisation, and only its bounding box fades.
  Send("ToggleSelection", "1", false);
  EXPECT_EQ(core_.GetCurrentProject(), attached);
  EXPECT_FALSE(attached->GetIsBound());
  EXPECT_TRUE(attached->GetIsBoundingBoxFading());
  EXPECT_FALSE(main->GetIsBoundingBoxFading());
  EXPECT_TRUE(colocAsked(attached));
  EXPECT_FALSE(colocAsked(main));

  Send("ToggleSelection", "0", false);
  EXPECT_EQ(core_.GetCurrentProject(), main);
  EXPECT_TRUE(main->GetIsBoundingBoxFading());
  EXPECT_FALSE(attached->GetIsBoundingBoxFading());
  EXPECT_TRUE(colocAsked(main));
  EXPECT_FALSE(colocAsked(attached));

  // With both selected the main project stays current and is the one asked for the colocalisation,
  // while the attached one is bound to it and both bounding boxes fade.
  Send("ToggleSelection", "2", false);
  EXPECT_EQ(core_.GetCurrentProject(), main);
  EXPECT_TRUE(colocAsked(main));
  EXPECT_TRUE(attached->GetIsBound()) << "both act together";
  EXPECT_TRUE(main->GetIsBoundingBoxFading());
  EXPECT_TRUE(attached->GetIsBoundingBoxFading());
  const std::vector<GUIAction> sent = Sent("wrist_selection_action");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].argument, "2");
  EXPECT_EQ(sent[2].value, 0.0f);

  // A pair leaves the boxes alone.
  Box(0)->SetChecked(false);
  // Channel 0 is on in the render, so with a single project either call would check the box. With
  // an attached project both must leave it unchecked.
  Controls().Refresh();
  Controls().SetChannelChecked(0, false);
  EXPECT_FALSE(Box(0)->IsChecked());
}

}  // namespace
