// The ROI tool's menu without a display: the mask colour picker's colour
// model against Python's colorsys, the mask stepping and swatch rules, the
// ROI list names, and, with the tool on both hands of a headset and a
// project open, the General and Masks actions, the arguments that are not
// numbers, the menus-dirty pair of two hands and what goes to the room.
#include "toolchain/components/roitool/roitoolmenuhandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/schemerender.h"
#include "foundation/voxels/slic.h"
#include "menustates/menustatemachine.h"
#include "misc/colorpalette.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projectfileio/maskcolormap.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/dataarchive.h"
#include "support/greycubeproject.h"
#include "support/headsetrig.h"
#include "support/pythonoutput.h"
#include "support/recordingclient.h"
#include "support/tempfolder.h"
#include "toolchain/components/roitool/maskcolorpicker.h"
#include "toolchain/components/roitool/roitoolgeneraltab.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolmaskstab.h"
#include "toolchain/components/roitool/roitoolmeshestab.h"
#include "toolchain/components/roitool/roitoolprooftab.h"
#include "toolchain/components/roitool/roitoolsupervoxels.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

using testing_support::HeadsetRig;
using RoiMenuRecord = StateSync::GlobalStateRecord;

// The script and the loops below must walk hue, u and v in the same nested order, because the
// expected triples are read one after another and carry no label. A change to either list needs
// the same change in the script.
TEST(MaskColorPickerTest, PickedColoursEqualPythonsHsvColourOfTheSmoothedCursor) {
  const std::vector<float> hues{0.0f, 1.0f / 6.0f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 0.9f};
  const std::vector<float> grid{0.0f, 0.05f, 0.37f, 0.81f, 1.0f};
  // The lambda s is a smoothstep with a dead border of 5% on both sides: t = (x - 0.05) / 0.9
  // clamped to 0..1, then t * t * (3 - 2t). So 0 and 0.05 both give 0, while 0.37 gives t = 0.356
  // and about 0.289. Saturation is s(u) and brightness is 1 - s(v), so v = 0 is the bright edge of
  // the square.
  const std::string script =
      "import colorsys\n"
      "s = lambda x: (lambda t: t * t * (3 - 2 * t))(min(max((x - 0.05) / 0.9, 0.0), 1.0))\n"
      "for h in [0.0, 1/6, 1/3, 0.5, 2/3, 0.9]:\n"
      "  for u in [0.0, 0.05, 0.37, 0.81, 1.0]:\n"
      "    for v in [0.0, 0.05, 0.37, 0.81, 1.0]:\n"
      "      print(\"%.9f %.9f %.9f\" % colorsys.hsv_to_rgb(h, s(u), 1 - s(v)))\n";
  std::istringstream expected(testing_support::Python3Output(script, ""));
  MaskColorPicker picker;
  int compared = 0;
  for (float h : hues) {
    picker.SlideHue(h);
    for (float u : grid) {
      // Page x runs from -1 to 1 as u goes from 0 to 1, and page y falls from 0.5 to -0.5 as v
      // does, so v counts downwards. For example, u = 0.37 and v = 0.81 become x = -0.26 and y =
      // -0.31.
      for (float v : grid) {
        // The page's coordinates of cursor (u, v).
        picker.DragCursor(2.0f * u - 1.0f, 0.5f - v);
        glm::vec3 python(-1.0f);
        ASSERT_TRUE(expected >> python.r >> python.g >> python.b) << "python3 printed too little";
        const glm::vec3 ours = picker.GetPickedColor();
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(ours[c], python[c], 1e-6f) << "h " << h << " u " << u << " v " << v << " channel " << c;
        ++compared;
      }
    }
  }
  // Six hues times five by five cursor positions. The count keeps the test from passing on an
  // emptied list.
  EXPECT_EQ(compared, 150);
}

// Hue and cursor are both moved away first, so that the pure red afterwards proves Reset restores
// the two of them and does not just leave the starting values in place.
TEST(MaskColorPickerTest, AFreshPickerPacksPureRedOverTheOldTopByteAndTruncatesItsChannels) {
  MaskColorPicker picker;
  picker.SlideHue(0.5f);
  picker.DragCursor(-0.4f, 0.1f);
  picker.Reset();
  EXPECT_EQ(picker.GetCursor(), glm::vec2(1.0f, 0.0f));
  EXPECT_EQ(picker.PackOver(0x00000000u), 0x000000FFu);
  // Red sits in the lowest byte of a packed colour, then green, then blue. Only these three bytes
  // are replaced: the 0x80 on top survives while 0x123456 gives way to 0x0000FF.
  EXPECT_EQ(picker.PackOver(0x80123456u), 0x800000FFu) << "a hidden mask stays hidden";
  // Page position (1, 0.5) is cursor (1, 0), full saturation at full brightness, so dragging there
  // lands exactly where Reset puts the cursor.
  picker.DragCursor(1.0f, 0.5f);
  EXPECT_EQ(picker.GetCursor(), glm::vec2(1.0f, 0.0f)) << "the reset position";
  picker.SlideHue(2.0f / 3.0f);
  EXPECT_EQ(picker.PackOver(0x01000000u), 0x01FF0000u) << "blue is B x 65536";
  // Green rises as 6h from red towards yellow: 0.999 is byte 254.
  picker.SlideHue(0.999f / 6.0f);
  // Channels are cut off, not rounded: 0.999 * 255 = 254.7 becomes 254, where rounding would give
  // 255.
  EXPECT_EQ(picker.GetPickedBytes(), glm::ivec3(255, 254, 0));
  EXPECT_EQ(picker.PackOver(0u), 254u * 256u + 255u);
  // Page position (-1, -0.5) is cursor (0, 1). Brightness is 0 there, so the hue set above no
  // longer matters.
  picker.DragCursor(-1.0f, -0.5f);
  EXPECT_EQ(picker.GetPickedBytes(), glm::ivec3(0)) << "the bottom of the square is black";
}

