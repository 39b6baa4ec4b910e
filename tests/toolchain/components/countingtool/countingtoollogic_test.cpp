// The counting and coordinate tools on a headset: placing, recolouring and
// erasing points with the trigger at project scale 0.5 (reach 0.04 project
// units), eraser mode on the grip, prompts blocking presses, the radial
// menu's items, the readout texts and the coordinate tool's readout and
// crosshair; the counting menu's kernel and proofreading stride.
#include "toolchain/components/countingtool/countingtoollogic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <pugixml.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "projects/crosshair.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "support/dataarchive.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/tempfolder.h"
#include "toolchain/components/coordinatetool/coordinatereaderscene.h"
#include "toolchain/components/countingtool/countingtoolmenuhandler.h"
#include "toolchain/components/countingtool/countingtoolscene.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using CountingPoint = CountingPointManager::ColorPoint;
using Button = NQ::VR::IController::Button;

// Fixture with a right hand holding the counting tool over an empty voxel project. Tests act
// either directly on the logic through Press, which returns the handler's answer at once, or
// through rig_->Press and rig_->Touch, which they follow with a Frame so that the tool sees the
// change.
class CountingToolTest : public testing::Test {
 protected:
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->Pose(HeadsetRig::kHeadIndex, glm::vec3(0.0f, -0.5f, 1.6f));
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->PoseHand(false, glm::vec3(-0.3f, 0.0f, 1.1f));
    rig_->Start();
    testing_support::UseArchiveResourceFolders();
    // The fixture creates the project and hands the raw pointer to the core; it does not delete it
    // itself.
    project_ = new VoxelProject(&rig_->GetCore());
    project_->Init();
    // Half scale makes project and world lengths differ: 0.01 in the world is 0.02 in project
    // units. A distance measured in the wrong frame would be off by a factor of two and show up in
    // the reach tests.
    project_->GetTransformation()->SetScale(0.5f);
    rig_->GetCore().SetProject(project_);
    tool_ = rig_->GetToolchain().EquipTool("CountingTool");
    // A fatal failure here leaves SetUp early, and GoogleTest then skips the test body, so the
    // tests may use tool_, logic_ and scene_ without checking them again.
    ASSERT_TRUE(tool_);
    ASSERT_EQ(tool_->GetName(), "CountingTool");
    logic_ = tool_->GetComponent<CountingToolLogic>();
    scene_ = dynamic_cast<CountingToolScene*>(tool_->GetScene());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(scene_, nullptr);
    rig_->Frame(0.02f);
  }
  // The loaders are singletons that outlive the fixture, so their root paths are reset here; a
  // path left set would carry over to the next test in the same process.
  void TearDown() override {
    NQ::ShaderManager::GetInstance().SetRootPath("");
    NQ::TextureManager::GetInstance().SetRootPath("");
    GUILoader::GetInstance().SetRootPath("");
  }
  CountingPointManager& Manager() { return *project_->GetCountingPointManager(); }
  NQ::VR::IControllerPtr Hand() const { return rig_->GetToolchain().GetRightController(); }
  // The tip in project coordinates.
  glm::vec3 Tip() const { return project_->GetTransformation()->WorldToLocal(logic_->GetControllerTipPosition(Hand())); }
  // Goes straight to the logic's handler and needs no frame. The return value tells whether the
  // tool took the press.
  bool Press(Button button) { return logic_->OnButtonPress(Hand(), nullptr, button); }
  bool Release(Button button) { return logic_->OnButtonUnpress(Hand(), nullptr, button); }
  // Returns a copy, so a list taken before a further press or frame does not change with the
  // manager.
  std::vector<CountingPoint> Points() { return Manager().GetCountPointList(); }

  // Members are destroyed in reverse order, so the fixture drops its share of the tool while the
  // rig still exists. Keep rig_ declared first. The plain pointers below own nothing.
  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  CountingToolLogic* logic_ = nullptr;
  CountingToolScene* scene_ = nullptr;
};

