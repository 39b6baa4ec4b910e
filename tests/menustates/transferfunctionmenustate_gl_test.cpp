// The transfer-function editor over an opened (converted) project, its
// window drawn into the menu view of an initialised virtual display:
// opacity points added, moved and removed by histogram events, the lock
// against peers while the pointer is held, colour points on the slider,
// the drag focus, the late histogram, the colour picker read back from the
// drawn view and the preset menu over a user file.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/exponential.hpp>

#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/renderschemes/transferfunction.h"
#include "foundation/voxels/statistics/volumestatistics.h"
#include "keyframes/keyframemanager.h"
#include "menustates/demomodemenustate.h"
#include "menustates/menustatemachine.h"
#include "menustates/transferfunctionmenustate.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqgui/guidraggable.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guimultislider.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqshader/nqshader.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/coveringkeyframe.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using TransferMenuOpacities = std::vector<TransferFunction::OpacityPoint>;

// Seven presets of a user's file: upper case before lower case, and ones
// only this user has.
constexpr const char* kUserPresets = R"({
  "Zeta": {"colors": [{"step": 0.0, "color": [1, 0, 0]}], "opacity": [{"step": 0.5, "value": 0.5}]},
  "alpha": {"colors": [], "opacity": [{"step": 0.2, "value": 0.1}]},
  "b": {"colors": [], "opacity": []}, "c": {"colors": [], "opacity": []},
  "d": {"colors": [], "opacity": []}, "e": {"colors": [], "opacity": []},
  "f": {"colors": [{"step": 0.1, "color": [0, 1, 0]}, {"step": 0.9, "color": [0, 0, 1]}],
        "opacity": [{"step": 0.3, "value": 0.7}]}
})";
// One more, with a step that is not a number.
constexpr const char* kUserPresetsWithBroken = R"({
  "Broken": {"colors": [], "opacity": [{"step": ["x"], "value": 0.5}]},
  "f": {"colors": [{"step": 0.1, "color": [0, 1, 0]}, {"step": 0.9, "color": [0, 0, 1]}],
        "opacity": [{"step": 0.3, "value": 0.7}]},
  "Zeta": {"colors": [{"step": 0.0, "color": [1, 0, 0]}], "opacity": [{"step": 0.5, "value": 0.5}]}
})";

