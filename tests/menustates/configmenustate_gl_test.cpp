// The settings menu over a whole engine (Core), pushed directly: the tab
// bar and what each tab binds, the reset prompts, every change stored and
// saved at once (read back from config.xml by Python's xml.etree), and the
// tabs' widgets against the settings, the room, the projects and the audio
// devices (scripted microphones over OpenAL's null back end).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "audio/audiodeviceselector.h"
#include "audio/audioscene.h"
#include "audio/audiosource.h"
#include "audio/scriptedinput.h"
#include "avatarmanager/avatarmanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/renderschemes/schemerender.h"
#include "menustates/configmenustate.h"
#include "menustates/menustatemachine.h"
#include "misc/csharpcallback.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "narration/narrationplayertestaccess.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/guitrianglemesh.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqscene/nqrenderproxy.h"
#include "nqframework/nqshader/nqshader.h"
#include "projectfileio/project.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/guihudpanel.h"
#include "scene/hud.h"
#include "scene/roommanager.h"
#include "screensaver.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/fulldisk.h"
#include "support/glpixels.h"
#include "support/greycubeproject.h"
#include "support/logcapture.h"
#include "support/mirroravatar.h"
#include "support/scopedenvironment.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using SettingsShared = StateSync::GlobalStateRecord;
using audio_fixtures::ScriptedInputBackend;

// The whole engine, built under the suite's context (so that it has its
// room), with its settings in a temporary home.
struct SettingsMenuEngine {
  // The order matters: the archive has to be mounted before the render schemes and the window
  // layouts can be read from it, the settings have to be loaded before the engine starts, and the
  // context has to be current while Core builds its room.
  SettingsMenuEngine() {
    archive = testing_support::MountTestDataArchive();
    testing_support::UseArchiveResourceFolders();
    // The schemes are kept in static storage, so when a second suite builds its engine in the same
    // process they are not read again.
    if (archive != nullptr && RenderSchemes::GetRenders().empty()) {
      RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    }
    ConfigManager::LoadConfig();
    context.MakeCurrent();
    core = std::make_unique<Core>(glm::ivec2(96, 96), true, false);
  }
  // The menus go first and the tasks are waited for while the engine still exists. The settings
  // are freed after it, and the members below, the context among them, are destroyed once this
  // body has finished.
  ~SettingsMenuEngine() {
    core->GetMenuStateMachine()->Reset();
    TaskManager::GetInstance().WaitForAll();
    core.reset();
    ConfigManager::Free();
  }
  // Declared first, so OpenAL's choice of the null back end is in the environment before Core can
  // open an audio device, and stays there until the other members are gone.
  testing_support::ScopedEnvironmentVariable drivers{"ALSOFT_DRIVERS", "null"};
  testing_support::RedirectedUserFolders folders;
  testing_support::TempFolder projects;
  std::unique_ptr<testing_support::ScopedMount> archive;
  testing_support::HiddenGLContext context;
  std::unique_ptr<Core> core;
};

// Counts how often the engine calls the host's volume callback, so a test can tell a slider still
// held from one let go.
struct VolumeCallbackCounter : CSharpCallback {
  void PerformVoidCallback() override { ++calls; }
  int calls = 0;
};

// One engine serves the whole suite, so state outlives a test. SetUp resets the settings and the
// menus, and what it does not reset, such as the room or the screen saver, a test has to set or
// put back itself.
class ConfigMenuStateGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_engine = new SettingsMenuEngine; }
  // The audio suite derived from this fixture inherits these two functions and the same pointer.
  // GoogleTest tears one suite down before it sets up the next, so the two engines do not overlap.
  static void TearDownTestSuite() {
    delete s_engine;
    s_engine = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_engine->context.Valid());
    ASSERT_NE(s_engine->archive, nullptr);
    NQ::Shader::ResetCurrentProgram();
    testing_support::UseArchiveResourceFolders();
    // The settings come back to their defaults here, which is what lets tests expect values such
    // as 30 frames per second or "Auto" without setting them.
    ConfigManager::ResetConfig();
    Machine().Reset();
    Machine().OnTick(0.0f);
    // A notice an earlier test left keeps the prompt view busy.
    Machine().GetVirtualDisplay()->SetViewVisible(VirtualDisplay::kPrompt, false);
  }
  void TearDown() override {
    // The project goes first, then the tasks already queued are run, so none is left over for the
    // next test.
    CloseProject();
    TaskManager::GetInstance().Update();
    GUILoader::GetInstance().SetRootPath("");
  }

  static MenuStateMachine& Machine() { return *s_engine->core->GetMenuStateMachine(); }

  // The machine owns the state. menu_ is a plain pointer to it and must not be used once the
  // machine has been reset or the state popped.
  ConfigMenuState& Push() {
    menu_ = Machine().PushState<ConfigMenuState>();
    return *menu_;
  }
  // A project of the grey cube with `channels` channels, current.
  void OpenProject(int channels) {
    // The channel count is part of the name, so the one-channel and three-channel projects get
    // separate files in the shared folder.
    const std::string path = testing_support::ConvertGreyCubeProject(s_engine->projects.Path(),
                                                                     "cube" + std::to_string(channels), channels);
    // Not deleted by the fixture: the core takes it over below and destroys it when the project is
    // next replaced, here by CloseProject.
    project_ = new VoxelProject(&core_);
    project_->Init();
    project_->OpenProjectFile(path.c_str(), false, false);
    core_.SetProject(project_);
  }

  void CloseProject() {
    // Menus are removed before the project is destroyed, so no menu is left showing a project that
    // no longer exists.
    Machine().Reset();
    Machine().OnTick(0.0f);
    core_.SetProject(nullptr);  // destroys the project
    project_ = nullptr;
  }
  std::array<int, 4> ChannelColors() const {
    std::array<int, 4> ids{};
    for (int channel = 0; channel < 4; ++channel) ids[channel] = project_->GetColorIdForChannel(channel);
    return ids;
  }

  // Stands in for a widget by publishing the event the widget would send. `state` is a box's new
  // state, `value` a slider's position, and `inProgress` is true while the slider is still held.
  // The widget itself is not touched, so its look changes only if the menu changes it.
  void Act(const std::string& action, const std::string& argument = "", bool state = false, float value = 0.0f,
           bool inProgress = false) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    event.state = state;
    event.value = value;
    event.inProgress = inProgress;
    core_.GetEventManager()->Publish(event, MenuStateMachine::kMenuEventMask);
  }
  // A cursor press and release at `at` (layout units) on the menu view.
  void Click(glm::vec2 at) {
    // The move has to come first: a button event carries no position, so the press acts where the
    // cursor was last reported.
    NQ::BasicEvents::GUICursorMove move;
    move.x = at.x;
    move.y = at.y;
    core_.GetEventManager()->Publish(move, MenuStateMachine::kMenuEventMask);
    for (bool pressed : {true, false}) {
      NQ::BasicEvents::GUICursorButton button;
      button.pressed = pressed;
      core_.GetEventManager()->Publish(button, MenuStateMachine::kMenuEventMask);
    }
  }
  // Answers the open prompt with option 1 or 2 and runs the answer.
  void Answer(int option) {
    // Prompts listen on the mask of their own view, not on the menu's. The answer is queued as a
    // task, so without the update below the choice would not yet have taken effect.
    NQ::BasicEvents::GUIAction press;
    press.action = "promptOption" + std::to_string(option);
    core_.GetEventManager()->Publish(press, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
    TaskManager::GetInstance().Update();
  }
  // Gives a marker text when there is no prompt or no such label, so a failed comparison tells
  // what was missing instead of crashing on a null pointer.
  std::string PromptText(const char* label) {
    GUIElement* prompt = Machine().GetPromptRoot();
    auto* found = prompt != nullptr ? dynamic_cast<Label*>(prompt->FindChild(label)) : nullptr;
    return found != nullptr ? found->GetText() : "<no prompt>";
  }

  // Gives null for a name that is not in the window, which tests use to show that a tab or an
  // option is absent. It reads through menu_, so a menu has to be pushed first.
  GUIElement* Element(const std::string& name) { return menu_->GetGUIRoot()->FindChild(name); }
  std::string Text(const std::string& name) {
    auto* label = dynamic_cast<Label*>(Element(name));
    return label != nullptr ? label->GetText() : "<no label " + name + ">";
  }
  // A missing box is reported as a failure and read as unchecked, so the test goes on.
  bool Checked(const std::string& name) {
    auto* box = dynamic_cast<CheckBox*>(Element(name));
    EXPECT_NE(box, nullptr) << name;
    return box != nullptr && box->IsChecked();
  }
  // A missing slider is reported as a failure, and -1 is returned so the comparison that follows
  // fails too.
  float SliderValue(const std::string& name) {
    auto* slider = dynamic_cast<Slider*>(Element(name));
    EXPECT_NE(slider, nullptr) << name;
    return slider != nullptr ? slider->GetValue() : -1.0f;
  }
  // The message sits in a label inside the HUD's panel; a marker text comes back if the panel or
  // the label is not there.
  std::string HudText() {
    auto* panel = dynamic_cast<GUIHUDPanel*>(core_.GetHUD()->GetPanel());
    auto* label = panel != nullptr ? dynamic_cast<Label*>(panel->FindElement("HudText")) : nullptr;
    return label != nullptr ? label->GetText() : "<no HUD text>";
  }
  glm::vec4 ColourOf(const std::string& name) { return Element(name)->GetRenderProxy().GetColor(); }

  // The value config.xml on disk holds for `name`, as Python's xml.etree
  // reads it.
  static std::string SavedValue(const std::string& name) {
    // Reading the file in another process shows what was really written; ConfigManager would
    // answer from memory and hide a save that did not happen.
    const boost::filesystem::path file = s_engine->folders.LocalAppData() / ConfigManager::kConfigFile;
    const std::string command = "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as T; "
                                "r = T.parse(sys.argv[1]).getroot(); "
                                "print([e.get('value') for e in r.iter() if e.get('name') == sys.argv[2]][0])\" '" +
                                file.string() + "' '" + name + "'";
    // If the name is not in the file, the script stops with an error and prints nothing to the
    // pipe, so the result is an empty string.
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
      pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
  }

  static inline SettingsMenuEngine* s_engine = nullptr;
  // Bound when the test's fixture object is built, which GoogleTest does after SetUpTestSuite, so
  // the engine exists by then.
  Core& core_ = *s_engine->core;
  VoxelProject* project_ = nullptr;
  ConfigMenuState* menu_ = nullptr;
};

