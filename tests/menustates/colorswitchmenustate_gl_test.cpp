// The colour-switch menu over opened projects of one and two channels:
// drops and cancelled drags of the end points driven by cursor events on
// the menu's window, the colour-blind switch, and the window as drawn on
// the menu panel, read back from a 320 x 200 target (layout x -1.6..1.6,
// y -1..1).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "menustates/colorswitchmenustate.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guidraggable.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/greycubeproject.h"
#include "support/menuwindowtarget.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using testing_support::Rgba;

// 320 pixels cover 3.2 layout units and 200 pixels cover 2, so 100 pixels make one unit on both
// axes. A layout point lands in column (x + 1.6) x 100 and row (y + 1) x 100, counted from the
// bottom.
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// The strip as ColorSwitchMenu.xml places it: 12 % of the view's height
// free above and below, 8 % of its width wide, 8 % in from the right.
constexpr float kStripTop = 0.76f;
// Ten equal cells share the strip's height of 1.52, from 0.76 down to -0.76. The cell of colour id
// n therefore runs from 0.76 - 0.152n down to 0.76 - 0.152(n + 1).
constexpr float kCell = 1.52f / 10.0f;
// 1.6 - 0.512 puts the left edge at x = 1.088; with a width of 0.256 the centre below comes to
// 1.216.
constexpr float kStripLeft = 1.6f - 0.16f * 3.2f;
constexpr float kStripCentreX = kStripLeft + 0.04f * 3.2f;

// Compares red, green and blue with a tolerance of 3 steps out of 255 to absorb rounding; alpha is
// not looked at.
bool Near(const Rgba& a, const std::array<int, 3>& b) {
  for (size_t i = 0; i < 3; ++i)
    if (std::abs(int(a[i]) - b[i]) > 3) return false;
  return true;
}

// A palette colour as the loader stores it (linear) and a plain target
// holds it.
std::array<int, 3> Linear(int r, int g, int b) {
  // Raising to 2.2 makes the value linear: 102 is 0.4 of 255, 0.4 to the power 2.2 is about 0.133,
  // so 34 comes back. 0 and 255 stay as they are.
  auto channel = [](int value) { return int(std::lround(std::pow(value / 255.0, 2.2) * 255.0)); };
  return {channel(r), channel(g), channel(b)};
}