// The GL context, the temporary folder and the converted cube project are made once and shared,
// while each test gets its own Core, event manager, display and state machine. A test calls Open,
// or Push when it has set the project itself, and then sends events through the event manager as
// the window would. Changes that appear at an update or in the drawn view need a call to Frame
// before they are checked.
class TransferFunctionMenuGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_context = new testing_support::HiddenGLContext;
    s_folder = new testing_support::TempFolder;
    s_cube = new std::string(testing_support::ConvertGreyCubeProject(s_folder->Path(), "cube", 1));
  }
  static void TearDownTestSuite() {
    // Background tasks must be finished before the folder with the project files and the GL
    // context go away. The three objects are then deleted in the reverse order of their creation.
    TaskManager::GetInstance().WaitForAll();
    delete s_cube;
    delete s_folder;
    delete s_context;
  }

  void SetUp() override {
    // A fatal failure here keeps the test body from running without a usable context.
    ASSERT_TRUE(s_context->Valid());
    archive_ = testing_support::MountTestDataArchive();
    ASSERT_NE(archive_, nullptr);
    // The current program is recorded for the whole class of shaders, so it would carry over from
    // one test to the next. TearDown clears it again.
    NQ::Shader::ResetCurrentProgram();
    testing_support::UseArchiveResourceFolders();
    display_.Init(&core_, nullptr, 2, 2, glm::vec2(1.175f, 0.4f), 0.5f, glm::ivec2(0));
    machine_ = std::make_unique<MenuStateMachine>(&display_);
    machine_->InjectServices(&core_, &events_, nullptr);
  }
  void TearDown() override {
    machine_->Reset();
    // States that leave the stack are dealt with at a tick, so one follows the Reset while the
    // display, the Core and the event manager still exist.
    machine_->OnTick(0.0f);
    machine_.reset();
    // Tasks may still be working for the project, so they are awaited before the members, the Core
    // among them, are destroyed.
    TaskManager::GetInstance().WaitForAll();
    // The loader is a singleton, and a root path left in it would reach the tests that follow.
    GUILoader::GetInstance().SetRootPath("");
    NQ::Shader::ResetCurrentProgram();
  }

  // Opens the cube as the Core's project, pushes the editor with the menu
  // open and draws one frame (which lays the window out).
  void Open() {
    // The project goes to the Core as a bare pointer, and the fixture does not delete it.
    auto* project = new VoxelProject;
    project->Init();
    project->OpenProjectFile(s_cube->c_str(), false, false);
    core_.SetProject(project);
    Push();
  }
  // The editor over the root state, the menu open, one frame drawn.
  void Push() {
    // A state below the editor gives the machine something to return to when the editor closes.
    machine_->PushState<DemoModeMenuState>();
    // Every Push replaces this pointer. After a Reset or a pop followed by a tick, the old value
    // may be compared but not followed.
    menu_ = machine_->PushState<TransferFunctionMenuState>();
    ASSERT_NE(menu_, nullptr);
    ASSERT_NE(menu_->GetGUIRoot(), nullptr);
    machine_->SetIsMenuOpen(true, false);
    Frame();
  }
  // The tick updates the states and the pre-render hook then draws the views, so the order matters
  // to a test that reads pixels or positions. The check at the end catches a GL error from any
  // call made since the last time errors were read.
  void Frame() {
    machine_->OnTick(0.016f);
    machine_->OnUIPreRender();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  VoxelProject& Project() { return *core_.GetCurrentProject(); }
  TransferFunction& Function() { return *menu_->GetTransferFunction(); }
  GUIElement* Element(const std::string& name) { return menu_->GetGUIRoot()->FindChild(name); }
  // The name has to exist in the window, because the result of the lookup is used without a check.
  // Tests that ask whether an element exists use Element.
  bool Visible(const std::string& name) { return Element(name)->IsVisible(); }
  // This is for elements that are widgets; on a plain element the cast would give null.
  bool Active(GUIElement* element) { return dynamic_cast<GUIWidget*>(element)->IsActive(); }

  // Events take the route through the event manager with the menu mask, so the tests also cover
  // the machine passing them on to the editor.
  void Publish(NQ::BasicEvents::GUIAction event) { events_.Publish(event, MenuStateMachine::kMenuEventMask); }
  void Action(const std::string& action, const std::string& argument = "") {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    event.inProgress = false;
    Publish(event);
  }
  // Where (u, v) of the histogram's unit square lies in the layout.
  glm::vec2 OnHistogram(float u, float v) {
    GUIElement* histogram = Element("TransferFunctionHistogram");
    // This is the inverse of the editor's mapping to the unit square. With a centre of (0.5, -0.2)
    // and a half size of (1.0, 0.4) the corner is (-0.5, -0.6), and (0.25, 0.75) lands on (0, 0).
    // The window must have been laid out, or the centre and the size mean nothing.
    const glm::vec2 corner = histogram->GetCenter() - histogram->GetHalfSize();
    return corner + 2.0f * histogram->GetHalfSize() * glm::vec2(u, v);
  }
  // A histogram event at (u, v) of its unit square.
  void Histogram(float u, float v, bool pressed) {
    const glm::vec2 at = OnHistogram(u, v);
    NQ::BasicEvents::GUIAction event;
    event.action = "dragHistogram";
    event.value = at.x;
    event.value2 = at.y;
    // In progress means that the button is held, so a full click takes two calls, one with true
    // and one with false.
    event.inProgress = pressed;
    Publish(event);
  }
  // Writes to the function directly and keeps its colour points. The editor takes no part in this,
  // so its colour table and shaders are not brought up to date by the call itself.
  void SetOpacities(const TransferMenuOpacities& points) { Function().SetPoints(Function().GetColorPoints(), points); }
  static void ExpectPoints(const TransferMenuOpacities& actual, const TransferMenuOpacities& expected, const std::string& what) {
    // A different count ends the helper before the loop can index past the shorter list. It does
    // not end the calling test, which goes on with its next line.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
      EXPECT_NEAR(actual[i].first, expected[i].first, 1e-4f) << what << ", point " << i;
      EXPECT_NEAR(actual[i].second, expected[i].second, 1e-4f) << what << ", point " << i;
    }
  }
  // The value of a vec4 uniform of the element's program, as GL holds it.
  glm::vec4 ProgramVec4(const std::string& element, const std::string& uniform) {
    NQ::Shader* shader = Element(element)->GetRenderProxy().GetMaterial()->GetShader();
    // The value stays at -1 when the uniform is not found, which no colour or histogram value
    // would match. Array elements are asked for by their full name, such as "u_colors[255]".
    glm::vec4 value(-1.0f);
    const GLint location = glGetUniformLocation(shader->GetProgramId(), uniform.c_str());
    EXPECT_NE(location, -1) << uniform;
    if (location != -1) glGetUniformfv(shader->GetProgramId(), location, &value[0]);
    return value;
  }
  // Has to be called before Open if the editor is to start with these presets. The path lies in
  // the redirected folders, so the real user's file is not touched.
  void WriteUserPresets(const std::string& text) {
    const auto file = NQ::FileSystem::GetAbsolutePath(TransferFunctionPresets::kUserFile, NQ::Location::ProgramData);
    ASSERT_TRUE(NQ::Storage::Current().CreateFolders(file.parent_path()));
    ASSERT_TRUE(NQ::Storage::Current().WriteWholeFile(file, text));
  }
  // The pointers are good until the page is rebuilt, so the tests collect them again after a page
  // change and a Frame.
  std::vector<GUIElement*> PresetButtons() {
    std::vector<GUIElement*> buttons;
    Element("PresetWindow")->ForEachChild([&](GUIElement* button) { buttons.push_back(button); });
    return buttons;
  }

  static testing_support::HiddenGLContext* s_context;
  static testing_support::TempFolder* s_folder;
  static std::string* s_cube;

  // Declared first, so the folders are redirected before the Core is constructed and restored
  // after it is destroyed.
  testing_support::RedirectedUserFolders folders_;
  std::unique_ptr<testing_support::ScopedMount> archive_;
  Core core_;
  NQ::EventManager events_;
  VirtualDisplay display_;
  // The machine holds pointers to the three members above, so it is declared after them and
  // TearDown destroys it explicitly.
  std::unique_ptr<MenuStateMachine> machine_;
  TransferFunctionMenuState* menu_ = nullptr;
};

testing_support::HiddenGLContext* TransferFunctionMenuGLTest::s_context = nullptr;
testing_support::TempFolder* TransferFunctionMenuGLTest::s_folder = nullptr;
std::string* TransferFunctionMenuGLTest::s_cube = nullptr;

