// The toolchain over the real OpenVR back end and its scripted runtime: the
// default tools, the next-tool order, the grip tap and A/X gestures, what
// the room is told, equipping by name, slot refusals, the usage entries, the
// controller tip and the wrist pose; what a key-frame capture holds back
// (the hands' events, the own tools' scenes).
#include "toolchain/toolchain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "keyframes/keyframemanager.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqvr/vivevr/vivevr.h"
#include "statesync/worldstate.h"
#include "support/dataarchive.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/recordednarration.h"
#include "support/restoredmounts.h"
#include "support/scopedmount.h"
#include "support/standinopenvr.h"
#include "support/userfolders.h"
#include "toolchain/components/defaulttooldevices.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/toolchainattractcontrols.h"
#include "toolchain/toolscene.h"
#include "usagereporter/usagereporter.h"
#include "virtualdisplay/flipmenu.h"
#include "virtualdisplay/wristwatch.h"

// Gives the offline client a user slot, so that the per-user items it
// writes locally land in the world state where the test reads them.
class MultiplayerClientTestAccess {
 public:
  // The id is a private member, reachable here because this class has the name that the client
  // befriends.
  static void SetUserId(MultiplayerClient& client, int32_t user) { client.m_userId = user; }
};

namespace {

using NQ::VR::IController;
using namespace NQ::OpenVR;
using testing_support::StandInOpenVR;

// Device indices in the scripted runtime. The headset takes index 0, so the hands need others, and
// queued events must name the same indices that ConnectHands uses.
constexpr uint32_t kLeftIndex = 3;
constexpr uint32_t kRightIndex = 4;
constexpr float kChainFrame = 0.05f;

// Consumes every event it is offered, ahead of the tool's own components.
class ConsumingProbe : public ToolComponent {
 public:
  // Own type id, so that the probe takes an entry of its own beside the tool's existing
  // components.
  static int TypeId() { return ComponentTypeIdOf<ConsumingProbe>(); }
  explicit ConsumingProbe(Tool* tool) : ToolComponent(tool) {}
  bool OnButtonUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, IController::Button) override {
    ++unpresses;
    return true;
  }
  // Counts the releases offered, which shows whether an event got as far as the tool's components.
  int unpresses = 0;
};

// A hand's scene that counts the draws the toolchain asks of it.
class DrawCountingScene : public ToolScene {
 public:
  using ToolScene::ToolScene;
  // Never hidden, so a missing draw can only come from the toolchain's own decision.
  bool IsHidden() const override { return false; }
  void DrawQueue(NQ::RenderQueue&, const NQ::Camera&) override { ++draws; }
  int draws = 0;
};

class ToolchainTest : public testing::Test {
 protected:
  void SetUp() override {
    // Start without mounts, then add the test archive. The other way round, the reset would drop
    // the archive again.
    NQ::FileSystem::RestoreMounts(NQ::FileSystem::Mounts{});
    archive_ = testing_support::MountTestDataArchive();
    ConfigManager::SetFloatVariable("controllerSmoothing", 1.0f);
    core_ = std::make_unique<Core>(glm::ivec2(96, 96), true, false);
    core_->GetWorldState()->ResetToDefaults();
    toolchain_ = std::make_shared<Toolchain>(core_.get());
    toolchain_->Init();
    // The state machine is given the toolchain here and loses it again in TearDown, before the
    // fixture's toolchain and Core are destroyed. A test that calls SetUp again must call TearDown
    // first.
    core_->GetMenuStateMachine()->SetToolchain(toolchain_);
    runtime_.Connect(0, kHMDClass, "headset").strings[kManufacturerName] = "HTC";
  }
  void TearDown() override { core_->GetMenuStateMachine()->SetToolchain(nullptr); }