TEST_F(CountingToolTest, TheTriggerAddsRecoloursOrAddsBesideByColourReachAndThumb) {
  // One existing point and one trigger press per row; the last two fields are the number of points
  // afterwards and the colour found where the existing point was.
  struct Case {
    const char* what;
    glm::vec3 offset;  // of the existing point from the tip, project units
    int existingColor;
    bool thumb;
    size_t points;
    int colorAtExisting;
  };
  // The active colour is 2 in each row. At 0.03, inside the reach of 0.04, an existing 4 becomes 2
  // and the count stays 1, unless the thumb is on the pad: then the 4 stays and a second point
  // appears. At 0.05 the old point is out of reach, so it keeps its 4 as well.
  for (const Case& c : {Case{"same colour within reach adds", {0.03f, 0, 0}, 2, false, 2, 2},
                        Case{"another colour within reach recolours", {0.03f, 0, 0}, 4, false, 1, 2},
                        Case{"the thumb on the pad adds beside", {0.03f, 0, 0}, 4, true, 2, 4},
                        Case{"another colour out of reach adds", {0.05f, 0, 0}, 4, false, 2, 4}}) {
    // The rows share one project, so the points of the row before have to go first or the counts
    // would add up.
    Manager().EraseAllPoints();
    scene_->SetColor(2);
    const glm::vec3 existing = Tip() + c.offset;
    Manager().InsertPoint(existing, c.existingColor);
    if (c.thumb) rig_->Touch(true, NQ::OpenVR::kAxis0Button);
    // Lets the controller pick up the touch before the press asks for it; a step of zero seconds
    // keeps timers still.
    rig_->Frame(0.0f);
    EXPECT_TRUE(Press(Button::Trigger)) << c.what;
    // Lifts the thumb again, since the touch would otherwise last into the next row, which expects
    // none.
    if (c.thumb) rig_->Untouch(true, NQ::OpenVR::kAxis0Button);
    rig_->Frame(0.0f);
    const std::vector<CountingPoint> points = Points();
    ASSERT_EQ(points.size(), c.points) << c.what;
    bool found = false;
    for (const CountingPoint& point : points) {
      // A newly added point sits at the tip, at least 0.03 away, so this tolerance cannot confuse
      // it with the existing one.
      if (glm::distance(point.position, existing) > 1e-4f) continue;
      found = true;
      EXPECT_EQ(point.color, c.colorAtExisting) << c.what;
    }
    // Without this check the colour test above would pass unnoticed when no point matched.
    EXPECT_TRUE(found) << c.what << ": a point stays where the old one was";
  }
}

TEST_F(CountingToolTest, AnEmptyProjectGetsThePointAtTheTipNotARecolourAtTheOrigin) {
  // The tip within reach of the origin, where the manager's "no point"
  // answer sits, but not on it.
  project_->GetTransformation()->SetPosition(logic_->GetControllerTipPosition(Hand()) + glm::vec3(0.01f, 0, 0));
  rig_->Frame(0.0f);
  // The shift of 0.01 in the world is 0.02 project units at scale 0.5, between the two bounds:
  // near enough to the origin to count as within reach, yet far enough that a point at the origin
  // can be told from one at the tip.
  ASSERT_GT(glm::length(Tip()), 0.005f);
  ASSERT_LT(glm::length(Tip()), 0.04f);
  scene_->SetColor(3);
  EXPECT_TRUE(Press(Button::Trigger));
  const std::vector<CountingPoint> points = Points();
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].color, 3);
  // The tolerance is far below the 0.02 between tip and origin, so a point placed at the origin
  // fails here.
  EXPECT_LT(glm::distance(points[0].position, Tip()), 1e-4f);
}