// These three lists are indexed by tab number: 0 General, 1 Rendering, 2 Video, 3 Audio, 4
// Controller. The element names say "octree" and "capture" for the tabs shown as Rendering and
// Video.
const char* const kTabLabels[] = {"GeneralLabel", "OctreeLabel", "VideoLabel", "AudioLabel", "ControllerLabel"};
const char* const kTabButtons[] = {"button_generalTab", "button_octreeTab", "button_captureTab", "button_audioTab",
                                   "button_controllerTab"};
const char* const kPlainTabLabels[] = {"General", "Rendering", "Video", "Audio", "Controller"};

// Switching tabs has to change the bold label, the list in "TabContent" and the set of actions the
// menu answers to. The old tab's list and actions must be gone, not just hidden.
TEST_F(ConfigMenuStateGLTest, TheTabBarShowsOneTabAndBindsOnlyItsActions) {
  Push();
  EXPECT_EQ(Machine().GetFrontState()->GetID(), IState::kConfigMenuState);
  EXPECT_EQ(menu_->GetCurrentTab(), ConfigMenuState::kGeneralTab);
  EXPECT_EQ(Text("GeneralLabel"), "<b>General</b>");
  for (int tab = 1; tab < 5; ++tab) EXPECT_EQ(Text(kTabLabels[tab]), kPlainTabLabels[tab]);
  ASSERT_NE(Element("TabContent")->FindChild("check_showBoundingBox"), nullptr) << "the General list is shown";

  Act("button_captureTab");
  EXPECT_EQ(menu_->GetCurrentTab(), ConfigMenuState::kVideoTab);
  EXPECT_EQ(Text("VideoLabel"), "<b>Video</b>");
  EXPECT_EQ(Text("GeneralLabel"), "General");
  EXPECT_EQ(Element("TabContent")->FindChild("check_showBoundingBox"), nullptr);
  EXPECT_NE(Element("TabContent")->FindChild("label_current_capture_mode"), nullptr);
  // Every frame keeps the highlight: "Background" is nearly opaque,
  // "Transparent" clear.
  Machine().OnTick(0.016f);
  // The Video button, number 2, has an alpha of 230/255, about 0.902, and the other four have 0.
  // Checking after a tick shows that the frame update does not undo the highlight.
  for (int tab = 0; tab < 5; ++tab) {
    EXPECT_NEAR(ColourOf(kTabButtons[tab]).a, tab == 2 ? 230.0f / 255.0f : 0.0f, 1e-3f) << kTabButtons[tab];
  }

  // A General action is unknown while Video is shown.
  const bool before = ConfigManager::GetBoolVariable("showBoundingBox");
  testing_support::LogCapture log;
  // Sends the opposite of the stored value, so a handler still bound would change the setting and
  // be noticed.
  Act("showBoundingBox", "", !before);
  EXPECT_TRUE(log.Contains("Unknown event: showBoundingBox"));
  EXPECT_TRUE(log.Contains("File:menustates/configmenustate\nline:1803\n"));
  EXPECT_EQ(ConfigManager::GetBoolVariable("showBoundingBox"), before);
  // A Video action works.
  Act("vidcapture_increase_framerate");
  // One step up from the default of 30.
  EXPECT_EQ(ConfigManager::GetIntVariable("captureFrameRate"), 45);
}

// The menu's window drawn over a 320 x 200 target (layout x -1.6..1.6, y
// -1..1) as the menu view lays it out at 1024 x 640.
testing_support::GLPixels DrawSettingsWindow(GUIElement& root, NQ::FBO& target) {
  // Pixels and layout differ in size but share the aspect of 1.6: the window is laid out as for
  // 1024 x 640 and drawn on 320 x 200, so positions given as a share of the view keep their place.
  constexpr int kWindowWidth = 320;
  constexpr int kWindowHeight = 200;
  // The framebuffer is made on the first call and used again by later ones with the same target.
  if (target.GetId() == NQ::FBO::kNoFramebuffer) {
    EXPECT_EQ(target.Init(kWindowWidth, kWindowHeight, false, false, true, false), 0);
  }
  target.Bind();
  glViewport(0, 0, kWindowWidth, kWindowHeight);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  GUIViewport viewport;
  viewport.aspect = 1.6f;
  viewport.widthPx = 1024;
  viewport.heightPx = 640;
  root.Layout(viewport, 0.0f, true);
  // Culling and depth testing are off, so what is seen depends on draw order alone, and an earlier
  // test's GL state cannot hide part of the window.
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  // The result is source x alpha + target x (1 - alpha), the sum the expected colours in the click
  // test are worked out with.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  root.Draw(glm::ortho(-1.6f, 1.6f, -1.0f, 1.0f, -1.0f, 1.0f), true);
  glDisable(GL_BLEND);
  // Picks up an error raised by any GL call since the last query, so a failure may stem from code
  // that ran before this function.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  return testing_support::GLPixels::OfFramebuffer(target.GetId(), kWindowWidth, kWindowHeight);
}

// A palette colour as a plain target holds it (the loader keeps colours
// linear).
std::array<float, 3> LinearPalette(int r, int g, int b) {
  // Kept as a float without rounding, because the caller still blends these values and rounding
  // twice would use up part of its tolerance.
  auto channel = [](int value) { return static_cast<float>(std::pow(value / 255.0, 2.2) * 255.0); };
  return {channel(r), channel(g), channel(b)};
}

