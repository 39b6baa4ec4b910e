// The DVID slice tool in a running application against the loopback
// stand-in of a DVID server: the slice fetched once when the trigger is
// released where it was pressed, its corners the placed origin minus and
// plus half a side along the slice's axes, the cut plane through the
// slice, the dial's wrap-round steps, a long touchpad hold hiding the
// slice, the request from the controller tip with the Oculus back end,
// the clamped slice size and menu, and the address prompt of a project
// without a server.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projectfileio/dbaccessor.h"
#include "projects/dvidgrabber.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/labeltexturefactory.h"
#include "support/applicationgltest.h"
#include "support/dvidfixture.h"
#include "support/headsetrig.h"
#include "support/scriptserver.h"
#include "support/tempfolder.h"
#include "toolchain/components/dvidslicetool/dvidslicetoollogic.h"
#include "toolchain/components/dvidslicetool/dvidslicetoolmenuhandler.h"
#include "toolchain/components/dvidslicetool/dvidslicetoolscene.h"
#include "toolchain/components/headsettoolproject.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "vrselector/vrselector.h"

namespace {

using SliceButton = NQ::VR::IController::Button;

// The macro has to expand to a string literal, because the path is formed by joining adjacent
// literals.
const char* const kSliceFixtureScript = VELQUOR_TESTS_SOURCE_DIR "/projects/dvid_fixture_server.py";

// "x_y_z" as the fetcher writes it.
glm::vec3 SlicePoint(const std::string& text) {
  // Starts at zero, so axes missing from the text stay 0, and parts after the third are ignored.
  // "1_-2.5_3" gives (1, -2.5, 3); a part that is not a number makes std::stof throw.
  glm::vec3 point(0.0f);
  std::stringstream stream(text);
  std::string part;
  for (int axis = 0; axis < 3 && std::getline(stream, part, '_'); ++axis) point[axis] = std::stof(part);
  return point;
}

// A test points the project at the local fixture server with Connect, passes button events
// straight to the logic, and then waits until the grabber shows the slice or the server has logged
// the request. Fetches finish some time after the call that starts them, so results are awaited
// through UpdateUntil. The expected geometry comes from SliceAtController, which matches the
// fetched slice only while the hand stays still. Without Connect the tool has no address, which
// the prompt test uses.
class DVIDSliceToolGLTest : public testing_support::ApplicationGLTest {
 protected:
  void SetUp() override {
    ApplicationGLTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before app_ is used.
    if (HasFatalFailure()) return;
    // The server reports one number, the port that Connect puts into the address.
    ASSERT_EQ(server_.Numbers().size(), 1u) << "the fixture server did not start";
    rig_ = std::make_unique<testing_support::HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
    project_ = testing_support::StartHeadsetWithCube(*rig_, folder_.Path(), "slice");
    tool_ = app_.GetToolchain()->EquipTool("DVIDSliceTool");
    ASSERT_TRUE(tool_);
    logic_ = tool_->GetComponent<DVIDSliceToolLogic>();
    scene_ = dynamic_cast<DVIDSliceToolScene*>(tool_->GetScene());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(scene_, nullptr);
    // A side of 64 gives the half side of 32 used in the corner checks, and a distance of 0 keeps
    // the cut plane in the slice.
    ConfigManager::SetIntVariable("sliceSizeR", 64);
    ConfigManager::SetIntVariable("sliceDistR", 0);
  }
  void TearDown() override {
    // The rig was built on the application's core and toolchain, so it goes before the base class
    // takes the application down.
    rig_.reset();
    ApplicationGLTest::TearDown();
  }
  // The project names the fixture server.
  void Connect() {
    ProjectIO::DBAccessor db = project_->GetProjectFile().GetDBAccessor();
    // The values have to be stored before Init, which takes the server's address from the
    // project's database.
    for (const auto& [name, value] : {std::pair<std::string, std::string>{
                                          "dvid_server", "http://127.0.0.1:" + std::to_string(server_.Numbers()[0])},
                                      {"dvid_uuid", "a1b2"},
                                      {"dvid_datatypename", "grayscale"}})
      db.PutExperimentValue(name, value);
    Grabber().Init(std::make_shared<ProjectIO::DBAccessor>(db));
    ASSERT_TRUE(Grabber().HasServer());
  }
  DVIDGrabber& Grabber() const { return *project_->GetDVIDGrabber(); }
  NQ::VR::IControllerPtr Hand() const { return rig_->GetToolchain().GetRightController(); }
  bool Press(SliceButton button) { return logic_->OnButtonPress(Hand(), nullptr, button); }
  bool Release(SliceButton button) { return logic_->OnButtonUnpress(Hand(), nullptr, button); }
  std::vector<std::string> Requests() const { return testing_support::DVIDFixtureRequests(folder_.Path()); }
  bool UpdateUntil(const std::function<bool()>& done) {
    return testing_support::UpdateDVIDGrabberUntil(Grabber(), done);
  }
  // The displayed plane after the fetch of a trigger click.
  DVIDSlicePlane Click() {
    // No logic update runs between press and release, so a click causes one fetch, not the further
    // ones of a held trigger.
    Press(SliceButton::Trigger);
    Release(SliceButton::Trigger);
    const DVIDSlicePlane placed = logic_->SliceAtController(*project_);
    // The width identifies the new plane only for the first slice of a test. After that the
    // displayed width already matches, and the wait would end at once.
    EXPECT_TRUE(UpdateUntil([&] { return Grabber().GetDisplayedPlane().width == placed.width; }));
    return placed;
  }

