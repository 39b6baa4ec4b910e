// The ROI tool's menu panel in a running application on Mesa under Xvfb,
// with the tool on both hands: the tabs and the rebuild cycle of one and
// of two panels, the panel without a project, the ROI list rows and the
// buttons that follow the ROI's state, the HUD's refusals, the confirmed
// deletions of an ROI and of a mask, renaming by dictation and the mask
// colour picker prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/voxels/maskproofing/maskprooflogger.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/renderschemes/schemerender.h"
#include "menustates/menustatemachine.h"
#include "misc/colorpalette.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqmaterials/nqmaterial.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqmaterials/nqparameter.h"
#include "nqframework/nqshader/nqshader.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/maskcolormap.h"
#include "projectfileio/project.h"
#include "projects/boundingbox.h"
#include "projects/itransformation.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "scene/hudpanel.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/greycubeproject.h"
#include "support/recordingclient.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/annotationtoolapplication.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolmaskstab.h"
#include "toolchain/components/roitool/roitoolmeshestab.h"
#include "toolchain/components/roitool/roitoolprooftab.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"
#include "virtualdisplay/voiceprompt.h"

namespace {

// Every text the HUD puts into its panel.
class RoiMenuHudPanel : public HUDPanel {
 public:
  // The vector is borrowed. The HUD takes ownership of the panel, so a test reads the texts
  // through its own vector and needs no pointer back to the panel.
  explicit RoiMenuHudPanel(std::vector<std::string>* texts) : m_texts(texts) {}
  // Claiming to have any element that is asked for keeps a caller that checks first from skipping
  // its write.
  bool HasElement(const std::string&) const override { return true; }
  bool IsVisible(const std::string&) const override { return false; }
  void SetVisible(const std::string&, bool) override {}
  // Writes to other elements are dropped. Texts for "HudText" are appended in the order they
  // arrive, so a repeated text appears twice and an earlier one stays until a test clears the
  // vector.
  void SetText(const std::string& name, const std::string& text, bool) override {
    if (name == "HudText") m_texts->push_back(text);
  }
  void SetAnchor(const std::string&, Anchor, Unit, float) override {}
  glm::vec2 GetSizeInPoints() const override { return glm::vec2(400.0f, 300.0f); }
  void Layout(float, const LayoutContext&) override {}
  void Draw(const glm::mat4&) override {}