// Joins drawing and input: General is drawn first, the clicks then go where that frame placed the
// widgets, and the second drawing has to show Video selected.
TEST_F(ConfigMenuStateGLTest, ClicksWorkTheDrawnMenuAndTheSelectedTabIsDrawnInTheBackgroundColour) {
  Push();
  NQ::FBO target;
  // Just inside each button's top-left corner, clear of its centred label:
  // the buttons start 2 % + 18 % x tab from the left, 2 % from the top.
  auto pixelOfTab = [](const testing_support::GLPixels& pixels, int tab) {
    // Tab 0 is sampled at 3 % of the width, 9.6 and so column 9; tab 2 at 2 + 36 + 1 = 39 %, which
    // is 124.8 and so column 124. The row lies 3 % below the top.
    const float left = (0.02f + 0.18f * static_cast<float>(tab) + 0.01f) * 320.0f;
    return pixels.At(static_cast<int>(left), static_cast<int>(200.0f * (1.0f - 0.03f)));
  };
  // The panel at alpha 240 over black; the selected button's "Background"
  // at alpha 230 over the panel; a transparent button leaves the panel.
  const std::array<float, 3> panel = LinearPalette(38, 43, 52);
  const std::array<float, 3> background = LinearPalette(24, 27, 33);
  auto expected = [&](bool selected, size_t channel) {
    // For red, 38 becomes 3.87 when linear, and 240/255 of that leaves 3.64 under a transparent
    // button. The selected one has 24, which is 1.41 when linear: 1.27 from the button plus 0.36
    // from beneath make 1.63.
    const float under = panel[channel] * 240.0f / 255.0f;
    return selected ? background[channel] * 230.0f / 255.0f + under * 25.0f / 255.0f : under;
  };
  for (int shown : {ConfigMenuState::kGeneralTab, ConfigMenuState::kVideoTab}) {
    // Clicks where the last frame put the widgets: a box of the General
    // list, then the Video tab's button.
    if (shown == ConfigMenuState::kVideoTab) {
      const bool scaleBar = ConfigManager::GetBoolVariable("scaleBar");
      Click(Element("showScaleBar")->GetCenter());
      EXPECT_NE(ConfigManager::GetBoolVariable("scaleBar"), scaleBar) << "the click reached the box's handler";
      Click(Element("button_captureTab")->GetCenter());
      EXPECT_EQ(menu_->GetCurrentTab(), ConfigMenuState::kVideoTab);
    }
    Machine().OnTick(0.016f);
    const testing_support::GLPixels pixels = DrawSettingsWindow(*menu_->GetGUIRoot(), target);
    for (int tab = 0; tab < 5; ++tab) {
      const testing_support::Rgba pixel = pixelOfTab(pixels, tab);
      for (size_t channel = 0; channel < 3; ++channel) {
        // The selected and plain colours differ by about 2 steps in red, so a tolerance of 0.9
        // allows for rounding and still tells them apart.
        EXPECT_NEAR(pixel[channel], expected(tab == shown, channel), 0.9f)
            << "tab " << tab << " with tab " << shown << " shown, channel " << channel;
      }
    }
  }
}

// The argument "refresh" makes the Rendering button update its tab if that tab is shown. From
// another tab it must do nothing, or a refresh would pull the user away from what they were
// looking at.
TEST_F(ConfigMenuStateGLTest, TheRenderingRefreshOnlyRebuildsTheRenderingTabItself) {
  Push();
  Act("button_audioTab");
  Act("button_octreeTab", "refresh");
  EXPECT_EQ(menu_->GetCurrentTab(), ConfigMenuState::kAudioTab) << "refresh from another tab does nothing";
  EXPECT_EQ(Text("AudioLabel"), "<b>Audio</b>");

  Act("button_octreeTab");
  ASSERT_EQ(menu_->GetCurrentTab(), ConfigMenuState::kRenderingTab);
  // Changed past the menu, so the label keeps its old text until the tab is refreshed.
  ConfigManager::SetIntVariable("maxLevel", 6);
  EXPECT_EQ(Text("label_maxdepth"), "None");
  Act("button_octreeTab", "refresh");
  EXPECT_EQ(Text("label_maxdepth"), "6");
}

// Unlike the colour-switch menu, which leaves the state machine when it closes, this one hides the
// view and keeps its state, so it comes back on the tab it was left on.
TEST_F(ConfigMenuStateGLTest, CloseHidesTheMenuViewAndKeepsTheStateAndItsTab) {
  Push();
  Act("button_controllerTab");
  VirtualDisplay& display = *Machine().GetVirtualDisplay();
  display.SetViewVisible(0, true);
  const size_t depth = Machine().GetDepth();
  Act("close_menu");
  Machine().OnTick(0.016f);
  EXPECT_FALSE(display.IsViewVisible(0));
  EXPECT_EQ(Machine().GetDepth(), depth);
  EXPECT_EQ(Machine().GetFrontState(), menu_);
  EXPECT_EQ(menu_->GetCurrentTab(), ConfigMenuState::kControllerTab);
}

// Changes Video settings and one General setting, then answers the prompt both ways. Cancel must
// leave everything alone, and Reset must put back the Video settings but not the General one.
TEST_F(ConfigMenuStateGLTest, AResetRestoresExactlyItsTabsSettingsAfterThePrompt) {
  Push();
  Act("button_captureTab");
  Act("vidcapture_increase_state");  // Stereo 360
  Act("captureDataQuality", "", true);
  Act("scale_bar_switch_placement");
  // Belongs to the General tab and is flipped away from its default, so a reset that reached too
  // far would show.
  ConfigManager::SetBoolVariable("showCitation", !ConfigManager::GetBoolVariable("showCitation"));
  const bool citation = ConfigManager::GetBoolVariable("showCitation");

  Act("video_resetDefaults");
  EXPECT_EQ(PromptText("promptTitle"), "Reset to defaults?");
  EXPECT_EQ(PromptText("promptLabel"), "This will change all <b>Video</b> settings back to their defaults.");
  EXPECT_EQ(PromptText("option1Label"), "Cancel");
  EXPECT_EQ(PromptText("option2Label"), "Reset");
  Answer(1);
  EXPECT_EQ(ConfigManager::GetStringVariable("videoCaptureMode"), "Stereo 360");
  EXPECT_TRUE(ConfigManager::GetBoolVariable("useHighDataQuality"));

  Act("video_resetDefaults");
  Answer(2);
  // The stored value, the label on the tab and the file are checked separately, since each could
  // be left behind while the others are right.
  EXPECT_EQ(ConfigManager::GetStringVariable("videoCaptureMode"), "Normal");
  EXPECT_EQ(ConfigManager::GetIntVariable("videoCaptureResolution"), 1080);
  EXPECT_FALSE(ConfigManager::GetBoolVariable("scaleBarRightEdge"));
  EXPECT_EQ(Text("label_current_capture_mode"), "Normal") << "the tab is read again";
  EXPECT_EQ(Text("scale_bar_placement_label"), "Bottom-Left");
  EXPECT_EQ(ConfigManager::GetBoolVariable("showCitation"), citation) << "a General setting stays";
  EXPECT_EQ(PromptText("promptTitle"), "<b>Video</b> settings restored to defaults.");
  // The same prompt view now carries the notice, which goes by itself after a second instead of
  // waiting for an answer.
  EXPECT_FLOAT_EQ(Machine().GetPromptTimer(), 1.0f);
  EXPECT_EQ(SavedValue("videoCaptureMode"), "Normal");
}

// The prompt lives on after the state that opened it, so its answer must find out that the menu is
// gone instead of calling into a destroyed object.
TEST_F(ConfigMenuStateGLTest, AResetAnsweredAfterTheMenuClosedChangesNothing) {
  Push();
  Act("button_controllerTab");
  // Moves the setting away from its default, so a reset carried out by mistake would change it.
  Act("switch_hand");
  const bool hand = ConfigManager::GetBoolVariable("isPrimaryWristHand");
  Act("controller_resetDefaults");
  // Destroys the menu, and menu_ is stale from here on. PromptText and Answer go through the
  // machine and the event manager, so they still work.
  Machine().Reset();
  Answer(2);
  EXPECT_EQ(ConfigManager::GetBoolVariable("isPrimaryWristHand"), hand);
  EXPECT_NE(PromptText("promptTitle"), "<b>Controller</b> settings restored to defaults.");
}

// Each change must reach the file without a separate save and be reported once. The three changes
// come to a count of 3, so the tab switches in between report nothing.
TEST_F(ConfigMenuStateGLTest, EveryChangeIsSavedAndReportedAtOnce) {
  int changes = 0;
  // The callback refers to a local counter and ConfigManager outlives the test, so it has to be
  // taken off again at the end.
  ConfigManager::SetVariableChangedCallback([&changes] { ++changes; });
  Push();
  Act("showCitation", "", true);
  EXPECT_EQ(SavedValue("showCitation"), "True");
  EXPECT_EQ(changes, 1);
  Act("button_octreeTab");
  Act("volaction_inc_maxdepth");
  EXPECT_EQ(SavedValue("maxLevel"), "1");
  Act("button_controllerTab");
  Act("controllerSmoothingSlider", "", false, 2.5f, false);
  // Compared as a number, because the file may write 2.5 with more digits.
  EXPECT_EQ(std::stof(SavedValue("controllerSmoothing")), 2.5f);
  EXPECT_EQ(changes, 3);
  ConfigManager::SetVariableChangedCallback(nullptr);
}