  // Has to stay above server_, whose initialiser uses its path; the server is then also destroyed
  // before its folder.
  testing_support::TempFolder folder_;
  testing_support::ScriptServer server_{kSliceFixtureScript, folder_.Path().string(), 1};
  std::unique_ptr<testing_support::HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  // This and scene_ point into tool_, which owns them.
  DVIDSliceToolLogic* logic_ = nullptr;
  DVIDSliceToolScene* scene_ = nullptr;
};

TEST(DVIDSliceToolSteps, TheDialWrapsFromFiveToZeroAsAStepUpAndBack) {
  struct Case {
    int previous, current, steps;
  };
  // The dial has positions 0 to 5. A difference of five is read as one step across the wrap: 0 to
  // 5 is -1 and 5 to 0 is +1. A jump of two, such as 1 to 3, matches no single step and counts as
  // 0.
  for (const Case& c : {Case{0, 1, 1}, Case{1, 0, -1}, Case{0, 5, -1}, Case{5, 0, 1}, Case{2, 2, 0}, Case{1, 3, 0}})
    EXPECT_EQ(DVIDSliceToolScene::SliceSteps(c.previous, c.current), c.steps) << c.previous << " -> " << c.current;
  EXPECT_EQ(DVIDSliceToolLogic::ClampedSliceSize(100000), 2048) << "a hand-edited size is clamped";
  // Sizes are held between 64 and 2048.
  EXPECT_EQ(DVIDSliceToolLogic::ClampedSliceSize(10), 64);
}

TEST_F(DVIDSliceToolGLTest, AClickWithoutMotionFetchesOnceAtTheReleaseWithTheCornersOfThePlacedSlice) {
  Connect();
  EXPECT_TRUE(Press(SliceButton::Trigger));
  // Gives an unwanted request time to reach the server's log; checked at once, the log would be
  // empty in any case.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(Requests().empty()) << "nothing at the press";
  EXPECT_TRUE(Release(SliceButton::Trigger));
  // The hand has not moved since the release, so this yields the same plane that was requested.
  const DVIDSlicePlane placed = logic_->SliceAtController(*project_);
  ASSERT_TRUE(UpdateUntil([&] { return Grabber().GetDisplayedPlane().width == 64; }));
  const std::vector<std::string> requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(Grabber().IsActive());
  EXPECT_TRUE(Grabber().GetScrollEnabled());
  // /api/node/<uuid>/<name>/arb/<tl>/<tr>/<bl>/<res>/png
  std::vector<std::string> parts;
  std::stringstream path(requests[0]);
  for (std::string part; std::getline(path, part, '/');) parts.push_back(part);
  // The path starts with a slash, so part 0 is empty. "api" is part 1, "arb" part 5, the three
  // corners parts 6 to 8, and "png" part 10, eleven in all.
  ASSERT_EQ(parts.size(), 11u) << requests[0];
  // The slice's origin is cut to whole units toward zero before the corners are formed: 10.8
  // becomes 10 and -2.7 becomes -2.
  const glm::vec3 origin = glm::trunc(placed.centre);
  // Half the side of 64 along the slice's first axis. Top left is origin - u - v, top right adds u
  // instead, and bottom left adds v instead.
  const glm::vec3 u = placed.firstAxis * 32.0f;
  const glm::vec3 v = placed.secondAxis * 32.0f;
  EXPECT_LT(glm::distance(SlicePoint(parts[6]), origin - u - v), 1e-3f) << parts[6];
  EXPECT_LT(glm::distance(SlicePoint(parts[7]), origin + u - v), 1e-3f) << parts[7];
  EXPECT_LT(glm::distance(SlicePoint(parts[8]), origin - u + v), 1e-3f) << parts[8];
  EXPECT_NEAR(glm::length(placed.normal), 1.0f, 1e-5f);
  EXPECT_NEAR(glm::dot(placed.normal, placed.firstAxis), 0.0f, 1e-5f);
}

TEST_F(DVIDSliceToolGLTest, AHeldTriggerFetchesEveryFrameAndTheReleaseOnceMore) {
  Connect();
  EXPECT_TRUE(Press(SliceButton::Trigger));
  for (size_t frame = 1; frame <= 3; ++frame) {
    logic_->Update(0.02f);
    // Each frame's request is awaited before the next update, so a failure names the frame that
    // sent too few or too many.
    ASSERT_TRUE(UpdateUntil([&] { return Requests().size() == frame; })) << "frame " << frame;
  }
  EXPECT_TRUE(Release(SliceButton::Trigger));
  ASSERT_TRUE(UpdateUntil([&] { return Requests().size() == 4; }));
  // With the trigger up the slice is fixed, so this update must send nothing; the pause gives a
  // stray fifth request time to show.
  logic_->Update(0.02f);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Grabber().Update(0.0f);
  EXPECT_EQ(Requests().size(), 4u) << "a fixed slice stays after the release";
}

TEST_F(DVIDSliceToolGLTest, ADistanceOfZeroPutsTheCutPlaneThroughTheSlice) {
  Connect();
  const DVIDSlicePlane placed = Click();
  const OctreeDriver& octree = *project_->GetOctree();
  const glm::vec4 plane = octree.GetCutPlaneList()[static_cast<size_t>(octree.GetCutplaneIndex())];
  // The cut plane stores the reversed normal in xyz and dot(normal, centre) in w. For a point p it
  // gives dot(normal, centre) - dot(normal, p), which is zero everywhere on the slice.
  EXPECT_LT(glm::distance(glm::vec3(plane), -placed.normal), 1e-5f);
  EXPECT_NEAR(plane.w, glm::dot(placed.normal, placed.centre), 1e-3f);
}

TEST_F(DVIDSliceToolGLTest, TheDialStepsAFixedSliceAlongItsNormalAcrossTheWrap) {
  Connect();
  const DVIDSlicePlane placed = Click();
  const float stepAngle = glm::two_pi<float>() / DVIDSliceToolScene::kDialSteps;
  const glm::vec3 before = Grabber().GetDisplayedPlane().centre;
  // Half a step past position 5 lies in the middle of its sector, so rounding cannot tip the dial
  // into a neighbour. From position 0 this counts as one step back.
  scene_->GetDial().angle = 5.5f * stepAngle;
  scene_->Update(0.0f);
  // The width stays the same when a slice is stepped, so the wait looks for a changed centre.
  ASSERT_TRUE(UpdateUntil([&] { return Grabber().GetDisplayedPlane().centre != before; }));
  EXPECT_LT(glm::distance(Grabber().GetDisplayedPlane().centre, before - placed.normal), 1e-4f) << "0 to 5: -1";
  const glm::vec3 back = Grabber().GetDisplayedPlane().centre;
  // The middle of position 0, one step forward across the wrap, which brings the slice back to
  // where it began.
  scene_->GetDial().angle = 0.5f * stepAngle;
  scene_->Update(0.0f);
  ASSERT_TRUE(UpdateUntil([&] { return Grabber().GetDisplayedPlane().centre != back; }));
  EXPECT_LT(glm::distance(Grabber().GetDisplayedPlane().centre, before), 1e-4f) << "5 to 0: +1";
}

TEST_F(DVIDSliceToolGLTest, ALooseSliceFollowsTheHandAlongItsNormalInWholeUnits) {
  Connect();
  logic_->Update(0.02f);
  const DVIDSlicePlane placed = Click();
  // A short press and release flips the slice from fixed to loose. No update runs in between, so
  // it does not count as a hold.
  EXPECT_TRUE(Press(SliceButton::Touchpad));
  EXPECT_FALSE(Release(SliceButton::Touchpad));
  ASSERT_FALSE(Grabber().GetScrollEnabled()) << "the release loosened the slice";
  logic_->Update(0.02f);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Grabber().Update(0.0f);
  // The one request is that of the click; a loose slice fetches again only once the hand has moved
  // along the normal.
  ASSERT_EQ(Requests().size(), 1u) << "a hand at rest asks for nothing";
  const glm::vec3 before = Grabber().GetDisplayedPlane().centre;
  const ITransformation& placement = *project_->GetTransformation();
  const glm::vec3 tip = logic_->GetControllerTipPositionInProject(Hand());
  // Converts a motion of 2.5 project units along the normal into world space. Taking the
  // difference of two converted points cancels the project's translation and leaves only its
  // rotation and scale.
  const glm::vec3 move = placement.LocalToWorld(tip + 2.5f * placed.normal) - placement.LocalToWorld(tip);
  rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f) + move);
  // The controller takes on the new pose in this frame, before the logic reads it.
  rig_->Frame(0.02f);
  logic_->Update(0.02f);
  ASSERT_TRUE(UpdateUntil([&] { return Grabber().GetDisplayedPlane().centre != before; }));
  // Only the whole part of the motion is applied, so 2.5 units shift the slice by 2 normals.
  EXPECT_LT(glm::distance(Grabber().GetDisplayedPlane().centre, before + 2.0f * placed.normal), 1e-3f)
      << "2.5 units of motion move it 2";
}

