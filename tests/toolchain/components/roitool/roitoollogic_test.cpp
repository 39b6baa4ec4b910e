// The ROI tool on a headset: the quick ROI's box and resolution, the room
// stroke's bytes, the handle colours and ties, the mode icon's place and
// the drag label, the readout's lines, and, through the toolchain with a
// project, the radial menus of box and mask editing, locking, the mask
// modes (select, merge, delete), painting and erasing, the grip ending a
// stroke, the handles of both hands, the mask-layer gesture and the brush
// dial.
#include "toolchain/components/roitool/roitoollogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/maskproofing/maskprooflogger.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "geometryrenderer/geometryrenderer.h"
#include "misc/colorpalette.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/staterecords.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "menustates/menustatemachine.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/dataarchive.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/recordingclient.h"
#include "support/tempfolder.h"
#include "toolchain/components/hexaradialmenucomponent.h"
#include "toolchain/components/roitool/roitoolscene.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using RoiTestButton = NQ::VR::IController::Button;

// The cell's size is the volume's divided by 2 to the power of the height. At height 2 the 8 x 16
// x 16 volume gives cells of 2 x 4 x 4. The tip (3, -7, 9) is 7, 1 and 9 above the minimum, which
// is cell 3, 0 and 2 along the axes, so the box runs from (2, -8, 8) to (4, -4, 12).
TEST(RoiToolQuickBoxTest, TheBoxIsThePyramidCellAroundTheTipOrACellSizedBoxAtTheOrigin) {
  const BoundingBox bounds{glm::vec3(-4.0f, -8.0f, 0.0f), glm::vec3(4.0f, 8.0f, 16.0f)};
  struct Case {
    const char* what;
    glm::vec3 tip;
    int height;
    glm::vec3 lo, hi;
  };
  for (const Case& c : {
           Case{"height 0 is the whole volume", {1, 1, 1}, 0, bounds.minimum, bounds.maximum},
           Case{"height 2 is the quarter cell holding the tip", {3, -7, 9}, 2, {2, -8, 8}, {4, -4, 12}},
           Case{"a tip on a middle goes low", {0, 0, 8}, 1, {-4, -8, 0}, {0, 0, 8}},
           Case{"outside the volume the cell's size is centred on the origin", {9, 0, 0}, 2, {-1, -2, -2}, {1, 2, 2}},
       }) {
    // Exact comparison works because the expected corners are small whole numbers, which a float
    // holds without rounding.
    const BoundingBox box = RoiToolLogic::QuickRoiBox(c.tip, bounds, c.height);
    EXPECT_EQ(box.minimum, c.lo) << c.what;
    EXPECT_EQ(box.maximum, c.hi) << c.what;
  }
}

// The low 16 bits of the flags carry the mask id, here 7. The four settings and the two arguments,
// all true, account for the six bits of 0xF3 above them: 16, 17 and 20 to 23. Bits 18 and 19 stay
// clear.
TEST(RoiToolStrokeTest, TheRoomStrokeIs84BytesWithTheFlagsAndTheBrushTypeAsInt32Bits) {
  // These settings are global to the process, so the test resets them at its end; otherwise later
  // tests would paint with them.
  ConfigManager::SetBoolVariable("eraseCurrentMask", true);
  ConfigManager::SetBoolVariable("maskBlank", true);
  ConfigManager::SetBoolVariable("cutplaneMaskInteraction", true);
  ConfigManager::SetBoolVariable("overwriteExistingMaskOnly", true);
  const uint32_t flags = RoiToolLogic::MaskStrokeFlags(7, true, true);
  EXPECT_EQ(flags, 0x00F30007u);
  EXPECT_EQ(flags & 0xC0000u, 0u) << "whole-mask clear and merge are never sent";
  glm::mat4 transform(1.0f);
  // The translation is the matrix's last column, so it lands in tail[12] to tail[14]. The slot
  // after it would hold the matrix's own 1.0f and is given to the brush type instead, which is why
  // the check has to tell an integer 1 from a float 1.
  transform[3] = glm::vec4(5.0f, 6.0f, 7.0f, 1.0f);
  const StateRecords::MaskStroke stroke =
      RoiToolLogic::MakeMaskStroke(glm::vec3(1.0f, 2.0f, 3.0f), 0.25f, flags, transform, 1);
  int32_t brush = 0;
  std::memcpy(&brush, &stroke.tail[15], sizeof(brush));
  EXPECT_EQ(brush, 1) << "1.0f would read as 1065353216";
  EXPECT_FLOAT_EQ(stroke.tail[12], 5.0f);
  // The raw pointer is kept beside the handle so that the written bytes can be read back; nothing
  // here deletes it.
  auto* const memory = new NQ::MemoryFileAppenable();
  NQ::FileHandle file(memory);
  NQSerialisation::Serialiser out = NQSerialisation::Serialiser::ForWriting(file);
  NQSerialisation::WriteMaskStroke(out, stroke);
  const std::vector<uint8_t> bytes(memory->GetPointer(), memory->GetPointer() + memory->GetSize());
  // Four head floats take 16 bytes, the flags 4 and the sixteen tail slots 64, together 84. The
  // flags therefore start at byte 16 and the brush type fills bytes 80 to 83, lowest byte first.
  ASSERT_EQ(bytes.size(), 84u);
  float head[4];
  std::memcpy(head, bytes.data(), sizeof(head));
  EXPECT_EQ(glm::vec4(head[0], head[1], head[2], head[3]), glm::vec4(1.0f, 2.0f, 3.0f, 0.25f));
  uint32_t sentFlags = 0;
  std::memcpy(&sentFlags, bytes.data() + 16, sizeof(sentFlags));
  EXPECT_EQ(sentFlags, 0x00F30007u);
  const std::vector<uint8_t> typeBits(bytes.end() - 4, bytes.end());
  EXPECT_EQ(typeBits, (std::vector<uint8_t>{1, 0, 0, 0}));
  // The settings are switched off explicitly, not reset, so the next check does not depend on
  // their defaults. An id of 300 does not fit in one byte, so it also shows that the id is not cut
  // to eight bits.
  for (const char* name : {"eraseCurrentMask", "maskBlank", "cutplaneMaskInteraction", "overwriteExistingMaskOnly"})
    ConfigManager::SetBoolVariable(name, false);
  EXPECT_EQ(RoiToolLogic::MaskStrokeFlags(300, false, false), 300u);
  for (const char* name : {"eraseCurrentMask", "maskBlank", "cutplaneMaskInteraction", "overwriteExistingMaskOnly"})
    ConfigManager::ResetVariable(name);
}

