// Buttons, check boxes, draggables and draggable windows built in code,
// laid out in a 200 x 100 pixel viewport (x -2..2, y -1..1) and driven by
// cursor events through an event manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nqframework/nqgui/guibutton.h"
#include "nqframework/nqgui/guiactorregistry.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guidraggable.h"
#include "nqframework/nqgui/guidraggablewindow.h"
#include "nqframework/nqgui/guielement.h"
#include "support/guirecorder.h"

namespace {

using NQ::BasicEvents::GUICursorButton;
using NQ::BasicEvents::GUICursorMove;

// Events reach only listeners whose mask matches. One test below sends under 1, which shares no
// bit with this value, to show that the widgets stay silent.
constexpr uint64_t kMask = 2;

GUIViewport WidgetViewport() {
  GUIViewport viewport;
  viewport.aspect = 2.0f;
  viewport.widthPx = 200;
  viewport.heightPx = 100;
  return viewport;
}

// Places `element` over x -1..0 and y 0..0.5: centre (-0.5, 0.25).
template <class T>
T* AddWidget(GUIElement& parent, std::unique_ptr<T> element) {
  // The raw pointer is taken before the element is moved into the parent, which owns it from then
  // on. It dangles as soon as the tree is deleted.
  T* raw = element.get();
  // The root fills the viewport, so the left edge is -2 + 1 = -1 and the top is 1 - 0.5 = 0.5.
  // Widgets added one after another all land on the same place, which several tests use to make
  // them compete for one cursor.
  raw->AddAnchor(kAnchorLeft, kUnitAbsolute, 1.0f);
  raw->AddAnchor(kAnchorWidth, kUnitAbsolute, 1.0f);
  raw->AddAnchor(kAnchorTop, kUnitAbsolute, 0.5f);
  raw->AddAnchor(kAnchorHeight, kUnitAbsolute, 0.5f);
  parent.AddChild(std::move(element));
  return raw;
}

class GUIWidgetTest : public testing::Test {
 protected:
  // Four insets of 0 stretch the root over the whole viewport. One test also calls this by hand to
  // build a new tree after the first was deleted.
  void SetUp() override {
    root_ = std::make_unique<GUIElement>();
    for (int32_t kind : {kAnchorTop, kAnchorLeft, kAnchorRight, kAnchorBottom}) root_->AddAnchor(kind, kUnitAbsolute, 0);
  }
  // The layout comes first, because cursor events are tested against the rectangles that it
  // computes.
  void Register() {
    root_->Layout(WidgetViewport(), 0.0f, true);
    root_->RegisterListeners(&manager_, kMask);
  }
  void Move(float x, float y, int cursor = 0) { manager_.Send(GUICursorMove{x, y, cursor}, kMask); }
  // A button event carries no position here. Widgets act on the hover left by the last Move() of
  // the same cursor, so a press without an earlier move hits nothing.
  void Button(bool pressed, int cursor = 0) {
    GUICursorButton event;
    event.pressed = pressed;
    event.cursor = cursor;
    manager_.Send(event, kMask);
  }
  void Click(int cursor = 0) {
    Button(true, cursor);
    Button(false, cursor);
  }

