// The controller model scene in a running application: which file each
// controller kind and hand loads and which plane it hides, the trigger and
// thumbstick parts, the touchpad marker, and the highlight pass's colour
// and the GL state it leaves alone; every shipped hands file carries the
// screen the tools' readouts show on.
#include "toolchain/components/defaulttoolscene.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqmaterials/nqimaterialfactory.h"
#include "nqframework/nqscene/nqscenecache.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqvr/vivevr/vivevr.h"
#include "support/aheadview.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/standinopenvr.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/tabletreadout.h"
#include "toolchain/toolchain.h"
#include "vqapplication.h"

namespace {

using NQ::VR::IController;
using namespace NQ::OpenVR;

constexpr int kSceneTarget = 64;

// Notes the touches its tool is offered.
class SceneTouchProbe : public ToolComponent {
 public:
  static int TypeId() { return ComponentTypeIdOf<SceneTouchProbe>(); }
  explicit SceneTouchProbe(Tool* tool) : ToolComponent(tool) {}
  // Counts whatever the button or controller, so a total of 1 also shows that the touch was
  // delivered just once.
  bool OnButtonTouch(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, IController::Button) override {
    ++touches;
    return true;
  }
  int touches = 0;
};

class DefaultToolSceneTest : public testing::Test {
 protected:
  // A failed assertion here skips the test body, but TearDown still runs, possibly with an empty
  // toolchain_.
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    toolchain_ = app_.GetToolchain();
    ASSERT_NE(toolchain_, nullptr);
  }
  // The fixture's share of the toolchain goes before the application is freed, and the GL context
  // is still alive at that point because it is a member that outlasts this call.
  void TearDown() override {
    toolchain_.reset();
    app_.Free();
  }
  // A Windows Mixed Reality headset whose hands report `handModel`.
  std::shared_ptr<NQ::ViveVR> StartWindowsMR(const std::string& handModel) {
    ConfigManager::SetFloatVariable("controllerSmoothing", 1.0f);
    // The headset's manufacturer string marks the system as Windows Mixed Reality, while the model
    // string sits on each hand. Devices 3 and 4 become left and right through the two hand indices
    // below, not through their names.
    runtime_.Connect(0, kHMDClass, "headset").strings[kManufacturerName] = "WindowsMR";
    runtime_.Connect(3, kControllerClass, "left").strings[kModelNumber] = handModel;
    runtime_.Connect(4, kControllerClass, "right").strings[kModelNumber] = handModel;
    runtime_.leftHand = 3;
    runtime_.rightHand = 4;
    auto backend = std::make_shared<NQ::ViveVR>(runtime_);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(backend->Init(0, 0));
    backend->Update(0.0f);
    runtime_.Queue(kDeviceUpdated, 0);
    // The toolchain is switched first, so the queued headset event reaches it with this back end
    // already in place.
    toolchain_->OnBackendSwitched(backend, true);
    backend->PollEvents(toolchain_.get());
    return backend;
  }
  // The right hand's "None" tool's scene, set up again for the back end.
  DefaultToolScene* FreshScene(bool right) {
    // The selector keeps the two hands' tools apart: the plain calls serve the right hand, the
    // "other hand" calls the left.
    ToolSelector* selector = toolchain_->GetToolSelector();
    std::shared_ptr<Tool> tool = right ? selector->FindTool("None") : selector->FindOtherHandTool("None");
    // The flag must be set between the two look-ups, as the second one is what sets the scene up
    // again.
    tool->SetSceneSetUpPending(true);
    tool = right ? selector->GetTool("None") : selector->GetOtherHandTool("None");
    // Null when the tool's scene is of another type.
    return dynamic_cast<DefaultToolScene*>(tool->GetScene());
  }
  // Needs a loaded model. A node the model lacks counts as hidden, so a true result also proves
  // that the node exists.
  static bool Visible(const DefaultToolScene& scene, const char* node) {
    NQ::SceneNode* found = scene.GetControllerModel()->FindByName(node);
    return found != nullptr && found->m_visible;
  }

  // Members are destroyed in reverse order, so the context outlives the application and the log
  // capture spans its whole life.
  testing_support::RedirectedUserFolders folders_;
  testing_support::RestoredMounts mounts_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  vqApplication app_;
  std::shared_ptr<Toolchain> toolchain_;
  testing_support::StandInOpenVR runtime_;
};