// The grab distance of 0.03 is exclusive: 0.0299 is green while 0.03 itself is the red end of the
// fade. At 0.115 red and blue are both 135, halfway between 255 and 15.
TEST(RoiToolHandleTest, ColoursFadeFromRedToBlueAndTurnGreenWithinGrabAndTiesGoToTheFirst) {
  EXPECT_EQ(RoiToolLogic::HandleColour(0.115f), glm::ivec4(135, 15, 135, 235));
  EXPECT_EQ(RoiToolLogic::HandleColour(0.0299f), glm::ivec4(25, 235, 15, 255));
  EXPECT_EQ(RoiToolLogic::HandleColour(0.03f), glm::ivec4(255, 15, 15, 235));
  // The points at indices 1, 2 and 3 all lie at distance 1, and the lowest index wins. With no
  // points the result is -1, which a caller must check before indexing.
  const std::vector<glm::vec3> points{{2, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}};
  EXPECT_EQ(RoiToolLogic::FindNearestPoint(glm::vec3(0.0f), points), 1);
  EXPECT_EQ(RoiToolLogic::FindNearestPoint(glm::vec3(0.0f), {}), -1);
}

TEST(RoiToolModeIconTest, ButtonLabelsMoveTheIconAlongTheControllersXAndTheDragLabelCountsLevels) {
  glm::mat4 pose(0.0f);
  pose[0] = glm::vec4(0, 1, 0, 0);
  pose[1] = glm::vec4(0, 0, 1, 0);
  pose[2] = glm::vec4(1, 0, 0, 0);
  pose[3] = glm::vec4(3, 3, 3, 1);
  const glm::vec3 tip(1.0f, 2.0f, 3.0f);
  const glm::vec3 plain = RoiToolLogic::ModeIconCorner(pose, tip, false);
  const glm::vec3 labelled = RoiToolLogic::ModeIconCorner(pose, tip, true);
  EXPECT_NEAR(glm::distance(labelled - plain, glm::vec3(0.0f, 0.04f, 0.0f)), 0.0f, 1e-6f);
  // Both arguments count from 0 and the label from 1, so 2 and 4 read "3 of 5".
  EXPECT_EQ(RoiToolLogic::MaxResolutionLabel(2, 4), "<b>Max Res:</b>\n3 of 5");
  EXPECT_STREQ(RoiToolLogic::ModeIconName(RoiToolLogic::kSceneErase), "erase.pvr");
  // The empty scene mode has no icon and yields null, so a caller has to test the name before
  // loading a texture.
  EXPECT_EQ(RoiToolLogic::ModeIconName(RoiToolLogic::kSceneNothing), nullptr);
}

TEST(RoiToolReadoutTest, TheLinesShowTheSwatchTheNameAsTypedTheVolumeAndTheUnit) {
  const std::vector<ReadoutLine> lines = RoiToolScene::ReadoutLines(25, "50%d", "", 12.345f, "??");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "<c#" + GetHexString(1) + ">\u25A0</c>  <b>50%d</b>");
  EXPECT_EQ(lines[0].font, "Regular");
  EXPECT_EQ(lines[1].text, "<c#888888ff>12.3</c>");
  // The mask's id is 25 in this call, so the 3 on this line cannot come from it.
  EXPECT_EQ(lines[2].text, "<c#888888ff>3</c>");
  EXPECT_EQ(lines[3].text, "<c#888888ff>units</c>");
  EXPECT_EQ(RoiToolScene::ReadoutLines(3, "a", "ff0000ff", 0.0f, "")[3].text, "<c#888888ff>units</c>");
  EXPECT_EQ(RoiToolScene::ReadoutLines(3, "a", "ff0000ff", 0.0f, "um")[0].text,
            "<c#ff0000ff>\u25A0</c>  <b>a</b>");
  EXPECT_EQ(RoiToolScene::ReadoutLines(3, "a", "", 0.0f, "um")[3].text, "<c#888888ff>um</c>");
}

