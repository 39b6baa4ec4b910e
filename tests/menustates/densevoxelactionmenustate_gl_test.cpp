// The volume's action menu over converted grey-cube projects (one frame and
// one channel, eight frames and two channels) in a whole off-screen Core:
// its action map and refresh cycle, the ways out (close, tablet, help,
// colour switch), frames and playback, the project pair and its panels, the
// slider focus mode and the shader presets. The services the engine does
// not have yet (narration, presentation, tablet, key frames) are watched
// through a recording double; the mask block saves are recorded there too.
// The last test draws the menu into a 320 x 200 target (layout x -1.6..1.6,
// y -1..1) and reads it back.
#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/common.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "configsettings/configmanager.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/palettecatalogue.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "keyframes/keyframemanager.h"
#include "menustates/actionmenuservices.h"
#include "menustates/colorswitchmenustate.h"
#include "menustates/densevoxelactionmenuslidertext.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/menustatefactory.h"
#include "menustates/menustatemachine.h"
#include "menustates/probestate.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guidoubleslider.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqscene/nqrenderproxy.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projectfileio/dbaccessor.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "virtualdisplay/tablet.h"
#include "support/dataarchive.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/greycubeproject.h"
#include "support/logcapture.h"
#include "support/menuwindowtarget.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using Event = NQ::BasicEvents::GUIAction;
using testing_support::Rgba;
using R = StateSync::GlobalStateRecord;

// 320 x 200 pixels over a layout 3.2 wide and 2 high give 100 pixels per unit both ways, so an
// offset of 0.02 in the drawing tests is two pixels.
constexpr int kMenuTargetWidth = 320;
constexpr int kMenuTargetHeight = 200;
// The menu listens to this category beside its own, and goes on hearing it while another state
// lies over it. Tests publish under it to reach a paused menu and subscribe to it to record what
// the menu sends out.
constexpr uint64_t kWristCategory = 32;
// Long enough to wrap otherwise beside two thumbnails than beside one.
constexpr const char* kLongProjectName =
    "A confocal time series of a developing zebrafish heart from forty-eight hours after fertilisation onwards, "
    "both channels, every second minute, registered";

// What the menu asked of the services it reaches beyond its project.
class RecordingMenuServices : public ActionMenuServices {
 public:
  // The two states are plain fields that a test sets before it sends an action, so a playing
  // narration or presentation can be staged without an engine behind it.
  int GetNarrationState() const override { return narrationState; }
  void StopNarration() override { ++narrationStops; }
  int GetPresentationState() const override { return presentationState; }
  void StopPresentation() override { ++presentationStops; }
  void SetTabletEnabled(bool enabled) override { tabletEnabled.push_back(enabled); }
  void SetTabletTransform(const glm::mat4& transform) override { tabletTransforms.push_back(transform); }
  void UpdateKeyFrameTime(VoxelProject&) override { ++keyFrameUpdates; }
  void ReloadProjectDependentMenus(MenuStateMachine&, int channelCount) override { reloads.push_back(channelCount); }
  // One entry is kept for each save request, holding whether the shown frame is about to change.
  // Tests can so check the number of saves and their reason in one comparison.
  void SaveEditedMaskBlocks(VoxelProject&, bool frameChanges) override { saves.push_back(frameChanges); }

  int narrationState = 0;
  int presentationState = 0;
  int narrationStops = 0;
  int presentationStops = 0;
  std::vector<bool> tabletEnabled;
  std::vector<glm::mat4> tabletTransforms;
  int keyFrameUpdates = 0;
  std::vector<int> reloads;
  std::vector<bool> saves;
};

// Every GUI action published under the wrist menu's category.
class WristActionRecorder : public NQ::EventListener<Event> {
 public:
  // The event is copied, so what was heard can be examined after the publication has ended.
  void OnEvent(const Event& event) override { heard.push_back(event); }
  std::vector<Event> heard;
};

// A PNG written by Debian's Python imaging library, base64 encoded:
// `width` x `height` pixels of one named colour.
std::string EncodedPng(int width, int height, const std::string& colour) {
  const std::string picture =
      "Image.new('RGB', (" + std::to_string(width) + ", " + std::to_string(height) + "), '" + colour + "')";
  // The option -I keeps Python from reading environment variables and the user's own packages. The
  // shell command is wrapped in double quotes, so the Python code inside uses single quotes
  // throughout.
  const std::string command = "/usr/bin/python3 -I -c \"import base64, io, sys; from PIL import Image; b = io.BytesIO(); " +
                              picture + ".save(b, 'PNG'); sys.stdout.write(base64.b64encode(b.getvalue()).decode())\"";
  std::string text;
  // Output is read until fread returns 0. If the pipe cannot be opened or Python fails, the text
  // stays empty, which the callers check before they use the picture.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, read);
    pclose(pipe);
  }
  return text;
}

// The expected colour is given in 0 to 1 and compared as bytes with a tolerance of 3, alpha left
// out: 0.5 becomes 128 and accepts 125 to 131. A colour that can exceed 1 has to be clamped by the
// caller first.
bool NearColour(const Rgba& pixel, const glm::vec4& linear) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(pixel[i]) - int(std::lround(linear[i] * 255.0f))) > 3) return false;
  return true;
}

// The colour a proxy keeps for a palette entry (linear).
glm::vec4 ProxyColour(const glm::vec4& sRGB) {
  // The conversion is left to a real proxy, so expected and kept colours go through the same
  // arithmetic and can be compared exactly.
  NQ::RenderProxy proxy;
  proxy.SetColor(sRGB);
  return proxy.GetColor();
}
// This is the palette entry as it is stored, in sRGB. It has to pass through ProxyColour before it
// is compared with an element's colour or a drawn pixel.
glm::vec4 Palette(const char* name) { return GUILoader::GetInstance().GetColorVariable(name); }

// Converting projects is shared by the suite, while each test gets its own Core, settings,
// services and drawing target. Tests that write into a project, or need other channels or sample
// types, convert one into a folder of their own so the shared ones keep their contents.
class DenseVoxelActionMenuGLTest : public testing::Test {
 protected:
  // What every test of the suite shares: the context and the two
  // converted projects.
  struct Suite {
    testing_support::HiddenGLContext context;
    // The paths below are made by initialisers that use this folder, so it has to stay declared
    // before them.
    testing_support::TempFolder folder;
    std::string single = testing_support::ConvertGreyCubeProject(folder.Path(), "single", 1);
    std::string series = testing_support::ConvertGreyCubeProject(folder.Path(), "series", 2, 8);
    std::string three = testing_support::ConvertGreyCubeProject(folder.Path(), "three", 3);
  };
  static void SetUpTestSuite() { s_suite = new Suite; }
  // Background tasks may still read the projects, so they are awaited before the suite's folder
  // and context go away.
  static void TearDownTestSuite() {
    TaskManager::GetInstance().WaitForAll();
    delete s_suite;
    s_suite = nullptr;
  }

  // The context outlives a test while its Core does not, so the program that the shader class
  // remembers as current is forgotten before a new Core draws.
  void SetUp() override {
    ASSERT_TRUE(s_suite->context.Valid());
    ASSERT_NE(archive_, nullptr);
    NQ::Shader::ResetCurrentProgram();
  }
  void TearDown() override {
    // The focus mode's memory is the process's: leave it off.
    if (menu_ != nullptr && Machine().GetFrontState() == menu_) menu_->IsolateSlider("", false);
    // This runs while core_ and services_ are still alive: the states are dropped, their tasks are
    // awaited, and then the loader's process-wide root path is cleared for the next test.
    Machine().Reset();
    Machine().OnTick(0.0f);
    TaskManager::GetInstance().WaitForAll();
    GUILoader::GetInstance().SetRootPath("");
  }

  MenuStateMachine& Machine() { return *core_.GetMenuStateMachine(); }
  VirtualDisplay& Display() { return *core_.GetVirtualDisplay(); }
  VoxelProject* OpenVoxelProject(const std::string& path, bool attached) {
    return testing_support::OpenConvertedProject(path, attached);
  }
  // The project (and the attached one) in the Core, the main one current,
  // and the menu pushed over them.
  void Open(const std::string& path, const std::string& attachedPath = "") {
    core_.SetProject(OpenVoxelProject(path, false));
    if (!attachedPath.empty()) {
      VoxelProject* attached = OpenVoxelProject(attachedPath, true);
      // The attached project gives up being current before the Core gets it, so a pair starts with
      // the main project as the current one.
      attached->SetIsCurrent(false);
      core_.SetAttachedProject(attached);
    }
    Push();
  }
  // The recorder is set after the push, so it hears what the menu asks for from then on and not
  // what it does while it is being entered.
  void Push() {
    menu_ = Machine().PushState<DenseVoxelActionMenuState>();
    menu_->SetServices(&services_);
  }
  VoxelProject& Main() { return *BaseProject::ToVoxelProject(core_.GetProject()); }
  VoxelProject& Attached() { return *core_.GetAttachedProject(); }

  // The event goes straight to the menu and skips the event manager and its categories, so it
  // arrives even when the menu is paused. By default it is a release with an unchecked state.
  // Tests about who hears what publish the event instead.
  void Send(const std::string& action, const std::string& argument = "", float value = 0.0f, bool inProgress = false,
            bool state = false) {
    Event event;
    event.action = action;
    event.argument = argument;
    event.value = value;
    event.inProgress = inProgress;
    event.state = state;
    menu_->OnEvent(event);
  }
  GUIElement* Element(const std::string& name) { return menu_->GetGUIRoot()->FindChild(name); }
  SchemeRender& Render() { return *Main().GetRenderSchemes()->GetCurrentRender(); }
  // A double slider's move: the two thumbs.
  void SendBounds(const std::string& action, const std::string& argument, float lower, float upper) {
    Event event;
    event.action = action;
    event.argument = argument;
    event.value = lower;
    event.value2 = upper;
    event.inProgress = false;
    menu_->OnEvent(event);
  }
  // The channel counts from 0 and travels as text in the argument. The second value tells a user's
  // click (0) from the echo of the wrist controls (-999).
  void SendChannelBox(int channel, bool checked, float secondValue) {
    Event event;
    event.action = "checkbox_channel_select";
    event.argument = std::to_string(channel);
    event.state = checked;
    event.value2 = secondValue;
    event.inProgress = false;
    menu_->OnEvent(event);
  }
  // The action only asks for the rebuild and the tick carries it out. Elements looked up before
  // this may have been replaced, so tests fetch them again by name afterwards.
  void Rebuild() {
    Send("volaction_regen_content");
    Machine().OnTick(0.016f);
  }
  std::string Text(const std::string& name) { return dynamic_cast<Label*>(Element(name))->GetText(); }
  Slider& SliderOf(const std::string& name) { return *dynamic_cast<Slider*>(Element(name)); }
  bool Checked(const std::string& name) { return dynamic_cast<CheckBox*>(Element(name))->IsChecked(); }
  bool Shown(const std::string& name) { return Element(name)->IsVisible(); }
  glm::vec4 Colour(const std::string& name) { return Element(name)->GetRenderProxy().GetColor(); }
  // The label holds the long name wrapped at `width` pixels in the "Large"
  // style, which is not its wrap at `otherWidth`.
  void ExpectLongNameWrappedAt(int width, int otherWidth) {
    TextEngine& text = TextEngine::GetInstance();
    ASSERT_TRUE(text.IsInitialised());
    const int large = text.GetFontIndex("Large");
    const std::string expected = text.GetWordWrappedString(kLongProjectName, width, large);
    // If both widths wrapped the name alike, the check below would pass for a wrong width, so the
    // helper stops there.
    ASSERT_NE(expected, text.GetWordWrappedString(kLongProjectName, otherWidth, large));
    EXPECT_EQ(Text("ProjectNameLabel"), expected);
  }
  // Gives the first anchor of the kind, or -1 when the element has none. Where several of one kind
  // are set, LastAnchor below gives the one that takes effect.
  float Anchor(const std::string& name, int32_t kind) {
    for (const GUIAnchor& anchor : Element(name)->GetAnchors())
      if (anchor.kind == kind) return anchor.value;
    return -1.0f;
  }

  // One frame: the machine's tick, then the menu drawn over the target.
  testing_support::GLPixels Frame() {
    // The tick comes first, so a rebuild that was asked for since the last frame is already in the
    // picture.
    Machine().OnTick(0.016f);
    return target_.Draw(menu_->GetGUIRoot());
  }
  // The position is published before the button, so the press or release falls on the element
  // under the new position.
  void Cursor(glm::vec2 at, bool pressed) {
    NQ::BasicEvents::GUICursorMove move;
    move.x = at.x;
    move.y = at.y;
    core_.GetEventManager()->Publish(move, MenuStateMachine::kMenuEventMask);
    NQ::BasicEvents::GUICursorButton button;
    button.pressed = pressed;
    core_.GetEventManager()->Publish(button, MenuStateMachine::kMenuEventMask);
  }

  static Suite* s_suite;
  // gtest runs SetUpTestSuite before it constructs the first fixture, so s_suite is set by the
  // time these references bind to its strings.
  const std::string& single_ = s_suite->single;
  const std::string& series_ = s_suite->series;
  const std::string& three_ = s_suite->three;

  std::unique_ptr<testing_support::ScopedMount> archive_ = testing_support::MountTestDataArchiveInUse();
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  // The archive, the redirected folders and the fresh settings are declared before the Core
  // because it starts with them in place, and they outlive it. The services are declared after it
  // and go before it, by which time TearDown has emptied the menu stack.
  Core core_{glm::ivec2(96, 96), true, false};
  RecordingMenuServices services_;
  testing_support::MenuWindowTarget target_{kMenuTargetWidth, kMenuTargetHeight};
  DenseVoxelActionMenuState* menu_ = nullptr;
};

DenseVoxelActionMenuGLTest::Suite* DenseVoxelActionMenuGLTest::s_suite = nullptr;

// --- The state, its action map and its refresh cycle ---