// The two kinds hide opposite planes: the Reverb model hides cutplane_group1 and shows Plane001,
// the Oculus models do the reverse. Checking both nodes each time catches a swapped pair.
TEST_F(DefaultToolSceneTest, EachControllerKindLoadsItsHandsFileAndHidesItsPlane) {
  const std::shared_ptr<NQ::ViveVR> reverb = StartWindowsMR("WindowsMR: 0x045E/0x066A/0/1");
  DefaultToolScene* scene = FreshScene(true);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetChosenFile(), scene->GetDescription().reverbModelRight);
  // Stops here without a model, because Visible dereferences it.
  ASSERT_NE(scene->GetControllerModel(), nullptr);
  EXPECT_FALSE(Visible(*scene, "cutplane_group1"));
  EXPECT_TRUE(Visible(*scene, "Plane001"));
  EXPECT_FALSE(Visible(*scene, DefaultToolScene::kTrackPipNode));
  EXPECT_FALSE(Visible(*scene, DefaultToolScene::kBodyHighlightNode));

  // With no back end the scenes fall back to the Oculus files, one for each hand.
  toolchain_->OnBackendSwitched(nullptr, false);
  for (bool right : {true, false}) {
    DefaultToolScene* oculus = FreshScene(right);
    EXPECT_EQ(oculus->GetChosenFile(),
              right ? oculus->GetDescription().oculusModelRight : oculus->GetDescription().oculusModelLeft);
    EXPECT_FALSE(Visible(*oculus, "Plane001"));
    EXPECT_TRUE(Visible(*oculus, "cutplane_group1"));
  }
  // Covers the Reverb load and both Oculus loads above.
  EXPECT_FALSE(log_.Contains("Controller model cannot be loaded")) << log_.Text();
}

TEST_F(DefaultToolSceneTest, EveryHandsFileHasTheDisplayTheReadoutsAttachTo) {
  DefaultToolScene* scene = FreshScene(true);
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->GetMaterialFactory(), nullptr);
  NQ::SceneCache* const cache = scene->GetMaterialFactory()->GetSceneCache();
  ASSERT_NE(cache, nullptr);
  const ControllerModelDescription& description = scene->GetDescription();
  // Seven files: one Vive model shared by both hands, and a left and right file for the other
  // three kinds.
  for (const std::string& file :
       {description.viveModel, description.oculusModelLeft, description.oculusModelRight,
        description.windowsModelLeft, description.windowsModelRight, description.reverbModelLeft,
        description.reverbModelRight}) {
    SCOPED_TRACE(file);
    std::unique_ptr<NQ::SceneNode> model = cache->Instance(file, true);
    ASSERT_NE(model, nullptr);
    // Declared after the model, so it is destroyed first and its node pointer never outlives the
    // node.
    TabletReadout readout;
    readout.FindDisplayNode(model.get());
    ASSERT_NE(readout.GetDisplayNode(), nullptr) << "no readout would show with this controller";
    EXPECT_FALSE(readout.GetDisplayNode()->m_visible);
  }
}

TEST_F(DefaultToolSceneTest, PartsFollowThePressedTriggerAndTheAxisAndATouchShowsTheMarker) {
  const std::shared_ptr<NQ::ViveVR> reverb = StartWindowsMR("WindowsMR: 0x045E/0x066A/0/1");
  DefaultToolScene* scene = FreshScene(true);
  ASSERT_NE(scene->GetControllerModel(), nullptr);
  auto controller = std::make_shared<NQ::VR::FakeController>("hand", 1);
  scene->GetTool()->SetController(controller);
  // Throws on an unknown name, which fails the test, as there would be no part to return a
  // reference to.
  const auto part = [scene](const char* name) -> const MovingPart& {
    for (const MovingPart& moving : scene->GetDescription().movingParts)
      if (moving.nodeName == name) return moving;
    throw std::runtime_error(name);
  };
  const MovingPart& trigger = part("trigger");
  const MovingPart& stick = part("thumbstick");
  ASSERT_NE(trigger.node, nullptr);
  ASSERT_NE(stick.node, nullptr);
  NQ::RenderQueue queue;
  struct Case {
    int32_t state;
    float moved;
  };
  // The pressed bit alone moves the trigger: touched gives 0, while pressed gives 1 with or
  // without the touched bit.
  for (const Case& c : {Case{NQ::VR::kButtonTouched, 0.0f}, Case{NQ::VR::kButtonTouched | NQ::VR::kButtonPressed, 1.0f},
                        Case{NQ::VR::kButtonPressed, 1.0f}}) {
    controller->GetButtons()[IController::Trigger] = c.state;
    scene->DrawControllerModel(scene->GetDescription(), queue, controller);
    // With 0 the expected matrix is the rest pose itself; with 1 it is the rest pose moved by the
    // full scale along the axis.
    EXPECT_EQ(trigger.node->m_localTransforms[0], glm::translate(trigger.rest, trigger.axis * (c.moved * trigger.scale)))
        << "state " << c.state;
  }
  controller->GetAxes()[0] = glm::vec2(0.5f, -0.25f);
  scene->DrawControllerModel(scene->GetDescription(), queue, controller);
  // The x value moves the stick half its scale along axis, the y value a quarter of it backwards
  // along axisY. The comparison is exact, so the two translations are applied one after the other
  // rather than summed.
  const glm::mat4 expected = glm::translate(glm::translate(stick.rest, stick.axis * (0.5f * stick.scale)),
                                            stick.axisY * (-0.25f * stick.scale));
  EXPECT_EQ(stick.node->m_localTransforms[0], expected);

  // A touch reaches the tool's logic as well as the marker.
  std::shared_ptr<Tool> tool = toolchain_->GetActiveToolForController(toolchain_->GetRightController());
  SceneTouchProbe* probe = tool->AddComponent<SceneTouchProbe>();
  // The probe was added after the tool was built, so the list is rebuilt before the event is
  // polled.
  tool->RebuildDispatchList();
  // Device 4 is the right hand connected in StartWindowsMR, the hand whose active tool holds the
  // probe.
  runtime_.Queue(kButtonTouch, 4, kAxis2Button);  // the touchpad of these controllers
  reverb->PollEvents(toolchain_.get());
  EXPECT_EQ(probe->touches, 1);
  // Taken from the active tool, which need not be the "None" tool whose scene was used above.
  DefaultToolScene* current = dynamic_cast<DefaultToolScene*>(tool->GetScene());
  ASSERT_NE(current, nullptr);
  current->DrawControllerModel(current->GetDescription(), queue, toolchain_->GetRightController());
  EXPECT_TRUE(Visible(*current, DefaultToolScene::kTrackPipNode));
  // Nothing here renders the queue; its entries are dropped undrawn.
  queue.Clear();
}