// Shares one GL context and two converted projects across the suite, while the core, event
// manager, display and state machine are members built anew per test. Tests publish events and
// then run frames, because the layout and the snapping of the end points happen in those.
class ColorSwitchMenuGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_context = new testing_support::HiddenGLContext;
    s_folder = new testing_support::TempFolder;
    s_one = new std::string(testing_support::ConvertGreyCubeProject(s_folder->Path(), "one", 1));
    s_two = new std::string(testing_support::ConvertGreyCubeProject(s_folder->Path(), "two", 2));
  }
  static void TearDownTestSuite() {
    // Waits first, so that no background task is still running when the project folder and the
    // context go.
    TaskManager::GetInstance().WaitForAll();
    delete s_one;
    delete s_two;
    delete s_folder;
    delete s_context;
  }

  void SetUp() override {
    ASSERT_TRUE(s_context->Valid());
    // Has to come before a menu is pushed: the menu finds its project through the core and hears
    // its actions through the event manager.
    machine_.InjectServices(&core_, &events_, nullptr);
    archive_ = testing_support::MountTestDataArchive();
    ASSERT_NE(archive_, nullptr);
    NQ::Shader::ResetCurrentProgram();
    testing_support::UseArchiveResourceFolders();
    // The setting is static and outlives a test, and several tests here change it, so it starts
    // from a known value.
    ConfigManager::SetBoolVariable("useColorBlindMode", false);
  }
  void TearDown() override {
    // Takes the menus off and waits for background tasks while the members they may use still
    // exist. The root path belongs to a loader shared by the whole program, so it is cleared for
    // whoever comes next.
    machine_.Reset();
    machine_.OnTick(0.0f);
    TaskManager::GetInstance().WaitForAll();
    GUILoader::GetInstance().SetRootPath("");
  }

  // Opens the project as the Core's main project and pushes the menu over
  // it; the first frame lays the window out, the second snaps the end
  // points.
  void Open(const std::string& path) {
    // Not deleted here, since SetProject hands the project over to the core. That has to happen
    // before the push, because a menu pushed without a project gets no window.
    auto* project = new VoxelProject;
    project->Init();
    project->OpenProjectFile(path.c_str(), false, false);
    core_.SetProject(project);
    menu_ = machine_.PushState<ColorSwitchMenuState>();
    Frame();
    Frame();
  }
  VoxelProject& Project() { return *core_.GetCurrentProject(); }

  // One frame: the menu's update, then the front state's window drawn
  // over the whole target.
  testing_support::GLPixels Frame() {
    machine_.OnTick(0.016f);
    // Once the menu has closed there is no front state, and the target is drawn with a null root.
    IState* front = machine_.GetFrontState();
    return target_.Draw(front != nullptr ? front->GetGUIRoot() : nullptr);
  }

  void Cursor(glm::vec2 at) {
    NQ::BasicEvents::GUICursorMove move;
    move.x = at.x;
    move.y = at.y;
    events_.Publish(move, MenuStateMachine::kMenuEventMask);
  }
  void Button(bool pressed) {
    NQ::BasicEvents::GUICursorButton button;
    button.pressed = pressed;
    events_.Publish(button, MenuStateMachine::kMenuEventMask);
  }
  // Grabs the end point of `channel`, moves it to `to` in small steps, one
  // frame each, and lets it go there.
  void Drag(int channel, glm::vec2 to) {
    // The assertion further down leaves this helper but not the calling test, so a failed grab
    // shows up as a failure here followed by the test's own checks.
    Draggable* end = menu_->GetEndPoint(channel);
    glm::vec2 at = end->GetPosition();
    Cursor(at);
    Button(true);
    ASSERT_TRUE(end->IsDragging());
    // A quarter of the end point's height per step keeps the cursor on the end point while a frame
    // runs between moves.
    const float step = end->GetHalfSize().y * 0.5f;
    while (glm::distance(at, to) > 1e-4f) {
      const glm::vec2 left = to - at;
      // The last step is cut to what is left, so the cursor lands on the goal: with a step of
      // 0.05, a way of 0.12 is done as 0.05, 0.05 and 0.02, and the loop ends.
      at += glm::length(left) > step ? left * (step / glm::length(left)) : left;
      Cursor(at);
      Frame();
    }
    Button(false);
    Frame();
  }
  GUIElement* Element(const std::string& name) { return menu_->GetGUIRoot()->FindChild(name); }
  bool ColorBlindBoxChecked() { return dynamic_cast<CheckBox*>(Element("colorblind_checkbox"))->IsChecked(); }
  // Reads the project rather than the menu's own list of ids, so a test can tell whether a change
  // got through to the project.
  std::array<int, 4> ProjectColors() {
    std::array<int, 4> ids{};
    for (int i = 0; i < 4; ++i) ids[i] = Project().GetColorIdForChannel(i);
    return ids;
  }
  void Publish(const std::string& action) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    events_.Publish(event, MenuStateMachine::kMenuEventMask);
  }

  static testing_support::HiddenGLContext* s_context;
  static testing_support::TempFolder* s_folder;
  static std::string* s_one;
  static std::string* s_two;

  std::unique_ptr<testing_support::ScopedMount> archive_;
  testing_support::MenuWindowTarget target_{kWidth, kHeight};
  Core core_;
  NQ::EventManager events_;
  VirtualDisplay display_;
  // Declared after the core, the event manager and the display, so it is destroyed before the
  // objects it points at.
  MenuStateMachine machine_{&display_};
  ColorSwitchMenuState* menu_ = nullptr;
};

testing_support::HiddenGLContext* ColorSwitchMenuGLTest::s_context = nullptr;
testing_support::TempFolder* ColorSwitchMenuGLTest::s_folder = nullptr;
std::string* ColorSwitchMenuGLTest::s_one = nullptr;
std::string* ColorSwitchMenuGLTest::s_two = nullptr;