TEST_F(DenseVoxelActionMenuGLTest, IsTheProjectsBaseStateAndLoadsEveryTemplate) {
  Open(single_);
  EXPECT_TRUE(Machine().IsProjectBaseState());
  EXPECT_TRUE(menu_->ShowsMenuPanel());
  // The menu keeps the templates itself and clones its rows from them, so they have to be found in
  // the window and taken out of it while it loads.
  for (GUIElement* loaded : {menu_->GetCheckBoxTemplate(), menu_->GetDividerTemplate(), menu_->GetSliderTemplate(),
                             menu_->GetDoubleSliderTemplate(), menu_->GetChannelControlsTemplate(),
                             menu_->GetPaletteItemTemplate()}) {
    EXPECT_NE(loaded, nullptr);
  }
  EXPECT_EQ(Element("CheckBoxTemplate"), nullptr) << "taken out of the window";
  EXPECT_EQ(menu_->GetPaletteItemTemplate()->GetName(), "Palette");
  EXPECT_NE(menu_->GetSliderTemplate()->FindChild("SliderHistogram"), nullptr);
  EXPECT_NE(menu_->GetChannelControlsTemplate()->FindChild("ChannelSliders"), nullptr);
  EXPECT_EQ(menu_->GetProject(), &Main());
}

// The list is compared in order, so an action that is added, dropped or moved in the menu's map
// has to be changed here as well.
TEST_F(DenseVoxelActionMenuGLTest, BindsItsActionsInOrderAndReportsAnUnknownOne) {
  Open(single_);
  const std::vector<std::string> expected{
      "show_mask_octree", "show_mask_colors", "show_masked_voxels", "show_invisibly_masked_voxels",
      "show_unmasked_voxels", "thresholded_masks", "volaction_close", "palette", "volaction_loop", "use_alt_frame",
      "mm_help", "volaction_play_movie", "volaction_previous_frame", "volaction_next_frame", "frameHzSlider",
      "show_time_series_settings", "show_segmentation_settings", "volaction_colorSwitch",
      "volaction_transferFunction", "slider_action_frame", "slider_action_alt_frame", "volaction_regen_content",
      "close_menu", "volaction_save", "volaction_show_tablet", "channel_select", "checkbox_channel_select",
      "slider_action", "wrist_slider_action", "double_slider_action", "slider_action_inverted",
      "wrist_selection_action", "checkbox_action", "increase_increment", "increase_min_increment",
      "increase_max_increment", "decrease_increment", "decrease_min_increment", "decrease_max_increment",
      "update_shader_settings", "shader_preset", "auto_window", "auto_threshold", "first_project_settings",
      "second_project_settings"};
  EXPECT_EQ(menu_->GetActionNames(), expected);
  testing_support::LogCapture log;
  Send("foo");
  // The pattern leaves the line number open, so edits in the menu's source do not break the test.
  // The action's own name has to appear in the warning.
  EXPECT_THAT(log.Text(), testing::MatchesRegex(
                              "W: Unknown event: foo\nFile:menustates/densevoxelactionmenustate\nline:[0-9]+\n"));
  EXPECT_FALSE(menu_->IsRefreshRequested());
}

// The menu is entered with no project, so there is no window, no action map and no element to
// find. The calls that follow must return on that state even once a project exists, because the
// window is not built afterwards.
TEST_F(DenseVoxelActionMenuGLTest, WithoutAProjectItBuildsNothingAndIgnoresItsOperations) {
  Push();
  EXPECT_EQ(menu_->GetGUIRoot(), nullptr);
  EXPECT_TRUE(menu_->GetActionNames().empty());
  // A project opened later must not reach missing elements.
  core_.SetProject(OpenVoxelProject(single_, false));
  Machine().OnTick(0.016f);
  menu_->RefreshControls();
  menu_->IsolateSlider("Brightness", true);
  menu_->IsolateSlider("Brightness", false);
  EXPECT_EQ(menu_->GetGUIRoot(), nullptr);
}

// Both refresh actions ask for one rebuild, done by the next frame; dirty
// movie controls of the same frame wait for the frame after.
TEST_F(DenseVoxelActionMenuGLTest, RefreshRequestsAreRunByTheNextFrameBeforeDirtyMovieControls) {
  Open(series_);
  for (const char* action : {"volaction_regen_content", "update_shader_settings"}) {
    SCOPED_TRACE(action);
    Frame();
    // The text is a marker: a rebuild writes the label anew, so finding the preset's number there
    // again proves that the rebuild ran.
    dynamic_cast<Label*>(Element("Preset 2 Label"))->SetText("stale");
    Send(action);
    // The second request falls into the one still pending, so a single tick clears the flag.
    Send(action);
    Main().SetAreMovieControlsDirty(true);
    EXPECT_TRUE(menu_->IsRefreshRequested());
    Machine().OnTick(0.016f);
    EXPECT_EQ(Text("Preset 2 Label"), "2") << "rebuilt";
    EXPECT_FALSE(menu_->IsRefreshRequested());
    EXPECT_TRUE(Main().AreMovieControlsDirty()) << "left for the next frame";
    Machine().OnTick(0.016f);
    EXPECT_FALSE(Main().AreMovieControlsDirty());
  }
}

// The colour switch pauses the menu but leaves its receiver on for the wrist category. The same
// selection is published under both categories, and the current project is changed by hand in
// between, so the menu's project shows which of the two was heard.
TEST_F(DenseVoxelActionMenuGLTest, PausedItHearsTheWristCategoryAndResumingRebuildsEverything) {
  Open(series_, single_);
  ASSERT_NE(Machine().PushState(IState::kColorSwitchState), nullptr);
  EXPECT_EQ(Machine().GetFrontState()->GetID(), IState::kColorSwitchState);
  EXPECT_FALSE(menu_->IsPaused()) << "its receiver stays active";
  Main().SetIsCurrent(false);
  Attached().SetIsCurrent(true);
  Event selection;
  selection.action = "wrist_selection_action";
  core_.GetEventManager()->Publish(selection, MenuStateMachine::kMenuEventMask);
  EXPECT_EQ(menu_->GetProject(), &Main()) << "the menu's own category is not heard while paused";
  core_.GetEventManager()->Publish(selection, kWristCategory);
  EXPECT_EQ(menu_->GetProject(), &Attached());
  // The attached project has one frame, so both frame sliders lose their range as soon as the menu
  // turns to it.
  EXPECT_EQ(SliderOf("FrameSlider").GetMax(), 0.0f);
  EXPECT_EQ(SliderOf("AltFrameSlider").GetMax(), 0.0f);
  Machine().PopState();
  // Leaving the colour switch asks for the rebuild, and the next tick runs it. The stale label
  // shows that the window really was filled again.
  EXPECT_TRUE(menu_->IsRefreshRequested());
  dynamic_cast<Label*>(Element("Preset 1 Label"))->SetText("stale");
  Machine().OnTick(0.016f);
  EXPECT_EQ(Text("Preset 1 Label"), "<b>1</b>");
}

// An action menu can come from the machine by id or as the copy that mirrors a narration. The copy
// has a window but is paused from the start, and unlike a menu paused by another state it does not
// listen to the wrist category: the preset published there stays without effect.
TEST_F(DenseVoxelActionMenuGLTest, PushedByItsIdItIsTheActionMenuAndANarrationsCopyStaysSilent) {
  core_.SetProject(OpenVoxelProject(series_, false));
  EXPECT_NE(dynamic_cast<DenseVoxelActionMenuState*>(Machine().PushState(IState::kProjectBaseState)), nullptr);
  Machine().Reset();
  Machine().UpdateNarrationMenuState(0x0103);
  auto* mirrored = dynamic_cast<DenseVoxelActionMenuState*>(Machine().GetNarrationMenuState());
  ASSERT_NE(mirrored, nullptr);
  EXPECT_TRUE(mirrored->IsPaused());
  ASSERT_NE(mirrored->GetGUIRoot(), nullptr);
  Event preset;
  preset.action = "shader_preset";
  preset.argument = "2";
  core_.GetEventManager()->Publish(preset, kWristCategory);
  EXPECT_EQ(Main().GetShaderPreset(), 0);
  Machine().UpdateNarrationMenuState(0x0100);
  TaskManager::GetInstance().WaitForAll();
  TaskManager::GetInstance().Update();
}

// A switch made elsewhere (the keyboard, a card) and a project closed under
// the menu are followed by the next frame.
TEST_F(DenseVoxelActionMenuGLTest, TheNextFrameFollowsTheCurrentProjectWhereverItChanged) {
  Open(series_, single_);
  // The two flags are changed without an event, so the menu can notice the switch only by
  // comparing its project with the current one when it ticks.
  Main().SetIsCurrent(false);
  Attached().SetIsCurrent(true);
  Machine().OnTick(0.016f);
  EXPECT_EQ(menu_->GetProject(), &Attached());
  EXPECT_EQ(SliderOf("FrameSlider").GetMax(), 0.0f);
  // The main project is still marked as not current here. With the attached one gone the menu
  // returns to it all the same.
  core_.SetAttachedProject(nullptr);
  Machine().OnTick(0.016f);
  EXPECT_EQ(menu_->GetProject(), &Main());
  EXPECT_EQ(SliderOf("AltFrameSlider").GetMax(), 7.0f);
  // The tick before changed the project and its slider ranges. The window is rebuilt one tick
  // later, and the second thumbnail disappears then.
  Machine().OnTick(0.016f);
  EXPECT_FALSE(Shown("SecondThumbnailBackground")) << "rebuilt for the project alone";
}

// --- Ways out ---

TEST_F(DenseVoxelActionMenuGLTest, ClosingOfflineStopsWhatPlaysThenPlaybackAndPopsTwoStates) {
  struct Case {
    int narration;
    int presentation;
    int narrationStops;
    int presentationStops;
  };
  // Narration states 2 and 3 are stopped on closing, 0 and 1 are not. Of the presentation states 1
  // is stopped, 0 and 2 are not. The case with 3 and 1 shows that both can be stopped by one
  // close.
  for (const Case& c : {Case{0, 0, 0, 0}, Case{2, 0, 1, 0}, Case{3, 1, 1, 1}, Case{1, 2, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "narration " << c.narration << ", presentation " << c.presentation);
    Machine().Reset();
    services_ = RecordingMenuServices();
    services_.narrationState = c.narration;
    services_.presentationState = c.presentation;
    // Two idle states lie under the menu, so popping the menu and one more leaves a depth of 1.
    // With less below it the test could not tell two pops from a cleared stack.
    Machine().PushState(IState::kIdleState);
    Machine().PushState(IState::kIdleState);
    Open(series_);
    Main().SetPlayState(true, false);
    ASSERT_EQ(Machine().GetDepth(), 3u);
    Send("volaction_close");
    EXPECT_EQ(services_.narrationStops, c.narrationStops);
    EXPECT_EQ(services_.presentationStops, c.presentationStops);
    EXPECT_FALSE(Main().IsPlaying());
    EXPECT_EQ(Machine().GetDepth(), 1u);
    Machine().OnTick(0.016f);
  }
}

// A recording client is not in a room, so closing does both: it writes the cleared values into the
// shared state, and it also stops playback and pops the menu with the state below it, as it does
// offline. In a room the second half is left to the shared state.
TEST_F(DenseVoxelActionMenuGLTest, ClosingWhileRecordingTellsThePeersThereIsNoProjectAndCloses) {
  MultiplayerClient& client = *core_.GetMultiplayerClient();
  MultiplayerClient::Endpoints endpoints;
  endpoints.clientTCPFirstPort = 0;
  endpoints.clientTCPLastPort = 0;
  endpoints.serverTCPBasePort = 1;
  client.SetEndpoints(endpoints);
  client.Init();
  client.Record(NQ::FileHandle(new NQ::MemoryFileAppenable()));
  ASSERT_EQ(client.GetState(), MultiplayerClient::Recording);
  StateSync::WorldState& world = *core_.GetWorldState();
  // The two fields get values other than -1 first, or the check after closing would pass without a
  // write.
  world.SetField<int32_t>(R::ShaderVariant, 5);
  world.SetField<int32_t>(R::AttachedColorPalette, 2);
  Machine().PushState(IState::kIdleState);
  Open(series_);
  Main().SetPlayState(true, false);
  Send("volaction_close");
  EXPECT_EQ(world.GetField<int32_t>(R::ShaderVariant), -1);
  EXPECT_EQ(world.GetField<int32_t>(R::AttachedColorPalette), -1);
  EXPECT_FALSE(Main().IsPlaying());
  // One idle state and the menu were on the stack, and the two pops leave it empty.
  EXPECT_EQ(Machine().GetDepth(), 0u);
  client.Deinit();
}

// Hiding comes first, while nothing has been placed yet: the service is told false, no transform
// is sent and no histogram is asked for, but the window is still refreshed. Showing then sends one
// transform and asks for the histogram and the colocalisation.
TEST_F(DenseVoxelActionMenuGLTest, TheTabletIsPlacedFromTheHeadAndUncheckingOnlyHidesIt) {
  Open(series_);
  const glm::mat4 view = glm::lookAt(glm::vec3(0.3f, 1.6f, 2.0f), glm::vec3(0.0f, 1.2f, 0.0f), glm::vec3(0, 1, 0));
  core_.GetCamera()->SetViewMatrix(view);
  Send("volaction_show_tablet", "", 0.0f, false, false);
  EXPECT_EQ(services_.tabletEnabled, std::vector<bool>{false});
  EXPECT_TRUE(services_.tabletTransforms.empty());
  EXPECT_FALSE(Main().GetOctree()->GetCreateHistogram());
  EXPECT_FALSE(Main().GetOctree()->GetCalculateColoc());
  EXPECT_TRUE(menu_->IsRefreshRequested());

  Send("volaction_show_tablet", "", 0.0f, false, true);
  ASSERT_EQ(services_.tabletTransforms.size(), 1u);
  // The inverse of the view matrix is the head's pose, and the offset is taken in its axes: 0.05
  // to the left, 0.4 down and 0.75 ahead, as the view looks along -z. The turns by 180, 200 and 72
  // degrees do not commute, so their order has to match the menu's.
  glm::mat4 expected = glm::translate(glm::inverse(view), glm::vec3(-0.05f, -0.4f, -0.75f));
  expected = glm::rotate(expected, 3.1415927f, glm::vec3(0, 0, 1));
  expected = glm::rotate(expected, 3.4906588f, glm::vec3(0, 1, 0));
  expected = glm::rotate(expected, 1.2566371f, glm::vec3(1, 0, 0));
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row)
      EXPECT_NEAR(services_.tabletTransforms[0][column][row], expected[column][row], 1e-6f) << column << row;
  EXPECT_TRUE(Main().GetOctree()->GetCreateHistogram());
  EXPECT_TRUE(Main().GetOctree()->GetCalculateColoc()) << "two channels";
}