TEST(RoiToolMenuRulesTest, MaskStepsWrapSwatchesFallBackToThePaletteAndRowsNameTheirIds) {
  struct Step {
    uint16_t from, next, previous;
  };
  // Ids go round from 65535 to 1 and back, leaving out 0. Starting from 0 still works: forwards
  // gives 1 and backwards gives 65535, not an underflow through the 16-bit type.
  for (const Step& s : {Step{65535, 1, 65534}, Step{1, 2, 65535}, Step{0, 1, 65535}, Step{44, 45, 43}}) {
    EXPECT_EQ(RoiToolMasksTab::NextMaskID(s.from), s.next) << s.from;
    EXPECT_EQ(RoiToolMasksTab::PreviousMaskID(s.from), s.previous) << s.from;
  }
  // A texel of 0 means the mask has no colour of its own, so the palette supplies one. Id 24 uses
  // entry 24 and id 25 starts over at entry 1, not at entry 0, which belongs to id 0.
  EXPECT_EQ(RoiToolMasksTab::SwatchColor(25, 0), GetVec4Color(1) / 255.0f);
  EXPECT_EQ(RoiToolMasksTab::SwatchColor(24, 0), GetVec4Color(24) / 255.0f);
  EXPECT_EQ(RoiToolMasksTab::SwatchColor(0, 0), GetVec4Color(0) / 255.0f);
  // The texel is not 0 because its hidden bit is set, so there is no fallback to the palette: the
  // three colour bytes are read as they are and give black.
  EXPECT_EQ(RoiToolMasksTab::SwatchColor(7, 0x80000000u), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f))
      << "a hidden mask without a colour of its own";
  // Read from the low byte up, 0x80FF8000 is red 0x00, green 0x80 = 128 and blue 0xFF = 255. The
  // top byte does not reach alpha, which stays 1 even for a hidden mask.
  EXPECT_EQ(RoiToolMasksTab::SwatchColor(7, 0x80FF8000u), glm::vec4(0.0f, 128.0f, 255.0f, 255.0f) / 255.0f);
  EXPECT_EQ(RoiToolMasksTab::ShowHideMasksFlags(false, false, false), 4);
  // The sum is built from bits: 4 is there even with all arguments false, the first argument adds
  // 8, the second 16 and the third 32. Here 4 + 8 + 32 = 44, and with the second one as well it is
  // 60.
  EXPECT_EQ(RoiToolMasksTab::ShowHideMasksFlags(true, false, true), 44);
  EXPECT_EQ(RoiToolMasksTab::ShowHideMasksFlags(true, true, true), 60);
  EXPECT_EQ(RoiToolGeneralTab::RoiEntryName(3), "#3");
  // Zero belongs with the negative ids: both get the OV prefix, and the minus sign is dropped from
  // the name.
  EXPECT_EQ(RoiToolGeneralTab::RoiEntryName(0), "OV#0");
  EXPECT_EQ(RoiToolGeneralTab::RoiEntryName(-2), "OV#2");
}

TEST(RoiToolMenuRulesTest, SessionTimesDepthLevelsAndTheMaskFileFollowTheirRules) {
  struct Time {
    double seconds;
    const char* text;
  };
  // Seconds are rounded before they are split, so 59.6 becomes 60 and shows as 1:0, not as 60s.
  // Parts are not padded with zeros: 3725 seconds are 1 hour, 2 minutes and 5 seconds, written
  // 1:2:5.
  for (const Time& t : {Time{0.0, "0s"}, Time{42.0, "42s"}, Time{59.0, "59s"}, Time{59.6, "1:0"}, Time{60.0, "1:0"},
                        Time{61.0, "1:1"}, Time{3599.0, "59:59"}, Time{3600.0, "1:0:0"}, Time{3725.0, "1:2:5"}})
    EXPECT_EQ(RoiToolProofTab::SessionTimeText(t.seconds), t.text) << t.seconds;
  struct Depth {
    int height;
    float depth;
    int levels, level;
  };
  // The level is height * depth / 2 rounded to the nearest whole number, and the count of levels
  // is one more. Height 6 at depth 0.25 gives 0.75, so level 1 of 2; height 5 at depth 0.5 gives
  // 1.25, also level 1. A tree of height 0 still has its one level, 0.
  for (const Depth& d : {Depth{6, 1.0f, 4, 3}, Depth{6, 0.25f, 2, 1}, Depth{6, 2.0f, 7, 6}, Depth{0, 2.0f, 1, 0},
                         Depth{5, 0.5f, 2, 1}}) {
    EXPECT_EQ(RoiToolMeshesTab::DepthLevels(d.height, d.depth), d.levels) << d.height << " " << d.depth;
    EXPECT_EQ(RoiToolMeshesTab::ExtractionLevel(d.height, d.depth), d.level) << d.height << " " << d.depth;
  }
  EXPECT_EQ(RoiToolProofTab::SessionName("cells", "2026-12-20_07-30-00"), "MaskProofing_cells_2026-12-20_07-30-00");
  // The mask file takes its folder from the first path and its base name from the second, so a
  // project saved under another name gets its own mask file beside the data.
  EXPECT_EQ(RoiToolProofTab::MaskFilePath("/data/run/cells.vqg", "/projects/cells_v2.vqp"),
            boost::filesystem::path("/data/run/cells_v2.vqk"));
}