  // Two hand controllers; `right` alone connects only the right one.
  void ConnectHands(bool left = true) {
    if (left) {
      runtime_.Connect(kLeftIndex, kControllerClass, "wand_left").strings[kModelNumber] = "Vive. Controller MV";
      // Connecting a device does not make it a hand; the runtime's hand role has to be set as
      // well.
      runtime_.leftHand = kLeftIndex;
    }
    runtime_.Connect(kRightIndex, kControllerClass, "wand_right").strings[kModelNumber] = "Vive. Controller MV";
    runtime_.rightHand = kRightIndex;
  }
  void Start() {
    backend_ = std::make_shared<NQ::ViveVR>(runtime_);
    // The toolchain learns of the back end before the first frame, so that the hands reported in
    // that frame find it ready to wire them and hand out the default tools.
    toolchain_->OnBackendSwitched(backend_, true);
    // A failed ASSERT leaves only this helper, not the calling test, which would then go on
    // without a first frame.
    ASSERT_TRUE(backend_->Init(0, 0));
    Frame(0.0f);
    // This event is polled directly, without an update of the back end or the toolchain, so no
    // time passes for either.
    runtime_.Queue(kDeviceUpdated, 0);
    backend_->PollEvents(toolchain_.get());
  }
  void Frame(float seconds) {
    // The order matters: the back end reads the devices, the events queued before the call reach
    // the toolchain, and only then does the toolchain advance by `seconds`. A button event thus
    // takes effect before the time of its own frame is added.
    backend_->Update(seconds);
    backend_->PollEvents(toolchain_.get());
    toolchain_->Update(seconds);
  }
  // A consuming probe first in line on the left hand's current tool.
  ConsumingProbe* ProbeLeftTool() {
    std::shared_ptr<Tool> tool = toolchain_->GetActiveToolForController(toolchain_->GetLeftController());
    ConsumingProbe* probe = tool->AddComponent<ConsumingProbe>();
    // The always mode places the probe ahead of the queued components. The list has to be rebuilt
    // afterwards, or dispatch would still use the one made before the probe was added.
    probe->SetInputMode(ToolComponent::kAlways);
    tool->RebuildDispatchList();
    return probe;
  }
  std::vector<std::string> Names(bool right) const {
    std::vector<std::string> names;
    for (size_t slot = 0; slot < Toolchain::kSlotCount; ++slot) {
      const std::shared_ptr<Tool> tool = toolchain_->GetSlotTool(right, slot);
      // An unfilled slot reads "<empty>", which keeps it apart from a slot that holds the tool
      // named "None".
      names.push_back(tool ? tool->GetName() : "<empty>");
    }
    return names;
  }
  // The tool names the room was told last (left, right), through the
  // local world state; ClearSentNames marks them unsent.
  std::pair<std::string, std::string> SentNames() const {
    std::vector<std::string> left;
    std::vector<std::string> right;
    // Only entry 0 of each list is looked at, so the tests must have the client write to user slot
    // 0. A list without entries gives an empty name.
    core_->GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::FirstToolNames, left);
    core_->GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::SecondToolNames, right);
    return {left.empty() ? "" : left[0], right.empty() ? "" : right[0]};
  }
  void ClearSentNames() {
    // Written straight into the buffer, past the toolchain. A name that still reads "unsent" later
    // was not sent again, even where the new name would equal the old one.
    std::vector<std::string> unsent(StateBuffer::kUserSlots, "unsent");
    core_->GetWorldState()->GetStateBuffer().SetStringList(StateBuffer::FirstToolNames, unsent);
    core_->GetWorldState()->GetStateBuffer().SetStringList(StateBuffer::SecondToolNames, unsent);
  }
  // A grip press, `frames` frames of 0.05 s, and the release, on the right
  // controller.
  void GripTap(int frames) {
    // The hold lasts from the press frame up to the release: with `frames` at 3 that is 0.05 + 3 *
    // 0.05 = 0.2 s, with 4 it is 0.25 s. The release is polled before the toolchain's update in
    // the last frame, so that frame adds nothing to the hold.
    runtime_.Queue(kButtonPress, kRightIndex, kGripButton);
    Frame(kChainFrame);
    for (int frame = 0; frame < frames; ++frame) Frame(kChainFrame);
    runtime_.Queue(kButtonUnpress, kRightIndex, kGripButton);
    Frame(kChainFrame);
  }

  // Members are destroyed in reverse order, so the declarations run from what must last longest to
  // what goes first: the back end before the runtime it was built on, the toolchain before its
  // Core, and the Core before the archive, settings, folders and mounts are put back.
  testing_support::RestoredMounts mounts_;
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::LogCapture log_;
  std::unique_ptr<testing_support::ScopedMount> archive_;
  std::unique_ptr<Core> core_;
  std::shared_ptr<Toolchain> toolchain_;
  StandInOpenVR runtime_;
  std::shared_ptr<NQ::ViveVR> backend_;
};