TEST_F(TransferFunctionMenuGLTest, LoadsTheWindowWithEveryNamedElementAndTheMainPanelInFront) {
  Open();
  EXPECT_EQ(menu_->GetID(), IState::kTransferFunctionState);
  EXPECT_TRUE(menu_->ShowsMenuPanel());
  for (const char* name :
       {"Background", "body", "TransferFunctionMenu", "TransferFunctionHistogram", "ColorSlider",
        "RemoveOpacityAnchorLabel", "TransferFunctionColorMenu", "ColorMenuBackground", "EditSliderButtons",
        "EditColorPreview", "EditColorLabels", "AddButton", "ColorPicker", "ColorPickerCursor", "HueSlider",
        "ColorPreview", "TransferFunctionPresetMenu", "PresetWindow", "PresetOptions"}) {
    EXPECT_NE(Element(name), nullptr) << name;
  }
  EXPECT_TRUE(Visible("TransferFunctionMenu"));
  EXPECT_FALSE(Visible("TransferFunctionColorMenu"));
  EXPECT_FALSE(Visible("TransferFunctionPresetMenu"));
  EXPECT_FALSE(Visible("RemoveOpacityAnchorLabel"));
  EXPECT_FALSE(Visible("PresetOptions")) << "no preset is current";
  EXPECT_EQ(menu_->GetPresets().GetNames().size(), 5u) << "the built-in defaults became the user's file";
  EXPECT_TRUE(NQ::FileSystem::IsFile(TransferFunctionPresets::kUserFile, NQ::Location::ProgramData));

  // The machine builds the editor by its id, for a push and, paused, for
  // a narration's mirror.
  EXPECT_NE(dynamic_cast<TransferFunctionMenuState*>(machine_->PushState(IState::kTransferFunctionState)), nullptr);
  machine_->UpdateNarrationMenuState(IState::kTransferFunctionState);
  auto* mirrored = dynamic_cast<TransferFunctionMenuState*>(machine_->GetNarrationMenuState());
  ASSERT_NE(mirrored, nullptr);
  EXPECT_TRUE(mirrored->IsPaused());
  EXPECT_NE(mirrored->GetGUIRoot(), nullptr);
}

// Without a recorder of its own the editor records into the Core's key
// frames (the fixture's Core has none; this test's has every service):
// each change of the function (the first comes with the window) retakes
// the world state into the user track's key frame that covers the current
// time, while key frames are on.
TEST_F(TransferFunctionMenuGLTest, AnEditIsRecordedInTheKeyFrameCoveringTheCurrentTime) {
  Core core(glm::ivec2(96, 96), true, false);
  // The machine now points at a Core that lives only as long as this test, which is why the
  // fixture's own is put back at the end.
  machine_->InjectServices(&core, &events_, nullptr);
  auto* project = new VoxelProject;
  project->Init();
  project->OpenProjectFile(s_cube->c_str(), false, false);
  core.SetProject(project);
  const testing_support::CoveringKeyFrame keyFrame(core);
  // The same push is done twice, first with key frames off and then with them on, so the switch is
  // the one difference between the two results.
  Push();
  EXPECT_FALSE(keyFrame.TookLiveState()) << "key frames off";
  machine_->PopState();
  core.GetKeyFrameManager()->SetAreKeyFramesActive(true);
  Push();
  EXPECT_TRUE(keyFrame.TookLiveState());
  // The states are let go while the local Core still exists, and only then does the machine get
  // the fixture's Core back.
  machine_->Reset();
  machine_->OnTick(0.0f);
  machine_->InjectServices(&core_, &events_, nullptr);
}

// The opened project's octree has not run a histogram pass yet.
TEST_F(TransferFunctionMenuGLTest, TheLateHistogramIsWrittenOnceByTheFirstUpdateThatFindsIt) {
  Open();
  int refreshes = 0;
  // The recorder runs on each change the editor reports, so counting its calls shows how often the
  // histogram was written. It is set after Open and so misses the change that comes with the
  // window.
  menu_->SetKeyFrameRecorder([&] { ++refreshes; });
  EXPECT_TRUE(menu_->IsWaitingForHistogram());
  EXPECT_TRUE(Project().GetOctree()->GetCreateHistogram()) << "the computation was asked for";
  EXPECT_EQ(ProgramVec4("TransferFunctionHistogram", "u_histogram[0]"), glm::vec4(0.0f));
  Frame();
  EXPECT_EQ(refreshes, 0) << "still computing";

  // One counter is filled and the rest stay zero, so bin 10 is the one to look for in the shader.
  std::vector<uint32_t> counters(2 * VolumeStatistics::kDisplayBins + 1, 0);
  counters[10] = 64;
  VolumeStatistics::HistogramSums sums(VolumeStatistics::kDisplayBins);
  ASSERT_TRUE(sums.Add(counters, 1, {1.0}));
  // The sums are given to the octree as the result of a finished pass, so the test need not wait
  // for the real computation.
  Project().GetOctree()->FinishHistogramPass(sums);
  const std::vector<glm::vec4> bins = Project().GetOctree()->GetHistogram();
  ASSERT_GT(bins[10].x, 0.0f);
  // This frame finds the histogram, writes it to the shader and ends the waiting. The frame after
  // it must leave the count at 1.
  Frame();
  EXPECT_FALSE(menu_->IsWaitingForHistogram());
  EXPECT_EQ(refreshes, 1);
  EXPECT_FLOAT_EQ(ProgramVec4("TransferFunctionHistogram", "u_histogram[10]").x, bins[10].x);
  Frame();
  EXPECT_EQ(refreshes, 1) << "once";

  // Opened again over the finished histogram, the editor writes it at once.
  machine_->Reset();
  // Reset dropped the old editor and this makes a new one, so the checks below read the new state
  // through menu_.
  Push();
  EXPECT_FALSE(menu_->IsWaitingForHistogram());
  EXPECT_FLOAT_EQ(ProgramVec4("TransferFunctionHistogram", "u_histogram[10]").x, bins[10].x);
}