TEST(RoiToolMenuRulesTest, DivisionCountsStayWithinOneAndEightAndOnlyTheSixButtonsStepThem) {
  // The counts are reached without an object, so they are shared state and may hold a value from
  // earlier use. Even arguments decrease and odd ones increase, and the argument halved picks the
  // axis: 0 and 1 for x, 2 and 3 for y, 4 and 5 for z.
  for (int i = 0; i < 3; ++i) RoiToolProofTab::StepDivision("0");
  EXPECT_EQ(RoiToolProofTab::GetDivisions().x, 1) << "decrease on 1 keeps 1";
  // Twelve steps up reach 8 from any count in the range 1 to 8, so this does not depend on the
  // starting value of y.
  for (int i = 0; i < 12; ++i) RoiToolProofTab::StepDivision("3");
  EXPECT_EQ(RoiToolProofTab::GetDivisions().y, 8) << "never above 8";
  // The return value is the index of the axis, not the new count, which is why both the increase
  // and the decrease of z return 2.
  EXPECT_EQ(RoiToolProofTab::StepDivision("5"), 2);
  EXPECT_EQ(RoiToolProofTab::StepDivision("4"), 2);
  const glm::ivec3 before = RoiToolProofTab::GetDivisions();
  // Each argument fails in its own way: past the last button, negative, empty, not a digit, a
  // number with something after it, and one too large for an int. All return -1 and leave the
  // three counts alone.
  for (const char* argument : {"6", "-1", "", "x", "1 ", "99999999999"})
    EXPECT_EQ(RoiToolProofTab::StepDivision(argument), -1) << "'" << argument << "'";
  EXPECT_EQ(RoiToolProofTab::GetDivisions(), before);
}

TEST(RoiToolSupervoxelsTest, TheWindowIsScaledToTheSamplesAndOnlyValuesStrictlyInsideSeed) {
  SchemeRender render;
  glm::dvec2 window(-1.0);
  EXPECT_FALSE(RoiToolSupervoxels::ThresholdWindow(render, 2, false, window)) << "no Threshold slider";
  Vec2Slider threshold;
  threshold.name = "Threshold";
  threshold.value = glm::vec2(0.25f, 0.5f);
  render.GetVect2().push_back(threshold);
  // The second argument is the bytes per sample, and the slider's 0..1 range is scaled by the
  // largest sample value: 0.25 * 65535 = 16383.75 for two bytes, and 0.25 * 255 = 63.75 for one.
  ASSERT_TRUE(RoiToolSupervoxels::ThresholdWindow(render, 2, false, window));
  EXPECT_EQ(window, glm::dvec2(16383.75, 32767.5));
  ASSERT_TRUE(RoiToolSupervoxels::ThresholdWindow(render, 1, false, window));
  EXPECT_EQ(window, glm::dvec2(63.75, 127.5));
  // Two 16-bit channels: a voxel is a seed when either lies strictly inside.
  Raster image = Raster::ConstructEmpty(Raster::RG16, glm::ivec3(5, 1, 1));
  // Pairs are the two channels of one voxel. 16383 lies just below the window and 16384 just
  // inside; 32767 is inside though its partner 32768 is not; the last voxel is a seed by its
  // second channel alone.
  const uint16_t samples[5][2] = {{16383, 0}, {16384, 0}, {32767, 32768}, {32768, 0}, {0, 20000}};
  std::memcpy(image.GetData(), samples, sizeof samples);
  size_t seeded = 0;
  const Raster seeds = SeedsInWindow(image, glm::dvec2(16383.75, 32767.5), seeded);
  ASSERT_EQ(seeds.GetDataType(), Raster::R8);
  ASSERT_EQ(seeds.GetSize(), image.GetSize());
  EXPECT_EQ(seeded, 3u);
  const std::vector<uint8_t> marks(seeds.GetData(), seeds.GetData() + 5);
  EXPECT_EQ(marks, (std::vector<uint8_t>{0, 1, 1, 0, 1}));
  // The count is set anew by each call and not added to, so the 3 from above does not carry over
  // into the 1 expected here.
  const Raster atBounds = SeedsInWindow(image, glm::dvec2(16384.0, 32767.0), seeded);
  EXPECT_EQ(seeded, 1u) << "16384 and 32767 lie on the bounds; only 20000 is inside";
  // The first argument is the full extent, the next two are the box corners measured from the
  // centre, and the last is the voxel size. Along x the origin is (100 / 2 - 10) / 2 = 20 and the
  // size is (30 + 10) / 2 = 20; along z they are (10 - 2) / 0.5 = 16 and (4 + 2) / 0.5 = 12.
  const RoiToolSupervoxels::Region region =
      RoiToolSupervoxels::ImageRegion(glm::vec3(100.0f, 50.0f, 20.0f), glm::vec3(-10.0f, -5.0f, -2.0f),
                                      glm::vec3(30.0f, 5.0f, 4.0f), glm::vec3(2.0f, 1.0f, 0.5f));
  EXPECT_EQ(region.origin, glm::vec3(20.0f, 20.0f, 16.0f));
  EXPECT_EQ(region.size, glm::vec3(20.0f, 10.0f, 12.0f));
}