 private:
  std::vector<std::string>* m_texts;
};

// Fixture with the ROI tool on both hands and one loaded panel per hand. `Act` from the base class
// drives the right hand and `ActLeft` the left. The panels belong to the fixture, while the
// handlers work on them through plain pointers, as the check of `GetMenu()` against `menu_` shows.
class RoiToolMenuGLTest : public testing_support::AnnotationToolApplication {
 protected:
  // Panels go before the tools whose handlers point at them, and both go before the base class
  // takes the application down. Left to the destructor, they would be released only after that.
  void TearDown() override {
    menu_.reset();
    leftMenu_.reset();
    right_.reset();
    left_.reset();
    AnnotationToolApplication::TearDown();
  }
  // The application starts with the tool on the right hand, and the left hand is equipped from the
  // same toolchain. The recording HUD panel goes in last, so texts shown while starting up are not
  // in `hudTexts_`.
  void SetUp() override {
    StartWith("RoiTool");
    left_ = app_.GetToolchain()->EquipToolOtherHand("RoiTool");
    ASSERT_TRUE(left_);
    right_ = tool_;
    ASSERT_TRUE(right_->GetIsRight());
    // `LoadMenu` hands the tree to the caller, so the test must keep it alive for as long as the
    // handler updates it.
    menu_ = Handler(right_).LoadMenu();
    leftMenu_ = Handler(left_).LoadMenu();
    ASSERT_TRUE(menu_);
    ASSERT_TRUE(leftMenu_);
    app_.GetCore()->GetHUD()->SetPanel(std::make_unique<RoiMenuHudPanel>(&hudTexts_));
  }
  // The tool's menu handler must be a `RoiToolMenuHandler`; the result of the cast is dereferenced
  // without a check.
  static RoiToolMenuHandler& Handler(const std::shared_ptr<Tool>& tool) {
    return *dynamic_cast<RoiToolMenuHandler*>(tool->GetMenuHandler());
  }
  // Calls the handler directly, past the event manager, so the result does not depend on which
  // hand's menu is open.
  void ActLeft(const std::string& action, const std::string& argument = "") {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    Handler(left_).OnEvent(event);
  }
  // Stands for a slider on the right panel: the number travels in `value`, and `argument` tells
  // which slider sent it where several share one action.
  void ActValue(const std::string& action, float value, const std::string& argument = "") {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    event.value = value;
    Handler(right_).OnEvent(event);
  }
  // A button of the division prompt, as the prompt page sends it.
  void PressDivision(int argument) {
    // The setter action is shared by the prompt pages, and the argument says which button it was.
    // In the division test, three presses of 5 take z from 1 to 4.
    NQ::BasicEvents::GUIAction press;
    press.action = "prompt_setter";
    press.argument = std::to_string(argument);
    app_.GetCore()->GetEventManager()->Publish(press, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
  }
  // A prompt button, then the one main-thread job that runs its callback
  // and nothing more: a job the callback starts cannot have its completion
  // run before the test looks (Press runs every completion five times).
  void AnswerAndRunCallback(const char* option) {
    NQ::BasicEvents::GUIAction press;
    press.action = option;
    app_.GetCore()->GetEventManager()->Publish(press, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
    TaskManager::GetInstance().UpdateOne();
  }
  // A name the panel does not contain counts as hidden, so the helper needs no separate null check
  // at its callers.
  bool IsVisible(const char* name) const {
    GUIElement* const found = menu_->FindChild(name);
    return found != nullptr && found->IsVisible();
  }
  // Runs the task completions until the supervoxel icon goes (at most
  // about a minute); false when it stayed.
  bool WaitForSupervoxels() {
    // 3000 tries of 20 ms make the minute. The sleep gives the worker threads time, and `Update`
    // then runs their finished completions on this thread, which is where the icon gets hidden.
    for (int tries = 0; tries < 3000 && IsVisible("supervoxelLoadingIcon"); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      TaskManager::GetInstance().Update();
    }
    // Looks at the icon again instead of the try counter, so a completion that ran in the very
    // last try still counts as success.
    return !IsVisible("supervoxelLoadingIcon");
  }
  // Null and elements of another type both read as unchecked, because the cast yields null for
  // either.
  bool IsChecked(GUIElement* element) const {
    auto* const box = dynamic_cast<CheckBox*>(element);
    return box != nullptr && box->IsChecked();
  }
  // Both panels' updates, the left first.
  void UpdateBoth() {
    Handler(left_).Update(0.02f);
    Handler(right_).Update(0.02f);
  }
  GUIElement& Element(GUIElement& root, const char* name) const {
    GUIElement* const found = root.FindChild(name);
    // The expectation records the missing name without ending the test. As a reference has to be
    // returned, a blank static element takes the place of the missing one and the remaining checks
    // can still run.
    EXPECT_NE(found, nullptr) << name;
    static GUIElement missing;
    return found != nullptr ? *found : missing;
  }
  std::string Text(GUIElement& root, const char* name) const {
    // The fallback text is one no test expects, so a missing label shows up as a readable mismatch
    // instead of a null dereference.
    auto* const label = dynamic_cast<Label*>(root.FindChild(name));
    return label != nullptr ? label->GetText() : "<no label>";
  }
  void SetText(GUIElement& root, const char* name, const std::string& text) const {
    if (auto* label = dynamic_cast<Label*>(root.FindChild(name))) label->SetText(text);
  }
  // Usable means that the element is a widget and is active. This is separate from visibility: a
  // disabled button can still be seen.
  bool IsUsable(const char* name) const {
    auto* const widget = dynamic_cast<GUIWidget*>(menu_->FindChild(name));
    return widget != nullptr && widget->IsActive();
  }
  // Looked up afresh on each call, because a test may replace `menu_` by loading the panel again.
  ScrollWindow& List() const { return *dynamic_cast<ScrollWindow*>(menu_->FindChild("roi_list_container")); }
  // A colour variable as a render proxy keeps it.
  glm::vec4 Colour(const char* variable) const {
    // The expected colour takes the same way through `SetColor` as the panel's own. Whatever the
    // proxy does to a colour when storing it then happens to both sides, and the exact comparison
    // holds.
    GUIElement probe;
    probe.GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable(variable));
    return probe.GetRenderProxy().GetColor();
  }
  // Follows `project_`, so a test that closes or swaps the project has to set `project_` anew
  // before using this or `StoreRoi`.
  ROIManager& Roi() const { return *project_->GetROIManager(); }
  // Stores a box from -1 to 1 and returns its id: positive for a kept ROI, negative for a
  // temporary one (-1, then -2). The id must be read before the last step, since selecting 0 means
  // that no ROI is selected.
  int32_t StoreRoi(bool temporary) {
    Roi().SetRoiBB(glm::vec3(-1.0f), glm::vec3(1.0f), true);
    Roi().SaveRoiMeta(temporary);
    const int32_t id = Roi().GetSelectedRoiID();
    Roi().SelectRoiByID(0);
    return id;
  }
  // The label "resolution_value" is written by every rebuild of a panel
  // with a project: a stale text left there tells whether one ran.
  static constexpr const char* kStale = "stale";
  bool Rebuilt(GUIElement& root) const { return Text(root, "resolution_value") != kStale; }
  void MarkStale() const {
    SetText(*menu_, "resolution_value", kStale);
    SetText(*leftMenu_, "resolution_value", kStale);
  }
  bool HudShowed(const std::string& text) const {
    // The whole text has to match, but it may be at any position. A test that expects a second
    // message therefore clears the vector first, or an old entry could satisfy it.
    for (const std::string& shown : hudTexts_)
      if (shown == text) return true;
    return false;
  }

  std::shared_ptr<Tool> right_;
  std::shared_ptr<Tool> left_;
  // Owned here, though the right handler keeps using it until another panel is loaded for that
  // hand.
  std::unique_ptr<GUIElement> menu_;
  std::unique_ptr<GUIElement> leftMenu_;
  std::vector<std::string> hudTexts_;
};

// Switching tabs has two halves: content visibility and the bold label change within the action,
// while the rest of the panel is rewritten in the next `Update`. The stale label tells the two
// apart.
TEST_F(RoiToolMenuGLTest, TheMenuOpensOnGeneralAndATabButtonWorksFromAnyTabRebuildingOnTheNextFrame) {
  // The rename button depends on torch mode, so the mode is fixed here and switched on later to
  // see both outcomes.
  app_.GetCore()->SetTorchMode(false);
  EXPECT_TRUE(Element(*menu_, "generalTabContent").IsVisible());
  EXPECT_FALSE(Element(*menu_, "masksTabContent").IsVisible());
  EXPECT_EQ(Text(*menu_, "GeneralLabel"), "<b>General</b>");
  // Uses up the rebuild left over from loading. Otherwise the stale text could be overwritten by
  // that one and not by the tab action.
  UpdateBoth();
  MarkStale();
  Act("masksTab");
  EXPECT_EQ(Handler(right_).GetCurrentTab(), RoiToolMenuHandler::kMasksTab);
  EXPECT_TRUE(Element(*menu_, "masksTabContent").IsVisible());
  EXPECT_FALSE(Element(*menu_, "generalTabContent").IsVisible());
  EXPECT_EQ(Text(*menu_, "MasksLabel"), "<b>Masks</b>");
  EXPECT_EQ(Text(*menu_, "GeneralLabel"), "General");
  EXPECT_FALSE(Element(*menu_, "rename_mask_btn").IsVisible()) << "outside torch mode";
  EXPECT_FALSE(Rebuilt(*menu_)) << "not at once";
  Handler(right_).Update(0.02f);
  EXPECT_TRUE(Rebuilt(*menu_));
  EXPECT_EQ(Element(*menu_, "masksTab").GetRenderProxy().GetColor(), Colour("Background"));
  EXPECT_EQ(Element(*menu_, "generalTab").GetRenderProxy().GetColor(), Colour("Transparent"));
  Act("2DSegTab");
  EXPECT_EQ(Handler(right_).GetCurrentTab(), RoiToolMenuHandler::kProofTab);
  EXPECT_TRUE(Element(*menu_, "2DSegTabContent").IsVisible());
  EXPECT_FALSE(Element(*menu_, "masksTabContent").IsVisible());
  // The new panel is loaded before the assignment frees the old one, so the handler already points
  // at the new tree when the old one goes.
  menu_ = Handler(right_).LoadMenu();
  ASSERT_TRUE(menu_);
  EXPECT_EQ(Handler(right_).GetCurrentTab(), RoiToolMenuHandler::kGeneralTab) << "reopening shows General";
  EXPECT_TRUE(Element(*menu_, "generalTabContent").IsVisible());
  EXPECT_FALSE(Element(*menu_, "2DSegTabContent").IsVisible());
  app_.GetCore()->SetTorchMode(true);
  Act("masksTab");
  EXPECT_TRUE(Element(*menu_, "rename_mask_btn").IsVisible()) << "in torch mode";
  EXPECT_NE(Handler(right_).GetMaskItemTemplate(), nullptr) << "kept for layouts that list masks";
  // A copy is a second tree that the handler does not adopt. If it did, the actions and the
  // current tab would move to a tree that nobody shows.
  const std::unique_ptr<GUIElement> copy = Handler(right_).LoadMenuCopy();
  ASSERT_TRUE(copy);
  EXPECT_EQ(Handler(right_).GetMenu(), menu_.get());
  EXPECT_EQ(Handler(right_).GetCurrentTab(), RoiToolMenuHandler::kMasksTab) << "the kept panel keeps its tab";
  // Starting from mask 4, the action must reach mask 5, which shows that the handler still answers
  // after the copy was made.
  project_->SetMaskID(4, false);
  Act("next_mask");
  EXPECT_EQ(project_->GetROIManager()->GetMaskID(), 5) << "and its actions";
}

// The resolution label cannot serve as the marker here, since it is written only with a project.
// The list's length does instead: a rebuild without a project sets it to 0, and 999 survives a
// frame without one.
TEST_F(RoiToolMenuGLTest, WithoutAProjectThePanelIsRebuiltOnceAndTheMaskColourBoxStaysOffAndDisabled) {
  Act("masksTab");
  UpdateBoth();
  app_.GetCore()->CloseProjects();
  ASSERT_EQ(app_.GetCore()->GetCurrentProject(), nullptr);
  auto& box = *dynamic_cast<CheckBox*>(&Element(*menu_, "view_mask_colors_checkbox"));
  for (int frame = 0; frame < 3; ++frame) {
    List().SetInternalLength(999.0f);
    // Switched on again before each update, so frames 1 and 2 prove that the box is forced off
    // even when no rebuild takes place.
    box.SetChecked(true);
    box.SetEnabled(true);
    Handler(right_).Update(0.02f);
    EXPECT_EQ(List().GetInternalLength(), frame == 0 ? 0.0f : 999.0f) << "rebuilt in the first frame only: " << frame;
    EXPECT_FALSE(box.IsChecked()) << frame;
    EXPECT_FALSE(box.IsEnabled()) << frame;
  }
  // Opening another project has to rearm the single rebuild. Without that, the panel would go on
  // showing the second project's data after it closed.
  OpenCube();
  // The old pointer belonged to the project that was just closed.
  project_ = app_.GetCore()->GetCurrentProject();
  Handler(right_).Update(0.02f);
  app_.GetCore()->CloseProjects();
  List().SetInternalLength(999.0f);
  Handler(right_).Update(0.02f);
  EXPECT_EQ(List().GetInternalLength(), 0.0f) << "once again after the next project closed";
}

// An action marks the panels of both hands as out of date, and each mark must be used up by one
// update. A mark that stayed would rebuild the panel in each frame; one cleared by the wrong hand
// would leave the other panel old.
TEST_F(RoiToolMenuGLTest, AnActionOnOneHandRebuildsTheOtherHandsPanelOnceAtItsNextUpdate) {
  // Two rounds use up what loading left pending, so the rebuilds seen below come from the action.
  UpdateBoth();
  UpdateBoth();
  MarkStale();
  Act("select_dilate_channel", "1");
  Handler(left_).Update(0.02f);
  EXPECT_TRUE(Rebuilt(*leftMenu_));
  Handler(right_).Update(0.02f);
  EXPECT_TRUE(Rebuilt(*menu_)) << "its own refresh";
  MarkStale();
  UpdateBoth();
  EXPECT_FALSE(Rebuilt(*leftMenu_)) << "once";
  EXPECT_FALSE(Rebuilt(*menu_)) << "once";
  // The second case has both hands on the masks tab and changes the mask, which must again cost
  // one rebuild per hand.
  Act("masksTab");
  ActLeft("masksTab");
  UpdateBoth();
  MarkStale();
  Act("next_mask");
  UpdateBoth();
  EXPECT_TRUE(Rebuilt(*leftMenu_));
  EXPECT_TRUE(Rebuilt(*menu_));
  MarkStale();
  UpdateBoth();
  EXPECT_FALSE(Rebuilt(*leftMenu_)) << "each hand rebuilds once for both flags";
  EXPECT_FALSE(Rebuilt(*menu_));
}

// Rows come from `GetRoiList()` in its order, and their position, name, argument and highlight are
// checked against the entry at the same index.
TEST_F(RoiToolMenuGLTest, TheRoiListShowsOneRowPerRoiNinetyPointsApartWithTheSelectedOneHighlighted) {
  StoreRoi(false);
  StoreRoi(false);
  const int32_t kept = StoreRoi(false);
  // With 1 and 2 erased, the kept ROI has the id 3. Ids and row indices then differ, so a row
  // built from its index instead of its id would be noticed.
  Roi().EraseROI(1, false);
  Roi().EraseROI(2, false);
  const int32_t first = StoreRoi(true);
  const int32_t second = StoreRoi(true);
  ASSERT_EQ(kept, 3);
  ASSERT_EQ(second, -2);
  Roi().SelectRoiByID(first);
  Handler(right_).RefreshMenu();
  const ROIManager::RoiMetaList entries = Roi().GetRoiList();
  ASSERT_EQ(entries.size(), 3u);
  ASSERT_EQ(List().GetChildCount(), 3u);
  for (size_t i = 0; i < entries.size(); ++i) {
    const int32_t id = entries[i].id;
    GUIElement& row = *List().GetChild(i);
    GUIElement* const root = row.FindChild("item_root_" + std::to_string(id));
    ASSERT_NE(root, nullptr) << id;
    EXPECT_EQ(dynamic_cast<GUIWidget*>(root)->GetArgument(), std::to_string(id));
    // Kept ROIs show their id, as in "#3"; temporary ones show the negated id with another prefix,
    // so -1 becomes "OV#1".
    const std::string name = id >= 1 ? "#" + std::to_string(id) : "OV#" + std::to_string(-id);
    EXPECT_EQ(dynamic_cast<Label*>(row.FindChild("item_name"))->GetText(), "<b>" + name + "</b>");
    EXPECT_EQ(root->GetRenderProxy().GetColor(), Colour(id == first ? "Background" : "Transparent")) << id;
    bool placed = false;
    // The offset is sought among the row's anchors by kind and unit, as a row may have others. The
    // three rows must start at 0, 90 and 180 points.
    for (const GUIAnchor& anchor : row.GetAnchors())
      if (anchor.kind == kAnchorTop && anchor.unit == kUnitPoints) placed = anchor.value == 90.0f * static_cast<float>(i);
    EXPECT_TRUE(placed) << "row " << i;
  }
  // Three rows of 90 points.
  EXPECT_EQ(List().GetInternalLength(), 270.0f);
  EXPECT_EQ(List().GetItemSpacing(), 90.0f);
  EXPECT_EQ(List().GetDragThreshold(), 0.2f) << "a drag of a fifth of the list's half height scrolls it";
  // Puts the list at its start, so that finding it at the end offset afterwards is the work of the
  // save.
  List().SetScrollOffset(0.0f);
  Roi().SetRoiBB(glm::vec3(-2.0f), glm::vec3(2.0f), true);
  Act("save_new_roi");
  ASSERT_EQ(Roi().GetRoiList().size(), 4u) << "the box is stored as a new ROI";
  // The fourth row adds another 90 points to the 270.
  EXPECT_EQ(List().GetInternalLength(), 360.0f);
  EXPECT_EQ(List().GetScrollOffset(), List().GetEndOffset()) << "the list goes to its new end";
  EXPECT_TRUE(Handler(right_).IsRefreshRequested());
  for (const ROIManager::RoiMeta& entry : Roi().GetRoiList()) Roi().EraseROI(entry.id, false);
  // With an empty list, the rebuild must remove the old rows and bring the length back to 0, so
  // nothing is left to scroll.
  Handler(right_).RefreshMenu();
  EXPECT_EQ(List().GetChildCount(), 0u);
  EXPECT_EQ(List().GetInternalLength(), 0.0f);
}

TEST_F(RoiToolMenuGLTest, TheSaveButtonIsUsableOnlyWhenLockedWithNoneSelectedAndResizingOff) {
  const int32_t id = StoreRoi(false);
  struct Case {
    bool locked;
    int32_t selected;
    bool resizing;
    bool usable;
  };
  // The first case meets all three conditions, and each of the others breaks exactly one of them,
  // so a condition that was dropped from the button's rule fails its own case.
  for (const Case& c : {Case{true, 0, false, true}, Case{false, 0, false, false}, Case{true, id, false, false},
                        Case{true, 0, true, false}}) {
    Roi().SelectRoiByID(c.selected);  // selecting sets the lock of the selected box
    Roi().SetLocked(c.locked);
    Roi().SetIsResizingMaskOctree(c.resizing);
    Handler(right_).RefreshMenu();
    EXPECT_EQ(IsUsable("roi_save_button"), c.usable)
        << "locked " << c.locked << " selected " << c.selected << " resizing " << c.resizing;
  }
}

// Both refusals come from the same action with the same value, 5; the octree's resolution mode
// decides which explanation is shown.
TEST_F(RoiToolMenuGLTest, TheHudExplainsARefusedLevelByTheResolutionModeAndASelectionWhileABlockSaves) {
  // The ROI is locked and resizing is off before the level is changed, so that the resolution mode
  // is what differs between the two refusals.
  Roi().SetLocked(true);
  Roi().SetIsResizingMaskOctree(false);
  OctreeDriver& octree = *project_->GetOctree();
  octree.SetResolutionMode(1);
  ActValue("set_max_block_level", 5.0f);
  EXPECT_TRUE(HudShowed("Higher levels are prohibited due to the ROI's dimensions."));
  hudTexts_.clear();
  octree.SetResolutionMode(0);
  ActValue("set_max_block_level", 5.0f);
  EXPECT_TRUE(HudShowed("Higher levels are prohibited.<n>Enable the \"Fixed\" mode and try again."));
  hudTexts_.clear();
  // One above the fixed level is accepted, and the empty vector shows that an accepted level puts
  // no text on the HUD.
  ActValue("set_max_block_level", static_cast<float>(octree.GetFixedLevel() + 1));
  EXPECT_TRUE(hudTexts_.empty()) << "a level the octree takes";
  const int32_t id = StoreRoi(false);
  // Raised by hand to imitate a save in progress, and lowered again at the end because no real
  // save is there to do it.
  octree.SetIsSavingMaskBlock(true);
  Act("roi", std::to_string(id));
  EXPECT_TRUE(HudShowed("Saving mask blocks, please wait and try again later."));
  octree.SetIsSavingMaskBlock(false);
}

// The prompt acts on the id it was opened for, not on the selection at the time of the answer. A
// selection that changes while the prompt is open must not redirect the deletion.
TEST_F(RoiToolMenuGLTest, DeletingAnRoiErasesTheOneSelectedWhenThePromptOpened) {
  const int32_t first = StoreRoi(false);
  const int32_t second = StoreRoi(false);
  Roi().SelectRoiByID(first);
  Act("delete_roi");
  EXPECT_EQ(PromptText("promptTitle"), "Delete ROI?");
  Roi().SelectRoiByID(second);  // another hand or a peer chose another
  // Cleared so that the two raised flags found below come from the deletion and not from storing
  // or selecting the ROIs.
  Roi().SetAreMenusDirty(false, false);
  Press("promptOption2");
  const ROIManager::RoiMetaList entries = Roi().GetRoiList();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].id, second);
  // Nothing is selected after the deletion, even though the second ROI was selected when the
  // prompt was answered and still exists.
  EXPECT_EQ(Roi().GetSelectedRoiID(), 0);
  EXPECT_EQ(Roi().GetAreMenusDirty(), std::make_pair(true, true));
  Roi().SelectRoiByID(second);
  Act("delete_roi");
  // The ROI goes while its prompt is open and another is stored in the meantime. The answer must
  // then find nothing to erase and leave the third alone.
  Roi().EraseROI(second, false);
  Roi().SelectRoiByID(0);
  const int32_t third = StoreRoi(false);
  Press("promptOption2");
  ASSERT_EQ(Roi().GetRoiList().size(), 1u) << "an ROI gone meanwhile takes no other with it";
  EXPECT_EQ(Roi().GetRoiList()[0].id, third);
}