TEST_F(TransferFunctionMenuGLTest, APressAwayFromEveryPointAddsOneAndHoldingThePointerMovesIt) {
  Open();
  Histogram(0.3f, 0.4f, true);
  ExpectPoints(Function().GetOpacityPoints(), {{0.3f, 0.4f}}, "the first press adds a point there");
  // The pointer has moved about 0.06 from the point, and the count stays at one because the held
  // point is moved along with it.
  Histogram(0.33f, 0.45f, true);
  ExpectPoints(Function().GetOpacityPoints(), {{0.33f, 0.45f}}, "held, the pointer moves it");
  // The release carries a position too, and the point ends there and not where the last move left
  // it.
  Histogram(0.35f, 0.45f, false);
  ExpectPoints(Function().GetOpacityPoints(), {{0.35f, 0.45f}}, "the release puts it down");
  // Just outside the radius of the first point a press adds another.
  Histogram(0.35f, 0.56f, true);
  ExpectPoints(Function().GetOpacityPoints(), {{0.35f, 0.45f}, {0.35f, 0.56f}}, "0.11 away");
  Histogram(0.35f, 0.56f, false);
  // Outside the square the position is clamped.
  Histogram(1.5f, -0.5f, true);
  ExpectPoints(Function().GetOpacityPoints(), {{0.35f, 0.45f}, {0.35f, 0.56f}, {1.0f, 0.0f}}, "clamped");
}

// Through the window's own widget: the cursor's moves while the button is
// held reach the editor as histogram drags, the release as the last one.
TEST_F(TransferFunctionMenuGLTest, ACursorDraggedOverTheHistogramAddsAndMovesAPoint) {
  Open();
  // Button events carry no position, so the cursor has to be moved over the histogram before the
  // button goes down.
  const auto cursor = [&](glm::vec2 at) {
    NQ::BasicEvents::GUICursorMove move;
    move.x = at.x;
    move.y = at.y;
    events_.Publish(move, MenuStateMachine::kMenuEventMask);
  };
  const auto button = [&](bool pressed) {
    NQ::BasicEvents::GUICursorButton press;
    press.pressed = pressed;
    events_.Publish(press, MenuStateMachine::kMenuEventMask);
  };
  cursor(OnHistogram(0.3f, 0.4f));
  button(true);
  // Pressing alone adds nothing; the point appears at the position of this move, 0.31, and not
  // where the button went down at 0.3.
  cursor(OnHistogram(0.31f, 0.4f));
  ExpectPoints(Function().GetOpacityPoints(), {{0.31f, 0.4f}}, "the first move while held adds the point");
  EXPECT_TRUE(Function().GetIsEditing()) << "locked while held";
  cursor(OnHistogram(0.35f, 0.45f));
  // The release has no position of its own, so the point stays at the last move's (0.35, 0.45). It
  // also lifts the lock.
  button(false);
  ExpectPoints(Function().GetOpacityPoints(), {{0.35f, 0.45f}}, "moved, and put down where released");
  EXPECT_FALSE(Function().GetIsEditing());
}

TEST_F(TransferFunctionMenuGLTest, AFastDragThatLeavesTheRadiusKeepsMovingTheSamePoint) {
  Open();
  SetOpacities({{0.2f, 0.2f}, {0.9f, 0.9f}});
  // This is 0.02 from the first point, near enough to grab it.
  Histogram(0.22f, 0.2f, true);
  ExpectPoints(Function().GetOpacityPoints(), {{0.22f, 0.2f}, {0.9f, 0.9f}}, "grabbed");
  // The new position is sqrt(0.28² + 0.25²), about 0.38, from the point, far outside the radius
  // within which a press grabs. It still moves because the editor remembers the grabbed point
  // between events and does not search again while the pointer is held.
  Histogram(0.5f, 0.45f, true);
  ExpectPoints(Function().GetOpacityPoints(), {{0.5f, 0.45f}, {0.9f, 0.9f}}, "a jump of 0.38 still moves it");
  EXPECT_FALSE(display_.IsViewVisible(VirtualDisplay::kNavigationBar));
  Histogram(0.5f, 0.45f, false);
  ExpectPoints(Function().GetOpacityPoints(), {{0.5f, 0.45f}, {0.9f, 0.9f}}, "released");
  // Without a press before it, a press far from both adds a point.
  Histogram(0.5f, 0.9f, true);
  EXPECT_EQ(Function().GetOpacityPoints().size(), 3u);
}