// Both hands carry the ROI tool; the menu panels are not loaded (there is
// no display), so only the actions and the state they change are seen.
class RoiToolMenuTest : public testing::Test {
 protected:
  // A failed ASSERT in here keeps googletest from running the test body, so the tests can use both
  // handlers without checking them for null. The first equip goes to the right hand and the second
  // to the left, which the assertions confirm.
  void SetUp() override {
    rig_ = std::make_unique<HeadsetRig>("HTC");
    rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
    rig_->PoseHand(false, glm::vec3(-0.3f, 0.0f, 1.1f));
    rig_->Start();
    testing_support::UseArchiveResourceFolders();
    Open(1);
    right_ = rig_->GetToolchain().EquipTool("RoiTool");
    ASSERT_TRUE(right_);
    left_ = rig_->GetToolchain().EquipToolOtherHand("RoiTool");
    ASSERT_TRUE(left_);
    ASSERT_TRUE(right_->GetIsRight());
    ASSERT_FALSE(left_->GetIsRight());
    ASSERT_NE(Handler(right_), nullptr);
    ASSERT_NE(Handler(left_), nullptr);
  }
  // The three loaders are singletons that outlive the fixture, so their root paths are emptied for
  // whatever test runs next in this process.
  void TearDown() override {
    NQ::ShaderManager::GetInstance().SetRootPath("");
    NQ::TextureManager::GetInstance().SetRootPath("");
    GUILoader::GetInstance().SetRootPath("");
  }
  // Each call converts a new cube under its own number, so a second Open in one test does not
  // write over the files of the project opened before. The fixture hands the raw pointer to the
  // core and does not delete it.
  void Open(int frames) {
    project_ = new VoxelProject(&rig_->GetCore());
    project_->Init();
    project_->OpenProjectFile(
        testing_support::ConvertGreyCubeProject(folder_.Path(), "menu" + std::to_string(++cubes_), 1, frames).c_str(),
        false, false);
    rig_->GetCore().SetProject(project_);
  }
  static RoiToolMenuHandler* Handler(const std::shared_ptr<Tool>& tool) {
    return dynamic_cast<RoiToolMenuHandler*>(tool->GetMenuHandler());
  }
  // The event goes straight to the hand's handler and not through the event manager, so a listener
  // on the manager sees what the handler publishes and not the action itself.
  void Act(const std::shared_ptr<Tool>& tool, const std::string& action, const std::string& argument = "",
           bool state = false) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    event.state = state;
    Handler(tool)->OnEvent(event);
  }
  void Act(const std::string& action, const std::string& argument = "", bool state = false) {
    Act(right_, action, argument, state);
  }
  // All sliders share one action name; the argument tells which slider moved.
  void Slide(const std::string& slider, float value) {
    NQ::BasicEvents::GUIAction event;
    event.action = "mc_sliders";
    event.argument = slider;
    event.value = value;
    Handler(right_)->OnEvent(event);
  }
  // These helpers look up project_ at each call, so they follow a project opened later in the
  // test. A reference kept across Open would still point into the earlier project.
  ROIManager& Roi() const { return *project_->GetROIManager(); }
  OctreeDriver& Octree() const { return *project_->GetOctree(); }
  std::shared_ptr<DenseVoxelRenderer> Renderer() const { return project_->GetDVR().lock(); }
  // A box around the origin stored as an ROI; its id.
  int32_t StoreRoi(bool temporary) {
    Roi().SetRoiBB(glm::vec3(-1.0f), glm::vec3(1.0f), true);
    // Saving leaves the new ROI selected, which is how its id is learned on the next line. A
    // temporary ROI gets a negative id.
    Roi().SaveRoiMeta(temporary);
    const int32_t id = Roi().GetSelectedRoiID();
    // The selection is dropped again so that a test starts with no ROI chosen and can choose this
    // one itself.
    Roi().SelectRoiByID(0);
    return id;
  }
  std::vector<NQ::BasicEvents::GUIAction> Published(const std::function<void()>& act) {
    struct Listener : NQ::EventListener<NQ::BasicEvents::GUIAction> {
      std::vector<NQ::BasicEvents::GUIAction> seen;
      void OnEvent(const NQ::BasicEvents::GUIAction& action) override { seen.push_back(action); }
    } listener;
    NQ::EventManager& events = *rig_->GetCore().GetMenuStateMachine()->GetEventManager();
    events.Subscribe<NQ::BasicEvents::GUIAction>(&listener, 1);
    act();
    // The listener lives on this stack frame and the manager holds its address, so it must be
    // unsubscribed before the function returns.
    events.Unsubscribe<NQ::BasicEvents::GUIAction>(&listener);
    return listener.seen;
  }
  int32_t SharedInt(size_t offset) const { return rig_->GetCore().GetWorldState()->GetField<int32_t>(offset); }
  bool SharedBool(size_t offset) const { return rig_->GetCore().GetWorldState()->GetField<uint8_t>(offset) != 0; }
  // The masks in use are those below the octree's next unused id, which a
  // room answers as 1: every other id counts as used.
  void UseEveryMaskButOne() { Octree().SetMultiplayerActive(true); }

  // Members are destroyed in reverse order of declaration: the tools go first, then the rig, and
  // the folder last, after the users of its files. Keep it at the top.
  testing_support::TempFolder folder_;
  std::unique_ptr<HeadsetRig> rig_;
  VoxelProject* project_ = nullptr;
  std::shared_ptr<Tool> right_;
  std::shared_ptr<Tool> left_;
  int cubes_ = 0;
};