// One confirmed deletion has four effects: the proofreading session counts it, the renderer gets a
// pending clear of mask 9, the octree is asked to count the volume again, and the peers receive
// one stroke.
TEST_F(RoiToolMenuGLTest, DeletingAMaskInARoomSendsAWholeMaskClearAndAsksForTheStatistics) {
  testing_support::StartRecordingClient(*app_.GetCore()->GetMultiplayerClient());
  std::shared_ptr<DenseVoxelRenderer> renderer = project_->GetDVR().lock();
  ASSERT_NE(renderer, nullptr);
  // Switched off first, so that finding it on after the answer can be put down to the deletion.
  project_->GetOctree()->SetCountVolume(false);
  MaskProofLogger& proofLog = renderer->GetMaskProofLogger();
  Act("2DSegTab");
  // Deletions are counted by a session, so one has to be running before the mask goes.
  Act("start_logging");
  ASSERT_EQ(proofLog.GetSessionState(), MaskProofLogger::kRunning);
  Act("generalTab");
  Act("delete_mask", "9");
  EXPECT_EQ(PromptText("promptTitle"), "Delete mask?");
  EXPECT_EQ(proofLog.GetTotalDeletes(), 0) << "nothing is deleted before the prompt is answered";
  Press("promptOption2");
  EXPECT_EQ(proofLog.GetTotalDeletes(), 1) << "the proofreading session counts the deletion";
  EXPECT_EQ(renderer->GetMaskEdit().GetClearMaskID(), 9);
  EXPECT_TRUE(renderer->GetMaskEdit().GetMaskEditPending());
  EXPECT_TRUE(project_->GetOctree()->GetCountVolume());
  std::vector<StateRecords::MaskStroke> strokes;
  app_.GetCore()->GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::MaskStrokes, strokes);
  ASSERT_EQ(strokes.size(), 1u);
  // The low bits of the flags carry the mask's id, 9. Head and tail stay zero, because a clear of
  // the whole mask has no place in the volume.
  EXPECT_EQ(strokes[0].flags, 0x00040009u);
  EXPECT_EQ(strokes[0].head, (std::array<float, 4>{}));
  EXPECT_EQ(strokes[0].tail, (std::array<float, 16>{}));
}