TEST_F(TransferFunctionMenuGLTest, InRemoveModeOnlyAReleaseOverAPointRemovesItAndEndsTheMode) {
  Open();
  // The function has no opacity points yet, so the mode must not start.
  Action("removeOpacityAnchor");
  EXPECT_FALSE(menu_->IsRemoveMode()) << "nothing to remove";
  EXPECT_FALSE(Visible("RemoveOpacityAnchorLabel"));

  SetOpacities({{0.2f, 0.2f}, {0.8f, 0.8f}});
  Action("removeOpacityAnchor");
  ASSERT_TRUE(menu_->IsRemoveMode());
  EXPECT_TRUE(Visible("RemoveOpacityAnchorLabel"));
  // Both points are about 0.42 away, out of reach for the press and for the release.
  Histogram(0.5f, 0.5f, true);
  Histogram(0.5f, 0.5f, false);
  EXPECT_TRUE(menu_->IsRemoveMode()) << "a release far from every point keeps the mode";
  EXPECT_EQ(Function().GetOpacityPoints().size(), 2u) << "and adds nothing";
  Histogram(0.81f, 0.8f, true);
  ExpectPoints(Function().GetOpacityPoints(), {{0.2f, 0.2f}, {0.8f, 0.8f}}, "a press does not move it");
  // The position of the release decides which point goes. It is about 0.02 from (0.8, 0.8), and
  // the point has not been moved by the press before it.
  Histogram(0.82f, 0.79f, false);
  ExpectPoints(Function().GetOpacityPoints(), {{0.2f, 0.2f}}, "the release removes the point");
  EXPECT_FALSE(menu_->IsRemoveMode());
  EXPECT_FALSE(Visible("RemoveOpacityAnchorLabel"));

  Action("removeOpacityAnchor");
  Action("removeOpacityAnchor");
  EXPECT_FALSE(menu_->IsRemoveMode()) << "the action toggles";
}

TEST_F(TransferFunctionMenuGLTest, WhileThePointerIsHeldAPeersUpdateChangesNothing) {
  Open();
  SetOpacities({{0.2f, 0.2f}});
  // Grabbing the point locks the function until the release.
  Histogram(0.21f, 0.2f, true);
  // A direct call stands for the peer's update. It brings colours as well as opacities, and
  // neither may get through, since half an update would leave the function in a mixed state.
  Function().SetPoints({{0.5f, {1.0f, 0.0f, 0.0f}}}, {{0.9f, 0.1f}});
  ExpectPoints(Function().GetOpacityPoints(), {{0.21f, 0.2f}}, "locked");
  EXPECT_TRUE(Function().GetColorPoints().empty());
  Histogram(0.22f, 0.2f, false);
  // The same kind of call now replaces the points outright, including the one that was just
  // dragged.
  Function().SetPoints({}, {{0.9f, 0.1f}});
  ExpectPoints(Function().GetOpacityPoints(), {{0.9f, 0.1f}}, "released, the update applies");
}

TEST_F(TransferFunctionMenuGLTest, DuringADragOnlyTheHistogramAndTheColourSliderAreShown) {
  Open();
  SetOpacities({{0.2f, 0.2f}});
  ASSERT_TRUE(display_.IsViewVisible(VirtualDisplay::kNavigationBar));
  ASSERT_TRUE(display_.IsViewVisible(VirtualDisplay::kRightToolMenu));
  // The press begins a drag, and the editor then hides the other parts of its window and the
  // display's navigation bar and tool menu.
  Histogram(0.21f, 0.2f, true);
  EXPECT_TRUE(Visible("TransferFunctionHistogram"));
  EXPECT_TRUE(Visible("ColorSlider"));
  EXPECT_TRUE(Visible("TransferFunctionMenu"));
  for (const char* hidden : {"TransferFunctionTitle", "TransferFunctionExit", "OpenColorMenuButton",
                             "OpenPresetMenuButton", "PresetOptions", "TransferFunctionColorMenu",
                             "TransferFunctionPresetMenu"}) {
    EXPECT_FALSE(Visible(hidden)) << hidden;
  }
  EXPECT_FALSE(display_.IsViewVisible(VirtualDisplay::kNavigationBar));
  EXPECT_FALSE(display_.IsViewVisible(VirtualDisplay::kRightToolMenu));
  // The background is made invisible by its colour, so the check looks at the colour and not at
  // the visibility.
  EXPECT_EQ(Element("Background")->GetRenderProxy().GetColor(), glm::vec4(0.0f));

  Histogram(0.22f, 0.2f, false);
  for (const char* shown : {"TransferFunctionTitle", "TransferFunctionExit", "OpenColorMenuButton",
                            "OpenPresetMenuButton", "TransferFunctionHistogram", "ColorSlider"}) {
    EXPECT_TRUE(Visible(shown)) << shown;
  }
  EXPECT_TRUE(display_.IsViewVisible(VirtualDisplay::kNavigationBar));
  EXPECT_TRUE(display_.IsViewVisible(VirtualDisplay::kRightToolMenu));
  EXPECT_NE(Element("Background")->GetRenderProxy().GetColor(), glm::vec4(0.0f));

  // The preset buttons stay deaf after a histogram drag until the preset
  // menu opens again.
  ASSERT_FALSE(PresetButtons().empty());
  // Showing the buttons again and making them active are separate steps, so visibility alone would
  // not tell whether a press is heard.
  for (GUIElement* button : PresetButtons()) EXPECT_FALSE(Active(button)) << button->GetName();
  Action("openPresetMenu");
  for (GUIElement* button : PresetButtons()) EXPECT_TRUE(Active(button)) << button->GetName();

  // A drag the state does not see end is ended by its destruction.
  Histogram(0.22f, 0.2f, true);
  ASSERT_FALSE(display_.IsViewVisible(VirtualDisplay::kRightToolMenu));
  // The function is kept by pointer because the editor is gone after the tick, while the function
  // is still there to be asked about its lock.
  TransferFunction* function = menu_->GetTransferFunction();
  machine_->PopState();
  machine_->OnTick(0.0f);
  // The old pointer is only compared here, since the tick has let the editor go.
  ASSERT_NE(machine_->GetFrontState(), menu_);
  EXPECT_TRUE(display_.IsViewVisible(VirtualDisplay::kNavigationBar));
  EXPECT_TRUE(display_.IsViewVisible(VirtualDisplay::kRightToolMenu));
  EXPECT_FALSE(function->GetIsEditing()) << "unlocked";
}