TEST_F(RoiToolMenuTest, TheMaskNumberIsTakenModulo256AndArgumentsThatAreNoNumbersAreIgnored) {
  // 300 - 256 = 44.
  Act("mask", "300");
  EXPECT_EQ(Roi().GetMaskID(), 44);
  const int direction = ConfigManager::GetIntVariable("dilateDirLock");
  const int32_t roi = StoreRoi(false);
  // The list covers an empty text, letters, a digit with a letter behind it, a leading space and a
  // number too large for 32 bits. None may be taken in part: 3x is not 3.
  for (const char* argument : {"", "abc", "3x", " 2", "99999999999"}) {
    for (const char* action : {"roi", "mask", "delete_mask", "select_dilate_channel", "select_dilate_direction"})
      EXPECT_NO_THROW(Act(action, argument)) << action << " '" << argument << "'";
    EXPECT_EQ(Roi().GetMaskID(), 44) << argument;
    EXPECT_EQ(Roi().GetSelectedRoiID(), 0) << argument;
    EXPECT_EQ(ConfigManager::GetIntVariable("dilateDirLock"), direction) << argument;
  }
  Act("roi", std::to_string(roi));
  EXPECT_EQ(Roi().GetSelectedRoiID(), roi);
  // A valid number does change the setting, so the unchanged values above come from the argument
  // being refused. The setting is global, hence the reset afterwards.
  Act("select_dilate_direction", "2");
  EXPECT_EQ(ConfigManager::GetIntVariable("dilateDirLock"), 2);
  ConfigManager::ResetVariable("dilateDirLock");
}

TEST_F(RoiToolMenuTest, ANegativeIdCapsTheMaskAtSixteenPaintsAndTellsTheRoomItIsAnOverlap) {
  const int32_t overlap = StoreRoi(true);
  const int32_t plain = StoreRoi(false);
  ASSERT_LT(overlap, 0);
  // A mask above 16 and the merge mode are set up first, so that both the cap and the switch to
  // painting show as changes.
  project_->SetMaskID(30, false);
  Roi().SetMaskEditMode(RoiToolLogic::kMergeMode);
  const std::vector<NQ::BasicEvents::GUIAction> seen = Published([&] { Act("roi", std::to_string(overlap)); });
  EXPECT_EQ(Roi().GetSelectedRoiID(), overlap);
  EXPECT_EQ(Roi().GetMaskID(), 16);
  EXPECT_EQ(Roi().GetMaskEditMode(), RoiToolLogic::kPaintMode);
  EXPECT_TRUE(SharedBool(RoiMenuRecord::OverlapMasks));
  EXPECT_TRUE(SharedBool(RoiMenuRecord::RoiLocked));
  // Selecting the overlap publishes exactly one event. Act itself bypasses the manager, so this
  // event comes from the handling of the action.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].action, "show_mask_octree");
  EXPECT_TRUE(seen[0].state);
  EXPECT_FLOAT_EQ(seen[0].value, -999.9f);
  project_->SetMaskID(9, false);
  Act("roi", std::to_string(plain));
  EXPECT_EQ(Roi().GetMaskID(), 9) << "a plain ROI keeps the mask";
  EXPECT_FALSE(SharedBool(RoiMenuRecord::OverlapMasks));
}

TEST_F(RoiToolMenuTest, ChoosingTheSelectedRoiAgainOnlyCancelsAPendingDilation) {
  const int32_t id = StoreRoi(false);
  Act("roi", std::to_string(id));
  // The first selection leaves dirty flags and a refresh request behind. Both hands are updated to
  // use them up, otherwise the checks after the second selection could not tell old flags from new
  // ones.
  Handler(right_)->Update(0.02f);
  Handler(left_)->Update(0.02f);
  ASSERT_EQ(Roi().GetAreMenusDirty(), std::make_pair(false, false));
  ASSERT_FALSE(Handler(right_)->IsRefreshRequested());
  Renderer()->SetAllowDilation(true);
  Renderer()->RequestDilation(0, glm::vec2(0.2f, 0.8f));
  // State 1 is the pending request; choosing the ROI again must bring it back to 0.
  ASSERT_EQ(Renderer()->GetDilationState(), 1);
  project_->SetMaskID(3, false);
  const std::vector<NQ::BasicEvents::GUIAction> seen = Published([&] { Act("roi", std::to_string(id)); });
  EXPECT_EQ(Renderer()->GetDilationState(), 0);
  EXPECT_TRUE(seen.empty()) << "no event";
  EXPECT_FALSE(Handler(right_)->IsRefreshRequested()) << "no refresh";
  EXPECT_EQ(Roi().GetAreMenusDirty(), std::make_pair(false, false)) << "the other hand is not told";
}