// On a full disk a change stays in memory (and goes into the file with the
// next save that lands), and the menu says it was not saved; a reset then
// says the same in place of its message.
TEST_F(ConfigMenuStateGLTest, AChangeThatCannotBeSavedIsHeldAndTheMenuSaysSo) {
  Push();
  const bool shown = ConfigManager::GetBoolVariable("showCitation");
  const std::string saved = SavedValue("showCitation");
  testing_support::TempFolder empty;
  {
    // The disk counts as full for this block only, so the change is the one write that fails.
    testing_support::FullDisk full(empty.Path(), 64);
    Act("showCitation", "", !shown);
  }
  EXPECT_EQ(PromptText("promptTitle"), ConfigMenuState::kChangeNotSavedText);
  // The notice takes its time from the state machine's constant, not the one second that a
  // finished reset shows.
  EXPECT_FLOAT_EQ(Machine().GetPromptTimer(), MenuStateMachine::kSettingsNotSavedSeconds);
  // Memory and file now differ: the new value is in use while the file still holds the old one.
  EXPECT_EQ(ConfigManager::GetBoolVariable("showCitation"), !shown);
  EXPECT_EQ(SavedValue("showCitation"), saved);

  Act("button_controllerTab");
  Act("switch_hand");
  // The prompt is opened while saving works and answered while it does not, so it is the reset's
  // own save that fails.
  Act("controller_resetDefaults");
  {
    testing_support::FullDisk full(empty.Path(), 64);
    Answer(2);
  }
  EXPECT_EQ(PromptText("promptTitle"), ConfigMenuState::kChangeNotSavedText);

  // A save that succeeds writes the held change as well. `shown` is the value from before the
  // change, so the file must hold its opposite.
  ASSERT_TRUE(ConfigManager::SaveConfig());
  EXPECT_EQ(SavedValue("showCitation"), shown ? "False" : "True");
}

// With three channels all four ids are replaced, the fourth included. With one channel the setting
// changes but the colours stay, unlike in the colour-switch menu, where switching on turns a
// single channel white.
TEST_F(ConfigMenuStateGLTest, ColorBlindModeRecoloursProjectsOfSeveralChannelsOnly) {
  OpenProject(3);
  Push();
  Act("colorBlind", "", true);
  EXPECT_TRUE(ConfigManager::GetBoolVariable("useColorBlindMode"));
  EXPECT_EQ(ChannelColors(), (std::array<int, 4>{6, 2, 4, 5}));
  Act("colorBlind", "", false);
  EXPECT_EQ(ChannelColors(), (std::array<int, 4>{0, 3, 5, 6}));

  // Resets the machine too, so menu_ is stale until the next push.
  CloseProject();
  OpenProject(1);
  // Taken before the switch, since the project's own colours are what must survive it.
  const std::array<int, 4> single = ChannelColors();
  Push();
  Act("colorBlind", "", true);
  EXPECT_TRUE(ConfigManager::GetBoolVariable("useColorBlindMode"));
  EXPECT_EQ(ChannelColors(), single);
}

// While a slider is held, its label and position follow but the stored value does not; letting go
// stores it. That keeps a drag from writing the file on every move.
TEST_F(ConfigMenuStateGLTest, GeneralSlidersStoreOnRelease) {
  Push();
  const float stored = ConfigManager::GetFloatVariable("menuBrightness");
  Act("menuBrightness", "", false, 0.45f, true);
  EXPECT_EQ(Text("menuBrightnessValue"), "45%");
  EXPECT_FLOAT_EQ(SliderValue("menuBrightnessSlider"), 0.45f);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("menuBrightness"), stored);
  Act("menuBrightness", "", false, 0.45f, false);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("menuBrightness"), 0.45f);
  Act("radiusMultiplier", "", false, 2.25f, false);
  // 2.25 is an exact tie at one decimal place, and the label shows the even neighbour, 2.2, rather
  // than 2.3.
  EXPECT_EQ(Text("radius_multiplier_value"), "2.2x");

}

// While a narration plays, the general tab shows the narrator's surface cut
// distance, as in a room; once it stops, the user's own setting.
TEST_F(ConfigMenuStateGLTest, APlayingNarrationShowsTheNarratorsCutDistance) {
  // The user's own value is 1.0 and the narrator's 3.5, so the label tells which of the two is
  // being shown.
  ConfigManager::SetFloatVariable("surfaceCutOffset", 1.0f);
  Push();
  Act("button_generalTab");
  StateSync::WorldState& world = *core_.GetWorldState();
  world.SetField<float>(StateSync::GlobalStateRecord::MeshCutDistance, 3.5f);
  // The narrator's value is in the world state, and both the remote mark and the playing state are
  // set up here, as they would be during a narration.
  world.SetIsRemoteState(true);
  NarrationPlayer& player = *core_.GetNarrationPlayer();
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Playing);
  // A tick alone has to bring the narrator's value onto the tab, without the tab being chosen
  // again.
  Machine().OnTick(0.0f);
  EXPECT_EQ(Text("surfaceCutOffset_label"), "3.5");
  EXPECT_FLOAT_EQ(SliderValue("CutSurfaceOffsetSlider"), 3.5f);
  // The engine is shared, so the player and the world state are put back; choosing the tab again
  // then shows the user's setting.
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Idle);
  world.SetIsRemoteState(false);
  Act("button_generalTab");
  EXPECT_EQ(Text("surfaceCutOffset_label"), "1.0");
}

// Exhibit mode can be switched on from the menu but not off. Switching on replaces this menu with
// the main menu, and switching off gives a message and leaves the mode running.
TEST_F(ConfigMenuStateGLTest, ExhibitModeStartsOnceAndDemoModeSaysHowToLeave) {
  Push();
  Act("demoMode", "", true);
  EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
  EXPECT_EQ(HudText(), "Demo mode activated. Press the O key on your keyboard to exit.");

  ScreenSaver& saver = *core_.GetScreenSaver();
  ASSERT_FALSE(saver.GetIsExhibitMode());
  Act("button_startExhibitMode", "", true);
  EXPECT_TRUE(saver.GetIsExhibitMode());
  ASSERT_NE(Machine().GetFrontState(), nullptr);
  EXPECT_EQ(Machine().GetFrontState()->GetID(), IState::kMainMenuState) << "the menu makes way for the main menu";
  // Takes off the main menu that exhibit mode brought up; menu_ is set again by the push below.
  Machine().PopState();

  Push();
  Act("button_startExhibitMode", "", false);
  EXPECT_EQ(HudText(), "Please restart Velquor to stop exhibit mode.");
  // The action asked for off, so the menu has to check the box again to match the mode that is
  // still running.
  EXPECT_TRUE(Checked("button_startExhibitMode"));
  EXPECT_TRUE(saver.GetIsExhibitMode());
  EXPECT_EQ(Machine().GetFrontState(), menu_) << "the menu stays";
  // The mode belongs to the engine and is not reset in SetUp, so leaving it on would carry over
  // into later tests.
  saver.SetIsExhibitMode(false);
}

// The box is missing, not merely hidden, when there is no project or the render has COLORRGB on,
// while its label stays in the window and is hidden. The menu is pushed again for each case,
// because the list is built then.
TEST_F(ConfigMenuStateGLTest, TheDifferenceShaderBoxNeedsAProjectWhoseRenderIsNotRGB) {
  Push();
  EXPECT_EQ(Element("check_useDifferenceShader"), nullptr) << "no project";
  EXPECT_FALSE(Element("useDifferenceShaderLabel")->IsVisible());

  CloseProject();
  OpenProject(1);
  RenderSchemes::Render& render = *project_->GetRenderSchemes()->GetCurrentRender();
  render.EnableOption("COLORRGB", false, false);
  Push();
  ASSERT_NE(Element("check_useDifferenceShader"), nullptr);
  EXPECT_TRUE(Element("useDifferenceShaderLabel")->IsVisible());
  EXPECT_EQ(Checked("check_useDifferenceShader"), render.IsOptionEnabled("DIFF"));

  // Takes the menu off but keeps the project, so the reference to its render stays valid for the
  // next case.
  Machine().Reset();
  render.EnableOption("COLORRGB", true, false);
  Push();
  EXPECT_EQ(Element("check_useDifferenceShader"), nullptr);
  EXPECT_FALSE(Element("useDifferenceShaderLabel")->IsVisible());
}