  // Members are destroyed in reverse order, so the tree goes first and the manager last. Widgets
  // leave the manager when they are deleted, which needs the manager to be alive still.
  NQ::EventManager manager_;
  testing_support::GUIEventRecorder recorder_{manager_, kMask};
  std::unique_ptr<GUIElement> root_;
};

// A button sends its action on release, with inProgress true and state false; a check box sends
// the opposite inProgress. The hover event's text is the button's argument, not its action.
TEST_F(GUIWidgetTest, AButtonReportsHoverPressAndClick) {
  ::Button* button = AddWidget(*root_, std::make_unique<::Button>());
  button->SetAction("close");
  button->SetArgument("1");
  Register();
  EXPECT_EQ(button->GetEventMask(), kMask);

  Move(-0.5f, 0.25f);
  ASSERT_EQ(recorder_.hovers.size(), 1u);
  EXPECT_EQ(recorder_.hovers[0].text, "1");
  EXPECT_TRUE(recorder_.hovers[0].hovered);
  Move(-0.4f, 0.3f);
  EXPECT_EQ(recorder_.hovers.size(), 1u) << "no second enter";

  Button(true);
  ASSERT_EQ(recorder_.presses.size(), 1u);
  EXPECT_EQ(recorder_.presses[0].action, "close");
  EXPECT_EQ(recorder_.presses[0].argument, "1");
  EXPECT_TRUE(button->IsPressed());
  Button(false);
  ASSERT_EQ(recorder_.actions.size(), 1u);
  EXPECT_EQ(recorder_.actions[0].action, "close");
  EXPECT_EQ(recorder_.actions[0].argument, "1");
  EXPECT_FALSE(recorder_.actions[0].state);
  EXPECT_TRUE(recorder_.actions[0].inProgress);
  EXPECT_FALSE(button->IsPressed());

  Move(1.0f, 0.25f);
  ASSERT_EQ(recorder_.hovers.size(), 2u);
  EXPECT_FALSE(recorder_.hovers[1].hovered);
}

TEST_F(GUIWidgetTest, AHoveredButtonsActorActsAtTheNextLayout) {
  ::Button* button = AddWidget(*root_, std::make_unique<::Button>());
  button->SetNameAndActor("grow", GUIActorRegistry::GetInstance().Create("HighlightGrowButton"));
  Register();
  EXPECT_FLOAT_EQ(button->GetHalfSize().x, 0.5f);
  Move(-0.5f, 0.25f);
  root_->Layout(WidgetViewport(), 0.0f, true);
  EXPECT_FLOAT_EQ(button->GetHalfSize().x, 0.5f * 1.03f);
  EXPECT_FLOAT_EQ(button->GetHalfSize().y, 0.25f * 1.03f);
  Move(1.5f, 0.25f);
  root_->Layout(WidgetViewport(), 0.0f, true);
  EXPECT_FLOAT_EQ(button->GetHalfSize().x, 0.5f);
}

// A release outside cancels the press without an action and must not leave the button pressed, or
// the next click would go wrong. What counts is where the cursor is at the release, so leaving and
// returning in between is still a click.
TEST_F(GUIWidgetTest, PressLeaveAndReleaseIsNoClickButLeavingAndComingBackIs) {
  AddWidget(*root_, std::make_unique<::Button>());
  Register();
  Move(-0.5f, 0.25f);
  Button(true);
  Move(0.5f, 0.25f);
  Button(false);
  EXPECT_TRUE(recorder_.actions.empty());

  Move(-0.5f, 0.25f);
  Click();
  EXPECT_EQ(recorder_.actions.size(), 1u) << "the next click works";

  Button(true);
  Move(0.5f, 0.25f);
  Move(-0.5f, 0.25f);
  Button(false);
  EXPECT_EQ(recorder_.actions.size(), 2u);
}

TEST_F(GUIWidgetTest, ACursorOnTheEdgeOrOutsideTheClipIsOutside) {
  ::Button* button = AddWidget(*root_, std::make_unique<::Button>());
  Register();
  // These are the middles of the four sides. As the test against the rectangle is strict, none of
  // them hovers, while a point 0.001 inside the corner does.
  for (const glm::vec2 edge : {glm::vec2(-1.0f, 0.25f), glm::vec2(0.0f, 0.25f), glm::vec2(-0.5f, 0.5f),
                               glm::vec2(-0.5f, 0.0f)}) {
    Move(edge.x, edge.y);
    EXPECT_FALSE(button->IsHovered(0)) << edge.x << "," << edge.y;
  }
  Move(-0.999f, 0.001f);
  EXPECT_TRUE(button->IsHovered(0));
  // Inside the button but outside a clip rectangle that cuts it.
  button->SetClipRect({-0.6f, 1.0f}, {2.0f, -1.0f});
  // The button starts at x -1 but the clip rectangle only at -0.6, so -0.7 lies on a part of the
  // button that can't be seen and must not react.
  Move(-0.7f, 0.25f);
  EXPECT_FALSE(button->IsHovered(0));
}

TEST_F(GUIWidgetTest, AnInactiveButtonTakesNoNewHoverAndNoClick) {
  ::Button* button = AddWidget(*root_, std::make_unique<::Button>());
  Register();
  Move(-0.5f, 0.25f);
  // Deactivating the root reaches its children. The hover flag isn't cleared by it, so a press has
  // to check for activity itself and can't rely on the hover being gone.
  root_->SetActive(false);
  EXPECT_FALSE(button->IsActive());
  EXPECT_TRUE(button->IsHovered(0)) << "a hover already set stays until a move";
  Click();
  EXPECT_TRUE(recorder_.actions.empty());
  EXPECT_TRUE(recorder_.presses.empty());
  Move(-0.4f, 0.25f);
  EXPECT_FALSE(button->IsHovered(0));
  root_->SetActive(true);
  // The move while inactive cleared the hover, so the cursor has to move over the button again
  // before a click counts.
  Move(-0.5f, 0.25f);
  Click();
  EXPECT_EQ(recorder_.actions.size(), 1u);
}

// Each cursor has its own hover flag, but there is one pressed flag for the button. A release by
// any cursor therefore ends the press, and whether it clicks depends on the hover of the cursor
// that released.
TEST_F(GUIWidgetTest, HoverIsPerCursorAndThePressIsShared) {
  ::Button* button = AddWidget(*root_, std::make_unique<::Button>());
  Register();
  Move(-0.5f, 0.25f, 0);
  Move(1.5f, 0.25f, 1);
  EXPECT_TRUE(button->IsHovered(0));
  EXPECT_FALSE(button->IsHovered(1));
  Button(true, 0);
  Button(false, 1);  // cursor 1 is elsewhere: the press is cancelled
  EXPECT_TRUE(recorder_.actions.empty());

  Move(-0.5f, 0.25f, 1);
  Button(true, 0);
  // Cursor 0 pressed, yet the action names cursor 1, since the event is sent by the release.
  Button(false, 1);
  ASSERT_EQ(recorder_.actions.size(), 1u);
  EXPECT_EQ(recorder_.actions[0].cursor, 1);
}

TEST_F(GUIWidgetTest, UnknownCursorsAndOtherCategoriesAreIgnored) {
  ::Button* button = AddWidget(*root_, std::make_unique<::Button>());
  Register();
  // Only cursors 0 and 1 exist. Other numbers must be turned away before they are used to look up
  // a hover flag.
  Move(-0.5f, 0.25f, 2);
  Move(-0.5f, 0.25f, -1);
  EXPECT_TRUE(recorder_.hovers.empty());
  manager_.Send(GUICursorMove{-0.5f, 0.25f, 0}, 1);
  EXPECT_FALSE(button->IsHovered(0));
  root_->UnregisterListeners();
  Move(-0.5f, 0.25f);
  EXPECT_FALSE(button->IsHovered(0));
}

// A close button's receiver deletes the whole tree while the button is
// still dispatching; nothing of the tree may be touched afterwards (the
// sanitizer build reports any use after free).
TEST_F(GUIWidgetTest, AReceiverMayDeleteTheTreeFromAnyWidgetEvent) {
  AddWidget(*root_, std::make_unique<::Button>());
  AddWidget(*root_, std::make_unique<CheckBox>());
  Register();
  // The callback runs inside Send(), while the button's own handler is still on the stack. After
  // sending, a widget may not touch its members, and the manager has to cope with listeners that
  // vanish during a dispatch.
  recorder_.onAction = [this](const NQ::BasicEvents::GUIAction&) { root_.reset(); };
  Move(-0.5f, 0.25f);
  Click();
  EXPECT_EQ(root_, nullptr);
  EXPECT_EQ(recorder_.actions.size(), 1u) << "the deleted check box never saw the release";

  // The recorder and the manager outlive the tree, so only the tree is built anew for the hover
  // case.
  SetUp();
  AddWidget(*root_, std::make_unique<::Button>());
  Register();
  recorder_.onHover = [this](const NQ::BasicEvents::GUIHover&) { root_.reset(); };
  Move(-0.5f, 0.25f);
  EXPECT_EQ(root_, nullptr);
  // The events after the deletion check that no listener of the old tree is still registered.
  Move(0.5f, 0.25f);
  Click();
}

// The state in the action is the one after the toggle, so the first click on an unchecked box
// sends true. Unlike a button, the box marks its action as final and sends neither hovers nor
// presses.
TEST_F(GUIWidgetTest, ACheckBoxClickedTwiceSendsTrueThenFalse) {
  CheckBox* box = AddWidget(*root_, std::make_unique<CheckBox>());
  box->SetAction("toggle");
  Register();
  Move(-0.5f, 0.25f);
  EXPECT_TRUE(recorder_.hovers.empty()) << "check boxes send no hover";
  Click();
  Click();
  ASSERT_EQ(recorder_.actions.size(), 2u);
  EXPECT_TRUE(recorder_.actions[0].state);
  EXPECT_FALSE(recorder_.actions[1].state);
  for (const auto& action : recorder_.actions) {
    EXPECT_EQ(action.action, "toggle");
    EXPECT_FALSE(action.inProgress);
  }
  EXPECT_TRUE(recorder_.presses.empty());
  EXPECT_FALSE(box->IsChecked());

  box->SetChecked(true);
  EXPECT_TRUE(box->IsChecked());
  EXPECT_EQ(recorder_.actions.size(), 2u) << "setting the state sends nothing";
}

TEST_F(GUIWidgetTest, ADisabledCheckBoxDoesNotToggle) {
  CheckBox* box = AddWidget(*root_, std::make_unique<CheckBox>());
  Register();
  box->SetEnabled(false);
  Move(-0.5f, 0.25f);
  Click();
  EXPECT_FALSE(box->IsChecked());
  EXPECT_TRUE(recorder_.actions.empty());
  box->SetEnabled(true);
  // The cursor moves again before the click, so the test doesn't depend on whether the disabled
  // box kept its hover.
  Move(-0.5f, 0.25f);
  Click();
  EXPECT_TRUE(box->IsChecked());
}

TEST_F(GUIWidgetTest, ADraggableFollowsTheCursorFromPressToRelease) {
  Draggable* handle = AddWidget(*root_, std::make_unique<Draggable>());
  handle->SetAction("pick");
  handle->SetPosition({-0.5f, 0.25f});
  Register();
  EXPECT_EQ(handle->GetCenter(), glm::vec2(-0.5f, 0.25f)) << "the position replaces the laid-out centre";

  Move(-0.5f, 0.25f);
  // The event is built by hand because Button() keeps its own copy, and the test has to read
  // `consumed` after the dispatch.
  GUICursorButton press;
  press.pressed = true;
  manager_.Send(press, kMask);
  EXPECT_TRUE(press.consumed);
  EXPECT_TRUE(handle->IsDragging());
  Move(-0.3f, 0.2f);
  EXPECT_EQ(handle->GetPosition(), glm::vec2(-0.3f, 0.2f));
  Button(false);
  EXPECT_FALSE(handle->IsDragging());
  ASSERT_EQ(recorder_.actions.size(), 1u);
  EXPECT_EQ(recorder_.actions[0].action, "pick");
  EXPECT_TRUE(recorder_.actions[0].inProgress);
  // Dragging changes the position at once, but the centre takes it over only at the next layout.
  root_->Layout(WidgetViewport(), 0.0f, true);
  EXPECT_EQ(handle->GetCenter(), glm::vec2(-0.3f, 0.2f));
}

// A draggable follows only while the cursor is over it. One jump to x 1.5 leaves it at its old
// place, still marked as dragging, and a release out there doesn't reach it either.
TEST_F(GUIWidgetTest, ADraggableOutrunByTheCursorStaysBehindStillDragging) {
  Draggable* handle = AddWidget(*root_, std::make_unique<Draggable>());
  handle->SetPosition({-0.5f, 0.25f});
  Register();
  Move(-0.5f, 0.25f);
  Button(true);
  Move(1.5f, 0.25f);
  EXPECT_EQ(handle->GetPosition(), glm::vec2(-0.5f, 0.25f));
  EXPECT_TRUE(handle->IsDragging());
  Button(false);
  EXPECT_TRUE(handle->IsDragging()) << "a release it does not see leaves it dragging";
  EXPECT_TRUE(recorder_.actions.empty());
  // After a lost release, this call ends the drag from code, and no action is sent for it.
  handle->StopDragging();
  EXPECT_FALSE(handle->IsDragging());
}

// The handle that takes the press marks the event as consumed, and the later one leaves a consumed
// press alone. Children subscribe in the order in which they were added, so the first one wins.
TEST_F(GUIWidgetTest, OfTwoOverlappingDraggablesTheFirstSubscribedTakesThePress) {
  Draggable* first = AddWidget(*root_, std::make_unique<Draggable>());
  Draggable* second = AddWidget(*root_, std::make_unique<Draggable>());
  first->SetPosition({-0.5f, 0.25f});
  second->SetPosition({-0.5f, 0.25f});
  Register();
  Move(-0.5f, 0.25f);
  // One action and not two shows that the second handle ignored the whole click, not just the
  // press.
  Click();
  EXPECT_EQ(recorder_.actions.size(), 1u);
  Button(true);
  EXPECT_TRUE(first->IsDragging());
  EXPECT_FALSE(second->IsDragging());
}

// A move while inactive has to clear the hover in both classes. Otherwise the click that follows
// would still find the cursor over them and start a drag or a grab.
TEST_F(GUIWidgetTest, InactiveDraggablesAndWindowsIgnoreCursorsAndClearTheirHover) {
  Draggable* handle = AddWidget(*root_, std::make_unique<Draggable>());
  handle->SetPosition({-0.5f, 0.25f});
  DraggableWindow* window = AddWidget(*root_, std::make_unique<DraggableWindow>());
  Register();
  Move(-0.5f, 0.25f);
  EXPECT_TRUE(handle->IsHovered(0));
  EXPECT_TRUE(window->IsHovered(0));
  root_->SetActive(false);
  Move(-0.5f, 0.25f);
  EXPECT_FALSE(handle->IsHovered(0));
  EXPECT_FALSE(window->IsHovered(0));
  Click();
  EXPECT_FALSE(handle->IsDragging());
  EXPECT_FALSE(window->IsGrabbed(0));
  EXPECT_TRUE(recorder_.actions.empty());
}

// The actions carry the cursor's x in value and its y in value2. The press alone sends nothing, so
// the first action belongs to the first move after it.
TEST_F(GUIWidgetTest, ADraggableWindowReportsMovesWhileGrabbedAndEndsWhenLeft) {
  DraggableWindow* window = AddWidget(*root_, std::make_unique<DraggableWindow>());
  window->SetAction("scroll");
  window->SetArgument("list");
  Register();
  Move(-0.5f, 0.25f);
  Button(true);
  EXPECT_TRUE(window->IsGrabbed(0));
  Move(-0.4f, 0.3f);
  ASSERT_EQ(recorder_.actions.size(), 1u);
  EXPECT_TRUE(recorder_.actions[0].inProgress);
  EXPECT_FLOAT_EQ(recorder_.actions[0].value, -0.4f);
  EXPECT_FLOAT_EQ(recorder_.actions[0].value2, 0.3f);
  EXPECT_EQ(recorder_.actions[0].argument, "list");

  // Leaving ends the grab by itself, without a release. The final action repeats the last place
  // inside, so a receiver never sees a position beyond the window.
  Move(1.5f, 0.3f);  // leaves the window
  ASSERT_EQ(recorder_.actions.size(), 2u);
  EXPECT_FALSE(recorder_.actions[1].inProgress);
  EXPECT_FLOAT_EQ(recorder_.actions[1].value, -0.4f) << "the last position inside";
  EXPECT_FLOAT_EQ(recorder_.actions[1].value2, 0.3f);
  EXPECT_FALSE(window->IsGrabbed(0));
  Move(1.6f, 0.3f);
  EXPECT_EQ(recorder_.actions.size(), 2u) << "one final action only";
}

TEST_F(GUIWidgetTest, ADraggableWindowsReleaseCarriesThatCursorsLastPosition) {
  DraggableWindow* window = AddWidget(*root_, std::make_unique<DraggableWindow>());
  Register();
  // Cursor 1 leaves a different position behind first. The release of cursor 0 must report (-0.2,
  // 0.45), its own last place, which only works if positions are stored for each cursor.
  Move(-0.9f, 0.1f, 1);
  Move(-0.5f, 0.25f, 0);
  Button(true, 0);
  Move(-0.2f, 0.45f, 0);
  Button(false, 0);
  ASSERT_EQ(recorder_.actions.size(), 2u);
  EXPECT_FALSE(recorder_.actions[1].inProgress);
  EXPECT_FLOAT_EQ(recorder_.actions[1].value, -0.2f);
  EXPECT_FLOAT_EQ(recorder_.actions[1].value2, 0.45f);
  EXPECT_EQ(recorder_.actions[1].cursor, 0);
  EXPECT_FALSE(window->IsGrabbed(0));
  EXPECT_FALSE(window->IsGrabbed(1));
}

// Both trees cover the same area, which makes the counts tell who listens: the original alone
// sends 1 action, both together send 2 more, and after the copy is deleted the original adds 1.
TEST_F(GUIWidgetTest, ClonesKeepTheirSettingsAndListenOnlyOnceRegistered) {
  CheckBox* box = AddWidget(*root_, std::make_unique<CheckBox>());
  box->SetAction("toggle");
  box->SetChecked(true);
  Register();
  std::unique_ptr<GUIElement> copy = root_->Clone();
  auto* copiedBox = dynamic_cast<CheckBox*>(copy->GetChild(0));
  ASSERT_NE(copiedBox, nullptr);
  EXPECT_TRUE(copiedBox->IsChecked());
  EXPECT_EQ(copiedBox->GetAction(), "toggle");
  Move(-0.5f, 0.25f);
  Click();
  EXPECT_EQ(recorder_.actions.size(), 1u) << "only the registered original answers";
  // The click has unchecked the original, so this also shows that the copy holds its own state.
  EXPECT_TRUE(copiedBox->IsChecked());
  // The copy is never laid out here, so it is hit through the rectangle taken over from the
  // original. Its hover starts from the next move, which is why the cursor moves again before the
  // click.
  copy->RegisterListeners(&manager_, kMask);
  Move(-0.5f, 0.25f);
  Click();
  EXPECT_EQ(recorder_.actions.size(), 3u);
  copy.reset();
  Click();
  EXPECT_EQ(recorder_.actions.size(), 4u) << "a deleted clone has left the manager";
}

}  // namespace
