// The tablet of a Core built with a GL context and the packed archive: the
// tabs over opened projects of one, three and four channels, the actions
// it ignores without a project or with a channel the project lacks, and
// the whiteboard painted on llvmpipe and read back from its texture.
#include "virtualdisplay/tablet.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerclienttestaccess.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "nqframework/nqrender/nqfbo.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/dataarchive.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/greycubeproject.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/tabletscreen.h"

namespace {

// One shared Core: building it loads the tablet's model, layout and shader.
class TabletGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_context = new testing_support::HiddenGLContext;
    s_archive = testing_support::MountTestDataArchiveInUse().release();
    s_folder = new testing_support::TempFolder;
    for (int channels : {1, 3, 4}) {
      s_projects[channels] = testing_support::ConvertGreyCubeProject(s_folder->Path(), "grey" + std::to_string(channels),
                                                                     channels);
    }
    s_core = new Core(glm::ivec2(96, 96), true, false);
  }
  static void TearDownTestSuite() {
    GUILoader::GetInstance().SetRootPath("");
    TaskManager::GetInstance().WaitForAll();
    delete s_core;
    delete s_folder;
    delete s_archive;
    delete s_context;
  }

  void SetUp() override {
    ASSERT_TRUE(s_context->Valid() && s_archive != nullptr);
    ASSERT_NE(s_core->GetTablet(), nullptr);
    NQ::Shader::ResetCurrentProgram();
  }
  void TearDown() override {
    MultiplayerClientTestAccess::SetState(*s_core->GetMultiplayerClient(), MultiplayerClient::Offline);
    s_core->CloseProjects();
    TaskManager::GetInstance().WaitForAll();
  }

  static Tablet& Board() { return *s_core->GetTablet(); }
  // The screen as one frame of the shown tablet draws it.
  static testing_support::GLPixels DrawnScreen() {
    Board().SetIsEnabled(true);
    Board().Update(0.0f);
    Board().PreDrawGUI();
    Board().SetIsEnabled(false);
    return testing_support::GLPixels::OfTexture(Board().GetScreenTexture()->GetId(), 780, 520);
  }
  static void Act(const std::string& action, const std::string& argument = "") {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    Board().OnEvent(event);
  }
  static void Open(int channels) {
    // A project of the Core, which gives it its ROI manager.
    auto* project = new VoxelProject(s_core, false);
    project->Init();
    project->OpenProjectFile(s_projects[channels].c_str(), false, false);
    s_core->SetProject(project);
    ASSERT_NE(s_core->GetCurrentProject(), nullptr);
    ASSERT_EQ(s_core->GetCurrentProject()->GetChannelCount(), channels);
  }
  static RadioButton& Radio(int group) {
    auto* radio = dynamic_cast<RadioButton*>(
        Board().GetGUI()->FindChild(group == 0 ? "coloc_1_radio_button" : "coloc_2_radio_button"));
    EXPECT_NE(radio, nullptr);
    return *radio;
  }
  static int ShownItems(int group) {
    int shown = 0;
    Radio(group).ForEachChild([&shown](GUIElement* item) { shown += item->IsVisible() ? 1 : 0; });
    return shown;
  }
  // The whiteboard's pixels, rows as the texture stores them.
  static std::vector<glm::u8vec4> Pixels() {
    const glm::ivec2 size = Board().GetWhiteboardSize();
    std::vector<glm::u8vec4> pixels(static_cast<size_t>(size.x * size.y));
    glGetTextureImage(Board().GetWhiteboardTexture()->GetId(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      static_cast<GLsizei>(pixels.size() * 4), pixels.data());
    return pixels;
  }
  static MenuViewIntersection At(float x, float y, int cursor) {
    MenuViewIntersection hit;
    hit.distance = 1.0f;
    hit.normalizedPosition = glm::vec2(x, y);
    hit.view = TabletScreen::kView;
    hit.id = cursor;
    return hit;
  }

  testing_support::FreshSettings settings_;
  static testing_support::HiddenGLContext* s_context;
  static testing_support::ScopedMount* s_archive;
  static testing_support::TempFolder* s_folder;
  static std::string s_projects[5];
  static Core* s_core;
};

testing_support::HiddenGLContext* TabletGLTest::s_context = nullptr;
testing_support::ScopedMount* TabletGLTest::s_archive = nullptr;
testing_support::TempFolder* TabletGLTest::s_folder = nullptr;
std::string TabletGLTest::s_projects[5];
Core* TabletGLTest::s_core = nullptr;