// Sets edge values directly and then presses the steppers, so what is tested is the menu's use of
// ConfigMenuRules: the stored value and the label have to agree after each step.
TEST_F(ConfigMenuStateGLTest, RenderingSteppersWrapClampAndLabelTheirValues) {
  ConfigManager::SetFloatVariable("blockStop", 1.95f);
  ConfigManager::SetIntVariable("maxLevel", 10);
  ConfigManager::SetIntVariable("skyboxID", 7);
  ConfigManager::SetIntVariable("voxel_render_target_size", 600);
  Push();
  Act("button_octreeTab");
  EXPECT_EQ(Text("label_foveation_quality"), "Mid");
  // 1.95 + 0.1 is past 2.0, so it wraps to 0.1. The label has three decimals and ends with a
  // space.
  Act("volaction_inc_workingset");
  EXPECT_EQ(Text("label_workingset_size"), "0.100 ");
  // Set past the menu, yet the next step starts from it: the stepper reads the stored value, not
  // its label.
  ConfigManager::SetFloatVariable("blockStop", 0.15f);
  Act("volaction_dec_workingset");
  EXPECT_EQ(Text("label_workingset_size"), "2.000 ");
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("blockStop"), 2.0f);
  Act("volaction_inc_maxdepth");
  EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 10);
  ConfigManager::SetIntVariable("maxLevel", 0);
  Act("volaction_dec_maxdepth");
  EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 0);
  EXPECT_EQ(Text("label_maxdepth"), "None");

  EXPECT_EQ(Text("label_skybox_name"), "Courtroom");
  Act("skybox_next");
  EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), -1);
  EXPECT_EQ(Text("label_skybox_name"), "None");
  Act("skybox_next");
  EXPECT_EQ(Text("label_skybox_name"), "Nebulae");
  // From id 0, the first step back gives "None" and the second wraps to id 7, "Courtroom".
  Act("skybox_prev");
  Act("skybox_prev");
  EXPECT_EQ(Text("label_skybox_name"), "Courtroom");
  // The green screen takes the skybox setting over with -2. While it is on, the arrows do nothing,
  // and turning it off leaves "None" rather than the Courtroom chosen before.
  Act("enableGreenScreen", "", true);
  EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), -2);
  EXPECT_EQ(Text("label_skybox_name"), "Green Screen");
  Act("skybox_next");
  EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), -2) << "the green screen blocks cycling";
  Act("enableGreenScreen", "", false);
  EXPECT_EQ(Text("label_skybox_name"), "None");

  // 600 is not one of the list's sizes, so the step lands on its first entry, 512, instead of the
  // neighbour 720.
  Act("foveation_quality_next");
  EXPECT_EQ(ConfigManager::GetIntVariable("voxel_render_target_size"), 512);
  EXPECT_EQ(Text("label_foveation_quality"), "Low");
}

TEST_F(ConfigMenuStateGLTest, FoveationAndTheDepthHintFollowTheOpenProject) {
  OpenProject(1);
  Push();
  Act("button_octreeTab");
  // The hint counts levels, which is one more than the pyramid's height: a height of 3 would read
  // as a depth of 4.
  const int height = project_->GetProjectFile().GetPyramidHeight();
  EXPECT_EQ(Text("MaxDepthHint"),
            "<c#ffffff99>The opened project has a max depth of " + std::to_string(height + 1) + ".</c>");
  ASSERT_EQ(ConfigManager::GetStringVariable("foveatedRendering"), "Auto");
  // Backwards from "Auto" comes "On" and then "Off". The renderer has to follow at once, without
  // the project being opened again.
  Act("foveation_prev");
  EXPECT_EQ(ConfigManager::GetStringVariable("foveatedRendering"), "On");
  EXPECT_EQ(Text("label_foveation_option"), "On");
  EXPECT_TRUE(project_->GetDVR().lock()->GetFoveated());
  Act("foveation_prev");
  EXPECT_FALSE(project_->GetDVR().lock()->GetFoveated());
}

// Presses the room's buttons and reads the results from the room. It sets the table and chairs
// itself, because the room is shared by the suite and SetUp does not reset it.
TEST_F(ConfigMenuStateGLTest, TablesAndChairsKeepTheirLimitsAndMirrorModeBlocksThem) {
  RoomManager& room = *core_.GetRoom();
  room.SetTableSeating(2);
  room.SetChairCount(0);
  Push();
  Act("button_octreeTab");
  EXPECT_EQ(Text("label_table"), "Round Table");
  // Removing a chair from none wishes for 255, which the round table cuts to its 12 places.
  Act("remove_chair");
  EXPECT_EQ(room.GetChairCount(), 12);
  EXPECT_EQ(Text("chair_label"), "12");
  room.SetTableSeating(1);
  room.SetChairCount(10);
  // 10 + 1 = 11 is above the limit of 10 for table mode 1, so the number stays as it was.
  Act("add_chair");
  EXPECT_EQ(room.GetChairCount(), 10);
  Act("table_next");
  EXPECT_EQ(room.GetTableMode(), 2);
  // The ten chairs fit the table in mode 2, but mode 3 allows 2, so the switch cuts them down.
  // Going on to mode 0 leaves no chairs.
  Act("table_next");
  EXPECT_EQ(room.GetTableMode(), 3);
  EXPECT_EQ(room.GetChairCount(), 2);
  EXPECT_EQ(Text("chair_label"), "2");
  Act("table_next");
  EXPECT_EQ(Text("label_table"), "OFF");
  EXPECT_EQ(room.GetChairCount(), 0);

  StateSync::WorldState& world = *core_.GetWorldState();
  // In mirror mode both buttons must leave the room alone. The flag is in the shared world state,
  // so it is cleared again at the end.
  world.SetField<uint8_t>(SettingsShared::IsMirrorModeEnabled, 1);
  Act("table_next");
  Act("add_chair");
  EXPECT_EQ(room.GetTableMode(), 0);
  EXPECT_EQ(room.GetChairCount(), 0);
  world.SetField<uint8_t>(SettingsShared::IsMirrorModeEnabled, 0);
}

// While recording, the client writes what it records into the world
// state, so the shared values can be read back there.
TEST_F(ConfigMenuStateGLTest, ARecordingTakesTheSkyboxWithTheKeepTVAndFloorFlagAndTheRoomSwitch) {
  MultiplayerClient& client = *core_.GetMultiplayerClient();
  client.Init();
  // Records into a file in memory, so nothing has to be written to disk.
  client.Record(NQ::FileHandle(new NQ::MemoryFileAppenable()));
  ASSERT_EQ(client.GetState(), MultiplayerClient::Recording);
  StateSync::WorldState& world = *core_.GetWorldState();
  core_.GetRoom()->KeepFloorAndTV(true);
  // Stepping on from 2 gives 3, and with the floor and TV kept the shared value is 3 + 8 = 11.
  ConfigManager::SetIntVariable("skyboxID", 2);
  Push();
  Act("button_octreeTab");
  Act("skybox_next");
  EXPECT_EQ(world.GetField<int32_t>(SettingsShared::SkyboxID), 11);
  // From 7 the step goes to "None", which is -1, and with the flag that becomes -1 - 8 = -9.
  ConfigManager::SetIntVariable("skyboxID", 7);
  Act("skybox_next");
  EXPECT_EQ(world.GetField<int32_t>(SettingsShared::SkyboxID), -9);
  // With the flag off, the same step from 2 is shared as plain 3.
  core_.GetRoom()->KeepFloorAndTV(false);
  ConfigManager::SetIntVariable("skyboxID", 2);
  Act("skybox_next");
  EXPECT_EQ(world.GetField<int32_t>(SettingsShared::SkyboxID), 3);

  Act("showRoom", "", false);
  EXPECT_FALSE(core_.GetRoom()->GetRoomVisibilityState());
  EXPECT_EQ(world.GetField<uint8_t>(SettingsShared::IsRoomOn), 0);
  Act("showRoom", "", true);
  EXPECT_TRUE(core_.GetRoom()->GetRoomVisibilityState());
  EXPECT_EQ(world.GetField<uint8_t>(SettingsShared::IsRoomOn), 1);
  // The client belongs to the shared engine, so the recording is ended here and not left running
  // for the next test.
  client.Disconnect();
  client.Deinit();
}