TEST_F(RoiToolMenuTest, SelectingOrDeselectingWhileAMaskBlockIsWrittenChangesNoSelection) {
  const int32_t id = StoreRoi(false);
  Octree().SetIsSavingMaskBlock(true);
  Act("roi", std::to_string(id));
  EXPECT_EQ(Roi().GetSelectedRoiID(), 0);
  Octree().SetIsSavingMaskBlock(false);
  // The same action with the same argument now works, which shows that the block being written was
  // the reason for the refusal and not the id. The request made meanwhile was dropped, not queued.
  Act("roi", std::to_string(id));
  ASSERT_EQ(Roi().GetSelectedRoiID(), id);
  Octree().SetIsSavingMaskBlock(true);
  Act("deselect_roi");
  EXPECT_EQ(Roi().GetSelectedRoiID(), id);
  Octree().SetIsSavingMaskBlock(false);
  Act("deselect_roi");
  EXPECT_EQ(Roi().GetSelectedRoiID(), 0);
}

TEST_F(RoiToolMenuTest, TheFixedModeSwitchesTheResolutionModeOnlyWhileTheBoxIsNotBeingResized) {
  Roi().SetRoiBB(glm::vec3(-1.0f), glm::vec3(1.0f), true);
  Roi().SetLocked(true);
  Roi().SetIsResizingMaskOctree(false);
  // With the box at rest, the state of the button maps directly to the resolution mode: on is 1
  // and off is 0.
  Act("fix_res", "", true);
  EXPECT_EQ(Octree().GetResolutionMode(), 1);
  Act("fix_res", "", false);
  EXPECT_EQ(Octree().GetResolutionMode(), 0);
  Roi().SetIsResizingMaskOctree(true);
  Act("fix_res", "", true);
  EXPECT_EQ(Octree().GetResolutionMode(), 0) << "a box being resized keeps its mode";
  EXPECT_TRUE(Handler(right_)->IsRefreshRequested()) << "the panel shows it either way";
}

TEST_F(RoiToolMenuTest, AnActionMarksOnlyTheOtherHandsFlagAndOneMarkingBothIsConsumedByEachHand) {
  Handler(right_)->Update(0.02f);
  Handler(left_)->Update(0.02f);
  ASSERT_EQ(Roi().GetAreMenusDirty(), std::make_pair(false, false)) << "each hand consumed its own flag";
  // The pair is ordered right hand, then left. The acting hand does not mark itself, so an action
  // of the right hand sets the second flag.
  Act(right_, "select_dilate_channel", "2");
  EXPECT_EQ(Roi().GetMaskDilateChannel(), 2);
  EXPECT_EQ(Roi().GetAreMenusDirty(), std::make_pair(false, true));
  Handler(right_)->Update(0.02f);
  EXPECT_EQ(Roi().GetAreMenusDirty(), std::make_pair(false, true)) << "the right hand leaves the left's flag";
  Handler(left_)->Update(0.02f);
  EXPECT_EQ(Roi().GetAreMenusDirty(), std::make_pair(false, false));
  Act(left_, "select_dilate_channel", "1");
  EXPECT_EQ(Roi().GetAreMenusDirty(), std::make_pair(true, false));
  Handler(right_)->Update(0.02f);
  // Each hand has its own current tab, so the left one must open Masks before next_mask counts.
  // Stepping the mask marks both flags, the acting hand's included, and each Update then clears
  // just its own.
  Act(left_, "masksTab");
  Act(left_, "next_mask");
  EXPECT_EQ(Roi().GetAreMenusDirty(), std::make_pair(true, true));
  Handler(left_)->Update(0.02f);
  EXPECT_EQ(Roi().GetAreMenusDirty(), std::make_pair(true, false));
  Handler(right_)->Update(0.02f);
  EXPECT_EQ(Roi().GetAreMenusDirty(), std::make_pair(false, false));
}

TEST_F(RoiToolMenuTest, AnActionOfAnotherTabsWidgetChangesNothing) {
  project_->SetMaskID(5, false);
  // The handler starts on the General tab, so this Masks action arrives while its widget is not on
  // show and is dropped.
  Act("next_mask");
  Act("mask_blank", "", true);
  EXPECT_EQ(Roi().GetMaskID(), 5) << "a Masks action on General";
  EXPECT_FALSE(ConfigManager::GetBoolVariable("maskBlank"));
  Act("masksTab");
  EXPECT_EQ(Handler(right_)->GetCurrentTab(), RoiToolMenuHandler::kMasksTab);
  Act("mask", "9");
  Act("select_dilate_channel", "3");
  EXPECT_EQ(Roi().GetMaskID(), 5) << "a General action on Masks";
  EXPECT_NE(Roi().GetMaskDilateChannel(), 3);
  Act("meshesTab");
  Act("next_mask");
  EXPECT_EQ(Roi().GetMaskID(), 5) << "the Meshes tab takes no Masks action";
  Act("generalTab");
  Act("mask", "9");
  EXPECT_EQ(Roi().GetMaskID(), 9) << "a tab button works from any tab";
}