TEST_F(CountingToolTest, TheGripHoldsEraserModeAPressErasesOneAndAHeldTriggerOnePerFrame) {
  scene_->SetColor(5);
  // The points lie 0 to 0.003 from the tip, well inside the reach of 0.04, so the hand can erase
  // one after the other without moving.
  for (int i = 0; i < 4; ++i) Manager().InsertPoint(Tip() + glm::vec3(0.001f * i, 0, 0), 5);
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  EXPECT_TRUE(scene_->IsEraser());
  EXPECT_EQ(tool_->GetLabelState(), 1);
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  // Delivers the press without letting time pass, so the hold time counted below starts from zero.
  rig_->Frame(0.0f);
  EXPECT_EQ(Points().size(), 3u) << "the press erases one at once";
  // 24 frames of 0.02 s make 0.48 s, just short of the 0.5 s after which a held trigger starts to
  // repeat.
  for (int frame = 0; frame < 24; ++frame) rig_->Frame(0.02f);
  EXPECT_EQ(Points().size(), 3u) << "nothing more before 0.5 s";
  // Two frames bring the hold to 0.52 s. Summed floats may land on either side of 0.5 after the
  // first one, so the check asks for fewer than 3 points and not for an exact number.
  rig_->Frame(0.02f);
  rig_->Frame(0.02f);
  EXPECT_LT(Points().size(), 3u) << "then one per frame";
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Unpress(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  EXPECT_FALSE(scene_->IsEraser());
  EXPECT_EQ(scene_->GetColor(), 5) << "the colour before eraser mode";
  EXPECT_EQ(tool_->GetLabelState(), 0);
}

TEST_F(CountingToolTest, PressesAreIgnoredWhileASavePromptShowsUnlessProofreading) {
  Manager().SetDrawTempPoints(true);
  // The prompt state is brought up to date by a frame, so one has to run between changing the
  // manager and pressing.
  rig_->Frame(0.02f);
  EXPECT_TRUE(logic_->IsSavePromptShown());
  // A refused press returns false and leaves the point list untouched.
  EXPECT_FALSE(Press(Button::Trigger));
  EXPECT_TRUE(Points().empty());
  // State 1 is proofreading and 0, used further down, is ordinary counting.
  Manager().SetState(1);
  rig_->Frame(0.02f);
  EXPECT_FALSE(logic_->IsSavePromptShown()) << "proofreading clears the prompt flags";
  EXPECT_TRUE(Press(Button::Trigger));
  EXPECT_EQ(Manager().GetTempPointCount(), 1) << "proofreading adds to the temporary points";
}

TEST_F(CountingToolTest, TheRadialMenuShowsRegionItemsOnlyWhileProofreading) {
  RadialMenuComponent* const menu = tool_->GetComponent<RadialMenuComponent>();
  ASSERT_NE(menu, nullptr);
  // Each group of checks follows a touchpad press made after the state was set, because the labels
  // are read as that press leaves them.
  Press(Button::Touchpad);
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Up), "Hide Counting Points");
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Left), "Show Points Outside ROI");
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Right), "");
  Manager().SetState(1);
  Press(Button::Touchpad);
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Right), "Next Region");
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Left), "Previous Region");
  // Up held a show item before; an empty label proves that switching modes clears directions the
  // new mode does not use.
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Up), "");
  Manager().SetState(0);
  Press(Button::Touchpad);
  EXPECT_EQ(menu->GetItemLabel(RadialDirection::Right), "") << "after proofreading only the show items";
}

TEST_F(CountingToolTest, TheReadoutShowsTheColourAndItsCountOrEraserMode) {
  // Three points of colour 0 at x = 0, 1 and 2 give the "Red" and "3" expected below.
  for (int i = 0; i < 3; ++i) Manager().InsertPoint(glm::vec3(static_cast<float>(i), 0, 0), 0);
  scene_->SetColor(0);
  rig_->Frame(0.02f);
  // Whole lines are compared: text with its colour tags, font name and pixel position.
  EXPECT_EQ(scene_->GetReadout().GetLastLines(),
            (std::vector<ReadoutLine>{{"<c#a0a010ff>Color:</c> Red", "Regular", {10, 30}},
                                      {"<c#a0a010ff>Count:</c> 3", "Regular", {10, 60}}}));
  // Entering eraser mode has to remember the colour it replaces, or RestoreColor could not bring 0
  // back.
  scene_->SetColor(CountingToolScene::kEraserColor);
  scene_->RestoreColor();
  EXPECT_EQ(scene_->GetColor(), 0);
  // Colour 7, one past the selectable 0 to 6, gives the eraser line alone; the count passed with
  // it is not shown.
  EXPECT_EQ(CountingToolScene::ReadoutLines(7, 0),
            (std::vector<ReadoutLine>{{"<c#aa2222ff>ERASER MODE</c>", "Regular", {10, 30}}}));
}