TEST_F(TransferFunctionMenuGLTest, AddedAndRemovedColourPointsKeepTheSliderInStep) {
  Open();
  Action("openColorMenu");
  ASSERT_TRUE(Visible("TransferFunctionColorMenu"));
  EXPECT_FALSE(Visible("TransferFunctionMenu"));
  EXPECT_EQ(menu_->GetPickedColor(), glm::vec3(1.0f, 0.0f, 0.0f));
  // Pick the middle of the field: half saturation and half value.
  Frame();
  GUIElement* picker = Element("ColorPicker");
  NQ::BasicEvents::GUIAction drag;
  drag.action = "dragColor";
  drag.value = picker->GetCenter().x;
  drag.value2 = picker->GetCenter().y;
  Publish(drag);
  const glm::vec3 picked = menu_->GetPickedColor();
  EXPECT_GT(picked.r, 0.3f);
  EXPECT_LT(picked.g, picked.r);
  Action("addColor");
  EXPECT_TRUE(Visible("TransferFunctionMenu")) << "adding closes the colour menu";
  ASSERT_EQ(Function().GetColorPoints().size(), 1u);
  // A new colour point goes to step 1, the right end, whatever colour was picked.
  EXPECT_FLOAT_EQ(Function().GetColorPoints()[0].first, 1.0f);
  const glm::vec3 stored = Function().GetColorPoints()[0].second;
  // The function keeps the picked colour raised to the power 2.2, so a picked 0.5 is stored as
  // about 0.22.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(stored[i], std::pow(picked[i], 2.2f), 1e-5f) << i;
  auto* slider = dynamic_cast<MultiSlider*>(Element("ColorSlider"));
  ASSERT_EQ(slider->GetAnchorCount(), 1);
  EXPECT_FLOAT_EQ(slider->GetAnchorValue(0), 1.0f) << "the right end";
  EXPECT_EQ(slider->FindChild("0")->FindChild("SliderValue"), nullptr);

  // The points are written past the editor, which therefore has to be told to rebuild the slider.
  // The anchors it replaces leave at the next update, hence the frame before the children are
  // counted.
  Function().SetPoints({{0.0f, {1, 0, 0}}, {0.5f, {0, 1, 0}}, {1.0f, {0, 0, 1}}}, {});
  menu_->RebuildColorSlider();
  Frame();
  ASSERT_EQ(slider->GetChildCount(), 3u) << "the old anchor went at the update";
  // The argument is the index of a colour point, here the green one in the middle, and removeColor
  // below acts on the point opened by it.
  Action("openEditColorMenu", "1");
  EXPECT_TRUE(Visible("EditSliderButtons"));
  EXPECT_FALSE(Visible("AddButton"));
  EXPECT_EQ(Element("EditColorPreview")->GetRenderProxy().GetColor(), glm::vec4(0, 1, 0, 1));
  Action("removeColor");
  ASSERT_EQ(Function().GetColorPoints().size(), 2u);
  EXPECT_EQ(Function().GetColorPoints()[1].second, glm::vec3(0, 0, 1));
  // The count of anchors follows at once, while the removed element is still a child of the slider
  // until the next frame.
  EXPECT_EQ(menu_->GetColorAnchorCount(), 2);
  Frame();
  ASSERT_EQ(slider->GetChildCount(), 2u);
  EXPECT_EQ(slider->GetChild(0)->GetName(), "0");
  EXPECT_EQ(slider->GetChild(1)->GetName(), "1") << "element 2 was renamed";
  auto* button = dynamic_cast<GUIWidget*>(slider->GetChild(1)->FindChild("SliderButton"));
  EXPECT_EQ(button->GetAction(), "openEditColorMenu");
  // Blue has moved from index 2 to 1, so its button must carry the new index, or it would ask for
  // a point that is no longer in the list.
  EXPECT_EQ(button->GetArgument(), "1");
  EXPECT_EQ(slider->GetChild(1)->FindChild("SliderButtonBackground")->GetRenderProxy().GetColor(),
            glm::vec4(0, 0, 1, 1));

  NQ::BasicEvents::GUIAction move;
  move.action = "colorSliderChange";
  // For this action the argument names the point and the value is its new step.
  move.argument = "1";
  move.value = 0.6f;
  move.inProgress = true;
  Publish(move);
  EXPECT_FLOAT_EQ(Function().GetColorPoints()[1].first, 0.6f);
  EXPECT_FALSE(display_.IsViewVisible(VirtualDisplay::kNavigationBar)) << "a slider drag focuses too";
  // The same event without progress is the release, which brings the hidden views back.
  move.inProgress = false;
  Publish(move);
  EXPECT_TRUE(display_.IsViewVisible(VirtualDisplay::kNavigationBar));
}