// A mask's name lives in the ROI manager and in the project file. Both are read after the rename
// and after the reset, since a change made to one alone would be lost or would return on
// reopening.
TEST_F(RoiToolMenuGLTest, ARenameByDictationStoresTheFilteredNameAndAResetBringsBackTheNumber) {
  app_.GetCore()->SetTorchMode(true);
  project_->GetOctree()->SetMultiplayerActive(true);  // every id but 1 counts as used
  Act("masksTab");
  project_->SetMaskID(5, false);
  Act("rename_mask");
  VoicePrompt& prompt = *app_.GetCore()->GetVoicePrompt();
  ASSERT_TRUE(prompt.IsShowing());
  // Puts text into the prompt as dictation would. The point, slash and colon are filtered out when
  // it is accepted, so "a.b/c:d" is stored as "abcd".
  prompt.SetStatusText("a.b/c:d");
  Press("promptOption2");
  EXPECT_EQ(Roi().GetMaskNameByID(5), "abcd");
  // This accessor also sees the reset made further down, so it reads the file's current state and
  // does not hold a snapshot.
  const ProjectIO::Project file = project_->GetProjectFile();
  EXPECT_EQ(file.GetMaskNamesByIDs(file.GetCurrentExperiment(), {5}), std::vector<std::string>{"abcd"});
  Act("reset_mask_name");
  EXPECT_EQ(PromptText("promptTitle"), "Reset current mask name?");
  Press("promptOption2");
  EXPECT_EQ(Roi().GetMaskNameByID(5), "5");
  EXPECT_EQ(file.GetMaskNamesByIDs(file.GetCurrentExperiment(), {5}), std::vector<std::string>{"5"});
  // Id 1 is the one that counts as unused here, so the rename is refused with a text and the voice
  // prompt stays closed.
  project_->SetMaskID(1, false);
  Act("rename_mask");
  EXPECT_TRUE(HudShowed("Only existing masks can be renamed.<n>Apply this mask to some region before renaming."));
  EXPECT_FALSE(prompt.IsShowing());
}