TEST_F(CountingToolTest, AColourArgumentThatIsNotADecimalZeroToSixIsIgnored) {
  CountingToolMenuHandler* const handler = dynamic_cast<CountingToolMenuHandler*>(tool_->GetMenuHandler());
  ASSERT_NE(handler, nullptr);
  // The rows build on each other: "4" sets the colour, the refused arguments must leave that 4 in
  // place, and "6" shows that the upper end is still accepted. "2a" catches a parser that stops at
  // the first non-digit and would select 2.
  for (const auto& [argument, color] : {std::pair{"4", 4}, {"x", 4}, {"9", 4}, {"-1", 4}, {"2a", 4}, {"6", 6}}) {
    NQ::BasicEvents::GUIAction action;
    action.action = "select_count_color";
    action.argument = argument;
    handler->OnEvent(action);
    EXPECT_EQ(scene_->GetColor(), color) << argument;
  }
}

// Reuses the rig, project and equipped counting tool. Most tests here build their own
// CoordinateReaderScene on that tool and call it directly; the last one equips the real coordinate
// tool.
class CoordinateToolTest : public CountingToolTest {};

TEST_F(CoordinateToolTest, TheReadoutShowsWorldOrObjectAndTheTriggerMovesTheMainCrosshair) {
  CoordinateReaderScene scene(tool_.get());
  // An empty node carries no settings, so the scene starts from its defaults, which the checks
  // below show to be World and metres.
  scene.Init(pugi::xml_node());
  const glm::vec3 tip = scene.GetControllerTipPosition(Hand());
  scene.Update(0.02f);
  EXPECT_EQ(scene.GetUnit(), "m");
  EXPECT_EQ(scene.GetReadout().GetLastLines(), CoordinateReaderScene::ReadoutLines("World", "m", tip));
  EXPECT_TRUE(scene.OnButtonUnpress(Hand(), nullptr, Button::Touchpad));
  // The release switches the system at once, as the check of "World" without an update further
  // down shows; the position is compared after an update has converted it.
  scene.Update(0.02f);
  EXPECT_EQ(scene.GetCoordinateSystem(), "Object");
  EXPECT_LT(glm::distance(scene.GetPosition(), project_->GetTransformation()->WorldToLocal(tip)), 1e-5f);
  EXPECT_TRUE(scene.OnButtonUnpress(Hand(), nullptr, Button::Touchpad));
  EXPECT_EQ(scene.GetCoordinateSystem(), "World");

  // The trigger release returns false although it does move the crosshair, so the result must not
  // be read as "nothing happened".
  EXPECT_FALSE(scene.OnButtonUnpress(Hand(), nullptr, Button::Trigger));
  // The crosshair is set in project coordinates even though the readout is back on World.
  EXPECT_LT(glm::distance(project_->GetCrosshair()->GetPosition(), project_->GetTransformation()->WorldToLocal(tip)),
            1e-5f);
  const std::vector<ReadoutLine> lines = CoordinateReaderScene::ReadoutLines("World", "m", glm::vec3(1.0f, 2.5f, -3.0f));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (ReadoutLine{"CoordSys: <c#a0a010ff>World / m</c>", "Small", {10, 20}}));
  EXPECT_EQ(lines[1].text, "<c#a0a010ff>1.00</c><n><c#a0a010ff>2.50</c><n><c#a0a010ff>-3.00</c>");
  EXPECT_EQ(lines[1].position, glm::vec2(10, 40));
}