// A mask of a few hundredths of a cubic unit (a cell in a project in mm)
// read "0.0", as an empty one does.
TEST(RoiToolReadoutTest, AVolumeBelowOneDecimalKeepsTwoSignificantDigits) {
  // The switch lies where one decimal would round to zero: 0.05 still reads "0.1", but 0.04 would
  // read "0.0" and so gets two significant digits, as 0.0123 becomes "0.012". A volume of exactly
  // 0 stays "0.0".
  const std::pair<float, const char*> cases[] = {
      {12.345f, "12.3"}, {0.0f, "0.0"}, {0.05f, "0.1"}, {0.04f, "0.04"}, {0.0123f, "0.012"}, {0.0004f, "0.0004"}};
  for (const auto& [volume, text] : cases) {
    EXPECT_EQ(RoiToolScene::ReadoutLines(3, "a", "", volume, "mm")[1].text, std::string("<c#888888ff>") + text + "</c>")
        << volume;
  }
}

// Both hands carry the ROI tool; the project is placed so that the right
// tip is at the project's origin, two project units per metre.
class RoiToolTest : public testing::Test {
 protected:
  // The project is opened and set before the tools are equipped. The placement comes last because
  // it needs the tip's position, which the tool's logic supplies. After it, Tip() is the origin
  // and 0.02 m in the world is 0.04 project units, the conversion behind the radii and distances
  // in the tests below.
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->Pose(HeadsetRig::kHeadIndex, glm::vec3(0.0f, -0.5f, 1.6f));
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->PoseHand(false, glm::vec3(-0.3f, 0.0f, 1.1f));
    rig_->Start();
    testing_support::UseArchiveResourceFolders();
    project_ = new VoxelProject(&rig_->GetCore());
    project_->Init();
    project_->OpenProjectFile(testing_support::ConvertGreyCubeProject(folder_.Path(), "roi", 1).c_str(), false, false);
    rig_->GetCore().SetProject(project_);
    tool_ = rig_->GetToolchain().EquipTool("RoiTool");
    ASSERT_TRUE(tool_);
    ASSERT_TRUE(rig_->GetToolchain().EquipToolOtherHand("RoiTool"));
    logic_ = GetRoiToolLogic(tool_.get());
    scene_ = dynamic_cast<RoiToolScene*>(tool_->GetScene());
    ASSERT_NE(logic_, nullptr);
    ASSERT_NE(scene_, nullptr);
    ASSERT_NE(GetHexaRadialMenuComponent(tool_.get()), nullptr);
    ITransformation& transformation = *project_->GetTransformation();
    transformation.SetScale(0.5f);
    transformation.SetPosition(logic_->GetControllerTipPosition(Hand()));
    ASSERT_LT(glm::length(Tip()), 1e-4f);
    rig_->Frame(0.02f);

  }
  // The three root paths belong to process-wide singletons and would carry over into later tests.
  // The rest is left to the members: the tool goes before the rig, and the temporary folder last,
  // after the engine that opened a project in it.
  void TearDown() override {
    NQ::ShaderManager::GetInstance().SetRootPath("");
    NQ::TextureManager::GetInstance().SetRootPath("");
    GUILoader::GetInstance().SetRootPath("");
  }
  NQ::VR::IControllerPtr Hand() const { return rig_->GetToolchain().GetRightController(); }
  NQ::VR::IControllerPtr OtherHand() const { return rig_->GetToolchain().GetLeftController(); }
  glm::vec3 Tip() const { return project_->GetTransformation()->WorldToLocal(logic_->GetControllerTipPosition(Hand())); }
  // Press and Release call the right hand's logic directly and return whether it consumed the
  // button. They bypass the rig's button state; tests that need a button held over several frames
  // use the rig's own Press instead.
  bool Press(RoiTestButton button) { return logic_->OnButtonPress(Hand(), OtherHand(), button); }
  bool Release(RoiTestButton button) { return logic_->OnButtonUnpress(Hand(), OtherHand(), button); }
  ROIManager& Roi() const { return *project_->GetROIManager(); }
  // The renderer is reached through a weak pointer locked just for this call, so the reference is
  // good only as long as the project keeps its renderer.
  MaskEditState& Edit() const { return project_->GetDVR().lock()->GetMaskEdit(); }
  OctreeDriver& Octree() const { return *project_->GetOctree(); }
  std::string Label(int item) const { return GetHexaRadialMenuComponent(tool_.get())->GetItemLabel(item); }
  // A locked box of mask editing around the tip.
  void LockBoxAroundTip() {
    // The flags are set on the manager directly, without the tool's own locking. Locked and not
    // resizing means mask editing; locked and resizing means the box itself is being edited. The
    // box reaches 0.5 units, or 0.25 m, from the tip along each axis.
    Roi().SetRoiBB(glm::vec3(-0.5f), glm::vec3(0.5f), true);
    Roi().SetIsRoiDrawn(true);
    Roi().SetLocked(true);
    Roi().SetIsResizingMaskOctree(false);
    Roi().Update(nullptr);
  }
  // The GUI actions of category 1 that `act` publishes on the menus' event
  // manager.
  std::vector<NQ::BasicEvents::GUIAction> Published(const std::function<void()>& act) {
    // The listener lives on this function's stack, so it must be unsubscribed before the return,
    // or the event manager would keep a pointer to a dead object. Only what `act` publishes while
    // it runs is collected.
    struct Listener : NQ::EventListener<NQ::BasicEvents::GUIAction> {
      std::vector<NQ::BasicEvents::GUIAction> seen;
      void OnEvent(const NQ::BasicEvents::GUIAction& action) override { seen.push_back(action); }
    } listener;
    NQ::EventManager& events = *rig_->GetCore().GetMenuStateMachine()->GetEventManager();
    events.Subscribe<NQ::BasicEvents::GUIAction>(&listener, 1);
    act();
    events.Unsubscribe<NQ::BasicEvents::GUIAction>(&listener);
    return listener.seen;
  }
  // Picked ids as the renderer's probe pass would leave them.
  void ProbeFinds(uint16_t id) { Edit().ApplyProbeResult(id, MaskEditState::ProbeSource::kMaskVolume); }

  testing_support::TempFolder folder_;
  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> tool_;
  RoiToolLogic* logic_ = nullptr;
  RoiToolScene* scene_ = nullptr;
};