TEST_F(ToolchainTest, BothHandsGetTheirDefaultsAtTheirFirstReportAndTheSameHandsChangeNothing) {
  ConnectHands(false);
  Start();
  EXPECT_EQ(Names(true), (std::vector<std::string>{"transformTool", "CutplaneTool", "None"}));
  EXPECT_EQ(Names(false), (std::vector<std::string>{"<empty>", "<empty>", "<empty>"}));
  EXPECT_EQ(toolchain_->GetToolName(), "transformTool");
  EXPECT_EQ(toolchain_->GetOtherHandToolName(), "");
  // The hand flag is 1 for the right controller and 0 for the left, which is checked further down.
  EXPECT_EQ(toolchain_->GetRightController()->GetHandFlag(), 1);
  // A hand without slots: selecting does nothing for it.
  EXPECT_EQ(toolchain_->SelectNextTool(false), nullptr);
  EXPECT_EQ(toolchain_->GetLeftSlotIndex(), 0u);

  // The same controller again: no wiring, no defaults.
  toolchain_->EquipTool("MeshSelectorTool");
  std::vector<NQ::VR::IControllerPtr> devices = backend_->GetDevices();
  toolchain_->SetControllers(devices, nullptr, toolchain_->GetRightController());
  EXPECT_EQ(toolchain_->GetToolName(), "MeshSelectorTool");

  ConnectHands(true);
  backend_->Update(kChainFrame);
  runtime_.Queue(kDeviceActivated, kLeftIndex);
  Frame(kChainFrame);
  // An ASSERT, because the loop below dereferences the tool in each slot. The right hand keeps
  // MeshSelectorTool: the arrival of the left hand gives defaults to that hand alone.
  ASSERT_EQ(Names(false), (std::vector<std::string>{"transformTool", "CutplaneTool", "None"}));
  EXPECT_EQ(Names(true), (std::vector<std::string>{"MeshSelectorTool", "CutplaneTool", "None"}));
  EXPECT_EQ(toolchain_->GetLeftController()->GetHandFlag(), 0);
  for (bool right : {true, false})
    for (size_t slot = 0; slot < Toolchain::kSlotCount; ++slot) {
      const std::shared_ptr<Tool> tool = toolchain_->GetSlotTool(right, slot);
      // Tools in slots that are not selected are wired too, so switching to one of them finds its
      // controller and hand in place.
      EXPECT_EQ(tool->GetController(), right ? toolchain_->GetRightController() : toolchain_->GetLeftController());
      EXPECT_EQ(tool->GetIsRight(), right);
    }
  // Every local tool, equipped or not, knows both hands.
  DefaultToolDevices* devicesOfUnequipped =
      toolchain_->GetToolSelector()->FindOtherHandTool("SWCTool")->GetComponent<DefaultToolDevices>();
  ASSERT_NE(devicesOfUnequipped, nullptr);
  EXPECT_EQ(devicesOfUnequipped->GetLeftController(), toolchain_->GetLeftController());
  EXPECT_EQ(devicesOfUnequipped->GetPrimaryController(), toolchain_->GetRightController());
}