TEST_F(CoordinateToolTest, TheTriggerMovesTheMainCrosshairInMainCoordinatesWhileTheAttachedProjectIsCurrent) {
  auto* attached = new VoxelProject(&rig_->GetCore(), true);
  attached->Init();
  // A scale and position unlike the main project's make the two conversions of the same tip
  // differ, which the last check needs.
  attached->GetTransformation()->SetScale(2.0f);
  attached->GetTransformation()->SetPosition(glm::vec3(0.5f, 0.0f, 0.0f));
  rig_->GetCore().SetAttachedProject(attached);
  attached->SetIsCurrent(true);
  // If the attached project were not current, a scene that wrongly converted through the current
  // project would pass too.
  ASSERT_EQ(rig_->GetCore().GetCurrentProject(), attached);
  CoordinateReaderScene scene(tool_.get());
  scene.Init(pugi::xml_node());
  const glm::vec3 tip = scene.GetControllerTipPosition(Hand());
  scene.OnButtonUnpress(Hand(), nullptr, Button::Trigger);
  EXPECT_LT(glm::distance(project_->GetCrosshair()->GetPosition(), project_->GetTransformation()->WorldToLocal(tip)),
            1e-5f);
  EXPECT_GT(glm::distance(project_->GetCrosshair()->GetPosition(), attached->GetTransformation()->WorldToLocal(tip)),
            1e-2f)
      << "not through the attached project's placement";
}

TEST_F(CoordinateToolTest, WithoutAProjectTheReadoutKeepsItsLinesAndTheTipPointIsStillQueued) {
  CoordinateReaderScene scene(tool_.get());
  scene.Init(pugi::xml_node());
  // Fills the readout while a project is still open, giving the later comparison something to
  // keep.
  scene.Update(0.02f);
  const std::vector<ReadoutLine> shown = scene.GetReadout().GetLastLines();
  ASSERT_FALSE(shown.empty());
  rig_->GetCore().CloseProjects();
  // Moves the hand after closing, so a readout that was still refreshed would show other numbers
  // than the saved lines. project_ is not used from here on.
  rig_->PoseHand(true, glm::vec3(0.1f, 0.2f, 1.3f));
  rig_->Frame(0.02f);
  GeometryRenderer& renderer = *rig_->GetCore().GetGeometryRenderer();
  // Drops whatever the rig's frame queued, so the vertices counted below come from this scene
  // alone.
  renderer.Clear(false);
  scene.Update(0.02f);
  EXPECT_EQ(scene.GetReadout().GetLastLines(), shown) << "the last image stays";
  EXPECT_TRUE(renderer.GetVertices().empty()) << "the update draws nothing without a project";
  NQ::RenderQueue queue;
  scene.DrawQueue(queue, *rig_->GetCore().GetCamera());
  ASSERT_EQ(renderer.GetVertices().size(), 1u);
  const GeometryVertex& tip = renderer.GetVertices().front();
  EXPECT_FLOAT_EQ(tip.size, CoordinateReaderScene::kTipPointSize);
  EXPECT_LT(glm::distance(tip.position, scene.GetControllerTipPosition(Hand())), 1e-5f);
  EXPECT_EQ(tip.color[0], 255);
  EXPECT_EQ(tip.color[1], 0);
}

TEST_F(CoordinateToolTest, TheEquippedToolSwitchesItsCoordinateSystemOnATouchpadRelease) {
  const std::shared_ptr<Tool> tool = rig_->GetToolchain().EquipTool("CoordinateTool");
  ASSERT_TRUE(tool);
  ASSERT_EQ(tool->GetName(), "CoordinateTool");
  auto* const scene = dynamic_cast<CoordinateReaderScene*>(tool->GetScene());
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetCoordinateSystem(), "World");
  // Goes through the rig and not the handler, so the whole way from controller to the equipped
  // tool's scene is covered, with a frame for each change.
  rig_->Press(true, NQ::OpenVR::kAxis0Button);
  rig_->Frame(0.02f);
  EXPECT_EQ(scene->GetCoordinateSystem(), "World") << "the press is not used";
  rig_->Unpress(true, NQ::OpenVR::kAxis0Button);
  rig_->Frame(0.02f);
  EXPECT_EQ(scene->GetCoordinateSystem(), "Object");
  // In the Object system the unit comes from the project, where World shows "m".
  EXPECT_EQ(scene->GetReadout().GetLastLines().front().text,
            "CoordSys: <c#a0a010ff>Object / " + project_->GetProjectUnit() + "</c>");
}

}  // namespace