TEST_F(RoiToolTest, ATriggerPressWithoutAnRoiMakesALockedResizableQuickRoiAndAnnouncesThePreview) {
  Octree().SetResolutionMode(0);
  const std::vector<NQ::BasicEvents::GUIAction> seen = Published([this] { EXPECT_TRUE(Press(RoiTestButton::Trigger)); });
  EXPECT_TRUE(Roi().GetIsRoiDrawn());
  EXPECT_TRUE(Roi().GetLocked());
  EXPECT_TRUE(Roi().GetIsResizingMaskOctree());
  EXPECT_TRUE(project_->GetDVR().lock()->GetMaskPreviewFlag());
  // The preview needs an edit pass of its own, so the press leaves one pending although no stroke
  // was painted.
  EXPECT_TRUE(Edit().GetMaskEditPending());
  // The cube spans -4 to 4 with one pyramid level below its root: the
  // tip at the origin lies in the lower octant.
  ASSERT_EQ(project_->GetProjectFile().GetPyramidHeight(), 1);
  // At height 1 the cells of the 8-unit cube are 4 units wide, and a tip on the middle goes to the
  // low side, which gives -4 to 0 on each axis.
  EXPECT_EQ(Roi().GetMin(), glm::vec3(-4.0f));
  EXPECT_EQ(Roi().GetMax(), glm::vec3(0.0f));
  EXPECT_EQ(Roi().GetMaskEditMode(), RoiToolLogic::kPaintMode);
  // Exactly one action may go out, as a second would announce the preview twice.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].action, "show_mask_octree");
  EXPECT_TRUE(seen[0].state);
  EXPECT_FLOAT_EQ(seen[0].value, -999.9f);
  EXPECT_EQ(Octree().GetFixedLevel(), 0);
}

TEST_F(RoiToolTest, DeactivatingClearsTheRoiAndWithdrawsThePreviewWithTheProjectsScatterplotsKept) {
  ASSERT_EQ(project_->GetMultivariateDataMap().size(), 3u) << "one plot per data source";
  EXPECT_EQ(project_->GetCurrentMultivariateDataSource(), MVD::DataSource::None);
  // The press makes the quick ROI and the release ends it, so the deactivation starts from a
  // locked box with no trigger held.
  Press(RoiTestButton::Trigger);
  Release(RoiTestButton::Trigger);
  ASSERT_TRUE(Roi().GetLocked());
  const std::vector<NQ::BasicEvents::GUIAction> seen = Published([this] { logic_->DeactivateRoi(); });
  EXPECT_FALSE(Roi().GetLocked());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].action, "show_mask_octree");
  EXPECT_FALSE(seen[0].state);
  EXPECT_FLOAT_EQ(seen[0].value, -999.9f);
  EXPECT_EQ(project_->GetMultivariateDataMap().size(), 3u);
}