TEST_F(DVIDSliceToolGLTest, HoldingTheTouchpadHidesTheSliceWithOnePulseAndTheReleaseStillFlipsFixed) {
  Connect();
  Click();
  ASSERT_TRUE(Grabber().IsActive());
  // Discards the pulses of the click, so the count below covers only the hold.
  rig_->TakePulses(true);
  EXPECT_TRUE(Press(SliceButton::Touchpad));
  // Twelve updates of 0.1 add up to 1.2 seconds of holding, enough for the slice to be hidden.
  for (int frame = 0; frame < 12; ++frame) logic_->Update(0.1f);
  EXPECT_FALSE(Grabber().IsActive());
  // Pulses go out with the next frame, so one of zero length sends what the hold has queued.
  rig_->Frame(0.0f);
  // A single entry shows that the pulse came once, though the updates went on while the touchpad
  // stayed down.
  EXPECT_EQ(rig_->TakePulses(true), (std::vector<uint16_t>{500}));
  EXPECT_FALSE(Release(SliceButton::Touchpad));
  EXPECT_FALSE(Grabber().GetScrollEnabled()) << "the release flips fixed";
}

TEST_F(DVIDSliceToolGLTest, WithTheOculusBackEndTheSliceStartsAtTheControllerTip) {
  // The rig runs another back end, so the Oculus placement is requested through the second
  // argument, and the call without it has to agree with false.
  ASSERT_NE(app_.GetCore()->GetVRSelector()->GetCurrentState(), VRSelector::Oculus);
  const DVIDSlicePlane atController = logic_->SliceAtController(*project_);
  const DVIDSlicePlane atHand = logic_->SliceAtController(*project_, false);
  const DVIDSlicePlane atTip = logic_->SliceAtController(*project_, true);
  EXPECT_EQ(atController.centre, atHand.centre) << "other back ends start at the controller";
  const ITransformation& placement = *project_->GetTransformation();
  const glm::vec3 tip = placement.WorldToLocal(logic_->GetControllerTipPosition(Hand()));
  // The other starting point lies 0.07 behind the tip along the controller's forward direction,
  // converted to project units like the tip.
  const glm::vec3 hand = placement.WorldToLocal(logic_->GetControllerTipPosition(Hand()) -
                                                0.07f * logic_->GetControllerWorldForward(Hand()));
  // Only the difference between the two centres is compared, so whatever both placements share
  // cancels out.
  EXPECT_LT(glm::distance(atTip.centre - atHand.centre, tip - hand), 1e-3f);
  // Keeps the check above from passing merely because tip and hand coincide.
  EXPECT_GT(glm::distance(tip, hand), 0.01f);
}