// The menu's own services: the Core's tablet shows and hides, and a
// released frame slider puts the key-frame timeline at the time point's
// place (time points at 15 Hz) unless the timeline drives the view.
TEST_F(DenseVoxelActionMenuGLTest, TheEnginesServicesShowTheTabletAndPutTheFrameOnTheTimeline) {
  Open(series_);
  // Null takes the recorder away and gives the menu its own services back, which act on the Core's
  // tablet and timeline.
  menu_->SetServices(nullptr);
  Tablet& tablet = *core_.GetTablet();
  Send("volaction_show_tablet", "", 0.0f, false, true);
  EXPECT_TRUE(tablet.GetIsEnabled());
  Send("volaction_show_tablet", "", 0.0f, false, false);
  EXPECT_FALSE(tablet.GetIsEnabled());

  KeyFrameManager& keyFrames = *core_.GetKeyFrameManager();
  struct Case {
    const char* name;
    bool intro;
    bool sequence;
    int32_t expected;
  };
  // Frame 3 at 15 frames a second is 0.2 s, which the timeline holds as 200 ms. While the intro or
  // the key-frame sequence plays, the frame still loads but the timeline stays at 0.
  for (const Case& c : {Case{"free", false, false, 200}, Case{"intro", true, false, 0},
                        Case{"key frames", false, true, 0}}) {
    SCOPED_TRACE(c.name);
    Main().LoadFrame(0, false);
    // Time, dirty flag and frame are reset for each case, so a result left over from the case
    // before cannot pass for this one's.
    keyFrames.SetTime(0, false);
    keyFrames.SetAreMenusDirty(false, false);
    keyFrames.SetPlayIntroSequence(c.intro);
    keyFrames.SetPlayKeyFrameSequence(c.sequence);
    Send("slider_action_frame", "", 3.0f, false);
    EXPECT_EQ(Main().GetCurrentFrameId(), 3);
    EXPECT_EQ(keyFrames.GetTime(), c.expected);
    // The timeline's menus are marked dirty just where its time moved.
    EXPECT_EQ(keyFrames.GetAreMenusDirty().first, c.expected != 0);
    keyFrames.SetPlayIntroSequence(false);
    keyFrames.SetPlayKeyFrameSequence(false);
  }
}

TEST_F(DenseVoxelActionMenuGLTest, HidingHelpAndColourSwitchGoThroughTheDisplayAndTheStack) {
  Open(single_);
  Display().SetViewVisible(VirtualDisplay::kMenuView, true);
  Send("close_menu");
  EXPECT_FALSE(Display().IsViewVisible(VirtualDisplay::kMenuView));
  // While this object lives, the help state is made as a probe, so the test sees which state was
  // pushed without loading the help menu.
  MenuStateFactory::Scoped help(IState::kHelpMenuState,
                                MenuStateFactory::MakerOf<menustate_test::ProbeState<IState::kHelpMenuState>>());
  Send("mm_help");
  EXPECT_EQ(Machine().GetFrontState()->GetID(), IState::kHelpMenuState);
  Machine().PopState();
  Send("volaction_colorSwitch");
  EXPECT_NE(dynamic_cast<ColorSwitchMenuState*>(Machine().GetFrontState()), nullptr);
}

// --- Frames and playback ---

TEST_F(DenseVoxelActionMenuGLTest, AOneFrameProjectGivesBothFrameSlidersNoRange) {
  Open(single_);
  for (const char* name : {"FrameSlider", "AltFrameSlider"}) {
    // With one frame the last index is 0, so the slider's range is empty and the labels stay at
    // frame 0.
    EXPECT_EQ(SliderOf(name).GetMin(), 0.0f) << name;
    EXPECT_EQ(SliderOf(name).GetMax(), 0.0f) << name;
  }
  EXPECT_EQ(Text("Framelabel"), "<b>Frame:</b> 0 ");
  EXPECT_EQ(Text("AltFrameLabel"), "<b>Alt.:</b> 0 ");
  EXPECT_FALSE(menu_->IsShowingTimeSeries());
}

// A drag changes the label and nothing else. The release loads the frame, and before that it has
// the edited mask blocks saved with the note that the frame changes. Values are cut to whole
// frames, so 7.4 means frame 7, which is already shown, and its save carries false.
TEST_F(DenseVoxelActionMenuGLTest, DraggingTheFrameSliderMovesTheLabelAndTheReleaseLoadsTheFrame) {
  Open(series_);
  EXPECT_EQ(SliderOf("FrameSlider").GetMax(), 7.0f);
  EXPECT_TRUE(menu_->IsShowingTimeSeries());
  Main().LoadFrame(3, false);
  Machine().OnTick(0.016f);
  for (float value : {4.2f, 5.9f, 7.0f}) {
    Send("slider_action_frame", "", value, true);
    Machine().OnTick(0.016f);
  }
  EXPECT_EQ(Text("Framelabel"), "<b>Frame:</b> 7 ");
  EXPECT_EQ(Main().GetCurrentFrameId(), 3) << "nothing loads while dragging";
  EXPECT_TRUE(services_.saves.empty());
  Send("slider_action_frame", "", 7.0f, false);
  EXPECT_EQ(Main().GetCurrentFrameId(), 7);
  EXPECT_EQ(services_.saves, std::vector<bool>{true});
  EXPECT_EQ(services_.keyFrameUpdates, 1);
  Machine().OnTick(0.016f);
  EXPECT_EQ(Text("Framelabel"), "<b>Frame:</b> 7 ");
  EXPECT_EQ(SliderOf("FrameSlider").GetValue(), 7.0f);
  Send("slider_action_frame", "", 7.4f, false);
  EXPECT_EQ(services_.saves, (std::vector<bool>{true, false})) << "released on the frame shown";
  EXPECT_EQ(Main().GetCurrentFrameId(), 7);
}

// 5.6 is cut to frame 5, not rounded to 6. The swap then shows frame 5 and keeps frame 2 as the
// alternate. When the alternate is set to the shown frame 5, the second swap changes no frame, and
// its save is recorded with false.
TEST_F(DenseVoxelActionMenuGLTest, TheAlternateFrameSwapsWithTheShownOne) {
  Open(series_);
  Main().LoadFrame(2, false);
  Send("slider_action_alt_frame", "", 5.6f, false);
  EXPECT_EQ(Main().GetAltFrameId(), 5);
  EXPECT_EQ(Text("AltFrameLabel"), "<b>Alt.:</b> 5 ");
  Machine().OnTick(0.016f);
  menu_->RefreshMovieControls();
  Send("use_alt_frame");
  EXPECT_EQ(Main().GetCurrentFrameId(), 5);
  EXPECT_EQ(Main().GetAltFrameId(), 2);
  EXPECT_EQ(Text("Framelabel"), "<b>Frame:</b> 5 ");
  EXPECT_EQ(Text("AltFrameLabel"), "<b>Alt.:</b> 2 ");
  Main().SetAltFrameId(5);
  menu_->RefreshMovieControls();
  Send("use_alt_frame");
  EXPECT_EQ(services_.saves, (std::vector<bool>{true, false}));
}