// The labels are written when the touchpad is pressed, not when the state changes, so each change
// of state here is followed by a press before the labels are read.
TEST_F(RoiToolTest, TheRadialMenuOffersLockAndDeactivateInBoxEditingAndTheModesInMaskEditing) {
  EXPECT_FALSE(Press(RoiTestButton::Touchpad)) << "the menu below opens on the same press";
  // The loop relies on the item constants being consecutive from kItemLeft to kItemDownRight.
  for (int item = RoiToolLogic::kItemLeft; item <= RoiToolLogic::kItemDownRight; ++item)
    EXPECT_EQ(Label(item), "") << "no box: item " << item;
  Press(RoiTestButton::Trigger);
  Release(RoiTestButton::Trigger);
  Press(RoiTestButton::Touchpad);
  EXPECT_EQ(Label(RoiToolLogic::kItemRight), "Lock ROI");
  EXPECT_EQ(Label(RoiToolLogic::kItemLeft), "Deactivate ROI");
  EXPECT_EQ(Label(RoiToolLogic::kItemUpRight), "");
  logic_->SetRoiLocked(true);
  EXPECT_FALSE(Roi().GetIsResizingMaskOctree());
  Press(RoiTestButton::Touchpad);
  const std::vector<std::pair<int, const char*>> items{{RoiToolLogic::kItemRight, "New Mask"},
                                                       {RoiToolLogic::kItemUpRight, "Paint Mode"},
                                                       {RoiToolLogic::kItemLeft, "Merge Mode"},
                                                       {RoiToolLogic::kItemDownLeft, "Delete Mode"},
                                                       {RoiToolLogic::kItemUpLeft, "Select Mode"},
                                                       {RoiToolLogic::kItemDownRight, "Unlock ROI"}};
  for (const auto& [item, label] : items) EXPECT_EQ(Label(item), label);
  // 2-D segmentation leaves the items as they were.
  Roi().SetIs2DSegmentationMode(true);
  logic_->SetRoiLocked(false);
  // The flag is set on both sides of the unlock so that it holds at the press whatever the unlock
  // does to it. The box is being edited again, so an ordinary press would relabel the right item
  // "Lock ROI"; finding the mask editing labels proves the press left them alone.
  Roi().SetIs2DSegmentationMode(true);
  Press(RoiTestButton::Touchpad);
  for (const auto& [item, label] : items) EXPECT_EQ(Label(item), label);
}

TEST_F(RoiToolTest, LockingWhileABlockSavesIsRefusedAndUnlockingMakesTheBoxResizableAgain) {
  LockBoxAroundTip();
  logic_->SetRoiLocked(false);
  EXPECT_TRUE(Roi().GetIsResizingMaskOctree());
  EXPECT_EQ(Octree().GetResolutionMode(), 1);
  // The driver's saving flag is raised by hand to stand for a block being written. The refused
  // lock changes nothing, so the same call succeeds once the flag is down.
  Octree().SetIsSavingMaskBlock(true);
  logic_->SetRoiLocked(true);
  EXPECT_TRUE(Roi().GetIsResizingMaskOctree()) << "refused while saving";
  Octree().SetIsSavingMaskBlock(false);
  // A selected ROI id is set beforehand because a successful lock must clear it to 0.
  Roi().SetSelectedRoiID(5);
  logic_->SetRoiLocked(true);
  EXPECT_FALSE(Roi().GetIsResizingMaskOctree());
  EXPECT_EQ(Roi().GetSelectedRoiID(), 0);
}

// Selecting takes two steps: the press requests a probe and the release reads its result, so the
// result has to be supplied in between. Id 0 means nothing was hit and leaves mask 4 current; the
// second round finds 9 and takes it. The press starts no stroke, hence no held trigger.
TEST_F(RoiToolTest, SelectProbesOnPressAndTakesTheProbedMaskOnReleaseKeepingItOverNothing) {
  LockBoxAroundTip();
  Roi().SetMaskEditMode(RoiToolLogic::kSelectMode);
  project_->SetMaskID(4, false);
  EXPECT_TRUE(Press(RoiTestButton::Trigger));
  EXPECT_TRUE(Edit().IsProbeRequested());
  EXPECT_FALSE(logic_->IsTriggerHeld());
  ProbeFinds(0);
  EXPECT_TRUE(Release(RoiTestButton::Trigger));
  EXPECT_EQ(Roi().GetMaskID(), 4) << "a press over nothing keeps the mask";
  Press(RoiTestButton::Trigger);
  ProbeFinds(9);
  Release(RoiTestButton::Trigger);
  EXPECT_EQ(Roi().GetMaskID(), 9);
}