TEST_F(ToolchainTest, NextToolSkipsNoneAndAHandOfNonesKeepsItsToolButSendsBothNames) {
  ConnectHands();
  Start();
  struct Case {
    size_t from;
    size_t to;
  };
  // Slot 2 holds "None". From 1 the search passes over it and wraps round to 0; starting on 2
  // itself, which the gesture would not reach, also leads to 0.
  for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{2, 0}}) {
    toolchain_->SetRightSlotIndex(c.from);
    toolchain_->SelectNextTool(true);
    EXPECT_EQ(toolchain_->GetRightSlotIndex(), c.to) << "from " << c.from;
  }
  toolchain_->SetRightSlotIndex(1);
  // The hand now holds transformTool, None, None, so from slot 0 there is nothing to move on to.
  toolchain_->EquipTool("None");
  toolchain_->SetRightSlotIndex(0);
  // Both names are cleared just before the call. The tool stays the same, so only a fresh send can
  // replace "unsent", and it must do so for the left hand as well.
  ClearSentNames();
  EXPECT_EQ(toolchain_->SelectNextTool(true)->GetName(), "transformTool");
  EXPECT_EQ(toolchain_->GetRightSlotIndex(), 0u);
  EXPECT_EQ(SentNames(), std::make_pair(std::string("transformTool"), std::string("transformTool")));
}