// Starting to play saves once and pausing does not. The three steps then take frame 4 to 5, 4 and
// 3 with a save each, so four saves are recorded in the end.
TEST_F(DenseVoxelActionMenuGLTest, PlayPauseSavesOnlyWhenStartingAndStepsAlwaysSave) {
  Open(series_);
  Send("volaction_play_movie");
  EXPECT_TRUE(Main().IsPlaying());
  EXPECT_EQ(services_.saves, std::vector<bool>{true});
  Send("volaction_play_movie");
  EXPECT_FALSE(Main().IsPlaying());
  EXPECT_EQ(services_.saves.size(), 1u) << "pausing saves nothing";
  Main().LoadFrame(4, false);
  Send("volaction_next_frame");
  EXPECT_EQ(Main().GetCurrentFrameId(), 5);
  Send("volaction_previous_frame");
  Send("volaction_previous_frame");
  EXPECT_EQ(Main().GetCurrentFrameId(), 3);
  EXPECT_EQ(services_.saves, (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(menu_->IsRefreshRequested());
  Machine().OnTick(0.016f);
  EXPECT_FALSE(Checked("PlayPauseCheckBox"));
}

// The box shows the opposite of the project's looping flag. The test reads the flag first and
// works from it, so it holds whichever way looping starts.
TEST_F(DenseVoxelActionMenuGLTest, TheLoopBoxIsCheckedWhileLoopingIsOff) {
  Open(series_);
  const bool looping = Main().IsLooping();
  EXPECT_EQ(Checked("LoopCheckBox"), !looping);
  Send("volaction_loop");
  EXPECT_EQ(Main().IsLooping(), !looping);
  EXPECT_EQ(Checked("LoopCheckBox"), looping);
}

TEST_F(DenseVoxelActionMenuGLTest, TheRateSliderPicksARateOfTheTableAndItsLabelShowsIt) {
  Open(series_);
  const int rates = Main().GetFrameHzIndexEnd();
  ASSERT_EQ(rates, 9);
  // The slider ends half a step past the last index 8. As values are cut to an index, the last
  // rate gets a stretch of the slider instead of its very end alone.
  EXPECT_EQ(SliderOf("FrameHzSlider").GetMax(), 8.5f);
  const std::array<const char*, 9> labels{"0.5 <b>Hz</b>",  "1.0 <b>Hz</b>",  "3.0 <b>Hz</b>",
                                          "5.0 <b>Hz</b>",  "10.0 <b>Hz</b>", "15.0 <b>Hz</b>",
                                          "20.0 <b>Hz</b>", "30.0 <b>Hz</b>", "60.0 <b>Hz</b>"};
  for (int index = 0; index < rates; ++index) {
    // 0.4 above the index still picks that index.
    Send("frameHzSlider", "", index + 0.4f);
    EXPECT_EQ(Main().GetFrameHzIndex(), index);
    EXPECT_EQ(Text("FrameHzLabel"), labels[static_cast<size_t>(index)]);
  }
  // The rate goes back to the first one, so reaching index 8 again is a change and not what the
  // loop left behind.
  Send("frameHzSlider", "", 0.0f);
  Send("frameHzSlider", "", 8.5f);
  EXPECT_EQ(Main().GetFrameHzIndex(), 8) << "the far end is the last rate";
}

// A refresh that moved the slider under the user's cursor would fight the drag. The menu therefore
// leaves the slider alone while it is pressed and keeps the dirty flag set, so the refresh is made
// up for after the release.
TEST_F(DenseVoxelActionMenuGLTest, WhileTheRateSliderIsHeldItKeepsItsPlaceAndTheControlsStayDirty) {
  Open(series_);
  Frame();
  Slider& rate = SliderOf("FrameHzSlider");
  const glm::vec2 at = rate.GetCenter();
  Cursor(at, true);
  ASSERT_TRUE(rate.IsPressed());
  const float held = rate.GetValue();
  // The rate is set to the end of the table farther from the held value, so a slider that wrongly
  // followed it would move visibly.
  Main().SetFrameHzIndex(held < 4.0f ? 8 : 0, false);
  for (int frame = 0; frame < 3; ++frame) {
    Main().SetAreMovieControlsDirty(true);
    Machine().OnTick(0.016f);
    EXPECT_TRUE(Main().AreMovieControlsDirty()) << frame;
    EXPECT_EQ(rate.GetValue(), held);
  }
  Cursor(at, false);
  Main().SetFrameHzIndex(2, false);
  menu_->RefreshMovieControls();
  EXPECT_EQ(rate.GetValue(), 2.0f);
}

// --- The project pair, the tabs and the mask-data block ---

TEST_F(DenseVoxelActionMenuGLTest, TheTabsAndTheMaskDataBlockFollowTheFrameCount) {
  struct Case {
    const std::string* path;
    bool timeSeriesShown;
    bool toggleShown;
    std::array<float, 3> tops;
  };
  // With several frames the tab buttons are shown and push the mask-data block down by 10: its
  // tops go from 25, 40 and 65 to 35, 50 and 75.
  for (const Case& c : {Case{&single_, false, false, {25.0f, 40.0f, 65.0f}},
                        Case{&series_, true, true, {35.0f, 50.0f, 75.0f}}}) {
    SCOPED_TRACE(*c.path);
    Machine().Reset();
    Open(*c.path);
    // With one frame this request cannot be met, and the segmentation settings stay shown.
    Send("show_time_series_settings");
    Machine().OnTick(0.016f);
    EXPECT_EQ(Shown("TimeSeriesSettings"), c.timeSeriesShown);
    EXPECT_EQ(Shown("SegmentationSettings"), !c.timeSeriesShown);
    EXPECT_EQ(Shown("TimeSeriesSegmentationToggle"), c.toggleShown);
    EXPECT_EQ(Anchor("ViewMaskDataLabel", kAnchorTop), c.tops[0]);
    EXPECT_EQ(Anchor("MaskOctreePreviewCheckbox", kAnchorTop), c.tops[1]);
    EXPECT_EQ(Anchor("ViewMaskDataDesc", kAnchorTop), c.tops[2]);
  }
  Send("show_segmentation_settings");
  Machine().OnTick(0.016f);
  EXPECT_FALSE(Shown("TimeSeriesSettings"));
  EXPECT_TRUE(Shown("SegmentationSettings"));
  EXPECT_EQ(Colour("SegmentationTabButton"), ProxyColour(Palette("Background")));
  EXPECT_EQ(Colour("TimeSeriesTabButton"), ProxyColour(Palette("Transparent")));
}

TEST_F(DenseVoxelActionMenuGLTest, AloneTheProjectShowsOneThumbnailAndTheWideName) {
  Open(single_);
  EXPECT_FALSE(Shown("SecondThumbnailBackground"));
  EXPECT_FALSE(Element("FirstProjectThumbnail")->GetActor()->IsEnabled());
  EXPECT_EQ(Colour("ThumbnailBackground"), ProxyColour(Palette("Line")));
  Main().SetProjectName(kLongProjectName);
  menu_->RefreshControls();
  // Alone the name may take 1000 pixels, beside a second thumbnail 850. The other width is passed
  // along to prove that this name wraps differently at the two.
  ExpectLongNameWrappedAt(1000, 850);
  const std::string& name = Main().GetProjectName();
  // A library entry without a picture, or with one that does not decode or
  // is too large, shows the default picture.
  const NQ::TexturePtr fallback = NQ::TextureManager::GetInstance().GetTexture("defaultProjectThumbnail.pvr", true);
  const std::string tooWide = EncodedPng(4097, 1, "red");
  ASSERT_FALSE(tooWide.empty()) << "the picture from Python";
  for (const std::string& thumbnail : {std::string(), std::string("@@@@"), std::string("bm90IGEgcGljdHVyZQ=="), tooWide}) {
    VolumeLibrary::LibraryEntry entry;
    // The library entry is found by the project's name, so it has to carry the name that was set
    // above.
    entry.name = name;
    entry.thumbnail = thumbnail;
    core_.GetVolumeLibrary()->PutEntry(entry, "", false);
    // The textures are compared by pointer: the fallback is the one the texture manager holds
    // under that name, not a copy of it.
    EXPECT_EQ(menu_->LoadProjectThumbnail(false), fallback) << thumbnail.substr(0, 16);
  }
}

TEST_F(DenseVoxelActionMenuGLTest, SwitchingBetweenThePairsProjectsMovesTheHighlightAndTellsTheWristCategory) {
  Open(series_, single_);
  EXPECT_TRUE(Shown("SecondThumbnailBackground"));
  EXPECT_TRUE(Element("FirstProjectThumbnail")->GetActor()->IsEnabled());
  EXPECT_EQ(Colour("ThumbnailBackground"), ProxyColour(Palette("Accent")));
  EXPECT_EQ(Colour("SecondThumbnailBackground"), ProxyColour(Palette("Line")));
  EXPECT_EQ(Anchor("ProjectNameLabel", kAnchorLeft), 155.0f);
  Main().SetProjectName(kLongProjectName);
  menu_->RefreshControls();
  ExpectLongNameWrappedAt(850, 1000);
  WristActionRecorder wrist;
  core_.GetEventManager()->Subscribe<Event>(&wrist, kWristCategory);
  // A dilation is started in both projects, so the test can see at which of the two switches it
  // ends and in which projects.
  const auto dilate = [](VoxelProject& project) {
    project.GetDVR().lock()->GetMaskEdit().RequestDilation(0, glm::vec2(0.0f, 1.0f));
  };
  for (VoxelProject* project : {&Main(), &Attached()}) dilate(*project);

  // The switch moves the current flag and the highlight and publishes a selection under the wrist
  // category. The menu itself hears that publication, and by it takes the attached project with
  // its single frame.
  Send("second_project_settings", "1");
  EXPECT_EQ(core_.GetCurrentProject(), &Attached());
  EXPECT_FALSE(Main().GetIsCurrent());
  EXPECT_FALSE(Attached().GetIsBound());
  EXPECT_EQ(Main().GetDVR().lock()->GetDilationState(), 1) << "only the switch to the main project ends dilation";
  EXPECT_EQ(Colour("SecondThumbnailBackground"), ProxyColour(Palette("Accent")));
  EXPECT_EQ(Colour("ThumbnailBackground"), ProxyColour(Palette("Line")));
  EXPECT_EQ(menu_->GetProject(), &Attached()) << "the menu heard its own publication";
  EXPECT_EQ(SliderOf("FrameSlider").GetMax(), 0.0f);

  Send("first_project_settings", "0");
  EXPECT_EQ(core_.GetCurrentProject(), &Main());
  // Returning to the main project ends the dilation in both projects, the one just left included.
  EXPECT_EQ(Main().GetDVR().lock()->GetDilationState(), 0);
  EXPECT_EQ(Attached().GetDVR().lock()->GetDilationState(), 0);
  EXPECT_EQ(Colour("ThumbnailBackground"), ProxyColour(Palette("Accent")));
  EXPECT_EQ(Colour("SecondThumbnailBackground"), ProxyColour(Palette("Line")));
  EXPECT_EQ(SliderOf("FrameSlider").GetMax(), 7.0f);
  // The attached project has one channel, so two entries of 2 show that the count comes from the
  // main project at both switches.
  EXPECT_EQ(services_.reloads, (std::vector<int>{2, 2})) << "the main project's channels both times";

  // One selection per switch is sent, with the chosen project's index as text: 1 for the attached
  // one, then 0 for the main one.
  ASSERT_EQ(wrist.heard.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(wrist.heard[i].action, "wrist_selection_action");
    EXPECT_EQ(wrist.heard[i].argument, i == 0 ? "1" : "0");
    EXPECT_EQ(wrist.heard[i].value, 0.0f);
    EXPECT_TRUE(wrist.heard[i].inProgress);
  }
  // The recorder lives on this function's stack, so it has to be taken out of the event manager
  // before it goes.
  core_.GetEventManager()->Unsubscribe<Event>(&wrist);
}

// --- The slider focus mode ---

TEST_F(DenseVoxelActionMenuGLTest, FocusHidesTheOtherViewsOnceAndPutsThemBackAsTheyWere) {
  Open(single_);
  std::array<bool, VirtualDisplay::kViewCount> pattern{};
  // Views 3, 6, 9 and so on are hidden and the others shown, so restoring can be told from simply
  // showing everything.
  for (int view = 1; view < VirtualDisplay::kViewCount; ++view) Display().SetViewVisible(view, view % 3 != 0);
  const auto views = [&] {
    std::array<bool, VirtualDisplay::kViewCount> shown{};
    for (int view = 1; view < VirtualDisplay::kViewCount; ++view) shown[size_t(view)] = Display().IsViewVisible(view);
    return shown;
  };
  // Some views keep themselves hidden; the pattern is what the display took.
  pattern = views();
  // The display may not take the whole pattern, so the test first makes sure that shown and hidden
  // views are both among what it took.
  ASSERT_TRUE(pattern[1] && pattern[2] && !pattern[3]);
  menu_->IsolateSlider("Brightness", false);
  EXPECT_EQ(views(), pattern) << "a first call without focus changes nothing";
  Display().SetViewVisible(VirtualDisplay::kMenuView, true);
  menu_->IsolateSlider("Brightness", true);
  EXPECT_EQ(views(), (std::array<bool, VirtualDisplay::kViewCount>{}));
  EXPECT_TRUE(Display().IsViewVisible(VirtualDisplay::kMenuView));
  // View 3 is shown by hand while the focus lasts. Moving the focus to another slider neither
  // hides it again nor records the views anew, and leaving the focus hides view 3 as it was at the
  // start.
  Display().SetViewVisible(3, true);
  menu_->IsolateSlider("Contrast", true);
  EXPECT_TRUE(Display().IsViewVisible(3)) << "the views are hidden once";
  menu_->IsolateSlider("Contrast", false);
  EXPECT_EQ(views(), pattern);
}

TEST_F(DenseVoxelActionMenuGLTest, InFocusOnlyTheSliderOfTheTitleStaysWithItsHistogram) {
  Open(single_);
  GUIElement* sliders = Element("RootAutoGeneratedSliders");
  // The rows are cloned from the slider template with known titles, so the test does not depend on
  // which sliders the scheme happens to offer. The focus finds a row by the text of its title
  // label, not by the element's name.
  for (const char* title : {"Brightness", "Contrast", "Opacity"}) {
    std::unique_ptr<GUIElement> panel = menu_->GetSliderTemplate()->Clone();
    panel->SetName(std::string(title) + "Panel");
    dynamic_cast<Label*>(panel->FindChild("Title"))->SetText(title);
    // Histograms are hidden outside the focus. Starting that way lets the test see it appear for
    // the chosen row and disappear again afterwards.
    panel->FindChild("SliderHistogram")->SetVisible(false);
    sliders->AddChild(std::move(panel));
  }
  Machine().OnTick(0.016f);
  menu_->IsolateSlider("Contrast", true);
  EXPECT_FALSE(Shown("BrightnessPanel"));
  EXPECT_FALSE(Shown("OpacityPanel"));
  EXPECT_TRUE(Shown("ContrastPanel"));
  EXPECT_TRUE(Element("ContrastPanel")->FindChild("SliderHistogram")->IsVisible());
  EXPECT_FALSE(Shown("body") && Shown("CloseButton")) << "the rest of the window goes";
  EXPECT_FALSE(Shown("SettingsColumn"));
  EXPECT_FALSE(Shown("SliderTitlePanel"));
  EXPECT_FALSE(Shown("LUTPanel"));
  // The window's background turns fully transparent in focus, and it gets its palette colour back
  // when the focus ends.
  EXPECT_EQ(Colour("Background"), glm::vec4(0.0f));
  menu_->IsolateSlider("Contrast", false);
  for (const char* panel : {"BrightnessPanel", "ContrastPanel", "OpacityPanel", "SettingsColumn", "CloseButton"}) {
    EXPECT_TRUE(Shown(panel)) << panel;
  }
  EXPECT_FALSE(Element("ContrastPanel")->FindChild("SliderHistogram")->IsVisible());
  EXPECT_NEAR(Colour("Background").a, ProxyColour(Palette("Background")).a, 1e-5f);
}

// --- Shader presets ---

TEST_F(DenseVoxelActionMenuGLTest, TheActivePresetIsBrightAndBoldTheOthersShowWhetherTheyAreStored) {
  core_.SetProject(OpenVoxelProject(series_, false));
  // Preset 0 is stored and then left for preset 1, which has nothing stored. The three buttons so
  // show the three looks: stored, active, and neither of the two. Presets count from 0, their
  // labels from 1.
  Main().SetShaderPreset(0);
  Main().SaveShaderSettings();
  Main().SetShaderPreset(1);
  ASSERT_TRUE(Main().HasShaderPreset(0));
  ASSERT_FALSE(Main().HasShaderPreset(1));
  ASSERT_FALSE(Main().HasShaderPreset(2));
  Push();
  EXPECT_EQ(Text("Preset 1 Label"), "1");
  EXPECT_EQ(Text("Preset 2 Label"), "<b>2</b>");
  EXPECT_EQ(Text("Preset 3 Label"), "3");
  EXPECT_EQ(Colour("Shader Preset 1"), ProxyColour(Palette("Button")));
  EXPECT_EQ(Colour("Shader Preset 2"), ProxyColour(Palette("Button") * 1.25f)) << "alpha included, none stored";
  EXPECT_EQ(Colour("Shader Preset 3"), ProxyColour(Palette("InactiveLightGray")));
}

// The argument has to be exactly one of the digits 1 to 3. Texts such as 2x or a 2 after a blank,
// which a lenient number parser would accept, are turned down without a histogram or a refresh. A
// valid 3 selects preset index 2 and asks for both.
TEST_F(DenseVoxelActionMenuGLTest, APresetButtonAppliesItsPresetAndOtherArgumentsChangeNothing) {
  Open(series_);
  for (const char* argument : {"", "0", "4", "x", "2x", "12", "-1", " 2"}) {
    Send("shader_preset", argument);
    EXPECT_EQ(Main().GetShaderPreset(), 0) << "'" << argument << "'";
  }
  EXPECT_FALSE(Main().GetOctree()->GetCreateHistogram());
  EXPECT_FALSE(menu_->IsRefreshRequested());
  Send("shader_preset", "3");
  EXPECT_EQ(Main().GetShaderPreset(), 2);
  EXPECT_TRUE(Main().GetOctree()->GetCreateHistogram());
  EXPECT_TRUE(Main().GetOctree()->GetCalculateColoc());
  EXPECT_TRUE(menu_->IsRefreshRequested());
  Machine().OnTick(0.016f);
  EXPECT_EQ(Text("Preset 3 Label"), "<b>3</b>");
}

// --- Drawn ---

TEST_F(DenseVoxelActionMenuGLTest, DrawnOverAPairTheMenuShowsTheHighlightTheTabAndTheLibraryPicture) {
  core_.SetProject(OpenVoxelProject(series_, false));
  VolumeLibrary::LibraryEntry entry;
  entry.name = Main().GetProjectName();
  // The picture is in the library before the menu is pushed, so the first build of the window
  // already finds it.
  entry.thumbnail = EncodedPng(16, 16, "red");
  ASSERT_FALSE(entry.thumbnail.empty()) << "the picture from Python";
  core_.GetVolumeLibrary()->PutEntry(entry, "", false);
  VoxelProject* attached = OpenVoxelProject(single_, true);
  attached->SetIsCurrent(false);
  core_.SetAttachedProject(attached);
  Push();
  Frame();
  const testing_support::GLPixels pixels = Frame();
  GUIElement* background = Element("ThumbnailBackground");
  GUIElement* thumbnail = Element("FirstProjectThumbnail");
  // The frame of the highlight: just inside the background's left edge.
  const glm::vec2 rim = background->GetCenter() - glm::vec2(background->GetHalfSize().x * 0.92f, 0.0f);
  EXPECT_TRUE(NearColour(target_.At(pixels, rim), ProxyColour(Palette("Accent"))));
  const Rgba picture = target_.At(pixels, thumbnail->GetCenter());
  // The limits are wide on purpose: scaling and filtering may shift the red a little, while the
  // default picture or the background would still be told apart.
  EXPECT_GT(picture[0], 200);
  EXPECT_LT(picture[1], 40);
  EXPECT_LT(picture[2], 40);
  EXPECT_TRUE(NearColour(target_.At(pixels, Element("TimeSeriesTabButton")->GetCenter() + glm::vec2(0.0f, 0.02f)),
                         ProxyColour(Palette("Background"))));
  // GL keeps its first error until it is asked for, so this covers the drawing calls made before
  // it as well.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- The slider panel ---

std::string RowTitle(GUIElement* row) { return dynamic_cast<Label*>(row->FindChild("Title"))->GetText(); }

// The histogram of the slider row titled `title`; null without one.
GUIElement* SliderHistogram(GUIElement* sliders, const std::string& title) {
  // The rows are the direct children, and each one passed has to hold a title label. A null
  // container gives null, as does a title that no row carries.
  for (size_t i = 0; sliders != nullptr && i < sliders->GetChildCount(); ++i) {
    GUIElement* const row = sliders->GetChild(i);
    if (RowTitle(row) == title) return row->FindChild("SliderHistogram");
  }
  return nullptr;
}

// The anchor of `kind` that wins (the last one).
GUIAnchor LastAnchor(GUIElement* element, int32_t kind) {
  // A later anchor of the same kind overrides an earlier one, so the loop runs to the end. Without
  // a match the default anchor is returned.
  GUIAnchor found;
  for (const GUIAnchor& anchor : element->GetAnchors())
    if (anchor.kind == kind) found = anchor;
  return found;
}

TEST_F(DenseVoxelActionMenuGLTest, OneChannelShowsEveryActiveSliderInTheRootAndShiftsWindowAndThreshold) {
  Open(single_);
  std::vector<std::string> expected;
  // The expected order is the scheme's own: active single-value sliders first, then active
  // two-value sliders. Inactive ones get no row and leave no gap.
  for (const FloatSlider& slider : Render().GetFloatVect())
    if (slider.status) expected.push_back(slider.name);
  for (const Vec2Slider& slider : Render().GetVect2())
    if (slider.status) expected.push_back(slider.name);
  ASSERT_FALSE(expected.empty());
  GUIElement* root = Element("RootAutoGeneratedSliders");
  ASSERT_EQ(root->GetChildCount(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(RowTitle(root->GetChild(i)), expected[i]);
    // Rows start at 0.04 and follow every 0.12, so the third one lies at 0.28.
    EXPECT_NEAR(LastAnchor(root->GetChild(i), kAnchorTop).value, 0.04f + 0.12f * float(i), 1e-5f) << expected[i];
  }
  EXPECT_EQ(Element("ChannelControls"), nullptr);
  EXPECT_EQ(Element("GlobalButton"), nullptr);
  for (size_t i = 0; i < root->GetChildCount(); ++i) {
    const std::string name = RowTitle(root->GetChild(i));
    if (name != "Window" && name != "Threshold") continue;
    // Window and Threshold rows get an extra left anchor that moves the slider 250 points to the
    // right and its title 205 points to the left.
    const GUIAnchor shift = LastAnchor(root->GetChild(i)->FindChild(name), kAnchorLeft);
    EXPECT_EQ(shift.unit, kUnitPoints);
    EXPECT_FLOAT_EQ(shift.value, 250.0f) << name;
    EXPECT_FLOAT_EQ(LastAnchor(root->GetChild(i)->FindChild("Title"), kAnchorLeft).value, -205.0f) << name;
  }
}

TEST_F(DenseVoxelActionMenuGLTest, SeveralChannelsKeepOnlyQualityAndOpacityAboveTheChannelSliders) {
  Open(three_);
  GUIElement* root = Element("RootAutoGeneratedSliders");
  ASSERT_NE(Element("ChannelControls"), nullptr);
  ASSERT_GE(root->GetChildCount(), 1u);
  // The last child is the block of channel controls, so the loop over the slider rows stops one
  // before it.
  for (size_t i = 0; i + 1 < root->GetChildCount(); ++i) {
    const std::string title = RowTitle(root->GetChild(i));
    EXPECT_TRUE(title == "Quality" || title == "Opacity") << title;
    EXPECT_NEAR(LastAnchor(root->GetChild(i), kAnchorTop).value, 0.04f + 0.12f * float(i), 1e-5f);
  }
  EXPECT_EQ(root->GetChild(root->GetChildCount() - 1)->GetName(), "ChannelControls");
  std::vector<std::string> expected;
  // Brightness and Contrast are listed here whatever their status, while Window and Threshold need
  // to be active.
  for (const FloatSlider& slider : Render().GetFloatVect())
    if (slider.name == "Brightness" || slider.name == "Contrast") expected.push_back(slider.name);
  for (const Vec2Slider& slider : Render().GetVect2())
    if (slider.status && (slider.name == "Window" || slider.name == "Threshold")) expected.push_back(slider.name);
  GUIElement* sliders = Element("ChannelSliders");
  ASSERT_EQ(sliders->GetChildCount(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(RowTitle(sliders->GetChild(i)), expected[i]);
    // The spacing is the same as in the root, but the first row starts at 0.21, lower than the
    // root's 0.04.
    EXPECT_NEAR(LastAnchor(sliders->GetChild(i), kAnchorTop).value, 0.21f + 0.12f * float(i), 1e-5f);
  }
  // The window has buttons for four channels. With three in the project the fourth is hidden and
  // greyed.
  EXPECT_FALSE(Shown("Channel4Button"));
  EXPECT_EQ(Colour("Channel4Button"), ProxyColour(Palette("InactiveGray")));
  EXPECT_TRUE(Shown("Channel3Button"));
  EXPECT_EQ(Text("ChannelLabel"), "<b>Global</b>") << "the selected button is bold";
}

// The quality slider runs backwards: it shows max + min - value, so 0.2 in the range 0 to 1
// appears as 0.8. A channel has no stored on or off flag of its own to compare here: its box is
// unchecked when its brightness lies at the minimum, as channel 2's does, and checked above it, as
// channel 1's is.
TEST_F(DenseVoxelActionMenuGLTest, QualityShowsItsInvertedValueAndAChannelAtItsMinimumIsUnchecked) {
  Open(three_);
  FloatSlider* quality = Render().FindFloatSlider("Quality");
  Vec3Slider* brightness = Render().GetVec3Slider("Brightness");
  ASSERT_TRUE(quality != nullptr && brightness != nullptr);
  quality->min = 0.0f;
  quality->max = 1.0f;
  quality->value = 0.2f;
  brightness->value[1] = brightness->min[1];
  brightness->value[0] = brightness->min[0] + 1.0f;
  Rebuild();
  if (quality->status) {
    EXPECT_FLOAT_EQ(SliderOf("Quality").GetValue(), 0.8f);
    EXPECT_EQ(dynamic_cast<Label*>(menu_->GetSliderValueLabel("Quality"))->GetText(), "0.800 ");
  }
  EXPECT_TRUE(Checked("Channel1CheckBox"));
  EXPECT_FALSE(Checked("Channel2CheckBox"));
}

// Of an 8-bit project, one press moves the bound the shader gets by 1/255,
// on a linear slider (as the scheme file's) and on a log-scale one alike.
TEST_F(DenseVoxelActionMenuGLTest, ADoubleSliderThumbStepsByOneNativeIntensity) {
  Open(single_);
  constexpr float h = 1.0f / 255.0f;
  // Each press is paired with the bounds expected from it: one thumb moves by a single intensity
  // and the other keeps its place. The method is called through a member pointer, so the four
  // presses share one body.
  const struct {
    const char* press;
    void (DoubleSlider::*step)();
    glm::vec2 expected;
  } presses[] = {{"lower up", &DoubleSlider::IncrementMin, {0.5f + h, 0.9f}},
                 {"lower down", &DoubleSlider::DecrementMin, {0.5f - h, 0.9f}},
                 {"upper up", &DoubleSlider::IncrementMax, {0.5f, 0.9f + h}},
                 {"upper down", &DoubleSlider::DecrementMax, {0.5f, 0.9f - h}}};
  for (const bool logScale : {false, true}) {
    Vec2Slider slider;
    slider.name = "StepProbe";
    slider.logScale = logScale;
    slider.unit = logScale;
    slider.min = glm::vec2(logScale ? -4.0f : 0.0f);
    slider.max = glm::vec2(logScale ? 0.0f : 1.0f);
    // StoredValueOf turns the shader's bounds into stored ones, exponents on the log scale. Both
    // kinds of slider so start from the same effective 0.5 and 0.9.
    slider.value = slider.StoredValueOf({0.5f, 0.9f});
    for (const auto& p : presses) {
      SCOPED_TRACE(std::string(logScale ? "log scale, " : "linear, ") + p.press);
      // The row is made anew for each press, so steps do not add up from one press to the next.
      std::unique_ptr<GUIElement> row = menu_->CreateDoubleSlider(slider, 0.0f);
      auto* widget = dynamic_cast<DoubleSlider*>(row->FindChild("StepProbe"));
      ASSERT_NE(widget, nullptr);
      EXPECT_EQ(dynamic_cast<Label*>(menu_->GetSliderValueLabel("StepProbeMin"))->GetText(), "128");
      (widget->*p.step)();
      // The widget holds stored values. Putting them into a copy of the slider turns them back
      // into what the shader gets, where one step has to be 1/255 on either scale.
      Vec2Slider moved = slider;
      moved.value = {widget->GetMinValue(), widget->GetMaxValue()};
      EXPECT_NEAR(moved.GetValue().x, p.expected.x, 2e-6f);
      EXPECT_NEAR(moved.GetValue().y, p.expected.y, 2e-6f);
    }
  }
}

TEST_F(DenseVoxelActionMenuGLTest, MovedSlidersWriteTheRenderAndTheirLabels) {
  Open(single_);
  FloatSlider* opacity = Render().FindFloatSlider("Opacity");
  ASSERT_NE(opacity, nullptr);
  Send("slider_action", "Opacity", 0.3f);
  EXPECT_FLOAT_EQ(opacity->value, 0.3f);
  if (GUIElement* label = menu_->GetSliderValueLabel("Opacity")) {
    EXPECT_EQ(dynamic_cast<Label*>(label)->GetText(), "0.300");
  }
  if (Element("Save icon") != nullptr) {
    // White marks settings that have changed since they were saved.
    EXPECT_EQ(Colour("Save icon"), ProxyColour(Palette("White")));
  }
  if (FloatSlider* quality = Render().FindFloatSlider("Quality")) {
    // An inverted slider is mirrored in its range: a quarter of the way up from the minimum is
    // stored a quarter of the way down from the maximum.
    Send("slider_action_inverted", "Quality", quality->min + 0.25f * (quality->max - quality->min));
    EXPECT_NEAR(quality->value, quality->max - 0.25f * (quality->max - quality->min), 1e-5f);
  }
  Vec2Slider* threshold = Render().GetVec2Slider("Threshold");
  ASSERT_NE(threshold, nullptr);
  SendBounds("double_slider_action", "Threshold", 0.7f, 0.2f);
  EXPECT_EQ(threshold->value, glm::vec2(0.2f, 0.7f)) << "crossed thumbs are stored swapped";
  // A name the render does not know must be passed over. The test asks for nothing more than that
  // the call returns.
  Send("slider_action", "NoSuchSlider", 0.5f);
}

// Switching a channel off puts its brightness at -19, which is practically no light on the log
// scale, and both threshold bounds at -4. The values from before are kept and come back with the
// next real click. The wrist controls are told of a user's click, but an echo from them must not
// start another round.
TEST_F(DenseVoxelActionMenuGLTest, AChannelBoxSwitchesTheChannelOffAndBackOnWithItsSavedValues) {
  Open(three_);
  Vec3Slider* brightness = Render().GetVec3Slider("Brightness");
  Vec4Slider* low = Render().GetVec4Slider("RGBA Threshold Low");
  Vec4Slider* high = Render().GetVec4Slider("RGBA Threshold High");
  ASSERT_TRUE(brightness != nullptr && low != nullptr && high != nullptr);
  const float before = brightness->value[0];
  const glm::vec2 bounds(low->value[0], high->value[0]);
  WristActionRecorder wrist;
  core_.GetEventManager()->Subscribe<Event>(&wrist, kWristCategory);
  SendChannelBox(0, false, 0.0f);
  EXPECT_FLOAT_EQ(brightness->value[0], -19.0f);
  EXPECT_FLOAT_EQ(low->value[0], -4.0f);
  EXPECT_FLOAT_EQ(high->value[0], -4.0f);
  EXPECT_FALSE(Checked("Channel1CheckBox"));
  // First comes the new brightness for the channel, then the toggle itself. The toggle carries
  // -999 so that its receivers can tell it from a click of the user.
  ASSERT_EQ(wrist.heard.size(), 2u);
  EXPECT_EQ(wrist.heard[0].action, "wrist_slider_action");
  EXPECT_EQ(wrist.heard[0].argument, "0");
  EXPECT_FLOAT_EQ(wrist.heard[0].value, -19.0f);
  EXPECT_EQ(wrist.heard[1].action, "ToggleChn");
  EXPECT_FLOAT_EQ(wrist.heard[1].value, -999.0f);
  EXPECT_FLOAT_EQ(wrist.heard[1].value2, 0.0f);
  EXPECT_FALSE(wrist.heard[1].state);

  wrist.heard.clear();
  // This is the echo: the box follows, but the thresholds stay at -4 and no toggle is sent back.
  SendChannelBox(0, true, -999.0f);
  EXPECT_TRUE(Checked("Channel1CheckBox"));
  ASSERT_EQ(wrist.heard.size(), 1u) << "the wrist controls' echo toggles nothing again";
  EXPECT_FLOAT_EQ(low->value[0], -4.0f);

  wrist.heard.clear();
  // The same box state sent as a real click brings back the brightness and both bounds.
  SendChannelBox(0, true, 0.0f);
  EXPECT_FLOAT_EQ(brightness->value[0], before);
  EXPECT_EQ(glm::vec2(low->value[0], high->value[0]), bounds);
  core_.GetEventManager()->Unsubscribe<Event>(&wrist);
}

TEST_F(DenseVoxelActionMenuGLTest, AStepOnAChannelsThresholdMovesItsLowerBoundByOneNativeStep) {
  Open(three_);
  // Channel 2 is component 1 of the four-value sliders, so the step has to show in low->value[1].
  Main().SetChannelControlState(VoxelProject::kChannel2);
  Rebuild();
  auto* widget = dynamic_cast<DoubleSlider*>(Element("Threshold"));
  Vec4Slider* low = Render().GetVec4Slider("RGBA Threshold Low");
  ASSERT_TRUE(widget != nullptr && low != nullptr);
  const float before = widget->GetMinValue();
  Send("increase_min_increment", "Threshold");
  EXPECT_GT(low->value[1], before);
  EXPECT_FLOAT_EQ(low->value[1], widget->GetMinValue());
  // One step of 8-bit samples is 1/255, about 0.004, which stays well below this limit.
  EXPECT_LT(low->value[1] - before, 0.01f) << "one native step, not a hundredth of the range";
}

// The window's bounds in the volume's own intensities, all channels
// selected: integers of 16 bits, three decimals (trailing blank included)
// for floats, those a source outside 0 to 1 gave in its own units; a
// thumb's step is one such intensity. (The window is active in the channel
// renders only.)
TEST_F(DenseVoxelActionMenuGLTest, TheWindowBoundsReadAndStepInTheVolumesOwnIntensities) {
  testing_support::TempFolder own;
  const struct {
    const char* name;
    ProjectIO::DataType type;
    const char* lower;
    const char* upper;
    float step;
  } cases[] = {{"deep", ProjectIO::UINT16, "32768", "65535", 1.0f / 65535.0f},
               {"float", ProjectIO::FLOAT, "0.500 ", "1.000 ", 0.001f},
               {"scan", ProjectIO::FLOAT, "400.000 ", "900.000 ", 0.001f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine().Reset();
    Open(c.name == std::string("scan") ? testing_support::ConvertSpanningFloatProject(own.Path(), c.name, 2, -100, 900)
                                       : testing_support::ConvertGreyCubeProject(own.Path(), c.name, 2, 1, c.type));
    // The converter has to have kept the sample type asked for, or the labels would be checked
    // against the wrong scale.
    ASSERT_EQ(int(Main().GetProjectFile().GetDataType()), int(c.type));
    Vec2Slider* window = Render().GetVec2Slider("Window");
    ASSERT_NE(window, nullptr);
    window->value = {0.5f, 1.0f};
    Rebuild();
    auto* lower = dynamic_cast<Label*>(menu_->GetSliderValueLabel("WindowMin"));
    auto* upper = dynamic_cast<Label*>(menu_->GetSliderValueLabel("WindowMax"));
    ASSERT_TRUE(lower != nullptr && upper != nullptr);
    EXPECT_EQ(lower->GetText(), c.lower);
    EXPECT_EQ(upper->GetText(), c.upper);
    Send("increase_min_increment", "Window");
    // The tolerance is far below the smallest step in the table, 1/65535 or about 0.000015, so a
    // press without effect fails the check.
    EXPECT_NEAR(window->value.x, 0.5f + c.step, 2e-7f);
  }
}

// --- Lookup tables ---

// The landed schemes have no colour-map option: the tests give the render
// one that defines nothing, so its variants are the base program.
void GiveColourMapOption(SchemeRender& render) {
  // Reload replaces the render's list of options, so afterwards this is the one option it has.
  RenderOption colourMap;
  colourMap.name = "COLORMAP";
  render.Reload({colourMap});
}

// A 2 x 2 texture of one colour.
NQ::TexturePtr SolidTexture(const Rgba& colour) {
  NQ::TexturePtr texture = NQ::Texture::Create();
  texture->Bind(0);
  const std::array<Rgba, 4> texels{colour, colour, colour, colour};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  // The texture has a single level, and the default minifying filter would want mipmaps and leave
  // it incomplete. Nearest filtering also keeps the texels' exact colour for the comparison with
  // drawn pixels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  texture->Unbind();
  return texture;
}

// Three palettes of one colour each (red, green, blue in name order) are
// the process's catalogue while it lives; render schemes made meanwhile
// copy them.
struct ThreePalettes {
  ThreePalettes() : kept(std::move(GetPalettes())) {
    // A map that has been moved from may still hold entries, so it is cleared before the three are
    // put in. The destructor moves the kept catalogue back, which lets later tests find it as it
    // was.
    GetPalettes().clear();
    for (size_t i = 0; i < 3; ++i) GetPalettes().emplace(kNames[i], SolidTexture(kColours[i]));
  }
  ~ThreePalettes() { GetPalettes() = std::move(kept); }
  std::map<std::string, NQ::TexturePtr> kept;
  static constexpr const char* kNames[3] = {"palette-a", "palette-b", "palette-c"};
  static constexpr Rgba kColours[3] = {Rgba{230, 20, 20, 255}, Rgba{20, 230, 20, 255}, Rgba{20, 20, 230, 255}};
};

// Both colours are bytes here, so no scaling is needed. The tolerance is 3 per channel, and alpha
// is not compared.
bool NearRgba(const Rgba& pixel, const Rgba& expected) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(pixel[i]) - int(expected[i])) > 3) return false;
  return true;
}

TEST_F(DenseVoxelActionMenuGLTest, AColourMapListsThePalettesInNameOrderWithTheCurrentOneChecked) {
  Open(single_);
  // The catalogue is exchanged before the project's schemes are made anew, because new schemes
  // copy the palettes that are there at that moment.
  ThreePalettes palettesInCatalogue;
  *Main().GetRenderSchemes() = RenderSchemes();
  GiveColourMapOption(Render());
  // The panel is checked with the option off and then on, and each change is followed by a
  // rebuild, which is where the panel's visibility is decided.
  Render().EnableOption("COLORMAP", false, false);
  Rebuild();
  EXPECT_FALSE(Shown("LUTPanel"));
  Render().EnableOption("COLORMAP", true, false);
  Rebuild();
  ASSERT_TRUE(Render().IsOptionEnabled("COLORMAP"));
  EXPECT_TRUE(Shown("LUTPanel"));
  EXPECT_FLOAT_EQ(LastAnchor(Element("SliderBox"), kAnchorRight).value, 10.0f);
  const std::map<std::string, NQ::TexturePtr>& palettes = Main().GetRenderSchemes()->GetPaletteTextures();
  auto* list = dynamic_cast<ScrollWindow*>(Element("LUTList"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetChildCount(), palettes.size());
  ASSERT_EQ(palettes.size(), 3u);
  size_t i = 0;
  const std::string current = Main().GetRenderSchemes()->GetCurrentPaletteID();
  for (const auto& [name, texture] : palettes) {
    auto* item = dynamic_cast<CheckBox*>(list->GetChild(i));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetArgument(), name);
    EXPECT_EQ(LastAnchor(item, kAnchorTop).unit, kUnitPoints);
    // Items are 85 points apart, at 0, 85 and 170. The scroll length is three times that, 255, so
    // the last item can be scrolled fully into view.
    EXPECT_FLOAT_EQ(LastAnchor(item, kAnchorTop).value, 85.0f * float(i)) << name;
    // The palettes come from a map and so in the order of their names, and one item is checked:
    // the one whose name is the current palette's id.
    EXPECT_EQ(item->IsChecked(), name == current) << name;
    ++i;
  }
  EXPECT_FLOAT_EQ(list->GetInternalLength(), 255.0f);
}

TEST_F(DenseVoxelActionMenuGLTest, ChoosingAPaletteMakesItCurrentAndTheTransferFunctionOpensItsMenu) {
  Open(single_);
  ThreePalettes palettesInCatalogue;
  *Main().GetRenderSchemes() = RenderSchemes();
  GiveColourMapOption(Render());
  Render().EnableOption("COLORMAP", true, false);
  Rebuild();
  GUIElement* list = Element("LUTList");
  ASSERT_GE(list->GetChildCount(), 2u);
  const std::string chosen = dynamic_cast<CheckBox*>(list->GetChild(1))->GetArgument();
  // The transfer function's box is checked by hand first, so the test can see that choosing a
  // palette clears it.
  dynamic_cast<CheckBox*>(Element("TFCheckBox"))->SetChecked(true);
  // What the room is told of the palette.
  const auto shared = [&] {
    std::string name;
    core_.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::PaletteHash, name);
    return name;
  };
  Send("palette", chosen, 0.0f, false, true);
  EXPECT_EQ(Main().GetRenderSchemes()->GetCurrentPaletteID(), chosen);
  EXPECT_EQ(shared(), chosen);
  EXPECT_FALSE(Checked("TFCheckBox"));
  // The items act as a group: the chosen one is checked and the others are not, though each is a
  // check box of its own.
  for (size_t i = 0; i < list->GetChildCount(); ++i) {
    EXPECT_EQ(dynamic_cast<CheckBox*>(list->GetChild(i))->IsChecked(), i == 1) << i;
  }
  // Clicking the checked item again (which unchecks it) keeps it chosen and
  // tells nobody.
  core_.GetMultiplayerClient()->UpdateNewColorPalette("elsewhere");
  Send("palette", chosen, 0.0f, false, false);
  EXPECT_TRUE(dynamic_cast<CheckBox*>(list->GetChild(1))->IsChecked());
  EXPECT_EQ(Main().GetRenderSchemes()->GetCurrentPaletteID(), chosen);
  // The marker written just before the click is still there, so the click on the current palette
  // sent nothing to the room.
  EXPECT_EQ(shared(), "elsewhere");

  Send("volaction_transferFunction");
  // The transfer function counts as a palette of its own with a fixed id, so no item of the list
  // stays checked and the room is told this id.
  EXPECT_EQ(Main().GetRenderSchemes()->GetCurrentPaletteID(), "transfer");
  EXPECT_EQ(shared(), "transfer");
  EXPECT_TRUE(Checked("TFCheckBox"));
  for (size_t i = 0; i < list->GetChildCount(); ++i) EXPECT_FALSE(dynamic_cast<CheckBox*>(list->GetChild(i))->IsChecked());
  ASSERT_NE(Machine().GetFrontState(), nullptr);
  EXPECT_EQ(Machine().GetFrontState()->GetID(), IState::kTransferFunctionState);
}

// --- Mask display ---

TEST_F(DenseVoxelActionMenuGLTest, MaskBoxesSwitchTheRenderersFlagsAndFollowThePreview) {
  Open(single_);
  std::shared_ptr<DenseVoxelRenderer> renderer = Main().GetDVR().lock();
  ASSERT_NE(renderer, nullptr);
  const struct {
    const char* action;
    bool (DenseVoxelRenderer::*flag)() const;
  } flags[] = {
      {"show_mask_colors", &DenseVoxelRenderer::GetShowMaskLayer},
      {"show_masked_voxels", &DenseVoxelRenderer::GetShowMaskedVoxels},
      {"show_unmasked_voxels", &DenseVoxelRenderer::GetShowUnmaskedVoxels},
      {"show_invisibly_masked_voxels", &DenseVoxelRenderer::GetShowInvisiblyMaskedVoxels},
  };
  // Each flag is switched on and then off, so the result does not depend on how the renderer
  // starts, and both states are seen to arrive.
  for (const auto& f : flags) {
    for (bool on : {true, false}) {
      Send(f.action, "", 0.0f, false, on);
      EXPECT_EQ(((*renderer).*(f.flag))(), on) << f.action;
    }
  }
  // Without the preview the five boxes still show the renderer's flags, here the masked voxels as
  // checked, but they cannot be clicked until the preview is on.
  renderer->SetMaskPreviewFlag(false);
  renderer->SetShowMaskedVoxels(true);
  Rebuild();
  EXPECT_TRUE(Checked("MaskedVoxelsCheckbox"));
  EXPECT_FALSE(Checked("MaskOctreePreviewCheckbox"));
  for (const char* box : {"MaskColorsCheckbox", "MaskedVoxelsCheckbox", "InvisiblyMaskedVoxelsCheckbox",
                          "UnmaskedVoxelsCheckbox", "ThresholdedMasksCheckbox"}) {
    EXPECT_FALSE(dynamic_cast<CheckBox*>(Element(box))->IsEnabled()) << box;
  }
  renderer->SetMaskPreviewFlag(true);
  Rebuild();
  EXPECT_TRUE(dynamic_cast<CheckBox*>(Element("UnmaskedVoxelsCheckbox"))->IsEnabled());

  // The echo of a preview switched elsewhere only moves its box.
  renderer->SetMaskPreviewFlag(false);
  // The value marks the event as an echo of a change made elsewhere. The box is checked and a
  // refresh is asked for, while the renderer's flag is left as whoever changed it had set it.
  Send("show_mask_octree", "", -999.9f, false, true);
  EXPECT_TRUE(Checked("MaskOctreePreviewCheckbox"));
  EXPECT_FALSE(renderer->GetMaskPreviewFlag());
  EXPECT_TRUE(menu_->IsRefreshRequested());
}

// The box goes straight into the settings, not into the project or the renderer. Both states are
// sent, so the default value cannot make the test pass.
TEST_F(DenseVoxelActionMenuGLTest, TheThresholdedMasksBoxIsASavedSetting) {
  Open(single_);
  for (bool on : {true, false}) {
    Send("thresholded_masks", "", 0.0f, false, on);
    EXPECT_EQ(ConfigManager::GetBoolVariable("showThresholdedMasks"), on);
  }
}

// --- Render modes ---

bool RenderModeChecked(GUIElement* row, const std::string& name) {
  // A render mode's cell carries the option's name, and the box inside it has the same name in
  // every cell, so the search goes through the cell first.
  return dynamic_cast<CheckBox*>(row->FindChild(name)->FindChild("CheckBox"))->IsChecked();
}

TEST_F(DenseVoxelActionMenuGLTest, TheRenderModeRowPlacesTheOptionsFromTheLastThenSurfaceAndAverage) {
  Open(single_);
  std::vector<RenderOption> options = Main().GetRenderSchemes()->GetRender(0)->GetOptions();
  ASSERT_FALSE(options.empty());
  // The menu lays out a copy of the options with the third-last and second-last exchanged, and the
  // test repeats this before it reads the first one.
  if (options.size() >= 3) std::swap(options[options.size() - 3], options[options.size() - 2]);
  // The row is divided among the options and the two fixed boxes, Surface and Average. Positions
  // are percentages counted in these shares.
  const float w = 1.0f / float(options.size() + 2);
  GUIElement* row = Element("CheckBoxPanel");
  ASSERT_NE(row->FindChild("Surface"), nullptr);
  EXPECT_NEAR(LastAnchor(row->FindChild("Surface"), kAnchorLeft).value, 250.0f * w, 1e-4f);
  EXPECT_NEAR(LastAnchor(row->FindChild("Average"), kAnchorLeft).value, 350.0f * w, 1e-4f);
  EXPECT_EQ(LastAnchor(row->FindChild("Average"), kAnchorLeft).unit, kUnitPercent);
  const RenderOption& first = options.back();
  ASSERT_NE(first.name, "DIFF");
  ASSERT_NE(first.name, "GRAD");
  EXPECT_NEAR(LastAnchor(row->FindChild(first.name), kAnchorLeft).value, 50.0f * w, 1e-4f) << first.name;
  EXPECT_EQ(row->FindChild("DIFF"), nullptr);
  for (const RenderOption& option : options) EXPECT_NE(row->FindChild(option.name), nullptr) << option.name;
  GUIElement* divider = row->GetChild(row->GetChildCount() - 1);
  EXPECT_NEAR(LastAnchor(divider, kAnchorLeft).value, 419.99997f * w, 1e-4f) << "the divider after Average";
  EXPECT_EQ(LastAnchor(divider, kAnchorTop).unit, kUnitPoints);
  EXPECT_FLOAT_EQ(LastAnchor(divider, kAnchorTop).value, -1.0f);

  // An option whose hideif option is on is greyed: disabled, its label dark.
  for (const RenderOption& option : options) {
    // Options without a hideif rule are passed over, and the first one with a rule is enough, as
    // the loop ends after it.
    if (option.hideif.empty()) continue;
    Render().EnableOption(option.hideif, true, false);
    // Greying is decided while the row is built, so the cell is looked up after the rebuild and
    // not before it.
    Rebuild();
    ASSERT_TRUE(Render().IsOptionEnabled(option.hideif));
    GUIElement* cell = Element("CheckBoxPanel")->FindChild(option.name);
    EXPECT_FALSE(dynamic_cast<CheckBox*>(cell->FindChild("CheckBox"))->IsEnabled()) << option.name;
    EXPECT_EQ(cell->FindChild("CheckBoxLabel")->GetRenderProxy().GetColor(),
              ProxyColour(glm::vec4(30.0f, 30.0f, 30.0f, 255.0f) / 255.0f))
        << option.name;
    break;
  }
}

// A gradient map third from the end opens the gap the Surface and Average
// boxes sit in, and is greyed while the surface scheme is current.
TEST_F(DenseVoxelActionMenuGLTest, AGradientMapOpensTheFixedBoxesGapAndIsGreyedOverTheSurfaceScheme) {
  Open(single_);
  const auto option = [](const char* name) {
    RenderOption made;
    made.name = name;
    made.text = name;
    return made;
  };
  // With three options and two fixed boxes a share is a fifth of the row: TWO lies at 10 per cent,
  // Surface at 50, Average at 70, GRAD at 78 and ONE at 98.
  Main().GetRenderSchemes()->GetRender(0)->SetOptionsAndRules({option("GRAD"), option("ONE"), option("TWO")}, {});
  Rebuild();
  const float w = 1.0f / 5.0f;
  const auto place = [&](const char* name) {
    return LastAnchor(Element("CheckBoxPanel")->FindChild(name), kAnchorLeft).value;
  };
  const auto enabled = [&](const char* name) {
    return dynamic_cast<CheckBox*>(Element("CheckBoxPanel")->FindChild(name)->FindChild("CheckBox"))->IsEnabled();
  };
  // Placed from the last option of the list whose third-last and
  // second-last entries swapped: TWO, then GRAD after the gap, then ONE.
  EXPECT_NEAR(place("TWO"), 50.0f * w, 1e-4f);
  EXPECT_NEAR(place("GRAD"), 390.0f * w, 1e-4f);
  EXPECT_NEAR(place("ONE"), 490.0f * w, 1e-4f);
  EXPECT_TRUE(enabled("GRAD"));
  // GRAD was enabled over the volume scheme. After the switch to the surface scheme and one tick
  // for the rebuild it is greyed, while ONE stays usable.
  Send("checkbox_action", "SURFACE", 0.0f, false, true);
  Machine().OnTick(0.016f);
  EXPECT_FALSE(enabled("GRAD"));
  EXPECT_TRUE(enabled("ONE"));
}

// Surface is a render scheme of its own, number 1, and unchecking it returns to scheme 0. Average
// is no scheme and no option: it is the volume scheme with both emission and maximum projection
// off. Region and cut plane belong to the single render, so the menu has to carry them over at a
// switch.
TEST_F(DenseVoxelActionMenuGLTest, SurfaceAndAverageSwitchTheSchemeAndKeepTheRoiAndCutPlane) {
  Open(single_);
  RenderSchemes& schemes = *Main().GetRenderSchemes();
  ASSERT_GE(schemes.GetRenderCount(), 2);
  Render().EnableOption("ROI", true, false);
  // The option may not take on a scheme that lacks it, so the test keeps what was really set and
  // compares with that.
  const bool roi = Render().IsOptionEnabled("ROI");
  const bool cutPlane = Render().IsOptionEnabled("CUT_PLANE");
  GUIElement* row = Element("CheckBoxPanel");

  Send("checkbox_action", "SURFACE", 0.0f, false, true);
  EXPECT_EQ(schemes.GetCurrentRenderID(), 1);
  EXPECT_EQ(Render().IsOptionEnabled("ROI"), roi);
  EXPECT_EQ(Render().IsOptionEnabled("CUT_PLANE"), cutPlane);
  Machine().OnTick(0.016f);
  // The tick rebuilt the window, so the row is fetched again instead of using the pointer from
  // before.
  row = Element("CheckBoxPanel");
  EXPECT_EQ(Render().GetName(), "Surface");
  EXPECT_TRUE(RenderModeChecked(row, "Surface"));
  EXPECT_FALSE(RenderModeChecked(row, "Average"));

  Send("checkbox_action", "SURFACE", 0.0f, false, false);
  EXPECT_EQ(schemes.GetCurrentRenderID(), 0);
  EXPECT_EQ(Render().IsOptionEnabled("ROI"), roi);

  Send("checkbox_action", "AVERAGE", 0.0f, false, true);
  EXPECT_FALSE(Render().IsOptionEnabled("EMISSION"));
  EXPECT_FALSE(Render().IsOptionEnabled("MAXPROJECTION"));
  Machine().OnTick(0.016f);
  row = Element("CheckBoxPanel");
  EXPECT_TRUE(RenderModeChecked(row, "Average"));
  EXPECT_FALSE(RenderModeChecked(row, "Surface"));

  Send("checkbox_action", "EMISSION", 0.0f, false, true);
  // The rest applies where the scheme offers emission. There Average gives up its check as soon as
  // emission is on.
  if (Render().IsOptionEnabled("EMISSION")) {
    Machine().OnTick(0.016f);
    EXPECT_FALSE(RenderModeChecked(Element("CheckBoxPanel"), "Average"));
    EXPECT_TRUE(RenderModeChecked(Element("CheckBoxPanel"), "EMISSION"));
  }
}

// A playing narration drives the render itself, so the click is dropped as a whole: the scheme
// stays, the save icon does not report a change, and no refresh is asked for.
TEST_F(DenseVoxelActionMenuGLTest, WhileANarrationPlaysARenderModeClickChangesNothing) {
  Open(single_);
  services_.narrationState = ActionMenuServices::kNarrationPlaying;
  const glm::vec4 before = Colour("Save icon");
  Send("checkbox_action", "SURFACE", 0.0f, false, true);
  EXPECT_EQ(Main().GetRenderSchemes()->GetCurrentRenderID(), 0);
  EXPECT_EQ(Colour("Save icon"), before);
  EXPECT_FALSE(menu_->IsRefreshRequested());
}

// --- Saving the visualisation settings ---

TEST_F(DenseVoxelActionMenuGLTest, SaveWritesTheSettingsIntoTheProjectAndTheIconTurnsOffWhite) {
  // Saving writes into the project, so this test converts one of its own and leaves the suite's
  // shared projects as they are.
  testing_support::TempFolder own;
  const std::string path = testing_support::ConvertGreyCubeProject(own.Path(), "saved", 1);
  Open(path);
  Send("slider_action", "Opacity", 0.3f);
  EXPECT_EQ(Colour("Save icon"), ProxyColour(Palette("White")));
  // Reads the title of the prompt that is up, or a marker when there is none, so a missing prompt
  // fails with a readable message instead of a null pointer.
  const auto promptTitle = [&] {
    GUIElement* root = Machine().GetPromptRoot();
    auto* title = root != nullptr ? dynamic_cast<Label*>(root->FindChild("promptTitle")) : nullptr;
    return title != nullptr ? title->GetText() : std::string("<no prompt>");
  };
  Send("volaction_save");
  EXPECT_EQ(promptTitle(), "Save visualization settings?");
  NQ::BasicEvents::GUIAction save;
  save.action = "promptOption2";
  // The answer is published under the prompt's own category, because the prompt listens there and
  // not under the menu's.
  core_.GetEventManager()->Publish(save, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
  // The save runs as a task: Update delivers its result and the tick lets the menu react. The loop
  // ends when the icon changes, or after 20 rounds, and then the checks below fail.
  for (int i = 0; i < 20 && Colour("Save icon") != ProxyColour(Palette("OffWhite")); ++i) {
    TaskManager::GetInstance().Update();
    Machine().OnTick(0.016f);
  }
  EXPECT_EQ(Colour("Save icon"), ProxyColour(Palette("OffWhite")));
  EXPECT_EQ(promptTitle(), "Settings saved");
  // The message starts with one second on its timer, and a few ticks of 0.016 s may have passed by
  // now.
  EXPECT_GT(Machine().GetPromptTimer(), 0.6f) << "shown for a second";
  EXPECT_LE(Machine().GetPromptTimer(), 1.0f);

  // The project is opened a second time from its file, so the value checked is the one written and
  // not the one in memory.
  std::unique_ptr<VoxelProject> reopened(OpenVoxelProject(path, false));
  const FloatSlider* opacity = reopened->GetRenderSchemes()->GetCurrentRender()->FindFloatSlider("Opacity");
  ASSERT_NE(opacity, nullptr);
  EXPECT_FLOAT_EQ(opacity->value, 0.3f);
}

// The save question stays up after the menu that asked it closes (its
// project stays open): the answer saves that project, and once the project
// has gone too it does nothing.
TEST_F(DenseVoxelActionMenuGLTest, ASaveAnsweredAfterTheMenuClosedSavesItsProjectStillOpen) {
  testing_support::TempFolder own;
  const std::string path = testing_support::ConvertGreyCubeProject(own.Path(), "saved", 1);
  Open(path);
  Send("slider_action", "Opacity", 0.3f);
  Send("volaction_save");
  Machine().Reset();
  Machine().OnTick(0.016f);
  // The menu went with the stack, so the pointer is cleared. TearDown would otherwise look at it
  // to end the focus mode.
  menu_ = nullptr;
  NQ::BasicEvents::GUIAction save;
  save.action = "promptOption2";
  core_.GetEventManager()->Publish(save, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
  TaskManager::GetInstance().Update();
  std::unique_ptr<VoxelProject> reopened(OpenVoxelProject(path, false));
  const FloatSlider* opacity = reopened->GetRenderSchemes()->GetCurrentRender()->FindFloatSlider("Opacity");
  ASSERT_NE(opacity, nullptr);
  EXPECT_FLOAT_EQ(opacity->value, 0.3f);

  Push();
  Send("volaction_save");
  Machine().Reset();
  Machine().OnTick(0.016f);
  menu_ = nullptr;
  // The question is still waiting when its project goes. The answer must then find nothing to
  // save, and the test only needs the call to return.
  core_.SetProject(nullptr);
  core_.GetEventManager()->Publish(save, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
  TaskManager::GetInstance().Update();
}

// --- Channel state across sliders ---

TEST_F(DenseVoxelActionMenuGLTest, WithChannelFourSelectedBrightnessShowsItsOwnSlider) {
  testing_support::TempFolder own;
  Open(testing_support::ConvertGreyCubeProject(own.Path(), "four", 4));
  // The brightness slider has three components, so a fourth channel has a single-value slider of
  // its own, found under this name.
  FloatSlider* fourth = Render().FindFloatSlider("Brightness  Ch. 4");
  ASSERT_NE(fourth, nullptr);
  fourth->value = 1.0f;
  Main().SetChannelControlState(VoxelProject::kChannel4);
  Rebuild();
  EXPECT_TRUE(Shown("Channel4Button"));
  EXPECT_TRUE(Checked("Channel4CheckBox"));
  GUIElement* label = menu_->GetSliderValueLabel("Brightness  Ch. 4");
  ASSERT_NE(label, nullptr);
  // The label is registered under both names, so code that knows the plain name Brightness updates
  // it as well.
  EXPECT_EQ(label, menu_->GetSliderValueLabel("Brightness"));
  EXPECT_EQ(dynamic_cast<Label*>(label)->GetText(), FormatSliderValue(*fourth));
  // The widget keeps the plain name Brightness but shows the fourth channel's value.
  EXPECT_FLOAT_EQ(SliderOf("Brightness").GetValue(), 1.0f);
}

// Moving a slider of a channel that is off is taken as a wish to see it. The box is checked again
// and the saved threshold comes back before the new contrast is looked at. Dragging brightness
// down to its minimum has the opposite effect, because that value is what marks a channel as off.
TEST_F(DenseVoxelActionMenuGLTest, MovingASliderOfASwitchedOffChannelSwitchesItBackOn) {
  Open(three_);
  Main().SetChannelControlState(VoxelProject::kChannel2);
  Rebuild();
  Vec4Slider* low = Render().GetVec4Slider("RGBA Threshold Low");
  ASSERT_NE(low, nullptr);
  const float threshold = low->value[1];
  SendChannelBox(1, false, 0.0f);
  ASSERT_FALSE(Checked("Channel2CheckBox"));
  ASSERT_FLOAT_EQ(low->value[1], -4.0f);
  Send("slider_action", "Contrast", 2.0f);
  EXPECT_TRUE(Checked("Channel2CheckBox"));
  EXPECT_FLOAT_EQ(low->value[1], threshold) << "the threshold comes back";
  EXPECT_FLOAT_EQ(Render().GetVec4Slider("Contrast")->value[1], 2.0f);
  const float minimum = Render().GetVec3Slider("Brightness")->min[1];
  Send("slider_action", "Brightness", minimum);
  EXPECT_FALSE(Checked("Channel2CheckBox")) << "brightness at its minimum reads as off";
}

// --- Releases, the surface scheme's colour map and the drawn row and list ---

TEST_F(DenseVoxelActionMenuGLTest, OnlyAReleaseOfAnotherSliderThanOpacityOrQualityAsksForAHistogram) {
  Open(single_);
  OctreeDriver& octree = *Main().GetOctree();
  std::string other;
  // The loop keeps the last slider that is neither of the two exceptions, so the test works with
  // whatever the scheme offers.
  for (const FloatSlider& slider : Render().GetFloatVect())
    if (slider.name != "Opacity" && slider.name != "Quality") other = slider.name;
  ASSERT_FALSE(other.empty());
  for (const char* name : {"Opacity", "Quality"}) {
    if (Render().FindFloatSlider(name) == nullptr) continue;
    // The flag is cleared by hand before each event, so a request left over from an earlier one
    // cannot be taken for a new one.
    octree.SetCreateHistogram(false);
    Send("slider_action", name, 0.3f);
    EXPECT_FALSE(octree.GetCreateHistogram()) << name;
  }
  octree.SetCreateHistogram(false);
  // The slider's present value is sent again, so the outcome depends on the drag flag and not on a
  // changed value.
  Send("slider_action", other, Render().FindFloatSlider(other)->value, true);
  EXPECT_FALSE(octree.GetCreateHistogram()) << "not while " << other << " is dragged";
  Send("slider_action", other, Render().FindFloatSlider(other)->value, false);
  EXPECT_TRUE(octree.GetCreateHistogram()) << other;
}

// The colour map is an option of whichever scheme is current. Switching it on or off must not lead
// back to scheme 0, as unchecking Surface does.
TEST_F(DenseVoxelActionMenuGLTest, TheColourMapOfTheSurfaceSchemeChangesThereAndStaysOnIt) {
  Open(single_);
  RenderSchemes& schemes = *Main().GetRenderSchemes();
  ASSERT_GE(schemes.GetRenderCount(), 2);
  Send("checkbox_action", "SURFACE", 0.0f, false, true);
  ASSERT_EQ(schemes.GetCurrentRenderID(), 1);
  GiveColourMapOption(Render());
  Render().EnableOption("COLORMAP", false, false);
  Send("checkbox_action", "COLORMAP", 0.0f, false, true);
  EXPECT_EQ(schemes.GetCurrentRenderID(), 1);
  EXPECT_TRUE(Render().IsOptionEnabled("COLORMAP"));
  Send("checkbox_action", "COLORMAP", 0.0f, false, false);
  EXPECT_EQ(schemes.GetCurrentRenderID(), 1);
  EXPECT_FALSE(Render().IsOptionEnabled("COLORMAP"));
}

// In focus a channel slider's histogram draws each channel's bins in that
// channel's colour: channel 0 has a voxel at each level of the lower half
// of the intensities, channel 1 at each of the upper half.
TEST_F(DenseVoxelActionMenuGLTest, InFocusAChannelSlidersHistogramDrawsEachChannelInItsColour) {
  testing_support::TempFolder own;
  core_.SetProject(OpenVoxelProject(testing_support::ConvertGreyCubeProject(own.Path(), "bars", 2), false));
  // After the project's own estimate has been stored.
  TaskManager::GetInstance().WaitForAll();
  TaskManager::GetInstance().Update();
  std::vector<glm::vec4> bins(256, glm::vec4(0.0f));
  // Levels 0 to 127 count for channel 0 and 128 to 255 for channel 1, one voxel each. The left
  // half of the histogram so belongs to one colour and the right half to the other.
  for (size_t bin = 0; bin < bins.size(); ++bin) bins[bin][bin < 128 ? 0 : 1] = 1.0f;
  Main().GetProjectFile().GetDBAccessor().PutVec4List("estimatedHistogram", bins);
  Push();
  menu_->IsolateSlider("Brightness", true);
  GUIElement* histogram = SliderHistogram(Element("ChannelSliders"), "Brightness");
  ASSERT_NE(histogram, nullptr);
  Frame();
  ASSERT_TRUE(histogram->IsVisible());
  // Drawn alone (the slider crossing it hides the middle of its bars in the
  // menu), low in its bars: a level's share of 1/128 draws an eighth of the
  // height.
  const testing_support::GLPixels pixels = target_.Draw(histogram);
  const glm::vec2 centre = histogram->GetCenter();
  const glm::vec2 half = histogram->GetHalfSize();
  const glm::mat4 colours = Main().GetColorMatrix();
  for (int channel : {0, 1}) {
    // The probes lie a quarter and three quarters across, near levels 64 and 192, and at 5 per
    // cent of the height. That is inside bars that reach an eighth of it.
    const glm::vec2 probe(centre.x + half.x * (channel == 0 ? -0.5f : 0.5f), centre.y - half.y * 0.9f);
    const Rgba drawn = target_.At(pixels, probe);
    EXPECT_TRUE(NearColour(drawn, glm::clamp(colours[channel], 0.0f, 1.0f)))
        << "channel " << channel << ": " << int(drawn[0]) << " " << int(drawn[1]) << " " << int(drawn[2]);
  }
  // If the two channels had the same colour, the checks above could not tell them apart.
  EXPECT_NE(colours[0], colours[1]);
}

// A slider's histogram shows the project's estimate of its voxels' levels
// as the tablet's histogram shows them: each bar's height the share of the
// voxels at that level on the display scale (log2(100 share + 1) /
// log2(101)), for 8-bit, 16-bit and float samples alike. The layered cube
// holds half its voxels at level 40, a quarter at 100 and an eighth each
// at 160 and 220; every other level is empty.
TEST_F(DenseVoxelActionMenuGLTest, ASlidersHistogramBarsShowTheShareOfTheVoxelsAtEachLevel) {
  for (const ProjectIO::DataType type : {ProjectIO::UINT8, ProjectIO::UINT16, ProjectIO::FLOAT}) {
    SCOPED_TRACE(type);
    testing_support::TempFolder own;
    core_.SetProject(OpenVoxelProject(testing_support::ConvertLayeredProject(own.Path(), "layers", 2, type), false));
    // After the project's own estimate has been stored.
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().Update();
    Push();
    menu_->IsolateSlider("Brightness", true);
    GUIElement* const sliders = Element("ChannelSliders");
    ASSERT_NE(sliders, nullptr);
    GUIElement* const histogram = SliderHistogram(sliders, "Brightness");
    ASSERT_NE(histogram, nullptr);
    Frame();
    ASSERT_TRUE(histogram->IsVisible());
    // Drawn alone: the slider crossing it hides the middle of its bars in
    // the menu.
    const testing_support::GLPixels pixels = target_.Draw(histogram);
    const glm::vec2 centre = histogram->GetCenter();
    const glm::vec2 half = histogram->GetHalfSize();
    // The height of the bar at `level`: the highest lit point of its column
    // as a share of the histogram's height.
    const auto barHeight = [&](int level) {
      // A level's column is one 256th of the width, and the half added aims at its middle: level
      // 40 lies at 40.5 / 256, about 16 per cent from the left edge.
      const float x = centre.x + half.x * ((static_cast<float>(level) + 0.5f) / 128.0f - 1.0f);
      float top = 0.0f;
      // The column is probed from the bottom to the top in steps of one per cent. The highest lit
      // point counts, so a dark spot lower down does not shorten the bar.
      for (int step = 0; step <= 100; ++step) {
        const float share = static_cast<float>(step) / 100.0f;
        const Rgba drawn = target_.At(pixels, glm::vec2(x, centre.y - half.y + 2.0f * half.y * share));
        if (drawn[0] + drawn[1] + drawn[2] > 150) top = share;
      }
      return top;
    };
    std::array<float, 4> heights{};
    for (int layer = 0; layer < 4; ++layer) {
      const float share = static_cast<float>(testing_support::kLayerVoxels[layer]) / 512.0f;
      // Half of the voxels gives log2(51) / log2(101), about 0.85, a quarter about 0.71 and an
      // eighth about 0.56. The tolerance of 0.05 is smaller than the distance between these
      // heights.
      const float expected = std::log2(100.0f * share + 1.0f) / std::log2(101.0f);
      heights[layer] = barHeight(testing_support::kLayerLevels[layer]);
      EXPECT_NEAR(heights[layer], expected, 0.05f) << "level " << testing_support::kLayerLevels[layer];
    }
    EXPECT_GT(heights[0], heights[1]) << "half the voxels above a quarter";
    EXPECT_GT(heights[1], heights[2]) << "a quarter above an eighth";
    EXPECT_LT(barHeight(70), 0.05f) << "an empty level";
    // The menu and the project are dropped before the loop's own folder with the project's files
    // goes out of scope.
    Machine().PopState();
    core_.SetProject(nullptr);
  }
}

// Items cloned from one template could end up sharing one material, and then each strip would show
// the texture set last. The test therefore checks the material instances and textures first, and
// the drawn colours after that.
TEST_F(DenseVoxelActionMenuGLTest, EveryPaletteItemDrawsItsOwnStrip) {
  Open(single_);
  ThreePalettes palettesInCatalogue;
  *Main().GetRenderSchemes() = RenderSchemes();
  GiveColourMapOption(Render());
  Render().EnableOption("COLORMAP", true, false);
  Rebuild();
  GUIElement* list = Element("LUTList");
  const std::map<std::string, NQ::TexturePtr>& palettes = Main().GetRenderSchemes()->GetPaletteTextures();
  ASSERT_EQ(list->GetChildCount(), palettes.size());
  size_t i = 0;
  std::vector<NQ::MaterialInstance*> seen;
  for (const auto& [name, texture] : palettes) {
    const NQ::MaterialInstancePtr& material = list->GetChild(i++)->GetRenderProxy().GetMaterial();
    ASSERT_NE(material, nullptr) << name;
    ASSERT_EQ(material->GetTextures().size(), 1u) << name;
    EXPECT_EQ(material->GetTextures()[0], texture) << name;
    // The addresses met so far are collected, so a material shared with an earlier item is found.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), material.get()), 0) << "an instance of its own: " << name;
    seen.push_back(material.get());
  }
  // Drawn, each strip shows its palette's colour inside the list's clip.
  Frame();
  const testing_support::GLPixels pixels = Frame();
  const glm::vec2 listTop = list->GetCenter() + glm::vec2(0.0f, list->GetHalfSize().y);
  const glm::vec2 listBottom = list->GetCenter() - glm::vec2(0.0f, list->GetHalfSize().y);
  for (size_t item = 0; item < 3; ++item) {
    const glm::vec2 centre = list->GetChild(item)->GetCenter();
    // An item outside the list's clip would not be drawn, and its pixel would say nothing about
    // the strip.
    ASSERT_TRUE(centre.y < listTop.y && centre.y > listBottom.y) << "item " << item << " in view";
    const Rgba drawn = target_.At(pixels, centre);
    EXPECT_TRUE(NearRgba(drawn, ThreePalettes::kColours[item]))
        << "item " << item << ": " << int(drawn[0]) << " " << int(drawn[1]) << " " << int(drawn[2]);
  }
}

// Each mode's box has its own material with its own icon, and being checked shows as a frame in
// the box's colour. The test reads one pixel near the left edge of both boxes, first over the
// volume scheme and then over the surface scheme, so each box is seen once with the frame and once
// without it.
TEST_F(DenseVoxelActionMenuGLTest, TheRenderModeBoxesDrawTheirIconsWithTheirOwnMaterials) {
  Open(single_);
  GUIElement* row = Element("CheckBoxPanel");
  ASSERT_NE(row, nullptr);
  GUIElement* surface = row->FindChild("Surface")->FindChild("CheckBox");
  GUIElement* average = row->FindChild("Average")->FindChild("CheckBox");
  const NQ::MaterialInstancePtr& surfaceMaterial = surface->GetRenderProxy().GetMaterial();
  const NQ::MaterialInstancePtr& averageMaterial = average->GetRenderProxy().GetMaterial();
  ASSERT_TRUE(surfaceMaterial != nullptr && averageMaterial != nullptr);
  EXPECT_NE(surfaceMaterial, averageMaterial);
  ASSERT_EQ(surfaceMaterial->GetTextures().size(), 1u);
  EXPECT_EQ(surfaceMaterial->GetTextures()[0], NQ::TextureManager::GetInstance().GetTexture("surface_icon.pvr", true));
  EXPECT_EQ(averageMaterial->GetTextures()[0], NQ::TextureManager::GetInstance().GetTexture("average_icon.pvr", true));
  // Average is checked over the volume scheme without emission or maximum
  // projection: its frame shows in the box's colour.
  Render().EnableOption("EMISSION", false, false);
  Render().EnableOption("MAXPROJECTION", false, false);
  Frame();
  const testing_support::GLPixels pixels = Frame();
  ASSERT_TRUE(dynamic_cast<CheckBox*>(average)->IsChecked());
  // Inside the frame the box draws a little in from its edge.
  const auto rim = [](GUIElement* box) { return box->GetCenter() - glm::vec2(box->GetHalfSize().x * 0.9f, 0.0f); };
  EXPECT_TRUE(NearColour(target_.At(pixels, rim(average)), average->GetRenderProxy().GetColor()));
  EXPECT_FALSE(NearColour(target_.At(pixels, rim(surface)), surface->GetRenderProxy().GetColor()));

  // Over the surface scheme the Surface box is the framed one.
  Send("checkbox_action", "SURFACE", 0.0f, false, true);
  Frame();
  const testing_support::GLPixels onSurface = Frame();
  // The switch of scheme rebuilt the row, so the cells and their boxes are looked up again before
  // their positions are used.
  row = Element("CheckBoxPanel");
  surface = row->FindChild("Surface")->FindChild("CheckBox");
  average = row->FindChild("Average")->FindChild("CheckBox");
  ASSERT_TRUE(dynamic_cast<CheckBox*>(surface)->IsChecked());
  EXPECT_TRUE(NearColour(target_.At(onSurface, rim(surface)), surface->GetRenderProxy().GetColor()));
  EXPECT_FALSE(NearColour(target_.At(onSurface, rim(average)), average->GetRenderProxy().GetColor()));
}

}  // namespace