// The prompt can outlive the project it was opened for. The next project has a mask 5 too, so an
// answer that took whichever project is current would rename the wrong one.
TEST_F(RoiToolMenuGLTest, ARenameAcceptedAfterItsProjectClosedRenamesNothing) {
  project_->GetOctree()->SetMultiplayerActive(true);
  Act("masksTab");
  project_->SetMaskID(5, false);
  Act("rename_mask");
  VoicePrompt& prompt = *app_.GetCore()->GetVoicePrompt();
  ASSERT_TRUE(prompt.IsShowing());
  app_.GetCore()->CloseProjects();
  OpenCube();
  prompt.SetStatusText("late");
  Press("promptOption2");
  // The project opened above is fetched from the core, because `project_` still refers to the
  // closed one.
  VoxelProject* const next = app_.GetCore()->GetCurrentProject();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetROIManager()->GetMaskNameByID(5), "5");
  const ProjectIO::Project file = next->GetProjectFile();
  EXPECT_EQ(file.GetMaskNamesByIDs(file.GetCurrentExperiment(), {5}), std::vector<std::string>{"5"});
}

// Follows one colour from the picker to the four places it must reach: the preview, the ROI
// manager, the record sent to the peers and the colour map in the project file.
TEST_F(RoiToolMenuGLTest, ThePickerOpensOnRedAndApplyingColoursTheMaskItsColourMapAndThePeers) {
  testing_support::StartRecordingClient(*app_.GetCore()->GetMultiplayerClient());
  Act("masksTab");
  project_->SetMaskID(6, false);
  // The top bit of the packed colour marks the mask as hidden. Applying a new colour must replace
  // the three colour bytes and keep that bit.
  Roi().SetMaskColorByID(0x80112233u, 6);
  // The picker is shared state behind a static getter, so a hue from an earlier use may remain.
  // Moving it to 0.5 first shows that opening the prompt resets it to 0, which is red.
  RoiToolMasksTab::GetColorPicker().SlideHue(0.5f);
  Act("set_mask_color");
  GUIElement* const page = app_.GetCore()->GetMenuStateMachine()->GetPromptRoot();
  ASSERT_NE(page, nullptr);
  EXPECT_FLOAT_EQ(dynamic_cast<Slider*>(page->FindChild("HueSlider"))->GetValue(), 0.0f);
  EXPECT_EQ(page->FindChild("ColorPreview")->GetRenderProxy().GetColor(), glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
  // The square's program takes the hue the picker writes into it.
  const auto& square = page->FindChild("ColorPicker")->GetRenderProxy().GetMaterial();
  ASSERT_NE(square, nullptr);
  const NQ::Parameter* const hueOfSquare = square->GetMaterial()->FindParameter("u_color");
  ASSERT_NE(hueOfSquare, nullptr);
  EXPECT_EQ(hueOfSquare->GetType(), NQ::Shader::NQ_FLOAT_VEC3);
  NQ::BasicEvents::GUIAction drag;
  drag.action = "prompt_setter";
  drag.argument = "drag_color";
  drag.value = 1.0f;
  drag.value2 = 0.5f;
  app_.GetCore()->GetEventManager()->Publish(drag, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
  // At this corner of the square the picked colour is the pure hue, which is why the hue alone
  // decides the colours checked below.
  EXPECT_EQ(RoiToolMasksTab::GetColorPicker().GetCursor(), glm::vec2(1.0f, 0.0f));
  NQ::BasicEvents::GUIAction hue = drag;
  hue.argument = "slide_hue";
  // A third of the way round the hue circle is 120 degrees, pure green.
  hue.value = 1.0f / 3.0f;
  app_.GetCore()->GetEventManager()->Publish(hue, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
  EXPECT_EQ(RoiToolMasksTab::GetColorPicker().GetPickedColor(), glm::vec3(0.0f, 1.0f, 0.0f));
  GUIElement probe;
  probe.GetRenderProxy().SetColor(glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
  EXPECT_EQ(page->FindChild("ColorPreview")->GetRenderProxy().GetColor(), probe.GetRenderProxy().GetColor());
  // Drawing the open prompt runs the square's material with the hue just written.
  for (int frame = 0; frame < 2; ++frame) {
    app_.Update(0.02f);
    app_.DrawAll();
  }
  hue.value = 0.0f;
  app_.GetCore()->GetEventManager()->Publish(hue, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
  Press("promptOption2");
  // Red is the lowest byte, so pure red is 0x000000FF, and the hidden bit 0x80000000 is added to
  // it.
  EXPECT_EQ(Roi().GetMaskColorByID(6), 0x800000FFu) << "pure red, still hidden";
  std::vector<StateRecords::MaskTexel> texels;
  app_.GetCore()->GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::MaskIdTexelPairs, texels);
  EXPECT_EQ(texels, (std::vector<StateRecords::MaskTexel>{{6, 0x800000FFu}}));
  const ProjectIO::Project file = project_->GetProjectFile();
  const Raster map =
      file.GetDBAccessor().GetRaster(file.GetCurrentExperiment() + "::" + ProjectIO::MaskColorMapName(1), Raster());
  ASSERT_TRUE(map.Valid());
  // The map has four bytes per mask, so the texel of mask 6 starts at byte 24 of the first row.
  // The three colour bytes are compared and the fourth is left out.
  const uint8_t* const texel = map.GetScanLinePtr(0) + 6 * 4;
  EXPECT_EQ(std::vector<uint8_t>(texel, texel + 3), (std::vector<uint8_t>{255, 0, 0}));
}

// A refused picker must leave both the open prompt and its own state alone. Had it reset itself
// before finding the prompt occupied, the hue would be red again.
TEST_F(RoiToolMenuGLTest, APickerRefusedBecauseAPromptIsOpenInitialisesNothing) {
  Act("masksTab");
  Act("trim_current_mask");
  ASSERT_EQ(PromptText("promptTitle"), "Trim current mask?");
  // A hue of 0.5 is cyan, (0, 1, 1), which cannot be mistaken for the red of a reset.
  RoiToolMasksTab::GetColorPicker().SlideHue(0.5f);
  Act("set_mask_color");
  EXPECT_EQ(PromptText("promptTitle"), "Trim current mask?");
  EXPECT_EQ(RoiToolMasksTab::GetColorPicker().GetHueColor(), glm::vec3(0.0f, 1.0f, 1.0f)) << "not reset";
  // The answer still belongs to the trim prompt, which shows that its callback was not replaced.
  Press("promptOption2");
  EXPECT_TRUE(project_->GetOctree()->GetCullMask()) << "the trim runs on the octree's next pass";
}

}  // namespace

namespace {

// The swatch and the name are read again in each update, so changes made straight in the ROI
// manager, without any panel action, show in the next frame.
TEST_F(RoiToolMenuGLTest, TheMasksTabShowsTheCurrentMasksSwatchAndNameEveryFrame) {
  Roi().LoadMaskColorMap(ProjectIO::DefaultMaskColorMap());
  Act("masksTab");
  GUIElement& swatch = Element(*menu_, "current_mask_swatch");
  struct Case {
    uint16_t id;
    uint32_t packed;
    glm::vec4 shown;
  };
  // A packed colour of 0 falls back to the palette, which repeats after 24 entries: mask 24 takes
  // colour 24 and mask 25 takes colour 1. 0x80000000 is not 0, so it counts as a set colour,
  // black, and the swatch shows it opaque although the mask is hidden.
  for (const Case& c : {Case{25, 0u, GetVec4Color(1) / 255.0f}, Case{24, 0u, GetVec4Color(24) / 255.0f},
                        Case{7, 0x80000000u, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)},
                        Case{7, 0x000000FFu, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f)}}) {
    project_->SetMaskID(c.id, false);
    Roi().SetMaskColorByID(c.packed, c.id);
    Handler(right_).Update(0.02f);
    GUIElement probe;
    probe.GetRenderProxy().SetColor(c.shown);
    EXPECT_EQ(swatch.GetRenderProxy().GetColor(), probe.GetRenderProxy().GetColor()) << c.id << " " << c.packed;
    EXPECT_EQ(Text(*menu_, "current_mask_label"), Roi().GetMaskNameByID(c.id));
  }
  // The name is changed with no action on the panel, so the new label text comes from the update
  // itself.
  Roi().UpdateExistingMaskName(7, "nuclei");
  Handler(right_).Update(0.02f);
  EXPECT_EQ(Text(*menu_, "current_mask_label"), "nuclei");
}

// The way a user reaches the panel: the menu state machine shows the
// tool's menu on the right hand, the panel's actions arrive through the
// event manager under the right hand's tool-menu category, and the frames
// run and draw.
TEST_F(RoiToolMenuGLTest, ThePanelShownOnTheRightHandTakesItsActionsThroughTheEventsAndDraws) {
  MenuStateMachine& machine = *app_.GetCore()->GetMenuStateMachine();
  // The machine loads a tree of its own, and the handler works on that one from here on. `menu_`
  // is no longer the live panel, so the checks below use `shown`.
  machine.SetTool(true, "RoiTool");
  GUIElement* const shown = Handler(right_).GetMenu();
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown, menu_.get()) << "the machine's tree";
  NQ::EventManager& events = *app_.GetCore()->GetEventManager();
  const auto publish = [&events](const char* action) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    events.Publish(event, MenuStateMachine::kRightToolMenuCategory);
  };
  StoreRoi(false);
  StoreRoi(true);
  for (int frame = 0; frame < 3; ++frame) {
    app_.Update(0.02f);
    app_.DrawAll();
  }
  EXPECT_EQ(dynamic_cast<ScrollWindow*>(shown->FindChild("roi_list_container"))->GetChildCount(), 2u);
  publish("masksTab");
  // The id is set between the two events, so `next_mask` has a known start and must arrive at 4.
  project_->SetMaskID(3, false);
  publish("next_mask");
  EXPECT_EQ(Roi().GetMaskID(), 4);
  EXPECT_EQ(Handler(left_).GetCurrentTab(), RoiToolMenuHandler::kGeneralTab) << "the left hand hears nothing";
  for (int frame = 0; frame < 3; ++frame) {
    app_.Update(0.02f);
    app_.DrawAll();
  }
  EXPECT_TRUE(shown->FindChild("masksTabContent")->IsVisible());
  EXPECT_EQ(Text(*shown, "current_mask_label"), Roi().GetMaskNameByID(4));
}

}  // namespace