TEST_F(TransferFunctionMenuGLTest, TheColourTableFollowsTheFunctionIntoBothShaders) {
  Open();
  EXPECT_EQ(menu_->GetColorTable()[0], glm::vec4(1.0f)) << "no points: white, opaque";
  SetOpacities({{0.0f, 1.0f}, {0.6f, 0.25f}});
  Function().SetPoints({{0.0f, {1, 0, 0}}, {1.0f, {0, 0, 1}}}, Function().GetOpacityPoints());
  // The two calls before this write to the function directly. This release, 0.01 from the second
  // point, goes through the editor, which moves the point to 0.26 and brings the table and both
  // shaders up to date.
  Histogram(0.6f, 0.26f, false);
  const std::vector<glm::vec4>& table = menu_->GetColorTable();
  EXPECT_NEAR(table[0].r, 1.0f, 1.0f / 255.0f);
  EXPECT_NEAR(table[254].b, 1.0f, 1.0f / 255.0f);
  EXPECT_EQ(table[255], table[254]);
  for (const char* element : {"TransferFunctionHistogram", "ColorSlider"}) {
    // The first and last entries are compared in each program, so an upload that stops short of
    // the 256 entries is noticed.
    const glm::vec4 first = ProgramVec4(element, "u_colors[0]");
    const glm::vec4 last = ProgramVec4(element, "u_colors[255]");
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(first[i], table[0][i]) << element;
      EXPECT_FLOAT_EQ(last[i], table[255][i]) << element;
    }
  }
  // Anchor 1 is the second opacity point, with its step in x and its opacity in y.
  const glm::vec4 anchor = ProgramVec4("TransferFunctionHistogram", "u_opacityAnchors[1]");
  EXPECT_NEAR(anchor.x, 0.6f, 1e-5f);
  EXPECT_NEAR(anchor.y, 0.26f, 1e-5f);
}

TEST_F(TransferFunctionMenuGLTest, ThePickerReadsThePureHueAtItsTopRightCornerAndBlackAtItsBottom) {
  Open();
  Action("openColorMenu");
  Frame();
  GUIElement* picker = Element("ColorPicker");
  GUIElement* cursor = Element("ColorPickerCursor");
  // The cursor is kept 0.02 inside the field's edges, so this is the furthest it can go to the top
  // right.
  const glm::vec2 corner = picker->GetCenter() + picker->GetHalfSize() - glm::vec2(0.02f);
  EXPECT_EQ(dynamic_cast<Draggable*>(cursor)->GetPosition(), corner);
  menu_->PickColor(corner);
  const glm::vec3 hue = menu_->GetPickedColor();
  // The colour is read back from drawn pixels, so one step of 255 is allowed on each channel.
  EXPECT_NEAR(hue.r, 1.0f, 1.0f / 255.0f);
  EXPECT_NEAR(hue.g, 0.0f, 1.0f / 255.0f);
  EXPECT_NEAR(hue.b, 0.0f, 1.0f / 255.0f);

  // A drag below the field is held on its bottom row: black.
  NQ::BasicEvents::GUIAction drag;
  drag.action = "dragColor";
  drag.value = picker->GetCenter().x;
  // The position is far below the field. The cursor is held at the lower edge plus the same margin
  // of 0.02, and the colour is read there and not at the pointer.
  drag.value2 = picker->GetCenter().y - 5.0f;
  Publish(drag);
  EXPECT_NEAR(dynamic_cast<Draggable*>(cursor)->GetPosition().y,
              picker->GetCenter().y - picker->GetHalfSize().y + 0.02f, 1e-5f);
  EXPECT_LT(glm::length(menu_->GetPickedColor()), 1.0f / 255.0f);

  // Another hue, drawn, read at the corner.
  NQ::BasicEvents::GUIAction slide;
  slide.action = "slide_hue";
  slide.value = 120.0f;
  Publish(slide);
  // The drag above left the cursor on the bottom row, so it is put back in the corner first. The
  // frame must come after the new hue and before PickColor, which reads what was last drawn and
  // would otherwise find the old red.
  dynamic_cast<Draggable*>(cursor)->SetPosition(corner);
  Frame();
  menu_->PickColor(corner);
  EXPECT_NEAR(menu_->GetPickedColor().g, 1.0f, 1.0f / 255.0f);
  EXPECT_NEAR(menu_->GetPickedColor().r, 0.0f, 1.0f / 255.0f);
}

TEST_F(TransferFunctionMenuGLTest, ExitFromTheColourOrPresetMenuReturnsToTheMainPanelAndExitThereCloses) {
  Open();
  for (const char* open : {"openColorMenu", "openPresetMenu"}) {
    // Each round starts from the main panel, to which the exit of the round before has returned.
    Action(open);
    ASSERT_FALSE(Visible("TransferFunctionMenu")) << open;
    Action("transferFunction_exit");
    EXPECT_TRUE(Visible("TransferFunctionMenu")) << open;
    EXPECT_FALSE(Visible("TransferFunctionColorMenu")) << open;
    EXPECT_FALSE(Visible("TransferFunctionPresetMenu")) << open;
    EXPECT_EQ(machine_->GetFrontState(), menu_) << open;
  }
  {
    // The capture has a scope of its own, so it records this one action and nothing from the exit
    // that follows.
    testing_support::LogCapture log;
    Action("toggle_podium");
    EXPECT_TRUE(log.Calls().empty()) << "another menu's action passes in silence: " << log.Text();
  }
  Action("transferFunction_exit");
  // The closed editor leaves the front at the next tick, so the check waits for one.
  machine_->OnTick(0.0f);
  EXPECT_NE(machine_->GetFrontState(), menu_) << "closed";
}

