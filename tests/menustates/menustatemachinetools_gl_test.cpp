// The persistent menus built from their layouts and the fixture's 26
// tools: the tool list's rows, places and labels, its items' look each
// frame, a hand's tool shown on its bar and menu, the closed list's
// drop-downs and the project-dependent reload.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "menustates/toolmachinefixture.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqtextengine/textengine.h"
#include "configsettings/configmanager.h"
#include "toolchain/tool.h"
#include "toolchain/toolmenuhandler.h"

namespace toolmachine_test {
namespace {

using ToolMenusTest = ToolMachineTest;

// A dynamic_cast of a null pointer gives null, so a missing child and an element of another type
// both yield the placeholder, and the comparison fails with a readable text instead of crashing.
std::string ToolMenuLabelText(GUIElement* element) {
  const auto* label = dynamic_cast<const Label*>(element);
  return label != nullptr ? label->GetText() : "<no label>";
}

const std::string& ToolItemActionOf(GUIElement* element) {
  // The function returns a reference, so the fallback text has to be static to outlive the call.
  static const std::string kNone = "<no widget>";
  const auto* widget = dynamic_cast<const GUIWidget*>(element);
  return widget != nullptr ? widget->GetAction() : kNone;
}

TEST_F(ToolMenusTest, TheReloadBuildsEveryPersistentMenuAndTheVolumeSliderReadsTheGain) {
  // The gain is set before the reload, since the slider is expected to carry the value that was
  // current when the menus were built.
  ConfigManager::SetFloatVariable("globalAudioGain", 1.5f);
  machine_->ReloadToolbar(&events_);
  for (int view : {VD::kNavigationBar, VD::kRightToolBar, VD::kLeftToolBar, VD::kPrompt, VD::kToolList,
                   VD::kRightToolMenu, VD::kLeftToolMenu, VD::kViewerPodium}) {
    EXPECT_NE(machine_->GetViewRoot(view), nullptr) << view;
  }
  auto* volume = dynamic_cast<Slider*>(Part(VD::kViewerPodium, "VolumeSlider"));
  ASSERT_NE(volume, nullptr);
  EXPECT_FLOAT_EQ(volume->GetMax(), 4.0f);
  EXPECT_FLOAT_EQ(volume->GetValue(), 1.5f);
  for (size_t copy = 0; copy < 4; ++copy) EXPECT_NE(machine_->GetNarratorCopy(copy), nullptr) << copy;
  // The narrator's copy of the right bar starts without a marked slot: its indicator and the
  // slot's tool label are hidden, and the button has a plain grey of 0.7.
  GUIElement* narratorBar = machine_->GetNarratorCopy(MenuStateMachine::kNarratorRightToolBar);
  EXPECT_FALSE(narratorBar->FindChild("Indicator1")->IsVisible());
  EXPECT_FALSE(narratorBar->FindChild("Tool2Button")->FindChild("ToolLabel")->IsVisible());
  EXPECT_EQ(ColourOf(narratorBar->FindChild("Tool3Button")), Stored(glm::vec4(0.7f, 0.7f, 0.7f, 1.0f)));
}

TEST_F(ToolMenusTest, TheToolListPlacesItsItemsInRowsAndLeavesOutTheTorchTools) {
  // Columns are 129 apart from 65 and rows 211 apart from 85. The torch tools count when the
  // indices are split into rows but take no column: item 4 is the third index of the row 2-6, yet
  // with item 3 left out it stands in the second column, 65 + 129 = 194. Item 24 frees its column
  // in the same way, so item 25 stands at 65 + 7 x 129 = 968.
  struct Place {
    int index;
    float left;
    float top;
  };
  // Rows hold the items 0-1, 2-6, 7-13, 14-16 and 17 on; the two torch
  // tools (3 and 8) are missing but counted; item 24 has its own corner.
  const Place places[] = {{0, 65, 85},    {1, 194, 85},   {2, 65, 296},   {4, 194, 296},  {6, 452, 296},
                          {7, 65, 507},   {9, 194, 507},  {13, 710, 507}, {14, 65, 718},  {16, 323, 718},
                          {17, 65, 929},  {23, 839, 929}, {24, 65, -125}, {25, 968, 929}};
  GUIElement* container = Part(VD::kToolList, "ToolList");
  ASSERT_NE(container, nullptr);
  // The fixture's 26 tools less the two torch tools leave 24 items. The template they are made
  // from must be gone from the list, or it would be counted too.
  EXPECT_EQ(container->GetChildCount(), 24u);
  EXPECT_EQ(Part(VD::kToolList, "ToolButtomTemplate"), nullptr);
  for (const Place& place : places) {
    const std::string id = ToolIdAt(place.index);
    // Items are looked up by display name while the table holds indices, so each index goes
    // through the tool's id to the tool and its name.
    const std::shared_ptr<Tool> tool = toolchain_->GetToolSelector()->FindTool(id);
    ASSERT_NE(tool, nullptr) << id;
    GUIElement* item = Item(tool->GetDisplayName());
    ASSERT_NE(item, nullptr) << id;
    EXPECT_FLOAT_EQ(AnchorOf(*item, kAnchorLeft), place.left) << id;
    EXPECT_FLOAT_EQ(AnchorOf(*item, kAnchorTop), place.top) << id;
    EXPECT_EQ(ToolItemActionOf(item), "tool_list_buttom_action") << id;
    // The argument carries the tool's id, not the display name, so a press can name the tool to
    // the selector.
    EXPECT_EQ(dynamic_cast<GUIWidget*>(item)->GetArgument(), id);
  }
  EXPECT_EQ(Item("Tool 3"), nullptr) << "the block selector is a torch tool";
  EXPECT_EQ(Item("Tool 8"), nullptr) << "so is automatic tracking";
}

TEST_F(ToolMenusTest, NamesAtTheWrappedPlacesBreakAtTheirBlanks) {
  // The place decides, not the text: "Tool 18" and "Tool 21" have the same form and length, but
  // only the first is broken. A break replaces the blank with a newline, so the number of
  // characters stays the same.
  struct Case {
    const char* item;
    const char* shown;
  };
  const Case cases[] = {{"Auto Segment", "Auto\nSegment"}, {"Tool 18", "Tool\n18"}, {"Hidden Tool", "Hidden\nTool"},
                        {"Tool 22", "Tool\n22"},         {"Tool 23", "Tool\n23"}, {"Tool 21", "Tool 21"},
                        {"Tool 11", "Tool 11"}};
  for (const Case& c : cases) {
    GUIElement* item = Item(c.item);
    ASSERT_NE(item, nullptr) << c.item;
    EXPECT_EQ(ToolMenuLabelText(item->FindChild("ToolButtomLabel")), c.shown) << c.item;
  }
  // A broken name does not by itself move the label: "Auto Segment" has its bottom anchor at -15,
  // while "Tool 18", also on two lines, keeps another value.
  EXPECT_FLOAT_EQ(AnchorOf(*Item("Auto Segment")->FindChild("ToolButtomLabel"), kAnchorBottom), -15.0f);
  EXPECT_NE(AnchorOf(*Item("Tool 18")->FindChild("ToolButtomLabel"), kAnchorBottom), -15.0f);
}

TEST_F(ToolMenusTest, EachFrameTheItemsGreyHiddenToolsAndAccentTheHandsTool) {
  GiveHands();
  // True opens the list for the right hand and false for the left. This choice selects whose tool
  // is accented.
  display_.SetToolListPrimary(true);
  display_.SetViewVisible(VD::kToolList, true);
  // The colours are worked out in the tick, so a tick must follow each change before they are
  // read. A frame time of 0 is enough, as the look does not depend on time passed.
  machine_->OnTick(0.0f);
  EXPECT_EQ(ColourOf(Item("Hidden Tool")->FindChild("icon")), Stored(glm::vec4(0.3f, 0.3f, 0.3f, 1.0f)));
  EXPECT_EQ(ColourOf(Item("Tool 5")->FindChild("icon")), Variable("OffWhite"));
  // The accent is brightened by half before it is brought into the stored form, so the expected
  // value has to be built in the same order.
  const glm::vec4 accent = GUILoader::GetInstance().GetColorVariable("Accent") * 1.5f;
  EXPECT_EQ(ColourOf(Item("Tool 1")->FindChild("icon")), Stored(accent)) << "the right hand holds transformTool";
  EXPECT_FALSE(Item("Tool 1")->FindChild("RightToolLabel")->IsVisible());
  machine_->SetTool(false, "T5");
  display_.SetToolListPrimary(false);
  // Nothing has taken Tool 1 out of the right hand, but the list now belongs to the left one. The
  // accent therefore moves to Tool 5, and Tool 1 falls back to the normal colour.
  machine_->OnTick(0.0f);
  EXPECT_EQ(ColourOf(Item("Tool 5")->FindChild("icon")), Stored(accent)) << "the list is open for the left hand";
  EXPECT_EQ(ColourOf(Item("Tool 1")->FindChild("icon")), Variable("OffWhite"));
}

// Items are built with an action that has no hand suffix, and SetToolListHand replaces it: false
// gives the secondary form, true the primary one. Without the suffix a press would not say which
// hand is to get the tool. Two different items are looked at, so a change to a single item would
// not pass.
TEST_F(ToolMenusTest, TheListsHandDecidesTheItemsAction) {
  machine_->SetToolListHand(false);
  EXPECT_EQ(ToolItemActionOf(Item("Tool 4")), "tool_list_buttom_action_secondary");
  machine_->SetToolListHand(true);
  EXPECT_EQ(ToolItemActionOf(Item("Tool 25")), "tool_list_buttom_action_primary");
}

TEST_F(ToolMenusTest, SetToolMarksTheSlotByItsButtonWhileTheMenuIsOpenAndByItsIndicatorWhileClosed) {
  GiveHands();
  // Whether the hand's menu is visible selects how SetTool marks the slot, so the view has to be
  // set before the call.
  display_.SetViewVisible(VD::kRightToolMenu, true);
  machine_->SetTool(true, "T4");
  // The slot is fetched once and read again after the second SetTool, which relies on the bar
  // being updated in place and not rebuilt.
  GUIElement* slot = Part(VD::kRightToolBar, "Tool1Button");
  EXPECT_TRUE(slot->IsSelected());
  EXPECT_EQ(ToolMenuLabelText(slot->FindChild("Name")), "Tool 4");
  EXPECT_TRUE(slot->FindChild("ToolLabel")->IsVisible());
  // With the menu open the selected button is the mark, so all three indicators have to stay
  // hidden.
  for (const char* indicator : {"Indicator1", "Indicator2", "Indicator3"}) {
    EXPECT_FALSE(Part(VD::kRightToolBar, indicator)->IsVisible()) << indicator;
  }
  EXPECT_EQ(ToolMenuLabelText(Part(VD::kRightToolMenu, "ToolNameRight")), "Tool 4");
  // No tick runs between hiding the menu and the checks, so it is the next SetTool that must clear
  // the button's selection and show the indicator instead.
  display_.SetViewVisible(VD::kRightToolMenu, false);
  machine_->SetTool(true, "T5");
  EXPECT_FALSE(slot->IsSelected());
  EXPECT_TRUE(Part(VD::kRightToolBar, "Indicator1")->IsVisible());
  EXPECT_FALSE(Part(VD::kRightToolBar, "Tool2Button")->FindChild("ToolLabel")->IsVisible());
  EXPECT_EQ(toolchain_->GetToolName(), "T5");
}

TEST_F(ToolMenusTest, AToolWithoutMenuHandlerShowsItsDescriptionInTheLargeFont) {
  GiveHands();
  machine_->SetTool(false, "T6");
  GUIElement* content = Part(VD::kLeftToolMenu, "UserContentLeft");
  // The count is asserted first because the next line takes child 0 without looking.
  ASSERT_EQ(content->GetChildCount(), 1u);
  auto* description = dynamic_cast<Label*>(content->GetChild(0));
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->GetText(), "What Tool 6 does");
  EXPECT_EQ(description->GetFontIndex(), TextEngine::GetInstance().GetFontIndex("Large"));
  EXPECT_EQ(description->GetFlags(), Label::kLeft | Label::kBottom);
  const std::vector<GUIAnchor>& anchors = description->GetAnchors();
  ASSERT_EQ(anchors.size(), 4u);
  // Each entry holds kind, unit and value. They are compared by position, so the order in which
  // the anchors are added is part of what is expected.
  const GUIAnchor expected[] = {{1, 0, 0.1f}, {4, 0, 0.15f}, {3, 0, 0.0f}, {6, 0, 0.0f}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(anchors[i].kind, expected[i].kind) << i;
    EXPECT_EQ(anchors[i].unit, expected[i].unit) << i;
    EXPECT_FLOAT_EQ(anchors[i].value, expected[i].value) << i;
  }
}

TEST_F(ToolMenusTest, AMenuHandlersTreeJoinsTheHandsCategoryAndItsListenersHearTheWristToo) {
  GiveHands();
  machine_->SetTool(true, "MenuTool");
  GUIElement* content = Part(VD::kRightToolMenu, "UserContentRight");
  ASSERT_EQ(content->GetChildCount(), 1u);
  auto* button = dynamic_cast<GUIWidget*>(content->FindChild("ProbeMenuButton"));
  ASSERT_NE(button, nullptr);
  // The button's mask must equal the category of the right hand's menu, which ties the handler's
  // tree to the hand that holds the tool.
  EXPECT_EQ(button->GetEventMask(), MenuStateMachine::kRightToolMenuCategory);
  // The handler is asked again after its tool has left the hand, so the tool selector must keep
  // the tool and its handler alive beyond that change.
  ToolMenuHandler* handler = toolchain_->GetToolSelector()->GetTool("MenuTool")->GetMenuHandler();
  ASSERT_NE(handler, nullptr);
  EXPECT_FALSE(handler->IsInactive());
  machine_->SetTool(true, "T7");
  EXPECT_TRUE(handler->IsInactive()) << "the tool that leaves the hand is silenced";
  // The count stays at 1 because T7, which has no menu of its own, puts its description there.
  // Only the search for the old button shows that the tree was exchanged.
  ASSERT_EQ(content->GetChildCount(), 1u) << "the menu's tree is taken out";
  EXPECT_EQ(content->FindChild("ProbeMenuButton"), nullptr);
  // This tick has no expectation of its own; it runs the machine once more with the old tree
  // already taken out.
  machine_->OnTick(0.0f);
}

// T9 is set first so that there is a state to keep. The toolchain, the menu title and the bar's
// slot are all checked, since SetTool writes to each of them and a late refusal could leave them
// disagreeing.
TEST_F(ToolMenusTest, AnUnknownToolNameChangesNothing) {
  GiveHands();
  machine_->SetTool(true, "T9");
  machine_->SetTool(true, "NoSuchTool");
  EXPECT_EQ(toolchain_->GetToolName(), "T9");
  EXPECT_EQ(ToolMenuLabelText(Part(VD::kRightToolMenu, "ToolNameRight")), "Tool 9");
  EXPECT_EQ(ToolMenuLabelText(Part(VD::kRightToolBar, "Tool1Button")->FindChild("Name")), "Tool 9");
}

// The narrator's copies show the owner's tools: the name, the icon tinted
// as a button and, for a tool with a menu, a copy of that menu; a name the
// tool selector does not know leaves the copy as it was.
TEST_F(ToolMenusTest, TheNarratorsToolMenuCopiesShowTheOwnersToolsAndKeepThemForAnUnknownName) {
  GiveHands();
  // A null shown means that the expected name is taken from the tool selector, which works only
  // for tools it knows. The last field is the number of children expected under the copy's user
  // content.
  struct Step {
    bool right;
    const char* tool;
    const char* shown;
    size_t menuParts;
  };
  // The order matters, as the copies keep their state between steps. On the right, T5 must clear
  // the menu left by MenuTool (1 part to 0), and NoSuchTool must then still show "Tool 5". On the
  // left a tool without a menu comes first and one with a menu second.
  const Step steps[] = {
      {true, "MenuTool", nullptr, 1}, {true, "T5", "Tool 5", 0},  {true, "NoSuchTool", "Tool 5", 0},
      {false, "T7", "Tool 7", 0},     {false, "MenuTool", nullptr, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.tool);
    machine_->SetNarratorToolNames(step.right ? step.tool : "", step.right ? "" : step.tool);
    // Setting the names is followed by a refresh of the one hand under test, and the copy is read
    // without a tick in between.
    machine_->RefreshNarratorToolMenu(step.right);
    GUIElement* copy = machine_->GetNarratorCopy(step.right ? MenuStateMachine::kNarratorRightToolMenu
                                                            : MenuStateMachine::kNarratorLeftToolMenu);
    ASSERT_NE(copy, nullptr);
    const std::string expected =
        step.shown != nullptr ? step.shown : toolchain_->GetToolSelector()->GetTool(step.tool)->GetDisplayName();
    EXPECT_EQ(ToolMenuLabelText(copy->FindChild(step.right ? "ToolNameRight" : "ToolNameLeft")), expected);
    EXPECT_EQ(ColourOf(copy->FindChild(step.right ? "ToolIconRight" : "ToolIconLeft")), Variable("Button"));
    // The copy differs from the owner's menu here: a tool without a menu handler leaves the
    // content empty, where the owner would see the description.
    EXPECT_EQ(copy->FindChild(step.right ? "UserContentRight" : "UserContentLeft")->GetChildCount(), step.menuParts);
  }
  machine_->OnTick(0.0f);
}

TEST_F(ToolMenusTest, ClosingTheListClearsTheDropDownsOfBothBars) {
  // Both drop-downs are selected beforehand, so the checks below show a real change.
  // ToolListClosed is not told a hand and therefore has to clear both bars.
  for (int bar : {VD::kRightToolBar, VD::kLeftToolBar}) Part(bar, "ToolListDropdownButton2")->SetSelected(true);
  machine_->ToolListClosed();
  for (int bar : {VD::kRightToolBar, VD::kLeftToolBar}) {
    EXPECT_FALSE(Part(bar, "ToolListDropdownButton2")->IsSelected()) << bar;
  }
}

TEST_F(ToolMenusTest, TheProjectReloadShowsEachHandsToolAgainAndLeavesAHandWithoutToolsAlone) {
  // This first reload runs before the hands have tools: the slot must keep its empty name and the
  // call must get by without a tool to show.
  machine_->ReloadProjectDependentMenus(1);
  EXPECT_EQ(ToolMenuLabelText(Part(VD::kRightToolBar, "Tool1Button")->FindChild("Name")), "");
  GiveHands();
  // The title is overwritten by hand, so finding "Tool 1" afterwards proves that the reload wrote
  // it again and did not merely leave it.
  dynamic_cast<Label*>(Part(VD::kRightToolMenu, "ToolNameRight"))->SetText("stale");
  machine_->ReloadProjectDependentMenus(1);
  EXPECT_EQ(ToolMenuLabelText(Part(VD::kRightToolMenu, "ToolNameRight")), "Tool 1");
  EXPECT_EQ(ToolMenuLabelText(Part(VD::kLeftToolMenu, "ToolNameLeft")), "Tool 1");
}

}  // namespace
}  // namespace toolmachine_test