TEST_F(RoiToolTest, MergeAndDeleteRepeatEveryFrameWhileHeldAndADeleteLeavesTheUndoListAlone) {
  LockBoxAroundTip();
  Roi().SetMaskEditMode(RoiToolLogic::kMergeMode);
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  EXPECT_TRUE(Edit().IsProbeRequested()) << "the first press picks the first mask";
  // The first result, 3, becomes the mask that others are merged into. The 6 found while the
  // trigger stays down is merged into it, and the undo pair reads (6, 3): the merged id first,
  // then the one that remains.
  ProbeFinds(3);
  rig_->Frame(0.02f);
  EXPECT_TRUE(Edit().IsProbeRequested()) << "held: merges every frame";
  Edit().ApplyProbeResult(6, MaskEditState::ProbeSource::kBlockEdit);
  rig_->Frame(0.02f);
  EXPECT_EQ(Roi().GetUndoIdPairCount(), 1u);
  // Popping removes the pair, so the count taken below for the delete starts from the list as it
  // is after this.
  EXPECT_EQ(Roi().PopUndoIdPair(), glm::ivec2(6, 3));
  Edit().ApplyProbeResult(6, MaskEditState::ProbeSource::kBlockEdit);
  Roi().SetMaskEditMode(RoiToolLogic::kDeleteMode);
  const size_t undoBefore = Roi().GetUndoIdPairCount();
  for (int frame = 0; frame < 3; ++frame) {
    // Each pass answers the outstanding probe before the frame runs. Without that, a request left
    // from the previous pass could satisfy the check even if the held trigger had stopped asking.
    Edit().ApplyProbeResult(0, MaskEditState::ProbeSource::kBlockEdit);
    rig_->Frame(0.02f);
    EXPECT_TRUE(Edit().IsProbeRequested()) << "frame " << frame;
  }
  EXPECT_EQ(Roi().GetUndoIdPairCount(), undoBefore) << "a delete pushes no undo pair";
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  // The last request is answered first so that the next frame would have to make a new one; with
  // the trigger up it does not.
  Edit().ApplyProbeResult(0, MaskEditState::ProbeSource::kBlockEdit);
  rig_->Frame(0.02f);
  EXPECT_FALSE(Edit().IsProbeRequested()) << "released: no more probes";
}

// The trigger and the grip are held through the rig, so each frame renews the stroke at the tip.
// The radius reaches the edit state in project units: 0.02 m at 0.5 m per unit is 0.04.
TEST_F(RoiToolTest, PaintingRequestsAStrokeAtTheTipEveryFrameTheGripErasesAndItsReleaseEndsTheStroke) {
  LockBoxAroundTip();
  Roi().SetMaskEditMode(RoiToolLogic::kPaintMode);
  project_->SetMaskID(7, false);
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  EXPECT_TRUE(logic_->IsTriggerHeld());
  EXPECT_TRUE(Edit().GetMaskEditPending());
  EXPECT_LT(glm::length(Edit().GetStrokePosition() - Tip()), 1e-4f);
  EXPECT_FLOAT_EQ(Edit().GetStrokeRadius(), 0.02f / 0.5f);
  EXPECT_FALSE(Edit().GetErase());
  EXPECT_EQ(Edit().GetMaskID(), 7);
  EXPECT_EQ(logic_->GetSceneMode(), RoiToolLogic::kScenePaint);
  rig_->Press(true, NQ::OpenVR::kGripButton);
  rig_->Frame(0.02f);
  EXPECT_TRUE(logic_->IsErasing());
  EXPECT_TRUE(Edit().GetErase());
  EXPECT_EQ(logic_->GetSceneMode(), RoiToolLogic::kSceneErase);
  // The pending flag is cleared by hand so that the check after the next frame can see whether a
  // new stroke was requested. The grip's release goes straight to the logic, while the rig still
  // reports the trigger as down: the stroke has to end in the logic and must not start again by
  // itself.
  Edit().SetMaskEditPending(false);
  EXPECT_TRUE(Release(RoiTestButton::Grip));
  EXPECT_FALSE(logic_->IsErasing());
  EXPECT_FALSE(logic_->IsTriggerHeld()) << "the trigger is still down but the stroke ended";
  rig_->Frame(0.02f);
  EXPECT_FALSE(Edit().GetMaskEditPending());
}

TEST_F(RoiToolTest, WhileTheClientRecordsEveryPaintedFrameGoesOutAsOneStroke) {
  MultiplayerClient& client = *rig_->GetCore().GetMultiplayerClient();
  // Strokes are put into the state buffer for the room only while the client is active, so it is
  // brought into that state before any painting.
  testing_support::StartRecordingClient(client);
  ASSERT_TRUE(client.IsActiveState());
  LockBoxAroundTip();
  project_->SetMaskID(7, false);
  ConfigManager::SetIntVariable("ROIBrushType", 1);
  StateBuffer& sections = rig_->GetCore().GetWorldState()->GetStateBuffer();
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  std::vector<StateRecords::MaskStroke> strokes;
  for (int frame = 0; frame < 3; ++frame) {
    rig_->Frame(0.02f);
    // Reading leaves the section as it is and replaces the vector's contents, so the sizes run 1,
    // 2, 3. A read that emptied the section would give 1 each time, and one that appended to the
    // vector 1, 3, 6.
    sections.ReadSection(StateBuffer::MaskStrokes, strokes);
    ASSERT_EQ(strokes.size(), static_cast<size_t>(frame + 1)) << "frame " << frame;
  }
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  sections.ReadSection(StateBuffer::MaskStrokes, strokes);
  EXPECT_EQ(strokes.size(), 3u) << "none once released";
  const StateRecords::MaskStroke& stroke = strokes.back();
  // The low 16 bits are the mask id. The grip is not pressed in this test, and bit 17 stays clear.
  EXPECT_EQ(stroke.flags & 0xFFFFu, 7u);
  EXPECT_EQ(stroke.flags & 0x20000u, 0u);
  EXPECT_LT(glm::length(glm::vec3(stroke.head[0], stroke.head[1], stroke.head[2]) - Tip()), 1e-4f);
  EXPECT_FLOAT_EQ(stroke.head[3], 0.02f / 0.5f);
  int32_t brush = 0;
  // The brush type is an integer stored in a float slot, so its bits are copied out; converting
  // the float's value would give a wrong number.
  std::memcpy(&brush, &stroke.tail[15], sizeof(brush));
  EXPECT_EQ(brush, 1);
  ConfigManager::ResetVariable("ROIBrushType");
}