TEST_F(RoiToolMenuTest, MaskSteppingWrapsAndEraseCurrentAndOverwriteOnlyExcludeEachOther) {
  Act("masksTab");
  project_->SetMaskID(65535, false);
  Act("next_mask");
  EXPECT_EQ(Roi().GetMaskID(), 1);
  Act("previous_mask");
  EXPECT_EQ(Roi().GetMaskID(), 65535);
  project_->SetMaskID(0, false);
  Act("previous_mask");
  EXPECT_EQ(Roi().GetMaskID(), 65535);
  struct Case {
    const char* action;
    bool state;
    bool erase, overwrite;
  };
  // Both settings are global and may hold values from elsewhere; the table below needs a known
  // start, since each row builds on the result of the one before.
  ConfigManager::SetBoolVariable("eraseCurrentMask", false);
  ConfigManager::SetBoolVariable("overwriteExistingMaskOnly", false);
  // Switching one option on switches the other off, but switching one off leaves the other as it
  // was: in the sixth row erase_current goes off while overwriting stays on. Both may be off
  // together.
  for (const Case& c : {Case{"erase_current", true, true, false}, Case{"overwrite_existing_only", true, false, true},
                        Case{"erase_current", true, true, false}, Case{"erase_current", false, false, false},
                        Case{"overwrite_existing_only", true, false, true},
                        Case{"erase_current", false, false, true}, Case{"overwrite_existing_only", false, false, false}}) {
    Act(c.action, "", c.state);
    EXPECT_EQ(ConfigManager::GetBoolVariable("eraseCurrentMask"), c.erase) << c.action << " " << c.state;
    EXPECT_EQ(ConfigManager::GetBoolVariable("overwriteExistingMaskOnly"), c.overwrite) << c.action << " " << c.state;
  }
  Act("brush_option", "1");
  EXPECT_EQ(ConfigManager::GetIntVariable("ROIBrushType"), 1);
  Act("brush_option", "2");
  Act("brush_option", "cube");
  EXPECT_EQ(ConfigManager::GetIntVariable("ROIBrushType"), 1) << "only 0 and 1 are brushes";
  for (const char* name : {"eraseCurrentMask", "overwriteExistingMaskOnly", "ROIBrushType"})
    ConfigManager::ResetVariable(name);
}

TEST_F(RoiToolMenuTest, HidingAMaskFlipsItsTopBitAndSendsThePairToTheRoom) {
  testing_support::StartRecordingClient(*rig_->GetCore().GetMultiplayerClient());
  // With a room active, every id except 1 counts as used, so mask 5 can be hidden without painting
  // a voxel, and mask 1 serves as the unused one at the end.
  UseEveryMaskButOne();
  Roi().LoadMaskColorMap(ProjectIO::DefaultMaskColorMap());
  Act("masksTab");
  project_->SetMaskID(5, false);
  Roi().SetMaskColorByID(0x00123456u, 5);
  StateBuffer& sections = rig_->GetCore().GetWorldState()->GetStateBuffer();
  std::vector<StateRecords::MaskTexel> texels;
  Act("toggle_mask_visibility");
  // Only the top bit differs: 0x00123456 with 0x80000000 set is 0x80123456, so the colour is still
  // there when the mask is shown again.
  EXPECT_EQ(Roi().GetMaskColorByID(5), 0x80123456u);
  sections.ReadSection(StateBuffer::MaskIdTexelPairs, texels);
  EXPECT_EQ(texels, (std::vector<StateRecords::MaskTexel>{{5, 0x80123456u}}));
  Act("toggle_mask_visibility");
  EXPECT_EQ(Roi().GetMaskColorByID(5), 0x00123456u);
  sections.ReadSection(StateBuffer::MaskIdTexelPairs, texels);
  // The section holds the latest pair alone, not one entry for each flip.
  EXPECT_EQ(texels, (std::vector<StateRecords::MaskTexel>{{5, 0x00123456u}}));
  project_->SetMaskID(1, false);
  Roi().SetMaskColorByID(0x00ABCDEFu, 1);
  Act("toggle_mask_visibility");
  EXPECT_EQ(Roi().GetMaskColorByID(1), 0x00ABCDEFu) << "the unused id is refused";
}

TEST_F(RoiToolMenuTest, MasksInColourAreSharedWithTheVoxelFlagsOnlyForASingleFrame) {
  Act("masksTab");
  Renderer()->SetShowMaskedVoxels(true);
  Renderer()->SetShowUnmaskedVoxels(false);
  Act("view_mask_colors", "", true);
  EXPECT_TRUE(Renderer()->GetShowMaskLayer());
  // 4 is the constant part, 8 stands for the masked voxels and 32 for the mask layer; 16 is absent
  // because unmasked voxels are switched off.
  EXPECT_EQ(SharedInt(RoiMenuRecord::IsShowingMasks), 4 + 8 + 32);
  Act("view_mask_colors", "", false);
  EXPECT_FALSE(Renderer()->GetShowMaskLayer());
  EXPECT_EQ(SharedInt(RoiMenuRecord::IsShowingMasks), 4 + 8);
  Open(3);
  ASSERT_EQ(project_->GetFrameCount(), 3);
  // Open replaced the project, so this is a different renderer from the one above and its layer is
  // set to a known state first.
  Renderer()->SetShowMaskLayer(false);
  Act("view_mask_colors", "", true);
  EXPECT_FALSE(Renderer()->GetShowMaskLayer()) << "a time series keeps its mask view";
  EXPECT_EQ(SharedInt(RoiMenuRecord::IsShowingMasks), 4 + 8);
}