TEST_F(TransferFunctionMenuGLTest, PresetPagesListSixNamesInByteOrderAndStopAtTheLastPage) {
  WriteUserPresets(kUserPresets);
  Open();
  std::vector<GUIElement*> buttons = PresetButtons();
  ASSERT_EQ(buttons.size(), 6u);
  // Upper case letters have smaller byte values than lower case ones, so "Zeta" comes before
  // "alpha". Seven names fill one page of six and leave "f" for a second.
  const std::vector<std::string> names{"Zeta", "alpha", "b", "c", "d", "e"};
  for (size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i]->GetName(), names[i]);
    EXPECT_EQ(dynamic_cast<GUIWidget*>(buttons[i])->GetArgument(), names[i]);
    EXPECT_EQ(dynamic_cast<Label*>(buttons[i]->FindChild("ButtonLabel"))->GetText(), names[i]);
    // The anchor that places a button in the list is the last one it has. Rows are 0.17 apart,
    // which puts the sixth button at 0.85.
    const GUIAnchor top = buttons[i]->GetAnchors().back();
    EXPECT_EQ(top.kind, kAnchorTop);
    EXPECT_NEAR(top.value, 0.17f * static_cast<float>(i), 1e-6f);
  }
  Action("nextPresetPage");
  // The buttons of the old page are still there until an update, so they are counted after a
  // frame.
  Frame();
  buttons = PresetButtons();
  ASSERT_EQ(buttons.size(), 1u) << "the seventh alone";
  EXPECT_EQ(buttons[0]->GetName(), "f");
  // The offset counts from the start of the page and not from the start of the whole list.
  EXPECT_FLOAT_EQ(buttons[0]->GetAnchors().back().value, 0.0f);
  Action("nextPresetPage");
  EXPECT_EQ(menu_->GetPresetPage(), 1) << "the last page";
  Action("previousPresetPage");
  // The second step back starts from page 0 and must stay there.
  Action("previousPresetPage");
  EXPECT_EQ(menu_->GetPresetPage(), 0);
  Frame();
  EXPECT_EQ(PresetButtons().size(), 6u);
}

TEST_F(TransferFunctionMenuGLTest, ApplyingRestoringAndClearingPresets) {
  WriteUserPresets(kUserPresetsWithBroken);
  Open();
  Action("openPresetMenu");
  Action("applyPreset", "f");
  EXPECT_EQ(menu_->GetCurrentPreset(), "f");
  // Preset "f" has two colour points and one opacity point, and the slider must show the same
  // number of anchors as there are colours.
  ASSERT_EQ(Function().GetColorPoints().size(), 2u);
  ExpectPoints(Function().GetOpacityPoints(), {{0.3f, 0.7f}}, "f");
  EXPECT_EQ(menu_->GetColorAnchorCount(), 2);
  EXPECT_FALSE(Visible("TransferFunctionPresetMenu")) << "applying closes the preset menu";
  EXPECT_TRUE(Visible("PresetOptions"));
  Element("PresetOptions")->ForEachChild([&](GUIElement* option) {
    EXPECT_TRUE(option->IsVisible()) << option->GetName();
    EXPECT_TRUE(Active(option)) << option->GetName();
  });

  // A preset with a value that is not a number changes nothing.
  {
    testing_support::LogCapture log;
    // The preset "f" is still applied at this point, so the checks below would notice if the
    // failed one had emptied or partly replaced the function. The log has to name the preset.
    Action("applyPreset", "Broken");
    EXPECT_TRUE(log.Contains("\"Broken\"")) << log.Text();
  }
  EXPECT_EQ(menu_->GetCurrentPreset(), "f");
  ExpectPoints(Function().GetOpacityPoints(), {{0.3f, 0.7f}}, "after the broken preset");
  EXPECT_EQ(menu_->GetColorAnchorCount(), 2);

  // "f" is the user's own: restoring it from the defaults empties the function.
  Action("applyDefaultPreset");
  EXPECT_TRUE(Function().GetColorPoints().empty());
  EXPECT_TRUE(Function().GetOpacityPoints().empty());
  EXPECT_EQ(menu_->GetColorAnchorCount(), 0);

  // "Zeta" has one colour and one opacity point, so there is something for clearPreset to remove.
  Action("applyPreset", "Zeta");
  Action("clearPreset");
  EXPECT_EQ(menu_->GetCurrentPreset(), "");
  EXPECT_TRUE(Function().GetColorPoints().empty());
  EXPECT_TRUE(Function().GetOpacityPoints().empty());
  EXPECT_EQ(menu_->GetColorAnchorCount(), 0);
  EXPECT_FALSE(Visible("PresetOptions"));
  Element("PresetOptions")->ForEachChild([&](GUIElement* option) { EXPECT_FALSE(Active(option)); });
  // The anchor count was zero at once, but the elements themselves leave the slider at an update.
  Frame();
  EXPECT_EQ(Element("ColorSlider")->GetChildCount(), 0u);
}

TEST_F(TransferFunctionMenuGLTest, SavingThroughTheMenuStoresTheFunctionUnderTheCurrentPreset) {
  WriteUserPresets(kUserPresets);
  Open();
  Action("applyPreset", "alpha");
  // "alpha" has one point at (0.2, 0.1), far from here, so the press adds a second and the saved
  // preset differs from the one in the file.
  Histogram(0.7f, 0.7f, true);
  Histogram(0.7f, 0.7f, false);
  Action("savePreset");
  // A separate object reads the file again, so the check depends on what was written and not on
  // what the editor holds in memory.
  TransferFunctionPresets reread;
  reread.ReadUserDocument();
  TransferFunctionPresets::Preset saved;
  ASSERT_TRUE(reread.Read("alpha", false, saved));
  ExpectPoints(saved.opacities, Function().GetOpacityPoints(), "saved");
  // Saving replaced "alpha" in place: seven presets were written at the start and seven are still
  // there.
  EXPECT_EQ(reread.GetNames().size(), 7u) << "the others kept";
}

}  // namespace