TEST_F(TabletGLTest, TheColocalisationTabShowsTheChannelsTheProjectHas) {
  struct Case {
    int channels;
    int activeTab;
    int shownItems;
  };
  // One channel leaves the tab and its items as the three channels left them.
  for (const Case& c : {Case{4, Tablet::kColocalizationTab, 4}, Case{3, Tablet::kColocalizationTab, 3},
                        Case{1, Tablet::kHistogramTab, 3}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels");
    Open(c.channels);
    Act("histogramTab");
    Act("colocalizationTab");
    EXPECT_EQ(Board().GetActiveTab(), c.activeTab);
    for (int group : {0, 1}) EXPECT_EQ(ShownItems(group), c.shownItems) << "group " << group;
    s_core->CloseProjects();
  }
}

TEST_F(TabletGLTest, ActionsWithoutAProjectOrWithAChannelTheProjectLacksAreIgnored) {
  // The shared Core's tablet keeps the tab the tests before left open.
  Open(3);
  Act("histogramTab");
  s_core->CloseProjects();
  Act("whiteboardTab");
  EXPECT_EQ(Board().GetCurrentTab(), "Histogram") << "no project";
  Open(3);
  ROIManager& roi = *s_core->GetCurrentProject()->GetROIManager();
  roi.SetColocChannels(0, 0);
  roi.SetColocChannels(1, 1);
  for (const char* argument : {"3", "4", "-1", "x", "1x", "", " 2"}) {
    Act("select_coloc_1", argument);
    Act("select_coloc_2", argument);
    EXPECT_EQ(roi.GetColocChannels(), glm::ivec2(0, 1)) << '"' << argument << '"';
  }
  Act("select_coloc_1", "2");
  Act("select_coloc_2", "0");
  EXPECT_EQ(roi.GetColocChannels(), glm::ivec2(2, 0));
}

// A closing project sends the tablet back to the histogram of the project
// that stays current; after the last one nothing is current and the tablet
// is left as it was.
TEST_F(TabletGLTest, ClosingAProjectOpensTheHistogramOfTheProjectThatStays) {
  Open(3);
  auto* attached = new VoxelProject(s_core, true);
  attached->Init();
  attached->OpenProjectFile(s_projects[1].c_str(), true, false);
  s_core->SetAttachedProject(attached);
  attached->SetIsCurrent(true);
  ASSERT_EQ(s_core->GetCurrentProject(), attached);
  Act("whiteboardTab");
  ASSERT_EQ(Board().GetCurrentTab(), "Whiteboard");
  s_core->SetAttachedProject(nullptr);
  EXPECT_EQ(Board().GetCurrentTab(), "Histogram") << "the main project stays";

  Act("whiteboardTab");
  s_core->CloseProjects();
  EXPECT_EQ(Board().GetCurrentTab(), "Whiteboard") << "no project stays";
}

// The screen as the GUI pass draws it, rows from the top.
testing_support::Rgba ScreenPixel(const testing_support::GLPixels& screen, int x, int yFromTop) {
  return screen.At(x, screen.Height() - 1 - yFromTop);
}

// The histogram panel spans 3 % to 97 % of the 780-pixel width and rows 85
// to 335 (72 dots per inch: a point is a pixel). A bin full in the first
// channel draws a bar in that channel's colour over the whole height;
// empty bins draw nothing there.
TEST_F(TabletGLTest, TheHistogramTabDrawsTheBarsOfTheBinsItIsGiven) {
  std::vector<glm::vec4> bins(256, glm::vec4(0.0f));
  bins[64] = glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
  glm::mat4 colours(0.0f);
  colours[0] = glm::vec4(1.0f, 0.0f, 0.0f, 1.0f);
  Open(1);
  Act("histogramTab");
  Board().ShowHistogramContent(bins, colours);
  const testing_support::GLPixels screen = DrawnScreen();
  const auto column = [](float bin) { return static_cast<int>(23.4f + (bin + 0.5f) / 256.0f * 733.2f); };
  for (int row : {100, 200, 320}) {
    const testing_support::Rgba bar = ScreenPixel(screen, column(64), row);
    EXPECT_GT(bar[0], 200) << "row " << row;
    EXPECT_LT(bar[1] + bar[2], 60) << "row " << row;
    const testing_support::Rgba empty = ScreenPixel(screen, column(192), row);
    EXPECT_EQ(ScreenPixel(screen, column(128), row), empty) << "row " << row;
    EXPECT_GT(testing_support::ColourDistance(bar, empty), 200) << "an empty bin, row " << row;
  }
}

// The statistics rows (72 dots per inch: a point is a pixel): the first
// channel's average in rows 355 to 395 from x 23, the porosity in rows 415
// to 455 from x 23, its caption "POROSITY " first. Each text reads inside
// its row, not on the row's lower edge, and the caption stands out from
// the panel as the number does.
TEST_F(TabletGLTest, TheStatisticsReadInsideTheirRowsAndThePorosityCaptionShows) {
  const float nan = std::nanf("");
  Open(1);
  Act("histogramTab");
  Board().UpdateHistogramTab({12.3456f, nan, nan, nan}, {glm::vec4(1.0f), glm::vec4(1.0f), glm::vec4(1.0f),
                                                         glm::vec4(1.0f)});
  Board().UpdatePorosityTab(0.1234f);
  // The program the application gives the text engine.
  TextEngine::GetInstance().SetShader(NQ::ShaderManager::GetInstance().GetShader("textShader.fs", "textShader.vs", ""));
  const testing_support::GLPixels screen = DrawnScreen();
  TextEngine::GetInstance().SetShader(nullptr);
  // Light pixels of the text in rows [top, bottom) and columns [left, right).
  const auto ink = [&screen](int left, int right, int top, int bottom) {
    int count = 0;
    for (int row = top; row < bottom; ++row)
      for (int x = left; x < right; ++x) {
        const testing_support::Rgba p = ScreenPixel(screen, x, row);
        count += std::max({p[0], p[1], p[2]}) > 110 ? 1 : 0;
      }
    return count;
  };
  EXPECT_GT(ink(23, 195, 355, 395), 40) << "the average in its row";
  EXPECT_EQ(ink(23, 195, 336, 355), 0) << "above the average's row";
  EXPECT_EQ(ink(23, 195, 395, 415), 0) << "between the average's row and the porosity's";
  EXPECT_GT(ink(23, 110, 415, 455), 40) << "the caption \"POROSITY\"";
  EXPECT_GT(ink(110, 400, 415, 455), 40) << "the porosity's number";
  EXPECT_EQ(ink(23, 400, 455, 475), 0) << "below the porosity's row";
}

// One press and two moves: the first segment is a dot at its own point,
// the second joins the two mapped points; nothing else changes colour.
TEST_F(TabletGLTest, AStrokePaintsTheSegmentBetweenThePointerPositionsAndAClearRestoresTheBoard) {
  Open(1);
  Act("whiteboardTab");
  Act("clearWhiteboard");
  const glm::ivec2 size = Board().GetWhiteboardSize();
  ASSERT_GT(size.x, 0);
  const int screen = 520;
  const glm::ivec2 from = TabletScreen::WhiteboardPixel({-0.5f, 0.0f}, size, screen);
  const glm::ivec2 to = TabletScreen::WhiteboardPixel({0.5f, 0.0f}, size, screen);
  const glm::u8vec4 accent(GUILoader::GetInstance().GetColorVariable("AccentSolid") * 255.0f);
  const glm::u8vec4 white(255);
  const auto expectPainted = [&](const glm::vec2& a, const glm::vec2& b, const char* what) {
    const std::vector<glm::u8vec4> pixels = Pixels();
    int wrong = 0;
    for (int y = 0; y < size.y; ++y) {
      for (int x = 0; x < size.x; ++x) {
        const glm::vec2 p(x, y);
        const glm::vec2 ab = b - a;
        const float t = glm::dot(ab, ab) > 0.0f ? glm::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f) : 0.0f;
        const glm::u8vec4 expected = glm::distance(p, a + t * ab) <= 1.0f ? accent : white;
        if (pixels[static_cast<size_t>(y * size.x + x)] != expected && ++wrong < 5) {
          ADD_FAILURE() << what << ": pixel " << x << ", " << y;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << what;
  };
  Board().CursorDown(At(-0.5f, 0.0f, 0));
  Board().CursorMove(At(-0.5f, 0.0f, 0));
  expectPainted(from, from, "the first segment");
  Board().CursorMove(At(0.5f, 0.0f, 0));
  expectPainted(from, to, "the second segment");
  Board().CursorMove(At(0.5f, 0.5f, 1));
  expectPainted(from, to, "a cursor that is not pressed");
  Board().CursorUp(At(0.5f, 0.0f, 0));
  Board().CursorMove(At(0.0f, -0.5f, 0));
  expectPainted(from, to, "after the release");
  Act("clearWhiteboard");
  for (const glm::u8vec4& pixel : Pixels()) ASSERT_EQ(pixel, white);
}

TEST_F(TabletGLTest, InAnActiveRoomTheStrokeTakesTheUsersAvatarColour) {
  Open(1);
  Act("whiteboardTab");
  Act("clearWhiteboard");
  ConfigManager::SetIntVariable("avatarColorARGB", static_cast<int>(0xFF336699u));
  MultiplayerClientTestAccess::SetState(*s_core->GetMultiplayerClient(), MultiplayerClient::Recording);
  Board().CursorDown(At(0.0f, 0.0f, 1));
  Board().CursorMove(At(0.0f, 0.0f, 1));
  Board().CursorUp(At(0.0f, 0.0f, 1));
  const glm::ivec2 size = Board().GetWhiteboardSize();
  const glm::ivec2 dot = TabletScreen::WhiteboardPixel({0.0f, 0.0f}, size, 520);
  EXPECT_EQ(Pixels()[static_cast<size_t>(dot.y * size.x + dot.x)], glm::u8vec4(0x33, 0x66, 0x99, 255));
  Act("clearWhiteboard");
}

// Connected to a room, the user's own stroke is only sent; the room's
// strokes arrive through the world state and are painted in the update,
// which also shows the board upside down (the TV's rows run from the top)
// on the room's TV.
TEST_F(TabletGLTest, InAConnectedRoomStrokesArePaintedFromTheRoomAndMirroredOnTheTV) {
  Open(1);
  Act("whiteboardTab");
  Act("clearWhiteboard");
  ASSERT_NE(s_core->GetRoom(), nullptr);
  MultiplayerClientTestAccess::SetState(*s_core->GetMultiplayerClient(), MultiplayerClient::Connected);
  const glm::ivec2 size = Board().GetWhiteboardSize();
  const glm::ivec2 dot = TabletScreen::WhiteboardPixel({0.25f, 0.25f}, size, 520);
  const auto at = [&](const std::vector<glm::u8vec4>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y * size.x + x)];
  };
  Board().CursorDown(At(0.25f, 0.25f, 0));
  Board().CursorMove(At(0.25f, 0.25f, 0));
  Board().CursorUp(At(0.25f, 0.25f, 0));
  EXPECT_EQ(at(Pixels(), dot.x, dot.y), glm::u8vec4(255)) << "only sent";

  StateRecords::WhiteboardStroke stroke;
  stroke.first = stroke.second = dot;
  stroke.color = glm::ivec4(10, 200, 30, 255);
  stroke.width = 1.0f;
  s_core->GetWorldState()->GetStateBuffer().SetWhiteboardStrokes(StateBuffer::WhiteboardStrokes, {stroke});
  Board().Update(0.0f);
  const glm::u8vec4 painted(10, 200, 30, 255);
  EXPECT_EQ(at(Pixels(), dot.x, dot.y), painted);
  NQ::FBO& tv = *s_core->GetRoom()->GetTVTarget();
  int width = 0;
  int height = 0;
  tv.GetSize(width, height);
  ASSERT_EQ(glm::ivec2(width, height), size);
  std::vector<glm::u8vec4> shown(static_cast<size_t>(width * height));
  glGetTextureImage(tv.GetColorTexture()->GetId(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    static_cast<GLsizei>(shown.size() * 4), shown.data());
  EXPECT_EQ(at(shown, dot.x, size.y - 1 - dot.y), painted);
  EXPECT_EQ(at(shown, dot.x, dot.y), glm::u8vec4(255)) << "the board's own row is the TV's mirrored one";

  s_core->GetWorldState()->GetStateBuffer().SetWhiteboardStrokes(StateBuffer::WhiteboardStrokes, {});
  s_core->GetWorldState()->SetField<uint8_t>(StateSync::GlobalStateRecord::ShouldClearWhiteboard, 1);
  Board().Update(0.0f);
  EXPECT_EQ(at(Pixels(), dot.x, dot.y), glm::u8vec4(255)) << "the room's clear";
  s_core->GetWorldState()->SetField<uint8_t>(StateSync::GlobalStateRecord::ShouldClearWhiteboard, 0);
}

}  // namespace