TEST_F(DVIDSliceToolGLTest, WithoutAnAddressTheToolIsDimmedAndDrawsThePrompt) {
  EXPECT_TRUE(logic_->IsUnavailable());
  rig_->Frame(0.02f);
  LabelTextureFactory& labels = *app_.GetCore()->GetLabelTextureFactory();
  // Counted before the request below. The same text, colours, font and size have to find the label
  // drawn in the last frame, so an unchanged count shows that the tool made it; any argument that
  // differed would add a new one.
  const size_t cached = labels.GetCachedCount();
  const NQ::TexturePtr prompt =
      labels.GetLabelTexture(DVIDSliceToolLogic::kAddressPrompt, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f),
                             TextEngine::GetInstance().GetFontIndex("ScaleBar"), glm::ivec2(200, 20), false);
  EXPECT_EQ(labels.GetCachedCount(), cached) << "the tool made this label";
  ASSERT_TRUE(prompt);
  GLint width = 0;
  GLint height = 0;
  glBindTexture(GL_TEXTURE_2D, prompt->GetId());
  // Reads the size of the texture as uploaded, not the size that was asked for.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 20);
  // The tool turns available as soon as the project names a server, without being equipped again.
  Connect();
  EXPECT_FALSE(logic_->IsUnavailable());
}