TEST_F(ToolchainTest, AShortGripTapSwitchesWithAPulseAndTheTriggerALongHoldOrAnAButtonPreventIt) {
  // Each case after the first changes one condition against the plain tap, so a missing switch can
  // be put down to that condition.
  struct Case {
    const char* name;
    int frames;
    bool triggerHeld;
    bool aButton;
    bool demoMode;
    bool switches;
  };
  const Case cases[] = {
      {"tap of 0.2 s", 3, false, false, false, true},
      {"trigger held", 3, true, false, false, false},
      {"hold of 0.25 s", 4, false, false, false, false},
      {"controller with an A button", 3, false, true, false, false},
      {"demo mode", 3, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so each case first undoes it and then builds a new
    // Core and toolchain in slot 0. The framework's own TearDown matches the last SetUp.
    TearDown();
    SetUp();
    ConnectHands();
    // The scripted runtime is not rebuilt between cases, so button masks and pressed state are
    // written in every case, zeros included, or a value from an earlier case would remain. They
    // are set before Start, so the back end finds them at its first update.
    runtime_.device(kRightIndex).uint64s[kSupportedButtons] = c.aButton ? ButtonMask(kAButton) : 0;
    runtime_.device(kLeftIndex).uint64s[kSupportedButtons] = c.aButton ? ButtonMask(kAButton) : 0;
    runtime_.device(kRightIndex).state.pressed = c.triggerHeld ? ButtonMask(kAxis1Button) : 0;
    ConfigManager::SetBoolVariable("demoMode", c.demoMode);
    Start();
    // Drop pulses from the start-up, so that the count below belongs to the grip tap alone.
    runtime_.pulses.clear();
    GripTap(c.frames);
    Frame(kChainFrame);
    // Both hands start on slot 0 with transformTool; one step forward is CutplaneTool in slot 1. A
    // double switch would skip "None" and be back at transformTool.
    EXPECT_EQ(toolchain_->GetToolName(), c.switches ? "CutplaneTool" : "transformTool");
    if (!c.switches) {
      EXPECT_TRUE(runtime_.pulses.empty());
      continue;
    }
    ASSERT_EQ(runtime_.pulses.size(), 1u);
    EXPECT_EQ(runtime_.pulses[0].device, kRightIndex);
    EXPECT_EQ(runtime_.pulses[0].axis, 0u);
    EXPECT_EQ(runtime_.pulses[0].microseconds, 200);
  }
}

TEST_F(ToolchainTest, AnAXReleaseSwitchesEvenWhenAComponentConsumedItButNotInDemoMode) {
  ConnectHands();
  Start();
  ConsumingProbe* probe = ProbeLeftTool();
  // Only the release is queued: the gesture needs no press before it.
  runtime_.Queue(kButtonUnpress, kLeftIndex, kAButton);
  Frame(kChainFrame);
  // The probe returned true for the release, so the switch checked next shows that the gesture
  // does not depend on what the tool's components answer.
  EXPECT_EQ(probe->unpresses, 1);
  EXPECT_EQ(toolchain_->GetOtherHandToolName(), "CutplaneTool");
  ConfigManager::SetBoolVariable("demoMode", true);
  // The left hand now holds CutplaneTool, from which a further switch would lead back to
  // transformTool. The unchanged name therefore proves that demo mode held it back.
  runtime_.Queue(kButtonUnpress, kLeftIndex, kAButton);
  Frame(kChainFrame);
  EXPECT_EQ(toolchain_->GetOtherHandToolName(), "CutplaneTool");
}

// A video records what the key frames do: neither a tool nor the A/X
// gesture may act on the hands' buttons meanwhile, and both do again after.
TEST_F(ToolchainTest, AKeyFrameCaptureDropsTheHandsEventsBeforeTheToolsAndTheGestures) {
  ConnectHands();
  Start();
  ConsumingProbe* probe = ProbeLeftTool();
  KeyFrameManager& keyFrames = *core_->GetKeyFrameManager();
  keyFrames.SetIsCapturing(true);
  runtime_.Queue(kButtonUnpress, kLeftIndex, kAButton);
  Frame(kChainFrame);
  EXPECT_EQ(probe->unpresses, 0);
  EXPECT_EQ(toolchain_->GetOtherHandToolName(), "transformTool");
  keyFrames.SetIsCapturing(false);
  // The same release again, now with the capture off. It shows that probe and gesture do work, so
  // the zero and the unchanged tool above were due to the capture.
  runtime_.Queue(kButtonUnpress, kLeftIndex, kAButton);
  Frame(kChainFrame);
  EXPECT_EQ(probe->unpresses, 1);
  EXPECT_EQ(toolchain_->GetOtherHandToolName(), "CutplaneTool");
}

// The tools stay out of a key-frame preview and out of a video of a playing
// narration; a video without a narration, or a narration without a video,
// shows them.
TEST_F(ToolchainTest, TheOwnToolsStayOutOfAKeyFramePreviewAndOfAVideoOfAPlayingNarration) {
  ConnectHands();
  Start();
  DrawCountingScene* scene =
      toolchain_->GetActiveToolForController(toolchain_->GetRightController())->AddComponent<DrawCountingScene>();
  KeyFrameManager& keyFrames = *core_->GetKeyFrameManager();
  // Resets the counter, draws once and asks for exactly one draw, so a scene drawn twice in one
  // pass would fail as well.
  const auto drawn = [&] {
    scene->draws = 0;
    toolchain_->DrawToolScenes(core_->GetCamera());
    return scene->draws == 1;
  };
  EXPECT_TRUE(drawn()) << "nothing captured";
  keyFrames.SetIsCapturing(true);
  EXPECT_TRUE(drawn()) << "a video without a narration";
  keyFrames.SetIsCapturing(false);
  keyFrames.SetIsCapturingPreview(true);
  EXPECT_FALSE(drawn()) << "the preview";
  keyFrames.SetIsCapturingPreview(false);

  // The narration is recorded with an empty action and then replayed, since only its playing state
  // matters here. Both steps run while no capture is on.
  ASSERT_TRUE(testing_support::RecordNarration(*core_, "Tour", [] {}));
  ASSERT_TRUE(testing_support::ReplayNarration(*core_, "Tour", 0.25f));
  EXPECT_TRUE(drawn()) << "a narration without a video";
  keyFrames.SetIsCapturing(true);
  EXPECT_FALSE(drawn()) << "a video of the playing narration";
  keyFrames.SetIsCapturing(false);
  core_->GetNarrationPlayer()->StopPlaying();
}

TEST_F(ToolchainTest, EquippingTellsTheRoomOnlyWhatChanged) {
  ConnectHands();
  Start();
  ClearSentNames();
  // transformTool is already in the right hand's current slot, so nothing changes and neither name
  // may be sent.
  toolchain_->EquipTool("transformTool");
  EXPECT_EQ(SentNames(), std::make_pair(std::string("unsent"), std::string("unsent")));

  // From here on the client has user slot 0, the entry from which the per-user fields are read
  // below.
  MultiplayerClientTestAccess::SetUserId(*core_->GetMultiplayerClient(), 0);
  // Changed before the equip, because equipping the cut-plane tool is what shares the current
  // angle offset.
  ConfigManager::SetFloatVariable("cutplaneAngleOffset", 0.75f);
  const auto hardware = [this] {
    return core_->GetWorldState()->GetField<int8_t>(StateSync::GlobalStateRecord::HardwareType);
  };
  // Remembered to show that a right-hand equip leaves the hardware type alone. It is sent along
  // with the left-hand equip further down.
  const int8_t hardwareBefore = hardware();
  toolchain_->EquipTool("CutplaneTool");
  EXPECT_EQ(SentNames(), std::make_pair(std::string("transformTool"), std::string("CutplaneTool")));
  EXPECT_FLOAT_EQ(core_->GetWorldState()->GetField<float>(StateSync::GlobalStateRecord::CutplaneAngleOffset), 0.75f);
  EXPECT_EQ(hardware(), hardwareBefore);
  toolchain_->EquipToolOtherHand("MeshSelectorTool");
  EXPECT_EQ(SentNames(), std::make_pair(std::string("MeshSelectorTool"), std::string("CutplaneTool")));
  EXPECT_EQ(hardware(), NQ::VR::kVive);
}

TEST_F(ToolchainTest, UnknownNamesAndSlotsKeepTheCurrentTool) {
  ConnectHands();
  Start();
  const std::shared_ptr<Tool> current = toolchain_->GetActiveToolForController(toolchain_->GetRightController());
  // An unknown name hands back the tool already held and not null, so callers can go on using the
  // result.
  EXPECT_EQ(toolchain_->EquipTool("NoSuchTool"), current);
  EXPECT_EQ(toolchain_->EquipToolOtherHand("NoSuchTool")->GetName(), "transformTool");
  EXPECT_TRUE(log_.Contains("Unknown tool: NoSuchTool"));
  // Slots run from 0 to 2, which makes 3 the first index to be refused.
  EXPECT_EQ(toolchain_->SelectToolSlot(true, 3), current);
  EXPECT_EQ(toolchain_->GetRightSlotIndex(), 0u);
  EXPECT_TRUE(log_.Contains("Tool slot 3 refused"));
  EXPECT_EQ(toolchain_->GetActiveToolForController(nullptr), nullptr);
}

TEST_F(ToolchainTest, TheAttractLoopRestoresTheDefaultIntoTheCurrentSlotsAndOutlivesTheToolchain) {
  ConnectHands();
  Start();
  // Slot 1 gets a tool that is not the default, so the restore has something to replace. It must
  // write to the selected slot without moving the selection, which is why slots 0 and 1 both hold
  // transformTool afterwards and CutplaneTool is gone from this hand.
  toolchain_->SelectToolSlot(true, 1);
  toolchain_->EquipTool("MeshSelectorTool");
  ToolchainAttractControls controls(toolchain_, nullptr);
  controls.RestoreDefaultTools();
  EXPECT_EQ(toolchain_->GetRightSlotIndex(), 1u);
  EXPECT_EQ(Names(true), (std::vector<std::string>{"transformTool", "transformTool", "None"}));
  EXPECT_EQ(toolchain_->GetOtherHandToolName(), "transformTool");
  // An empty weak pointer acts like a toolchain that has been destroyed. Each call below must cope
  // with that, and with missing key-frame controls, by doing nothing.
  ToolchainAttractControls orphaned{std::weak_ptr<Toolchain>(), nullptr};
  orphaned.RestoreDefaultTools();
  orphaned.SetPlayIntroSequence(true);
  orphaned.RestartCameraPath();
  // Without a Core there is no menu, display or project to reach.
  orphaned.CloseMenu();
  orphaned.HideMenuViews();
  orphaned.SetFoveated(true);
}

// The intro camera path is the key-frame timeline's: the toolchain's
// controls hand those calls on.
TEST_F(ToolchainTest, TheAttractLoopsIntroCallsReachTheKeyFrameControls) {
  // One list for all calls, so that their order is checked along with their number. The recorder
  // is declared before `controls`, which holds its address, and so outlives it.
  struct IntroRecorder : AttractLoopControls {
    void SetPlayIntroSequence(bool play) override { calls.push_back(play ? "play" : "stop"); }
    void RestartCameraPath() override { calls.push_back("restart"); }
    std::vector<std::string> calls;
  } keyFrames;
  ToolchainAttractControls controls(toolchain_, &keyFrames);
  controls.SetPlayIntroSequence(true);
  controls.RestartCameraPath();
  controls.SetPlayIntroSequence(false);
  EXPECT_EQ(keyFrames.calls, (std::vector<std::string>{"play", "restart", "stop"}));
}

TEST_F(ToolchainTest, UsageTimeIsLoggedPerToolPairRightHandFirst) {
  UsageReporter reporter("1", "test");
  toolchain_->SetUsageReporter(&reporter);
  // Without a back end there are no hands, so the 0.25 s that follow are booked under "NoTool" on
  // both sides.
  toolchain_->OnBackendSwitched(nullptr, true);
  toolchain_->Update(0.25f);
  ConnectHands();
  Start();
  // Different tools in the two hands make the order within the key visible: right name, "R_", left
  // name, "L".
  toolchain_->EquipToolOtherHand("CutplaneTool");
  toolchain_->Update(0.5f);
  // The times are copied and the reporter is detached before the test body ends: the reporter is a
  // local object, while the toolchain lives on until the fixture is destroyed.
  const std::map<std::string, float> times = reporter.GetSession().logTimes;
  toolchain_->SetUsageReporter(nullptr);
  EXPECT_EQ(times.count("transformToolR_CutplaneToolL"), 1u) << times.size();
  EXPECT_EQ(times.count("NoToolR_NoToolL"), 1u);
}

TEST_F(ToolchainTest, TheTipAndTheWristFollowTheWorldTransformExactly) {
  NQ::VRWorldTransform& world = *core_->GetVRWorldTransform();
  // A turn and a shift together, so that a transform left out, or applied in the wrong order,
  // would change the results.
  world.SetRotation(0.7f);
  world.SetPosition(glm::vec3(1.0f, -2.0f, 0.5f));
  // The controllers are set up by hand and passed in through SetControllers, so this test needs no
  // back end and does not call Start.
  auto left = std::make_shared<NQ::VR::FakeController>("left", 0);
  auto right = std::make_shared<NQ::VR::FakeController>("right", 1);
  glm::mat4 orientation = glm::rotate(glm::mat4(1.0f), 0.4f, glm::normalize(glm::vec3(1.0f, 2.0f, 3.0f)));
  // The orientation matrix carries a small offset in its last column. The expected tip adds this
  // offset to the position and then goes 0.07 along the controller's negative z axis.
  orientation[3] = glm::vec4(0.01f, 0.02f, 0.03f, 1.0f);
  for (const auto& controller : {left, right}) {
    controller->SetRotation(orientation);
    controller->SetPosition(glm::vec3(0.2f, 0.3f, 1.1f));
  }
  std::vector<NQ::VR::IControllerPtr> devices{left, right};
  toolchain_->SetControllers(devices, left, right);

  const ToolComponent* component = toolchain_->GetSlotTool(true, 0)->GetComponent<DefaultToolDevices>();
  ASSERT_NE(component, nullptr);
  const glm::vec3 local = right->GetPosition() + glm::vec3(orientation[3]) - 0.07f * glm::vec3(orientation[2]);
  // Compared for exact equality, so the calculation must keep the same order of operations:
  // rounding would make an equivalent formula differ in the last bits.
  EXPECT_EQ(component->GetControllerTipPosition(right), world.TransformPoint(local));
  EXPECT_EQ(component->GetControllerTipPositionInProject(right), glm::vec3(0.0f));

  const glm::mat4 pose = glm::translate(glm::mat4(1.0f), world.TransformPoint(right->GetPosition())) *
                         world.RotateMatrix(orientation);
  // glm::rotate multiplies on the right, so each turn is about the axes left by the one before,
  // and the order cannot be changed. In degrees the right wrist turns by 240 about y, -70 about x
  // and -60 about z, the left one by -90 about x and 20 about y.
  glm::mat4 expectedRight = glm::rotate(pose, 4.18879f, glm::vec3(0.0f, 1.0f, 0.0f));
  expectedRight = glm::rotate(expectedRight, -1.2217305f, glm::vec3(1.0f, 0.0f, 0.0f));
  expectedRight = glm::rotate(expectedRight, -1.0471976f, glm::vec3(0.0f, 0.0f, 1.0f));
  glm::mat4 expectedLeft = glm::rotate(pose, -1.5707964f, glm::vec3(1.0f, 0.0f, 0.0f));
  expectedLeft = glm::rotate(expectedLeft, 0.34906584f, glm::vec3(0.0f, 1.0f, 0.0f));
  // Starts as a zero matrix, which equals neither expected pose, so a call that returns true
  // without writing a result would be caught.
  glm::mat4 wrist(0.0f);
  // False picks the right controller's wrist and true the left one's. Both controllers have the
  // same pose, so the two results differ only by the turns for each hand.
  ConfigManager::SetBoolVariable("isPrimaryWristHand", false);
  ASSERT_TRUE(toolchain_->GetWristTransform(wrist));
  EXPECT_EQ(wrist, expectedRight);
  ConfigManager::SetBoolVariable("isPrimaryWristHand", true);
  ASSERT_TRUE(toolchain_->GetWristTransform(wrist));
  EXPECT_EQ(wrist, expectedLeft);

  // The watch wears the wrist (moved by its own offset) and the flip menu
  // follows the watch; a wearing hand without a controller moves neither.
  const Wristwatch& watch = *core_->GetWristwatch();
  toolchain_->UpdateWristAttachment();
  // Only the rotation part is compared, because the watch's offset shifts its position away from
  // the wrist.
  EXPECT_EQ(glm::mat3(watch.GetTransform()), glm::mat3(expectedLeft));
  EXPECT_EQ(core_->GetFlipMenu()->GetTransform(), watch.GetTransform());
  // Kept as a copy, so that the later comparison is with the pose from before the left controller
  // went away.
  const glm::mat4 worn = watch.GetTransform();
  std::vector<NQ::VR::IControllerPtr> rightOnly{right};
  // The setting still chooses the left wrist, and that hand is now gone. Watch and menu must stay
  // at their last pose and not jump to the right hand.
  toolchain_->SetControllers(rightOnly, nullptr, right);
  toolchain_->UpdateWristAttachment();
  EXPECT_EQ(watch.GetTransform(), worn);
  EXPECT_EQ(core_->GetFlipMenu()->GetTransform(), worn);
}

}  // namespace