TEST_F(ConfigMenuStateGLTest, VideoModesResolutionsAndFrameRatesStepThroughTheirLists) {
  Push();
  Act("button_captureTab");
  struct Step {
    const char* mode;
    const char* resolution;
    int height;
  };
  // Five steps from "Normal" lead back to it. The resolution has to change with the mode to the
  // first of that mode's list, because a height of one list may not exist in another. The stored
  // number is the height, the second figure of the label.
  for (const Step& step : {Step{"Stereo 360", "4096 x 4096", 4096}, Step{"Stereo 180", "3600 x 7200", 7200},
                           Step{"Mono 360", "4096 x 2048", 2048}, Step{"Anaglyph", "1280 x 720", 720},
                           Step{"Normal", "1280 x 720", 720}}) {
    Act("vidcapture_increase_state");
    EXPECT_EQ(Text("label_current_capture_mode"), step.mode);
    EXPECT_EQ(Text("label_current_resolution"), step.resolution) << step.mode;
    EXPECT_EQ(ConfigManager::GetIntVariable("videoCaptureResolution"), step.height) << step.mode;
  }
  // 720 is the first entry of the "Normal" list, so one step down wraps to its last, 2160.
  Act("vidcapture_decrease_resolution");
  EXPECT_EQ(Text("label_current_resolution"), "3840 x 2160");
  EXPECT_EQ(ConfigManager::GetIntVariable("videoCaptureResolution"), 2160);
  ConfigManager::SetStringVariable("videoCaptureMode", "Stereo 180");
  ConfigManager::SetIntVariable("videoCaptureResolution", 7200);
  // The values were set past the menu, so the tab is chosen again to read them. Its single
  // resolution then steps onto itself.
  Act("button_captureTab");
  Act("vidcapture_decrease_resolution");
  EXPECT_EQ(Text("label_current_resolution"), "3600 x 7200");

  ConfigManager::SetIntVariable("captureFrameRate", 60);
  Act("vidcapture_increase_framerate");
  EXPECT_EQ(ConfigManager::GetIntVariable("captureFrameRate"), 24);
  Act("vidcapture_decrease_framerate");
  EXPECT_EQ(ConfigManager::GetIntVariable("captureFrameRate"), 60);
  // 25 can be shown but is not in the list: the label gives it as it is, and a step up treats it
  // as 24 and goes to 30.
  ConfigManager::SetIntVariable("captureFrameRate", 25);
  Act("button_captureTab");
  EXPECT_EQ(Text("label_current_framerate"), "25");
  Act("vidcapture_increase_framerate");
  EXPECT_EQ(Text("label_current_framerate"), "30");

  // Resolution buttons: a number is stored, anything else is logged.
  Act("captureResolution", "1440");
  EXPECT_EQ(ConfigManager::GetIntVariable("captureResolution"), 1440);
  testing_support::LogCapture log;
  // "wide" has no number and 99999999999 does not fit into 32 bits. Both are refused, the stored
  // value stays, and the log names the text and the setting.
  Act("captureResolution", "wide");
  Act("stereoResolution", "99999999999");
  EXPECT_EQ(ConfigManager::GetIntVariable("captureResolution"), 1440);
  EXPECT_TRUE(log.Contains("Ignored the resolution \"wide\" of captureResolution"));
  EXPECT_TRUE(log.Contains("Ignored the resolution \"99999999999\" of stereoResolution"));
}

// While a capture runs, its settings must not change. A slider or box the user has already moved
// has to be set back as well, or it would show a value that is not in use.
TEST_F(ConfigMenuStateGLTest, ARunningCaptureFreezesTheCaptureSettings) {
  bool capturing = true;
  Push();
  // The query is asked anew when an action arrives, so changing the local flag further down is
  // enough to thaw the settings. It refers to that local and is good for this test alone.
  menu_->SetCaptureRunningQuery([&capturing] { return capturing; });
  Act("button_captureTab");
  const float bitRate = ConfigManager::GetFloatVariable("captureBitRateMbps");
  const bool quality = ConfigManager::GetBoolVariable("useHighDataQuality");
  Act("captureBitRate", "", false, bitRate + 7.0f, false);
  EXPECT_FLOAT_EQ(SliderValue("BitRateSlider"), bitRate) << "the slider snaps back";
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("captureBitRateMbps"), bitRate);
  Act("captureDataQuality", "", !quality);
  EXPECT_EQ(Checked("check_dataQuality"), quality) << "the click is undone";
  EXPECT_EQ(ConfigManager::GetBoolVariable("useHighDataQuality"), quality);
  for (const char* action : {"vidcapture_increase_state", "vidcapture_increase_resolution",
                             "vidcapture_increase_framerate"}) {
    Act(action);
  }
  EXPECT_EQ(ConfigManager::GetStringVariable("videoCaptureMode"), "Normal");
  EXPECT_EQ(ConfigManager::GetIntVariable("videoCaptureResolution"), 1080);
  EXPECT_EQ(ConfigManager::GetIntVariable("captureFrameRate"), 30);

  capturing = false;
  // The same action as the one refused above, which shows that the running capture was what held
  // it back.
  Act("captureBitRate", "", false, bitRate + 7.0f, false);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("captureBitRateMbps"), bitRate + 7.0f);
}

// Scripted microphones behind the device selector of a scene of the
// test's own.
class ConfigMenuAudioGLTest : public ConfigMenuStateGLTest {
 protected:
  void SetUp() override {
    // The base resets the settings first, so the scene and its device selector start from the
    // defaults.
    ConfigMenuStateGLTest::SetUp();
    AudioScene::Links links;
    links.inputs = inputs_;
    scene_ = std::make_unique<AudioScene>(links);
  }
  void TearDown() override {
    // The base takes the menu off first, because the menu holds a plain pointer to this scene.
    ConfigMenuStateGLTest::TearDown();
    scene_.reset();
  }
  ConfigMenuState& PushOnAudio() {
    Push();
    // Has to come before the Audio tab is opened, or its lists would be filled from the engine's
    // own scene. The 0.25 seconds are more than the 0.2 between two checks of the devices, so the
    // lists are up to date on return.
    menu_->UseAudioScene(scene_.get());
    Act("button_audioTab");
    Tick(0.25f);
    return *menu_;
  }
  void Tick(float seconds) { Machine().OnTick(seconds); }
  GUIElement* Container(const char* name) { return Element(name); }
  // The highlight as a proxy stores it.
  static glm::vec4 ButtonColour() {
    // Passes the palette colour through a proxy of its own, so whatever change the proxy makes
    // when storing a colour is on both sides and an exact comparison works.
    NQ::RenderProxy proxy;
    proxy.SetColor(GUILoader::GetInstance().GetColorVariable("Button"));
    return proxy.GetColor();
  }
  // Collects the names in the order of the container's children; a child without an "item_name"
  // label is left out.
  std::vector<std::string> ShownNames(const char* container) {
    std::vector<std::string> names;
    Container(container)->ForEachChild([&names](GUIElement* item) {
      if (auto* label = dynamic_cast<Label*>(item->FindChild("item_name"))) names.push_back(label->GetText());
    });
    return names;
  }

  // The first list holds the devices that exist and the second the ones that refuse to open, here
  // "Plain mic". It is shared with the scene, so tests can add devices and speak into them later.
  std::shared_ptr<ScriptedInputBackend> inputs_ = std::make_shared<ScriptedInputBackend>(
      std::vector<std::string>{"Microphone (USB Audio)", "A (B) C", "Plain mic"}, std::vector<std::string>{"Plain mic"});
  std::unique_ptr<AudioScene> scene_;
};