// The right controller half a metre ahead of a camera at the origin.
class SceneHighlightTest : public DefaultToolSceneTest {
 protected:
  // Returns the picture and leaves the GL state found after the highlight pass in the members
  // below, so those are meaningful only after this call.
  testing_support::GLPixels DrawScene(bool highlighted) {
    toolchain_->OnBackendSwitched(nullptr, false);
    DefaultToolScene* scene = FreshScene(true);
    EXPECT_NE(scene->GetControllerModel(), nullptr);
    auto controller = std::make_shared<NQ::VR::FakeController>("hand", 1);
    // Its world pose, through the room's world transform.
    const NQ::VRWorldTransform& world = *app_.GetCore()->GetVRWorldTransform();
    // The inverse transforms cancel the room's own placement, so the model ends up at (0, 0.5, 0)
    // in the world wherever the room stands.
    controller->SetPosition(world.InverseTransformPoint(glm::vec3(0.0f, 0.5f, 0.0f)));
    controller->SetRotation(world.InverseRotateMatrix(glm::mat4(1.0f)));
    scene->GetTool()->SetController(controller);
    scene->SetHighlighted(highlighted);
    testing_support::AheadView view(kSceneTarget, 40.0f);
    view.Begin();
    const NQ::Camera& camera = view.Camera();
    // The model, then the highlight pass alone on a state of the test's.
    NQ::RenderQueue queue;
    scene->Draw(scene->GetDescription(), controller, queue, camera);
    queue.Draw(camera);
    // This depth function and mask differ from GL's defaults, so a pass that merely reset the
    // state to defaults would be noticed as well.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(0);
    scene->DrawHighlight(camera);
    // Read straight after the pass, before End can change anything.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    culling = glIsEnabled(GL_CULL_FACE);
    // Writing is switched back on because a closed depth mask would also block later depth clears.
    glDepthMask(GL_TRUE);
    return view.End();
  }
  static int HighlightPixels(const testing_support::GLPixels& pixels) {
    int count = 0;
    for (int y = 0; y < pixels.Height(); ++y)
      for (int x = 0; x < pixels.Width(); ++x) {
        const testing_support::Rgba p = pixels.At(x, y);
        // A narrow band around orange, with alpha ignored: (255, 153, 0) counts, (255, 149, 0)
        // does not.
        if (p[0] == 255 && p[1] >= 150 && p[1] <= 156 && p[2] <= 8) ++count;
      }
    return count;
  }

  // These start at values the test does not expect, so a state that was never read cannot pass.
  GLint program = -1;
  GLint depthFunction = 0;
  GLboolean depthMask = GL_TRUE;
  GLboolean culling = GL_TRUE;
};

// Asks for at least one glowing pixel, wherever it lies; the centre pixel is printed to help with
// a failure.
TEST_F(SceneHighlightTest, AHighlightedModelGlowsAroundItsBody) {
  const testing_support::GLPixels pixels = DrawScene(true);
  const testing_support::Rgba centre = pixels.At(kSceneTarget / 2, kSceneTarget / 2);
  EXPECT_GT(HighlightPixels(pixels), 0) << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]) << " " << int(centre[3]);
}

// The drawing in the first check also fills the state members compared after it.
TEST_F(SceneHighlightTest, AnUnhighlightedModelHasNoGlowAndLeavesTheGLStateAlone) {
  EXPECT_EQ(HighlightPixels(DrawScene(false)), 0);
  EXPECT_EQ(depthFunction, GL_LEQUAL);
  EXPECT_EQ(depthMask, GL_FALSE);
  EXPECT_EQ(culling, GL_FALSE);
  EXPECT_EQ(program, 0);
}

}  // namespace