namespace toolmachine_test {
namespace {

// The check goes down to drawn pixels: the bar is made visible, the menu opened, a tick run and
// the panels drawn, in that order, before the colours are read at the middle of each icon.
TEST_F(ToolMenusTest, WithoutAProjectTheImageSettingsIconIsDrawnInTheInactiveGrey) {
  display_.SetViewVisible(VD::kNavigationBar, true);
  machine_->SetIsMenuOpen(true, false);
  machine_->OnTick(0.016f);
  machine_->OnUIPreRender();
  const testing_support::Rgba drawn =
      DrawnCentre(display_, VD::kNavigationBar, *Part(VD::kNavigationBar, "ImageSettingsButton")->FindChild("Icon"));
  // The second icon serves as the control: if the whole bar were drawn dim, the grey of the first
  // one would prove nothing.
  const testing_support::Rgba projects =
      DrawnCentre(display_, VD::kNavigationBar, *Part(VD::kNavigationBar, "ProjectsButton")->FindChild("Icon"));
  // The surface holds the colours as the render proxies keep them; the
  // projects button's icon, usable without a project, is white.
  const glm::vec4 inactive = Variable("InactiveLightGray") * 255.0f;
  // Drawn channels go up to 255, hence the scaling of the variable, and a difference of 4 steps is
  // allowed. Alpha is not compared.
  for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(drawn[channel], inactive[channel], 4.0f) << channel;
  EXPECT_GT(projects[0], 240);
  EXPECT_GT(projects[2], 240);
}

}  // namespace
}  // namespace toolmachine_test