// The three names cover a plain bracket, text after the bracket, and no bracket at all, which is
// listed with an empty name.
TEST_F(ConfigMenuAudioGLTest, MicrophonesAreListedByTheirBracketedNamesAndPlacedByPoints) {
  PushOnAudio();
  EXPECT_EQ(ShownNames("audio_input_list_container"), (std::vector<std::string>{"USB Audio", "B) C", ""}));
  auto* container = dynamic_cast<ScrollWindow*>(Container("audio_input_list_container"));
  ASSERT_NE(container, nullptr);
  // The scroll length counts 90 for an item, so three give 270, while the items themselves are
  // placed 80 apart at 0, 80 and 160.
  EXPECT_FLOAT_EQ(container->GetInternalLength(), 270.0f);
  for (size_t i = 0; i < 3; ++i) {
    const GUIElement* item = container->GetChild(i);
    // Guards against an item that has no top anchor, for which the loop below would check nothing
    // and pass.
    bool placed = false;
    for (const GUIAnchor& anchor : item->GetAnchors()) {
      if (anchor.kind == kAnchorTop) {
        EXPECT_EQ(anchor.unit, kUnitPoints);
        EXPECT_FLOAT_EQ(anchor.value, 80.0f * static_cast<float>(i));
        placed = true;
      }
    }
    EXPECT_TRUE(placed) << i;
  }
  // The device in use is highlighted, and every button carries its name.
  const std::string inUse = scene_->GetDeviceSelector()->GetCurrentInputDeviceName();
  ASSERT_EQ(inUse, "Microphone (USB Audio)");
  GUIElement* first = container->FindChild("item_root_Microphone (USB Audio)");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetRenderProxy().GetColor(), ButtonColour());
  // The button carries the full device name, not the shortened one shown, because that is what
  // select_audio_input needs to find the device.
  EXPECT_EQ(dynamic_cast<GUIWidget*>(first)->GetArgument(), "Microphone (USB Audio)");
  EXPECT_NE(container->FindChild("item_root_A (B) C")->GetRenderProxy().GetColor(), ButtonColour());
}

TEST_F(ConfigMenuAudioGLTest, ChoosingAMicrophoneStoresItUnlessTheDeviceRefuses) {
  PushOnAudio();
  Act("select_audio_input", "A (B) C");
  EXPECT_EQ(ConfigManager::GetStringVariable("defaultAudioInput"), "A (B) C");
  // The highlight is brought up to date by the periodic check, so time has to pass before it is
  // looked at.
  Tick(0.25f);
  EXPECT_EQ(Container("audio_input_list_container")->FindChild("item_root_A (B) C")->GetRenderProxy().GetColor(),
            ButtonColour());
  // This device refuses to open. Storing it would make the menu start with a microphone that does
  // not work, so the setting and the highlight must stay with the last one that opened.
  Act("select_audio_input", "Plain mic");
  EXPECT_EQ(ConfigManager::GetStringVariable("defaultAudioInput"), "A (B) C") << "a refused device is not stored";
  Tick(0.25f);
  EXPECT_NE(Container("audio_input_list_container")->FindChild("item_root_Plain mic")->GetRenderProxy().GetColor(),
            ButtonColour())
      << "a refused device is not highlighted";
}

TEST_F(ConfigMenuAudioGLTest, TheTestToneAndSpatialAudioReachTheScene) {
  PushOnAudio();
  // The queued tone is counted through the buffers it takes up: a single test tone uses one, so
  // one fewer is free.
  const size_t free = scene_->GetToneSource()->GetFreeBufferCount();
  Act("button_audioOutputTest");
  EXPECT_EQ(scene_->GetToneSource()->GetFreeBufferCount(), free - 1) << "one tone queued";
  const bool spatial = ConfigManager::GetBoolVariable("useSpatialAudio");
  Act("useSpatialAudio", "", !spatial);
  EXPECT_EQ(ConfigManager::GetBoolVariable("useSpatialAudio"), !spatial);
}

TEST_F(ConfigMenuAudioGLTest, APluggedInMicrophoneIsListedAtTheNextCheck) {
  PushOnAudio();
  inputs_->Add("Headset (Wireless)");
  // Together with the 0.25 seconds spent earlier this is still too soon for the next check; the
  // second 0.1 completes the 0.2 between two checks.
  Tick(0.1f);
  EXPECT_EQ(ShownNames("audio_input_list_container").size(), 3u) << "checked five times a second";
  Tick(0.1f);
  EXPECT_EQ(ShownNames("audio_input_list_container"),
            (std::vector<std::string>{"USB Audio", "B) C", "", "Wireless"}));
  // Four items at 90 each: the scroll length has to grow with the list, or the new device could
  // not be scrolled to.
  EXPECT_FLOAT_EQ(dynamic_cast<ScrollWindow*>(Container("audio_input_list_container"))->GetInternalLength(), 360.0f);
  // The playback list names OpenAL's devices the same way.
  const std::vector<std::string> speakers = scene_->GetDeviceSelector()->GetAvailableOutputDeviceNames();
  std::vector<std::string> shown;
  for (const std::string& name : speakers) shown.push_back(ConfigMenuRules::SpeakerListName(name));
  EXPECT_EQ(ShownNames("audio_output_list_container"), shown);
}

TEST_F(ConfigMenuAudioGLTest, LevelBarsFollowTheMicrophoneAndTheVolumeTellsTheHostOnRelease) {
  PushOnAudio();
  inputs_->Microphone("Microphone (USB Audio)").Speak(1355, 1000);
  scene_->Update(0.05f);
  // If the scene did not measure exactly 1000, the percentages below would mean nothing, so the
  // test stops here.
  ASSERT_EQ(scene_->GetCaptureAmplitude(), 1000);
  Tick(0.25f);
  // Gives the value of the bar's height anchor, or -1 if it has none.
  auto height = [this](const char* bar) {
    for (const GUIAnchor& anchor : Element(bar)->GetAnchors()) {
      if (anchor.kind == kAnchorHeight) return anchor.value;
    }
    return -1.0f;
  };
  // "input3" is bar 2, so 5 + 0.03 x 1000 x 3 = 95, and "input1" is bar 0, so 5 + 30 = 35.
  EXPECT_NEAR(height("input3"), 95.0f, 1e-3f);
  EXPECT_NEAR(height("input1"), 35.0f, 1e-3f);

  VolumeCallbackCounter callback;
  core_.SetVolumeCallback(&callback);
  // Unlike the General sliders, the volume takes effect and is stored while the slider is still
  // held, so the user can hear it. The host is told once, when the slider is let go.
  Act("global_volume", "", false, 2.0f, true);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("globalAudioGain"), 2.0f) << "the scene takes every value";
  EXPECT_EQ(callback.calls, 0);
  Act("global_volume", "", false, 2.5f, false);
  EXPECT_EQ(callback.calls, 1);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("globalAudioGain"), 2.5f);
  // The callback is a local object and the core outlives the test, so the pointer has to be
  // cleared.
  core_.SetVolumeCallback(nullptr);
}

TEST_F(ConfigMenuAudioGLTest, TheGeneralTabShowsTheMicrophoneAndItsMeter) {
  Push();
  menu_->UseAudioScene(scene_.get());
  Act("button_generalTab");
  // The colour tags around the title are part of the label's text.
  EXPECT_EQ(Text("MicrophoneName"), "<c#186484ff>USB Audio</c>");
  inputs_->Microphone("Microphone (USB Audio)").Speak(1355, 500);
  scene_->Update(0.05f);
  Tick(0.016f);
  for (int segment = 1; segment <= 5; ++segment) {
    // An amplitude of 500 hides the first two segments. The elements count from 1, so
    // MicrophoneFill3 to MicrophoneFill5 stay visible.
    EXPECT_EQ(Element("MicrophoneFill" + std::to_string(segment))->IsVisible(), segment >= 3) << segment;
  }
}

// The name is cut to what fits on the line, so the test does not fix a length. It checks that the
// title is shorter than the 120 letters, ends in three dots and has just the name's letters before
// them.
TEST_F(ConfigMenuAudioGLTest, ALongMicrophoneNameIsCutToTheLineAndMarked) {
  const std::string name = "Microphone (" + std::string(120, 'W') + ")";
  inputs_->Add(name);
  ASSERT_TRUE(scene_->GetDeviceSelector()->SetInputDevice(name));
  Push();
  menu_->UseAudioScene(scene_.get());
  Act("button_generalTab");
  const std::string shown = Text("MicrophoneName");
  ASSERT_EQ(shown.rfind("<c#186484ff>", 0), 0u) << shown;
  // The opening colour tag has 12 characters and the closing one 4; what is left between them is
  // the title.
  const std::string title = shown.substr(12, shown.size() - 12 - 4);
  EXPECT_LT(title.size(), 120u) << title;
  EXPECT_EQ(title.substr(title.size() - 3), "...");
  EXPECT_EQ(title.substr(0, title.size() - 3), std::string(title.size() - 3, 'W'));
}