// Compares the menu's ids with the project's, then samples the drawn strip and the end points. The
// menu has widgets for four channels, and with two channels the last two sets must be hidden.
TEST_F(ColorSwitchMenuGLTest, ShowsTheProjectsChannelsAndTheStripInPaletteOrder) {
  Open(*s_two);
  EXPECT_EQ(menu_->GetChannelCount(), 2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(menu_->GetColorIds()[i], Project().GetColorIdForChannel(i)) << i;
    for (const char* name : {"wire", "Channel#", "EndPoint"}) {
      EXPECT_EQ(Element(name + std::to_string(i + 1))->IsVisible(), i < 2) << name << i + 1;
    }
    EXPECT_EQ(Element("Channel#" + std::to_string(i + 1) + "Background")->IsVisible(), i < 2);
  }
  const testing_support::GLPixels pixels = Frame();
  const std::array<std::array<int, 3>, 10> palette{{{255, 0, 0}, {255, 102, 0}, {255, 238, 0}, {0, 255, 0},
                                                     {0, 153, 255}, {0, 0, 255}, {171, 73, 171}, {255, 255, 255},
                                                     {79, 79, 79}, {0, 0, 0}}};
  // (1.216 + 1.6) x 100 = 281.6, so column 281 runs down the middle of the strip.
  const int column = int((kStripCentreX + 1.6f) / 3.2f * kWidth);
  for (int id = 0; id < 10; ++id) {
    // Cell 0 has its middle at 0.76 - 0.076 = 0.684 and is read in row 168; cell 9 has it at
    // -0.684 and is read in row 31.
    const float y = kStripTop - (id + 0.5f) * kCell;
    const Rgba pixel = pixels.At(column, int((y + 1.0f) * 0.5f * kHeight));
    const auto [r, g, b] = palette[static_cast<size_t>(id)];
    EXPECT_TRUE(Near(pixel, Linear(r, g, b))) << "cell " << id << ": " << int(pixel[0]) << " " << int(pixel[1])
                                              << " " << int(pixel[2]);
  }
  // Each shown end point sits just left of the strip, in its colour's cell.
  for (int channel = 0; channel < 2; ++channel) {
    const glm::vec2 end = menu_->GetEndPoint(channel)->GetPosition();
    const int id = menu_->GetColorIds()[channel];
    EXPECT_NEAR(end.x + menu_->GetEndPoint(channel)->GetHalfSize().x, kStripLeft, 1e-4f);
    EXPECT_LT(end.y, kStripTop - id * kCell);
    EXPECT_GT(end.y, kStripTop - (id + 1) * kCell);
    const Rgba drawn = pixels.At(int((end.x + 1.6f) / 3.2f * kWidth), int((end.y + 1.0f) * 0.5f * kHeight));
    EXPECT_TRUE(Near(drawn, Linear(80, 170, 255))) << "the end point, in the accent colour";
  }
}

TEST_F(ColorSwitchMenuGLTest, ADropOnTheThirdCellGivesYellowAndTurnsTheColorBlindPaletteOff) {
  // Set before the menu opens, so that its box starts out checked and the drop has something to
  // turn off.
  ConfigManager::SetBoolVariable("useColorBlindMode", true);
  Open(*s_two);
  ASSERT_TRUE(ColorBlindBoxChecked());
  // The drop is at y = 0.76 - 0.38 = 0.38, the middle of the cell from 0.456 to 0.304, which is id
  // 2. Its x of 1.028 stays left of the strip, inside the area a drag may use.
  Drag(0, {kStripLeft - 0.06f, kStripTop - 2.5f * kCell});
  EXPECT_EQ(menu_->GetColorIds()[0], 2);
  EXPECT_EQ(Project().GetColorIdForChannel(0), VoxelProject::kYellow);
  EXPECT_FALSE(ConfigManager::GetBoolVariable("useColorBlindMode"));
  EXPECT_FALSE(ColorBlindBoxChecked());
  const glm::vec2 snapped = menu_->GetEndPoint(0)->GetPosition();
  EXPECT_LT(snapped.y, kStripTop - 2.0f * kCell);
  EXPECT_GT(snapped.y, kStripTop - 3.0f * kCell);
}