namespace {

// The depth slider counts from 0 and its label from 1. What the panel offers also depends on the
// project: a segmentation option for one channel, a list of checkboxes for several.
TEST_F(RoiToolMenuGLTest, TheMeshesTabShowsItsDepthLevelsAndTheChannelsTheProjectHas) {
  Act("meshesTab");
  UpdateBoth();
  EXPECT_TRUE(IsVisible("MC_Segmentation")) << "one channel";
  EXPECT_FALSE(IsVisible("MC_CheckboxList"));
  const int height = project_->GetProjectFile().GetPyramidHeight();
  ActValue("mc_sliders", 0.0f, "mc_depth");
  EXPECT_EQ(Text(*menu_, "depth_selection_label"), "1");
  EXPECT_FALSE(IsVisible("precision_warning_text"));
  ActValue("mc_sliders", 2.0f, "mc_depth");
  EXPECT_EQ(Text(*menu_, "depth_selection_label"), std::to_string(height + 1));
  // The warning belongs to depths above 2, so the expectation follows from the pyramid's height
  // instead of being fixed.
  EXPECT_EQ(IsVisible("precision_warning_text"), height + 1 > 2);
  // Smoothness is rounded to the nearest whole number, 7.6 to 8, not cut off to 7.
  ActValue("mc_sliders", 7.6f, "mc_smoothness");
  EXPECT_EQ(Text(*menu_, "smoothness_selection_label"), "8");
  EXPECT_EQ(Roi().GetAreMenusDirty(), std::make_pair(false, true)) << "the other hand follows";
  auto* const rgb = new VoxelProject(app_.GetCore());
  rgb->Init();
  rgb->OpenProjectFile(testing_support::ConvertGreyCubeProject(folder_.Path(), "rgb", 3, 1).c_str(), false, false);
  app_.GetCore()->SetProject(rgb);
  // Helpers such as `Roi()` go through `project_`, so it has to name the new project before the
  // panel is checked.
  project_ = rgb;
  Handler(right_).RefreshMenu();
  EXPECT_FALSE(IsVisible("MC_Segmentation"));
  ASSERT_TRUE(IsVisible("MC_CheckboxList"));
  GUIElement& list = Element(*menu_, "MC_CheckboxList");
  ASSERT_EQ(list.GetChildCount(), 8u);
  // The list has two children per channel, so three channels show children 0 to 5. The checkbox of
  // channel c is child 2c: channel 2 is child 4, and the missing channel 3 would be child 6.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(list.GetChild(i)->IsVisible(), i < 6) << "child " << i;
  EXPECT_TRUE(IsChecked(list.GetChild(0)));
  Act("MC_Chn", "2");
  EXPECT_EQ(rgb->GetMeshManager()->GetMeshChannel(), 2);
  EXPECT_FALSE(IsChecked(list.GetChild(0)));
  EXPECT_TRUE(IsChecked(list.GetChild(4)));
  Act("MC_Chn", "3");
  EXPECT_TRUE(IsChecked(list.GetChild(4))) << "a channel the project lacks changes nothing";
  EXPECT_FALSE(IsChecked(list.GetChild(6)));
}

// The checks run when the prompt is answered, not when it opens, so the prompt appears in the
// refused cases too. A hidden ROI is no ground for refusal: it is replaced by the bounds of the
// whole volume.
TEST_F(RoiToolMenuGLTest, CreatingSurfacesRefusesABadRoiOrBusyJobsAndCoversTheVolumeWhenTheRoiIsHidden) {
  Act("meshesTab");
  MeshManager& meshes = *project_->GetMeshManager();
  // A box without extent is what makes the first case invalid. The later cases set a real one.
  Roi().SetRoiBB(glm::vec3(0.0f), glm::vec3(0.0f), true);
  Roi().SetLocked(true);
  struct Case {
    const char* what;
    bool validRoi, busy, locked;
    const char* logged;
  };
  for (const Case& c : {Case{"invalid ROI", false, false, true, "[[[[[[[[[[[[[[Invalid ROI]]]]]]]]]]]]]]"},
                        Case{"busy", true, true, true, "[[[[[[[[[[[[[[Waiting on previous tasks.]]]]]]]]]]]]]]"},
                        Case{"unlocked", true, false, false, nullptr}}) {
    if (c.validRoi) Roi().SetRoiBB(glm::vec3(-20.0f), glm::vec3(20.0f), true);
    Roi().SetLocked(c.locked);
    // Raises the job count to look busy. The count is taken back after the answer, or the
    // following cases would be refused as busy too.
    if (c.busy) meshes.AddMeshIOProgress(1);
    Act("create_mesh");
    ASSERT_EQ(PromptText("promptTitle"), "Create surfaces?") << c.what;
    Press("promptOption2");
    if (c.busy) meshes.AddMeshIOProgress(-1);
    // The unlocked case has no expected log text; its refusal shows in no surface review being
    // pending.
    if (c.logged != nullptr) {
      EXPECT_TRUE(log_.Contains(c.logged)) << c.what;
    }
    EXPECT_FALSE(RoiToolLogic::IsSurfaceReviewPending()) << c.what;
  }
  Roi().SetLocked(true);
  Roi().SetShowRoi(false);
  Roi().SetIsRoiDrawn(false);
  // "Create" stores what the two sliders show.
  dynamic_cast<Slider&>(Element(*menu_, "mc_depth_slider")).SetValue(2.4f);
  // The sliders are set without sending their action, so the values must be read on confirmation.
  // They are rounded: 2.4 is stored as 2 and 7.6 as 8.
  dynamic_cast<Slider&>(Element(*menu_, "mc_smoothness_slider")).SetValue(7.6f);
  Act("create_mesh");
  Press("promptOption2");
  // The ROI's corners must equal the volume's bounds, and the ROI must come out shown, drawn,
  // applied and locked.
  const BoundingBox bounds = project_->GetTransformation()->GetBoundingBox();
  EXPECT_EQ(Roi().GetMin(), bounds.minimum);
  EXPECT_EQ(Roi().GetMax(), bounds.maximum);
  EXPECT_TRUE(Roi().GetShowRoi());
  EXPECT_TRUE(Roi().GetIsRoiDrawn());
  EXPECT_TRUE(Roi().GetPerformRoi());
  EXPECT_TRUE(Roi().GetLocked());
  EXPECT_TRUE(RoiToolLogic::IsSurfaceReviewPending());
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("mcDepth"), 2.0f);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("mcSmoothness"), 8.0f);
  EXPECT_EQ(meshes.GetSmoothness(), 8);
}