TEST_F(RoiToolMenuTest, TheMeshOptionsExcludeEachOtherAndTheSlidersStoreWholeSmoothnessAndBoundedDepth) {
  Act("meshesTab");
  MeshManager& meshes = *project_->GetMeshManager();
  // The start has components and segmentation both on, so the first row shows that one action
  // clears the two of them.
  ConfigManager::SetBoolVariable("positiveMask", false);
  ConfigManager::SetBoolVariable("mcSingleMask", false);
  ConfigManager::SetBoolVariable("mcConnectedComponents", true);
  meshes.SetSegmentationMode(true);
  struct Case {
    const char* action;
    bool state;
    bool positive, single, components, segmentation;
  };
  // Single mask, components and segmentation exclude each other. Single mask also needs the
  // positive mask: turning it on turns that on, and turning the positive mask off takes single
  // mask with it. Turning single mask off, as in the ninth row, leaves the positive mask and the
  // segmentation alone.
  for (const Case& c : {Case{"mc_singleMask", true, true, true, false, false},
                        Case{"positive_mask", false, false, false, false, false},
                        Case{"mc_singleMask", true, true, true, false, false},
                        Case{"mc_segmentations", true, true, false, false, true},
                        Case{"separate_components", true, true, false, true, false},
                        Case{"mc_singleMask", true, true, true, false, false},
                        Case{"separate_components", true, true, false, true, false},
                        Case{"mc_segmentations", true, true, false, false, true},
                        Case{"mc_singleMask", false, true, false, false, true},
                        Case{"positive_mask", true, true, false, false, true}}) {
    Act(c.action, "", c.state);
    const std::string step = std::string(c.action) + " " + (c.state ? "on" : "off");
    EXPECT_EQ(ConfigManager::GetBoolVariable("positiveMask"), c.positive) << step;
    EXPECT_EQ(ConfigManager::GetBoolVariable("mcSingleMask"), c.single) << step;
    EXPECT_EQ(ConfigManager::GetBoolVariable("mcConnectedComponents"), c.components) << step;
    EXPECT_EQ(meshes.GetSegmentationMode(), c.segmentation) << step;
  }
  Act("simplify_mesh", "", true);
  EXPECT_TRUE(ConfigManager::GetBoolVariable("mcSimpl"));
  struct Slider {
    const char* slider;
    float value;
    const char* setting;
    float stored;
  };
  // Smoothness is rounded and then held within 0 and 12: 3.5 becomes 4, while 12.7 rounds to 13
  // and is cut to 12. Depth keeps its fraction and is held within 0 and 2, so 0.25 is stored
  // unchanged.
  for (const Slider& s : {Slider{"mc_smoothness", 12.7f, "mcSmoothness", 12.0f},
                          Slider{"mc_smoothness", 3.5f, "mcSmoothness", 4.0f},
                          Slider{"mc_smoothness", -2.0f, "mcSmoothness", 0.0f},
                          Slider{"mc_depth", 2.5f, "mcDepth", 2.0f}, Slider{"mc_depth", 0.25f, "mcDepth", 0.25f},
                          Slider{"mc_depth", -1.0f, "mcDepth", 0.0f}}) {
    Slide(s.slider, s.value);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable(s.setting), s.stored) << s.slider << " " << s.value;
  }
  for (const char* name : {"positiveMask", "mcSingleMask", "mcConnectedComponents", "mcSimpl", "mcSmoothness", "mcDepth"})
    ConfigManager::ResetVariable(name);
}

TEST_F(RoiToolMenuTest, TheExtractionChannelTakesOnlyNumbersOfTheProjectsChannels) {
  Act("meshesTab");
  // The project has one channel, so 0 is the sole valid number, and 1 is refused for its range
  // while the others fail as text. The space before 0 and the x behind it are enough to refuse
  // those two.
  for (const char* argument : {"1", "abc", "", "-1", " 0", "0x", "99999999999"}) {
    EXPECT_NO_THROW(Act("MC_Chn", argument)) << "'" << argument << "'";
    EXPECT_EQ(project_->GetMeshManager()->GetMeshChannel(), 0) << "'" << argument << "'";
  }
  // Open makes projects of one channel, so the project with three is built by hand here. The tools
  // stay equipped and the Meshes tab stays open across the change.
  project_ = new VoxelProject(&rig_->GetCore());
  project_->Init();
  project_->OpenProjectFile(testing_support::ConvertGreyCubeProject(folder_.Path(), "rgb", 3, 1).c_str(), false, false);
  rig_->GetCore().SetProject(project_);
  ASSERT_EQ(project_->GetChannelCount(), 3);
  Act("MC_Chn", "2");
  EXPECT_EQ(project_->GetMeshManager()->GetMeshChannel(), 2);
  // Channels count from 0, so 3 would be the fourth; the 2 chosen before must remain.
  Act("MC_Chn", "3");
  EXPECT_EQ(project_->GetMeshManager()->GetMeshChannel(), 2) << "a fourth channel the project lacks";
}

}  // namespace