TEST_F(RoiToolTest, ACornerWithinGrabIsHighlightedAndGrabbedAndTheOtherHandsPressIsConsumed) {
  // A corner 0.01 m (0.02 project units) from the tip, an edge midpoint
  // farther.
  Roi().SetRoiBB(glm::vec3(0.02f, 0.0f, 0.0f), glm::vec3(0.5f), true);
  // Locked together with resizing is box editing, the state in which handles can be dragged.
  // Update then recomputes the handles from the new box before the frame looks for the nearest
  // one.
  Roi().SetIsRoiDrawn(true);
  Roi().SetLocked(true);
  Roi().SetIsResizingMaskOctree(true);
  Roi().Update(nullptr);
  rig_->Frame(0.02f);
  // The corner is 0.01 m away, inside the 0.03 m grab distance. The nearest edge midpoint, (0.02,
  // 0.25, 0), is about 0.125 m away, so no edge is highlighted.
  EXPECT_EQ(Roi().GetHighlightedCornerIndex(true), 0);
  EXPECT_EQ(Roi().GetHighlightedEdgeIndex(true), -1);
  EXPECT_EQ(logic_->GetSceneMode(), RoiToolLogic::kSceneCorner);
  EXPECT_TRUE(logic_->IsNearHandle());
  rig_->Press(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  EXPECT_TRUE(logic_->IsDraggingCorner());
  // The left hand's ROI tool: its press is consumed doing nothing while
  // the right hand drags.
  const std::shared_ptr<Tool> left = rig_->ActiveTool(false);
  RoiToolLogic* const leftLogic = GetRoiToolLogic(left.get());
  ASSERT_NE(leftLogic, nullptr);
  // The left hand is given a highlighted corner so that its press would have something to grab.
  // The controllers are passed in swapped order because the pressing hand comes first. Consumed
  // means true is returned, yet neither a drag nor a new box starts.
  Roi().HighlightCorner(3, false);
  EXPECT_TRUE(leftLogic->OnButtonPress(OtherHand(), Hand(), RoiTestButton::Trigger));
  EXPECT_FALSE(leftLogic->IsDraggingCorner());
  EXPECT_FALSE(leftLogic->IsDrawingBox());
  rig_->Frame(0.02f);
  EXPECT_EQ(Roi().GetHighlightedCornerIndex(false), 3) << "the busy other hand keeps its highlight";
  EXPECT_EQ(logic_->GetSceneMode(), RoiToolLogic::kSceneCorner);
  rig_->Unpress(true, NQ::OpenVR::kAxis1Button);
  rig_->Frame(0.02f);
  EXPECT_FALSE(logic_->IsDraggingCorner());
}

TEST_F(RoiToolTest, ACornerAndAnEdgeMidpointAtOneDistanceHighlightTheCornerAndNoCornersStillDrawThePointer) {
  // The corner (-0.01, 0.01, 0.01) and the midpoint (0.01, 0.01, 0.01) of
  // its edge along x lie as far from the tip at the origin.
  Roi().SetRoiBB(glm::vec3(-0.01f, 0.01f, 0.01f), glm::vec3(0.03f, 0.5f, 0.5f), true);
  Roi().SetIsRoiDrawn(true);
  Roi().Update(nullptr);
  rig_->Frame(0.02f);
  // The corner is identified by its coordinates, so the test does not depend on how the manager
  // orders the corners. Both candidates are about 0.0087 m from the tip, well within grab.
  const int corner = Roi().GetHighlightedCornerIndex(true);
  ASSERT_GE(corner, 0);
  EXPECT_EQ(Roi().GetRoiCorners()[corner], glm::vec3(-0.01f, 0.01f, 0.01f));
  EXPECT_EQ(Roi().GetHighlightedEdgeIndex(true), -1);
  // Hidden, the box has no handles: the pointer still shows.
  Roi().SetShowRoi(false);
  Roi().Update(nullptr);
  ASSERT_TRUE(Roi().GetRoiCorners().empty());
  GeometryRenderer& renderer = *rig_->GetCore().GetGeometryRenderer();
  // Clearing just before the frame leaves only that frame's spheres to count: one for each hand,
  // as a hidden box adds no handles.
  renderer.Clear(false);
  rig_->Frame(0.02f);
  EXPECT_EQ(renderer.GetIndices(GeometryRenderer::LitSpheres).size(), 2u) << "each hand's tip pointer";
}

TEST_F(RoiToolTest, TheHandsGestureHidesTheMaskLayerInAProofSessionAndAMenuChoiceLaterSticks) {
  LockBoxAroundTip();
  DenseVoxelRenderer& renderer = *project_->GetDVR().lock();
  // The gesture is tried inside a running proof session, so the session is started and its state
  // asserted before the hands move.
  renderer.GetMaskProofLogger().BeginSession("gesture", 1);
  ASSERT_EQ(renderer.GetMaskProofLogger().GetSessionState(), MaskProofLogger::kRunning);
  // This puts the left hand 0.05 m from the right one, which stands at x = 0.3. Moving it back to
  // -0.3 below parts them by 0.6 m and ends the gesture.
  rig_->PoseHand(false, glm::vec3(0.25f, 0.0f, 1.1f));
  rig_->Frame(0.02f);
  EXPECT_FALSE(renderer.GetShowMaskLayer());
  EXPECT_TRUE(logic_->IsMaskLayerHiddenByGesture());
  rig_->PoseHand(false, glm::vec3(-0.3f, 0.0f, 1.1f));
  rig_->Frame(0.02f);
  EXPECT_TRUE(renderer.GetShowMaskLayer());
  EXPECT_FALSE(logic_->IsMaskLayerHiddenByGesture());
  // The layer is now hidden with the hands apart and the gesture's own flag down. A frame that
  // showed the layer whenever the hands are apart would undo this choice; only a layer hidden by
  // the gesture may be brought back.
  renderer.SetShowMaskLayer(false);
  rig_->Frame(0.02f);
  EXPECT_FALSE(renderer.GetShowMaskLayer()) << "the menu's choice sticks";
}

TEST_F(RoiToolTest, TheDialSetsTheBrushOnlyInPaintModeWithTheThumbResting) {
  LockBoxAroundTip();
  EXPECT_FLOAT_EQ(logic_->GetBrushRadius(), 0.02f);
  // The finger circles clockwise from `from` to `to` rad; every frame's
  // step and brush radius are kept.
  std::vector<std::pair<int, float>> seen;
  // A falling angle is clockwise. The turn is split into small steps, 6 rad over 30 frames being
  // 0.2 rad each, so that the direction stays clear from one frame to the next. Both ends are
  // sampled, which gives frames + 1 entries.
  const auto turn = [&](float from, float to, int frames) {
    seen.clear();
    for (int frame = 0; frame <= frames; ++frame) {
      const float a = from + (to - from) * static_cast<float>(frame) / static_cast<float>(frames);
      rig_->SetStick(true, glm::vec2(std::cos(a), std::sin(a)));
      rig_->Frame(0.02f);
      seen.emplace_back(scene_->GetBrushDial().currentStep, logic_->GetBrushRadius());
    }
  };
  Roi().SetMaskEditMode(RoiToolLogic::kSelectMode);
  // The finger is placed at angle 0 a frame before the touch begins, so the turn starts from a
  // known position and the first contact does not count as movement.
  rig_->SetStick(true, glm::vec2(1.0f, 0.0f));
  rig_->Frame(0.02f);
  rig_->Touch(true, NQ::OpenVR::kAxis0Button);
  rig_->Frame(0.02f);
  turn(0.0f, -6.0f, 30);
  EXPECT_FLOAT_EQ(logic_->GetBrushRadius(), 0.02f) << "outside paint mode";
  Roi().SetMaskEditMode(RoiToolLogic::kPaintMode);
  turn(-6.0f, -30.0f, 100);
  // The first frame in paint mode already has dial and brush in agreement. The radius is 0.004 m
  // times (16 - step): step 15 gives 0.004, the initial 0.02 would be step 11, and step 0 gives
  // the largest, 0.064.
  ASSERT_EQ(seen.front().first, 15);
  EXPECT_NEAR(seen.front().second, 0.004f, 1e-6f) << "step 15";
  for (const auto& [step, radius] : seen) EXPECT_NEAR(radius, 0.004f * static_cast<float>(16 - step), 1e-6f);
  ASSERT_EQ(seen.back().first, 0);
  EXPECT_NEAR(seen.back().second, 0.064f, 1e-6f) << "step 0";
  // With the touchpad pressed, the same circling in the opposite direction must leave the radius
  // at 0.064, since a press belongs to the radial menu.
  rig_->Press(true, NQ::OpenVR::kAxis0Button);
  turn(-30.0f, 0.0f, 100);
  EXPECT_NEAR(logic_->GetBrushRadius(), 0.064f, 1e-6f) << "pressed";
}

TEST_F(RoiToolTest, ARefreshWithLockedFalseKeepsTheReadoutEmptyUntilOneWithTrue) {
  LockBoxAroundTip();
  scene_->RefreshReadout(true, false);
  rig_->Frame(0.02f);
  EXPECT_EQ(scene_->GetReadout().GetLastLines().size(), 4u);
  scene_->RefreshReadout(false, false);
  rig_->Frame(0.02f);
  // A second frame runs without another refresh to show that the tool's own updates do not fill
  // the readout again while the box is still locked.
  rig_->Frame(0.02f);
  EXPECT_TRUE(scene_->GetReadout().GetLastLines().empty());
  scene_->RefreshReadout(true, true);
  rig_->Frame(0.02f);
  EXPECT_EQ(scene_->GetReadout().GetLastLines().size(), 4u);
}

}  // namespace