// The label is written when jobs start and emptied when they end. In between it is left alone, so
// the count is not worked out again in each frame.
TEST_F(RoiToolMenuGLTest, TheSegmentCountShowsOnceWhileJobsRunAndIsEmptiedAfter) {
  Act("meshesTab");
  UpdateBoth();
  MeshManager& meshes = *project_->GetMeshManager();
  meshes.SetSegmentationMode(true);
  // One outstanding job is enough for the panel to treat the meshes as being created; taking it
  // back below ends that state.
  meshes.AddMeshIOProgress(1);
  Handler(right_).Update(0.02f);
  const std::string shown = std::to_string(project_->GetOctree()->GetIntensityList().size()) + " meshes will be created.";
  EXPECT_EQ(Text(*menu_, "mc_seg_count_label"), shown);
  SetText(*menu_, "mc_seg_count_label", kStale);
  Handler(right_).Update(0.02f);
  EXPECT_EQ(Text(*menu_, "mc_seg_count_label"), kStale) << "written once";
  meshes.AddMeshIOProgress(-1);
  Handler(right_).Update(0.02f);
  EXPECT_EQ(Text(*menu_, "mc_seg_count_label"), "");
}

// The session has three states, idle, running and paused, and each allows its own set of buttons.
// Start doubles as resume, so it is usable while paused, as is stop.
TEST_F(RoiToolMenuGLTest, TheProofButtonsFollowTheSessionAndItsLabelsCountIt) {
  Act("2DSegTab");
  MaskProofLogger& log = project_->GetDVR().lock()->GetMaskProofLogger();
  struct Buttons {
    bool start, stop, pause;
  };
  // Checks activity and colour together, since a button that is active but drawn as inactive would
  // mislead the user.
  const auto expectButtons = [&](const Buttons& b, const std::string& when) {
    const std::pair<const char*, bool> buttons[] = {
        {"start_logging_button", b.start}, {"stop_logging_button", b.stop}, {"pause_logging_button", b.pause}};
    for (const auto& [name, usable] : buttons) {
      EXPECT_EQ(IsUsable(name), usable) << name << " " << when;
      EXPECT_EQ(Element(*menu_, name).GetRenderProxy().GetColor(), Colour(usable ? "AccentDark" : "InactiveButton"))
          << name << " " << when;
    }
  };
  expectButtons({true, false, false}, "no session");
  Act("start_logging");
  EXPECT_EQ(log.GetSessionState(), MaskProofLogger::kRunning);
  EXPECT_TRUE(HudShowed("Proofing session started."));
  // At the start the additions label has its caption but no number; the number appears when the
  // session is stopped.
  EXPECT_EQ(Text(*menu_, "total_additions_label"), "<b><c#FFFFFF88>Total Additions: </c></b>");
  expectButtons({false, true, true}, "running");
  hudTexts_.clear();
  Act("start_logging");
  EXPECT_TRUE(hudTexts_.empty()) << "starting while running does nothing";
  log.LogMerge(3, 4);
  log.LogDelete(5);
  Handler(right_).Update(0.02f);
  EXPECT_EQ(Text(*menu_, "session_time_label"), "<b><c#FFFFFF88>Session Time: </c></b>0s");
  EXPECT_EQ(Text(*menu_, "merge_count_label"), "<b><c#FFFFFF88>Merge Count: </c></b>1");
  EXPECT_EQ(Text(*menu_, "deletion_count_label"), "<b><c#FFFFFF88>Deletions Count: </c></b>1");
  Act("pause_logging");
  EXPECT_TRUE(HudShowed("Proofing session paused."));
  expectButtons({true, true, false}, "paused");
  Act("start_logging");
  EXPECT_TRUE(HudShowed("Proofing session unpaused."));
  EXPECT_EQ(log.GetSessionState(), MaskProofLogger::kRunning);
  // A value outside the known states must be logged and leave the buttons as the running session
  // set them.
  Handler(right_).UpdateLoggingButtons(7);
  EXPECT_TRUE(log_.Contains("Encountered unknown session state value in RoiToolMenuHandler::UpdateLoggingButtons()"));
  EXPECT_TRUE(log_.Contains("toolchain/components/roitool/roitoolmenuhandler"));
  expectButtons({false, true, true}, "after state 7");
  Act("stop_logging");
  EXPECT_TRUE(HudShowed("Proofing session finished."));
  EXPECT_EQ(log.GetSessionState(), MaskProofLogger::kIdle);
  // The counts come from the octree once the project's mask file is found
  // beside its data file; they did not change, so the additions are the
  // merge and the deletion.
  EXPECT_TRUE(boost::filesystem::exists(RoiToolProofTab::MaskFilePath(project_->GetProjectFile().GetPathToVqgFile(),
                                                                       project_->GetPathToProjectFile())));
  EXPECT_EQ(Text(*menu_, "total_additions_label"), "<b><c#FFFFFF88>Total Additions: </c></b>2");
  expectButtons({true, false, false}, "ended");
}