TEST_F(DVIDSliceToolGLTest, TheMenuShowsAndStoresTheHandsSettings) {
  // Stored before the menu is loaded, so the label and the slider have to take 256 from the
  // configuration.
  ConfigManager::SetIntVariable("sliceSizeR", 256);
  auto* const handler = dynamic_cast<DVIDSliceToolMenuHandler*>(tool_->GetMenuHandler());
  ASSERT_NE(handler, nullptr);
  const std::unique_ptr<GUIElement> menu = handler->LoadMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(dynamic_cast<Label*>(menu->FindChild("slice_size_value"))->GetText(), " 256 ");
  EXPECT_FLOAT_EQ(dynamic_cast<Slider*>(menu->FindChild("slice_size_slider"))->GetValue(), 256.0f);
  NQ::BasicEvents::GUIAction event;
  event.action = "slice_dist";
  // The slider delivers a fraction, and the handler drops it: 12.7 is both stored and shown as 12,
  // not rounded to 13.
  event.value = 12.7f;
  handler->OnEvent(event);
  EXPECT_EQ(ConfigManager::GetIntVariable("sliceDistR"), 12);
  EXPECT_EQ(dynamic_cast<Label*>(menu->FindChild("slice_dist_value"))->GetText(), " 12 ");
  // The handler writes to the menu's labels, so it has to release the menu before it is destroyed
  // at the end of the test.
  handler->ForgetMenu(menu.get());
}

}  // namespace