TEST_F(ConfigMenuStateGLTest, TheAvatarSectionShowsTheNameAndANonEmptyAffiliation) {
  ConfigManager::SetStringVariable("avatarName", "Ada");
  ConfigManager::SetStringVariable("avatarAffiliation", "");
  Push();
  EXPECT_EQ(Text("AvatarName"), "Ada");
  // The label is given a text of its own, so a refresh that wrote the empty affiliation into it
  // would be noticed.
  dynamic_cast<Label*>(Element("AvatarAffiliation"))->SetText("kept");
  Act("button_generalTab");
  EXPECT_EQ(Text("AvatarAffiliation"), "kept") << "an empty affiliation leaves the label";
  ConfigManager::SetStringVariable("avatarAffiliation", "Lab");
  Act("button_generalTab");
  EXPECT_EQ(Text("AvatarAffiliation"), "<c#ffffff99>Lab</c>");
}

TEST_F(ConfigMenuStateGLTest, ANarrationShowingTheMenuRebuildsItPaused) {
  // The value makes the machine build a settings menu of its own for the narration, reached
  // through GetNarrationMenuState and not through menu_. It is paused, so it shows the narrator's
  // menu without the user working it.
  Machine().UpdateNarrationMenuState(0x0102);
  IState* mirrored = Machine().GetNarrationMenuState();
  ASSERT_NE(mirrored, nullptr);
  EXPECT_EQ(mirrored->GetID(), IState::kConfigMenuState);
  EXPECT_TRUE(mirrored->IsPaused());
  ASSERT_NE(mirrored->GetGUIRoot(), nullptr);
  EXPECT_EQ(dynamic_cast<Label*>(mirrored->GetGUIRoot()->FindChild("GeneralLabel"))->GetText(), "<b>General</b>");
  // Zero takes the narration's menu away again, and the update runs what that left in the task
  // queue, so nothing reaches the next test.
  Machine().UpdateNarrationMenuState(0);
  TaskManager::GetInstance().Update();
}

TEST_F(ConfigMenuStateGLTest, ControllerSettingsToggleStoreOnReleaseAndResetToDefaults) {
  Push();
  Act("button_controllerTab");
  const bool hand = ConfigManager::GetBoolVariable("isPrimaryWristHand");
  const std::string label = Text("option_label_hand");
  EXPECT_EQ(label, hand ? "Left" : "Right");
  // Two presses have to lead back to the start in the label, the setting and the file. A true
  // setting is shown as "Left" and false as "Right".
  Act("switch_hand");
  EXPECT_NE(Text("option_label_hand"), label);
  EXPECT_EQ(SavedValue("isPrimaryWristHand"), hand ? "False" : "True");
  Act("switch_hand");
  EXPECT_EQ(Text("option_label_hand"), label);
  EXPECT_EQ(ConfigManager::GetBoolVariable("isPrimaryWristHand"), hand);
  EXPECT_EQ(SavedValue("isPrimaryWristHand"), hand ? "True" : "False");

  const float smoothing = ConfigManager::GetFloatVariable("controllerSmoothing");
  // The slider is still held, so the label follows while the stored value stays.
  Act("controllerSmoothingSlider", "", false, 3.0f, true);
  EXPECT_EQ(Text("controllerSmoothingValue"), "3.0");
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("controllerSmoothing"), smoothing);

  // Each name serves as the action and as the setting, and with "check_" in front it is the name
  // of the box.
  const char* boxes[] = {"primaryTeleport", "secondaryFreeFly", "showButtonLabels", "primaryRadialMenuTouchpadMode"};
  std::map<std::string, bool> defaults;
  for (const char* setting : boxes) {
    defaults[setting] = ConfigManager::GetBoolVariable(setting);
    // Going to the opposite of the default makes sure that the reset below has something to undo
    // for each box.
    const bool flipped = !ConfigManager::GetBoolVariable(setting);
    // The box shows its new state itself; the menu only stores it.
    dynamic_cast<CheckBox*>(Element(std::string("check_") + setting))->SetChecked(flipped);
    Act(setting, "", flipped);
    EXPECT_EQ(ConfigManager::GetBoolVariable(setting), flipped) << setting;
  }
  Act("controller_resetDefaults");
  Answer(2);
  // After the reset the widgets have to show the defaults too, not just the stored settings, so
  // the boxes flipped by hand above must have been set back.
  EXPECT_FLOAT_EQ(SliderValue("controllerSmoothingSlider"), ConfigManager::GetFloatVariable("controllerSmoothing"));
  for (const char* setting : boxes) {
    EXPECT_EQ(ConfigManager::GetBoolVariable(setting), defaults[setting]) << setting;
    EXPECT_EQ(Checked(std::string("check_") + setting), defaults[setting]) << setting;
  }
  EXPECT_EQ(PromptText("promptTitle"), "<b>Controller</b> settings restored to defaults.");
}

// The avatar mirror drawn the way the frame draws menus (the state
// machine's pre-render into the menu panel's surface) and read back: the
// glow figure while the user has no avatar model, the model as in a mirror
// once it is loaded (the model of support/mirroravatar.h).
TEST_F(ConfigMenuStateGLTest, TheMirrorShowsTheGlowFigureUntilTheAvatarLoadsThenTheAvatarAsInAMirror) {
  testing_support::PlaceMirrorUser(*core_.GetCamera());
  Push();
  Machine().SetIsMenuOpen(true, false);
  core_.GetVirtualDisplay()->SetViewVisible(VirtualDisplay::kMenuView, true);  // a closed menu hides it
  // Looks the element up anew for each use, because choosing a tab again may rebuild its list and
  // leave an old pointer dangling.
  const auto mirror = [this] { return dynamic_cast<TriangleMesh*>(Element("AvatarInMirror")); };
  ASSERT_NE(mirror(), nullptr);
  // Runs a tick and the pre-render as a frame does, then reads the menu view's surface around the
  // mirror; `halfSide` is how far from the mirror's centre the picture reaches.
  const auto drawn = [&](float halfSide) {
    Machine().OnTick(0.016f);
    Machine().OnUIPreRender();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    NQ::FBO& surface = *core_.GetVirtualDisplay()->GetFrameBuffer(VirtualDisplay::kMenuView);
    int width = 0;
    int height = 0;
    surface.GetSize(width, height);
    const glm::vec2 perPixel = mirror()->GetUnitsPerPixel();
    // The layout has its origin in the middle of the view and pixels count from a corner. Dividing
    // by the units per pixel and adding half the size converts one to the other: 0.5 at 0.005 per
    // pixel is 100, which on a surface 400 wide is column 300.
    const glm::vec2 centre = mirror()->GetCenter() / perPixel + glm::vec2(width, height) / 2.0f;
    return testing_support::ReadMirror(testing_support::GLPixels::OfFramebuffer(surface.GetId(), width, height),
                                       centre, perPixel, halfSide);
  };

  const testing_support::MirrorPicture figure = drawn(0.3f);
  testing_support::ExpectGlowFigure(figure);
  // With no avatar model loaded there is nothing to lend, so the mirror has no renderer under id 1
  // and draws the figure alone.
  EXPECT_EQ(mirror()->FindRenderer(1), nullptr);

  ASSERT_TRUE(testing_support::LoadMirrorAvatar(*core_.GetAvatarManager(), s_engine->folders.LocalAppData()));
  // Loading alone does not change the mirror; refreshing the tab is what hands the avatar manager
  // to it as a renderer.
  Act("button_generalTab");
  ASSERT_EQ(mirror()->FindRenderer(1), core_.GetAvatarManager()) << "the refreshed tab lends the avatar";
  const testing_support::MirrorPicture avatar = drawn(0.5f);
  testing_support::ExpectMirroredAvatar(avatar);
  // Drawing the model needs GL state that flat menus do not, so culling and depth testing have to
  // be off again afterwards, or the widgets drawn next could lose parts.
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

}  // namespace