// The counts are shared through a static getter and must return to ones when the prompt opens. The
// first round cancels with changed counts, and the second would start from (2, 2, 4) if they were
// kept.
TEST_F(RoiToolMenuGLTest, TheDivisionPromptStartsAtOnesAndCreatesThatGridOfProofreadingRois) {
  Act("2DSegTab");
  for (int reopen = 0; reopen < 2; ++reopen) {
    Act("create_proofreading_rois");
    GUIElement* const page = app_.GetCore()->GetMenuStateMachine()->GetPromptRoot();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(RoiToolProofTab::GetDivisions(), glm::ivec3(1)) << "reopening starts at ones";
    // Three presses of 5 bring z to 4, and the other three together leave x and y at 2.
    for (int press : {0, 1, 3, 5, 5, 5}) PressDivision(press);
    EXPECT_EQ(RoiToolProofTab::GetDivisions(), glm::ivec3(2, 2, 4));
    EXPECT_EQ(Text(*page, "Label_x_value"), "2");
    EXPECT_EQ(Text(*page, "Label_z_value"), "4");
    Press(reopen == 0 ? "promptOption1" : "promptOption2");
  }
  EXPECT_TRUE(HudShowed("Created proofreading ROIs."));
  // 16 and not 32: the round that was cancelled created no ROIs.
  EXPECT_EQ(Roi().GetROICount(), 16) << "2 x 2 x 4 ROIs";
}

// Creation runs in the background, and the loading icon stays up until its completion has run. The
// test covers a threshold that leaves nothing to do, a full run, and a project closed in the
// middle of one.
TEST_F(RoiToolMenuGLTest, SupervoxelsReplaceTheMasksOfALockedRoiAndAClosedProjectDropsThem) {
  Act("meshesTab");
  EXPECT_FALSE(IsVisible("supervoxelLoadingIcon"));
  Roi().SetRoiBB(glm::vec3(-20.0f), glm::vec3(20.0f), true);
  Roi().SetLocked(true);
  Vec2Slider& threshold = *project_->GetRenderSchemes()->GetCurrentRender()->GetVec2Slider("Threshold");
  // The window is a fraction of the 0 to 255 range, so its lower end is 0.6 x 255 = 153.
  threshold.value = glm::vec2(0.6f, 0.9f);
  Act("create_supervoxels");
  Press("promptOption2");
  EXPECT_FALSE(IsVisible("supervoxelLoadingIcon")) << "grey 128 lies below 153: no seed, no work";
  // Whatever window earlier tests left: the whole range, 0 to 255, where
  // the grey voxels (128) are all seeds.
  threshold.value = glm::vec2(0.0f, 1.0f);
  Act("create_supervoxels");
  ASSERT_EQ(PromptText("promptTitle"), "Create supervoxels?");
  // Runs just the prompt's callback, so the icon can be seen before the background work has a
  // chance to finish and hide it.
  AnswerAndRunCallback("promptOption2");
  EXPECT_TRUE(IsVisible("supervoxelLoadingIcon"));
  ASSERT_TRUE(WaitForSupervoxels());
  const Raster& mask = project_->GetDVR().lock()->GetMaskRaster();
  ASSERT_EQ(mask.GetDataType(), Raster::R16);
  std::set<uint16_t> labels;
  bool unlabelled = false;
  for (int z = 0; z < mask.GetSize().z; ++z) {
    for (int y = 0; y < mask.GetSize().y; ++y) {
      const auto* const row = reinterpret_cast<const uint16_t*>(mask.GetScanLinePtr(y, z));
      for (int x = 0; x < mask.GetSize().x; ++x) {
        labels.insert(row[x]);
        // Label 0 means that a voxel belongs to no supervoxel. With all grey voxels as seeds, none
        // may be left over.
        unlabelled = unlabelled || row[x] == 0;
      }
    }
  }
  EXPECT_FALSE(unlabelled);
  // More than one label shows that the volume was really divided and not filled with a single
  // mask.
  EXPECT_GT(labels.size(), 1u);
  EXPECT_TRUE(project_->GetDVR().lock()->GetMaskEdit().GetMaskEditPending());
  Act("create_supervoxels");
  AnswerAndRunCallback("promptOption2");
  ASSERT_TRUE(IsVisible("supervoxelLoadingIcon"));
  // The second run's result comes back after its project is gone. Its completion must drop the
  // labels but still hide the icon, or the panel would show it loading for good.
  app_.GetCore()->CloseProjects();
  ASSERT_TRUE(WaitForSupervoxels()) << "the icon goes whatever the outcome";
  EXPECT_TRUE(log_.Contains("Supervoxels dropped: their project has closed."));
}

}  // namespace