// The drops are at y = -0.81 and 0.81, each 0.05 past an end of the strip: the id is clamped to 9
// (black) or 0 (red) instead of the drag being cancelled.
TEST_F(ColorSwitchMenuGLTest, DropsBeyondTheStripsEndsTakeItsFirstOrLastColour) {
  Open(*s_two);
  // Black first: two end points on one cell are grabbed by the first.
  Drag(1, {kStripLeft - 0.06f, -kStripTop - 0.05f});
  EXPECT_EQ(Project().GetColorIdForChannel(1), VoxelProject::kBlack);
  Drag(1, {kStripLeft - 0.06f, kStripTop + 0.05f});
  EXPECT_EQ(Project().GetColorIdForChannel(1), VoxelProject::kRed);
}

TEST_F(ColorSwitchMenuGLTest, ADragLeavingTheAreaIsCancelledAndTheEndPointGoesBack) {
  Open(*s_two);
  const int before = Project().GetColorIdForChannel(0);
  const glm::vec2 home = menu_->GetEndPoint(0)->GetPosition();
  // Over the strip, more than 0.1 beyond its left edge, then down to black.
  Drag(0, {kStripLeft + 0.15f, home.y});
  // The cancel came during the moves, before the button was let go, so that release dropped
  // nothing. A later move over the black cell must not pick the end point up again either.
  EXPECT_FALSE(menu_->GetEndPoint(0)->IsDragging());
  Cursor({kStripLeft + 0.15f, -kStripTop + 0.05f});
  Frame();
  EXPECT_EQ(Project().GetColorIdForChannel(0), before);
  EXPECT_EQ(menu_->GetEndPoint(0)->GetPosition(), home);
}

// With two channels the switch still writes all four ids, and the menu's list must match the
// project's. With one channel, switching on makes the first channel white and switching off leaves
// it white, as no earlier colour is brought back.
TEST_F(ColorSwitchMenuGLTest, TheColorBlindSwitchSetsWholePalettesOrWhiteForOneChannel) {
  Open(*s_two);
  Publish("color_blind");
  EXPECT_TRUE(ConfigManager::GetBoolVariable("useColorBlindMode"));
  EXPECT_TRUE(ColorBlindBoxChecked());
  EXPECT_EQ(ProjectColors(), (std::array<int, 4>{6, 2, 4, 5}));
  EXPECT_EQ(menu_->GetColorIds(), (std::array<int, 4>{6, 2, 4, 5}));
  Publish("color_blind");
  EXPECT_FALSE(ConfigManager::GetBoolVariable("useColorBlindMode"));
  EXPECT_EQ(ProjectColors(), (std::array<int, 4>{0, 3, 5, 6}));

  // Takes the first menu away before its project is replaced; Open then points menu_ at the new
  // menu.
  machine_.Reset();
  Open(*s_one);
  const std::array<int, 4> single = ProjectColors();
  Publish("color_blind");
  EXPECT_EQ(Project().GetColorIdForChannel(0), VoxelProject::kWhite);
  Publish("color_blind");
  EXPECT_EQ(Project().GetColorIdForChannel(0), VoxelProject::kWhite) << "one channel keeps its colour";
  EXPECT_EQ(Project().GetColorIdForChannel(1), single[1]);
}

TEST_F(ColorSwitchMenuGLTest, TheExitActionClosesTheMenu) {
  Open(*s_two);
  ASSERT_EQ(machine_.GetDepth(), 1u);
  Publish("colorSwitch_exit");
  // Also covers a frame with no front state left to draw.
  Frame();
  EXPECT_EQ(machine_.GetDepth(), 0u);
}

// With no project there is no window, a frame must cope with the null root, and the colour-blind
// action must leave the setting alone. Close still has to take the state off the machine.
TEST_F(ColorSwitchMenuGLTest, WithoutAProjectTheMenuHasNoWindowAndStillCloses) {
  menu_ = machine_.PushState<ColorSwitchMenuState>();
  EXPECT_EQ(menu_->GetGUIRoot(), nullptr);
  Frame();
  Publish("color_blind");
  EXPECT_FALSE(ConfigManager::GetBoolVariable("useColorBlindMode"));
  menu_->Close();
  EXPECT_EQ(machine_.GetDepth(), 0u);
}

}  // namespace
