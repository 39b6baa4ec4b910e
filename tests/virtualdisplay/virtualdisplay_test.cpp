// The virtual display without drawing: its views' surfaces, where a reset
// puts it, the tool menus' animation, the fade and growth timers, ray tests
// against the views and the cursor events they lead to.
#include "virtualdisplay/virtualdisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "interactiveobject/interactivepoint.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "support/logcapture.h"
#include "taskmanager/taskmanager.h"

namespace {

using NQ::BasicEvents::GUICursorButton;
using NQ::BasicEvents::GUICursorMove;
using NQ::BasicEvents::GUICursorScroll;

// The distance must be strictly below the tolerance, so a vector with a NaN component fails here
// too instead of slipping through. The failure text prints both vectors, which a bare comparison
// of distances would lose.
testing::AssertionResult NearVec(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f) {
  if (glm::distance(actual, expected) < tolerance) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                     << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// The cursor events one view's group hears.
class DisplayCursorRecorder : public NQ::EventListener<GUICursorMove>,
                              public NQ::EventListener<GUICursorButton>,
                              public NQ::EventListener<GUICursorScroll> {
 public:
  // Each event type needs its own subscription, and the view's mask is what keeps the groups
  // apart: a recorder made for view 0 does not hear what is sent to view 1. The recorder keeps
  // copies in order of arrival, so tests can index into the history.
  DisplayCursorRecorder(NQ::EventManager& events, int view) {
    events.Subscribe<GUICursorMove>(this, VirtualDisplay::GetMask(view));
    events.Subscribe<GUICursorButton>(this, VirtualDisplay::GetMask(view));
    events.Subscribe<GUICursorScroll>(this, VirtualDisplay::GetMask(view));
  }
  void OnEvent(const GUICursorMove& move) override { moves.push_back(move); }
  void OnEvent(const GUICursorButton& button) override { buttons.push_back(button); }
  void OnEvent(const GUICursorScroll& scroll) override { scrolls.push_back(scroll); }
  // Lets a test state in one check that nothing at all arrived, whichever kind of event it might
  // have been.
  size_t Count() const { return moves.size() + buttons.size() + scrolls.size(); }

  std::vector<GUICursorMove> moves;
  std::vector<GUICursorButton> buttons;
  std::vector<GUICursorScroll> scrolls;
};

// World z is up here. RayAt starts its rays at this point even after a test has moved the camera
// with Look.
const glm::vec3 kEye(0.0f, 0.0f, 1.7f);

// A display laid out as Core lays its own out, in front of a viewer at
// kEye looking along +y, with a clock the test sets. The Core is built
// off-screen: the display has its layout but no GL objects.
class VirtualDisplayTest : public testing::Test {
 protected:
  // The Core is built once per suite and shared by its tests, while display_ is new for each test.
  // The parameterised ray suite inherits this function and gets a Core of its own, after the
  // teardown of the earlier suite has cleared the pointer.
  static void SetUpTestSuite() { s_core = new Core(glm::ivec2(96, 96), true, false); }
  static void TearDownTestSuite() {
    delete s_core;
    s_core = nullptr;
  }

  void SetUp() override {
    // The shared camera keeps whatever pose the previous test left, so it is aimed again first.
    // The Update at the end carries out the display's pending first placement from this pose, and
    // the handle has to be attached by then to be placed along with it.
    Look(kEye, glm::vec3(0.0f, 1.0f, 0.0f));
    display_.Init(s_core, nullptr, 2, 2, glm::vec2(1.175f, 0.4f), 0.5f, glm::ivec2(0));
    display_.SetHandleObject(handle_);
    display_.SetClock([this] { return now_; });
    display_.Update(0.0f);
  }

  static void Look(const glm::vec3& eye, const glm::vec3& direction) {
    s_core->GetCamera()->SetPosition(eye);
    s_core->GetCamera()->SetDirection(direction);
  }
  // A world point given in a view's panel coordinates (metres).
  glm::vec3 OnView(int view, glm::vec2 local) const {
    // The local point lies in the panel's plane (z 0), and w is 1 so that the view's translation
    // applies. The view transform already holds the placement in the world, so the result can be
    // aimed at directly.
    return glm::vec3(display_.GetViewTransform(view) * glm::vec4(local, 0.0f, 1.0f));
  }
  // The direction is normalised, so the distance that comes back is in world units and can be
  // compared with glm::distance. The target must differ from kEye, since a zero vector has no
  // direction.
  MenuViewIntersection RayAt(const glm::vec3& target, int cursor = 0, bool menuOpen = true) {
    return display_.GetIntersection(kEye, glm::normalize(target - kEye), cursor, menuOpen);
  }

  static Core* s_core;
  // Held by the fixture as well as handed to the display, so tests can look at the handle's flags
  // and transform directly.
  std::shared_ptr<InteractivePoint> handle_ = std::make_shared<InteractivePoint>();
  VirtualDisplay display_;
  // The time the display's clock reports. It stands still until a test adds to it, which makes the
  // fade and growth values exact rather than dependent on the machine's speed.
  int64_t now_ = 100000;
};

Core* VirtualDisplayTest::s_core = nullptr;

TEST_F(VirtualDisplayTest, TheDefaultLayoutSizesEachViewsSurface) {
  struct Expected {
    int view;
    int width;
    int height;
  };
  // The aspect is expected to follow from the whole pixel counts, for example 1503 / 1024 = 1.468
  // for view 0, and not from the panel's unrounded size.
  for (const Expected& expected : {Expected{0, 1503, 1024}, Expected{4, 760, 1295}, Expected{5, 760, 1295},
                                   Expected{8, 989, 1295}, Expected{9, 175, 50}, Expected{10, 400, 400},
                                   Expected{11, 400, 400}}) {
    const GUIViewport surface = display_.GetSurface(expected.view);
    EXPECT_EQ(surface.widthPx, expected.width) << "view " << expected.view;
    EXPECT_EQ(surface.heightPx, expected.height) << "view " << expected.view;
    EXPECT_FLOAT_EQ(surface.aspect, float(expected.width) / float(expected.height));
    EXPECT_FLOAT_EQ(surface.pointsPerPixelX, 1.0f) << "72 dots per inch";
  }
  // GUI x runs from -aspect to aspect and y from -1 to 1, so x is scaled by the inverse aspect:
  // 1503 / 1024 times 1024 / 1503 gives 1 at the right edge.
  EXPECT_FLOAT_EQ(display_.GetProjectionMatrix(0)[0][0], 1024.0f / 1503.0f);
  EXPECT_FLOAT_EQ(display_.GetProjectionMatrix(0)[1][1], 1.0f);

  // Half of the full 175 pixels is 87.5, which is cut to 87; the height stays at 50.
  display_.ChangeWristMenuWidthHeight(0.5f);
  EXPECT_EQ(display_.GetSurface(9).widthPx, 87);
  EXPECT_EQ(display_.GetSurface(9).heightPx, 50);
  // A host's channel count of a million asked for a surface 43 million
  // pixels wide; a factor not above 0 for none at all.
  for (const float refused : {0.0f, -1.0f, std::nanf("")}) {
    // A refused factor keeps the width set before it, hence 87 and not the default 175. NaN
    // belongs in this list because it compares false with everything, so a plain test for values
    // at or below 0 would let it pass.
    display_.ChangeWristMenuWidthHeight(refused);
    EXPECT_EQ(display_.GetSurface(9).widthPx, 87) << refused;
  }
  // A factor of 1 is the ceiling: larger ones, infinity included, give the full 175 pixels.
  for (const float widest : {1.0f, 4.0f, 250000.0f, std::numeric_limits<float>::infinity()}) {
    display_.ChangeWristMenuWidthHeight(widest);
    EXPECT_EQ(display_.GetSurface(9).widthPx, 175) << widest;
  }
  display_.ChangeWristMenuWidthHeight(0.5f);

  std::vector<GUIViewport> before;
  for (int view = 0; view < VirtualDisplay::kViewCount; ++view) before.push_back(display_.GetSurface(view));
  // With false as the second argument the prompt is resized without asking for a new placement,
  // which is why nothing is pending at the end. Leaving the argument out does ask for one.
  display_.SetPromptHeight(0.2625f, false);
  for (int view = 0; view < VirtualDisplay::kViewCount; ++view) {
    const GUIViewport after = display_.GetSurface(view);
    EXPECT_EQ(after.widthPx, before[size_t(view)].widthPx) << view;
    if (view != VirtualDisplay::kPrompt) {
      EXPECT_EQ(after.heightPx, before[size_t(view)].heightPx) << view;
    }
  }
  EXPECT_GT(display_.GetSurface(7).heightPx, before[7].heightPx) << "a taller prompt, a squarer surface";
  EXPECT_FALSE(display_.IsPromptReplacementPending());
}

TEST_F(VirtualDisplayTest, ViewsOutsideTheTableAreIgnored) {
  // The valid views are 0 to 13, so 14 is the first index past the end and -1 the last before the
  // start. Reads answer with neutral values: a default viewport, an identity matrix, a null buffer
  // and an empty mask.
  for (int view : {-1, 14, 15, 1000}) {
    display_.SetViewVisible(view, true);
    display_.SetViewLocked(view, true);
    EXPECT_FALSE(display_.IsViewVisible(view)) << view;
    EXPECT_FALSE(display_.IsViewLocked(view)) << view;
    EXPECT_EQ(display_.GetFrameBuffer(view), nullptr) << view;
    EXPECT_EQ(display_.GetSurface(view).widthPx, GUIViewport().widthPx) << view;
    EXPECT_EQ(display_.GetProjectionMatrix(view), glm::mat4(1.0f)) << view;
    EXPECT_EQ(VirtualDisplay::GetMask(view), 0u) << view;
    display_.Bind(view);
    display_.UnBind();
  }
}

// The action menu's slider focus hides the views once and gives each
// display back its own: kept for the whole process, a display focused by
// an engine before gave a later engine's display the earlier one's views.
TEST_F(VirtualDisplayTest, TheSliderFocusHidesTheViewsOnceAndGivesEachDisplayItsOwnBack) {
  const auto shown = [](const VirtualDisplay& display) {
    std::vector<bool> views;
    for (int view = 0; view < VirtualDisplay::kViewCount; ++view) views.push_back(display.IsViewVisible(view));
    return views;
  };
  VirtualDisplay other;
  other.Init(s_core, nullptr, 2, 2, glm::vec2(1.175f, 0.4f), 0.5f, glm::ivec2(0));
  // Hides views 3 and 6 and shows 7 and 8, so this display's pattern differs from the defaults of
  // display_. If the saved sets were mixed up, the comparisons below would notice. View 0 is left
  // out because the focus does not hide it.
  for (int view = 1; view < VirtualDisplay::kViewCount; ++view) other.SetViewVisible(view, view % 3 != 0);
  const std::vector<bool> mine = shown(display_), others = shown(other);
  display_.SetSliderFocus(true);  // left on, as by a menu dropped mid-drag
  other.SetSliderFocus(true);
  // View 3 was hidden before the focus began. Showing it now and asking for the focus again tells
  // a repeated request from a fresh one: a second round of hiding would take it away, and a second
  // save would overwrite the remembered set.
  other.SetViewVisible(3, true);
  other.SetSliderFocus(true);
  EXPECT_TRUE(other.IsViewVisible(3)) << "hidden once";
  EXPECT_TRUE(other.IsViewVisible(0)) << "the menu's own view stays";
  // Ending the focus restores the set saved at its start, so view 3 is hidden again although it
  // was shown in between.
  other.SetSliderFocus(false);
  EXPECT_EQ(shown(other), others);
  // The display focused first is still in focus: the other one's release must not have touched it.
  for (int view = 1; view < VirtualDisplay::kViewCount; ++view) EXPECT_FALSE(display_.IsViewVisible(view)) << view;
  display_.SetSliderFocus(false);
  EXPECT_EQ(shown(display_), mine);
}

TEST_F(VirtualDisplayTest, ViewsStartAsTheMenusNeedThemAndTheHandViewsWaitForControllers) {
  for (int view = 0; view <= 6; ++view) EXPECT_TRUE(display_.IsViewVisible(view)) << view;
  for (int view = 7; view < VirtualDisplay::kViewCount; ++view) EXPECT_FALSE(display_.IsViewVisible(view)) << view;
  // The request to show these views is kept even though they read as not visible: once controllers
  // arrive below, they appear without being asked for again.
  for (int view = 9; view <= 13; ++view) display_.SetViewVisible(view, true);
  for (int view = 9; view <= 13; ++view) EXPECT_FALSE(display_.IsViewVisible(view)) << "no controllers: " << view;
  auto right = std::make_shared<NQ::VR::FakeController>("right", 1);
  auto left = std::make_shared<NQ::VR::FakeController>("left", 2);
  // With just the right controller, views 11 and 13 appear while 9 and 10 stay away until the left
  // one is there too.
  display_.SetControllers(right, nullptr);
  EXPECT_FALSE(display_.IsViewVisible(9));
  EXPECT_TRUE(display_.IsViewVisible(11));
  EXPECT_TRUE(display_.IsViewVisible(13));
  EXPECT_FALSE(display_.IsViewVisible(10));
  display_.SetControllers(right, left);
  for (int view = 9; view <= 13; ++view) EXPECT_TRUE(display_.IsViewVisible(view)) << view;

  // The handle menu: anything beyond the panel and navigation bar.
  display_.SetControllers(nullptr, nullptr);
  // View 8 starts hidden, so this leaves views 0 and 1 as the visible ones, and those two do not
  // count as a handle menu.
  for (int view = 2; view <= 7; ++view) display_.SetViewVisible(view, false);
  EXPECT_FALSE(display_.HasHandleMenu());
  display_.SetViewVisible(7, true);
  EXPECT_TRUE(display_.HasHandleMenu());
}

TEST_F(VirtualDisplayTest, AResetPutsTheDisplayAheadOfTheEyeFacingIt) {
  // Columns 0 to 2 of the matrix are the display's axes and column 3 its position. From the eye at
  // (0, 0, 1.7) looking along +y, the display lands 1.25 ahead and 0.1 below eye height, at (0,
  // 1.25, 1.6). This is a reference, so it shows later placements as well.
  const glm::mat4& placed = display_.GetDisplayTransform();
  EXPECT_TRUE(NearVec(glm::vec3(placed[3]), glm::vec3(0.0f, 1.25f, 1.6f)));
  EXPECT_TRUE(NearVec(glm::vec3(placed[2]), glm::vec3(0.0f, -1.0f, 0.0f))) << "z towards the eye";
  EXPECT_TRUE(NearVec(glm::vec3(placed[1]), glm::vec3(0.0f, 0.0f, 1.0f))) << "y up";
  EXPECT_TRUE(NearVec(glm::vec3(placed[0]), glm::vec3(1.0f, 0.0f, 0.0f))) << "x to the viewer's right";
  EXPECT_EQ(display_.GetPromptTransform(), placed);
  EXPECT_FALSE(display_.IsResetPending());
  // The handle carries the display: below it and towards the viewer.
  EXPECT_TRUE(handle_->m_enabled);
  // The local offset goes through the display's axes: y -0.52 lowers the world z, and z -0.9 runs
  // against the axis that faces the eye. The handle ends up at (0, 2.15, 1.08).
  const glm::vec3 handle(handle_->GetWorldTransform()[3]);
  EXPECT_TRUE(NearVec(handle, glm::vec3(placed * glm::vec4(0.0f, -0.52f, -0.9f, 1.0f)), 1e-4f));

  // Looking down: plain resets tilt with the gaze, levelled ones stay upright.
  const glm::vec3 down = glm::normalize(glm::vec3(0.0f, 1.0f, -1.0f));
  Look(kEye, down);
  // ResetPosition merely records the request and reports whether it was accepted; the display
  // moves in the following Update. Checking the transform without that Update would see the old
  // placement.
  ASSERT_TRUE(display_.ResetPosition());
  display_.Update(0.0f);
  EXPECT_TRUE(NearVec(glm::vec3(display_.GetDisplayTransform()[2]), -down));
  // Levelling drops the vertical part of the gaze, so the same downward look gives the position of
  // the first, horizontal placement again.
  ASSERT_TRUE(display_.ResetPosition(true));
  display_.Update(0.0f);
  EXPECT_TRUE(NearVec(glm::vec3(display_.GetDisplayTransform()[1]), glm::vec3(0.0f, 0.0f, 1.0f)));
  EXPECT_TRUE(NearVec(glm::vec3(display_.GetDisplayTransform()[3]), glm::vec3(0.0f, 1.25f, 1.6f)));
}

TEST_F(VirtualDisplayTest, ALockedDisplayStaysUnlessForcedAndDropsTheFramesEarlierRequest) {
  // A copy, not a reference, because it has to keep the old placement for the comparison after
  // Update.
  const glm::mat4 placed = display_.GetDisplayTransform();
  EXPECT_TRUE(display_.ResetPosition());
  display_.SetIsLocationLocked(true);
  // The refusal also cancels the request accepted just before the lock. Otherwise the next Update
  // would still move a display that is meant to stay.
  EXPECT_FALSE(display_.ResetPosition(false, false));
  EXPECT_FALSE(display_.IsResetPending());
  // The eye moves so that a reset carried out by mistake would show; from the old pose it would
  // land on the same spot and go unnoticed.
  Look(glm::vec3(3.0f, 0.0f, 1.7f), glm::vec3(1.0f, 0.0f, 0.0f));
  display_.Update(0.0f);
  EXPECT_EQ(display_.GetDisplayTransform(), placed);

  EXPECT_TRUE(display_.ResetPosition(false, true));
  display_.Update(0.0f);
  // The second argument overrides the lock: 1.25 ahead of the eye at x 3 is 4.25, again at 1.7 -
  // 0.1 = 1.6 in height.
  EXPECT_TRUE(NearVec(glm::vec3(display_.GetDisplayTransform()[3]), glm::vec3(4.25f, 0.0f, 1.6f)));

  // Showing a hidden podium brings the display back too; a placed handle
  // cancels that.
  display_.SetIsLocationLocked(false);
  // It is the change from hidden to shown that asks for a reset, so the podium, visible by
  // default, has to be hidden first.
  display_.SetViewVisible(6, false);
  display_.SetViewVisible(6, true);
  EXPECT_TRUE(display_.IsResetPending());
  display_.SetHandleObjectTransform(glm::mat4(1.0f));
  EXPECT_FALSE(display_.IsResetPending());
}

TEST_F(VirtualDisplayTest, DraggingTheHandleRunsItsCallbacksAsItStartsAndEnds) {
  int starts = 0;
  int ends = 0;
  handle_->SetOnDragStart([&starts] { ++starts; });
  handle_->SetOnDragEnd([&ends] { ++ends; });
  // Cleared so that the check below proves that starting the drag sets it.
  handle_->m_moved = false;
  display_.SetIsHandleObjectDragged(true);
  // The callbacks run on a change of the dragged state. Repeating the same value, as happens when
  // it is passed on each frame, must not run them again.
  display_.SetIsHandleObjectDragged(true);
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(handle_->m_dragged);
  EXPECT_TRUE(handle_->m_moved);
  display_.SetIsHandleObjectDragged(false);
  display_.SetIsHandleObjectDragged(false);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(handle_->m_dragged);
  display_.SetEnabled(false);
  EXPECT_FALSE(handle_->m_enabled);

  VirtualDisplay bare;
  bare.SetIsHandleObjectDragged(true);
  bare.SetEnabled(true);
  EXPECT_EQ(bare.GetHandleObject(), nullptr) << "without a handle nothing happens";
}

TEST_F(VirtualDisplayTest, AClosingToolMenuShrinksAwayAndStaysHiddenUntilOpenedAgain) {
  // The animation takes 0.2 seconds: after three updates of 0.05 the menu is still shown, and the
  // fourth brings it to the end and hides it.
  display_.TransitionRightToolMenu(VirtualDisplay::kClosing, 1);
  for (int frame = 1; frame <= 3; ++frame) {
    display_.Update(0.05f);
    EXPECT_TRUE(display_.IsViewVisible(4)) << "frame " << frame;
  }
  display_.Update(0.05f);
  EXPECT_FALSE(display_.IsViewVisible(4));
  // The finished closing state still holds, so the view is hidden again by the next Update.
  // Reopening the menu therefore takes an opening transition, not just SetViewVisible.
  display_.SetViewVisible(4, true);
  display_.Update(0.05f);
  EXPECT_FALSE(display_.IsViewVisible(4)) << "the closing animation hides it again";
  EXPECT_TRUE(display_.IsViewVisible(5)) << "the left menu is not touched";

  display_.TransitionRightToolMenu(VirtualDisplay::kOpening, 1);
  EXPECT_TRUE(display_.IsViewVisible(4));
  // The length of a matrix column is the scale along that axis, whatever the rotation. It is read
  // before the first Update, while the menu is still small, and must reach 1 after 4 x 0.05
  // seconds.
  const glm::vec3 small(display_.GetViewTransform(4)[0]);
  for (int frame = 0; frame < 4; ++frame) display_.Update(0.05f);
  EXPECT_TRUE(display_.IsViewVisible(4));
  EXPECT_LT(glm::length(small), glm::length(glm::vec3(display_.GetViewTransform(4)[0])));
  EXPECT_NEAR(glm::length(glm::vec3(display_.GetViewTransform(4)[0])), 1.0f, 1e-5f) << "full size";
}

TEST_F(VirtualDisplayTest, TheFadeAndTheRadialGrowthFollowTheClock) {
  EXPECT_FLOAT_EQ(display_.GetFadeAlpha(), 1.0f);
  display_.TrigerFadeOut();
  EXPECT_FLOAT_EQ(display_.GetFadeAlpha(), 0.0f);
  // The fade climbs linearly over 500 clock units: 250 give 0.5, and 501 are past the end and stay
  // at 1 instead of overshooting.
  now_ += 250;
  EXPECT_FLOAT_EQ(display_.GetFadeAlpha(), 0.5f);
  now_ += 251;
  EXPECT_FLOAT_EQ(display_.GetFadeAlpha(), 1.0f);

  // Each hand has its own timer and grows over 200 units, so 100 give 0.5. Starting one leaves the
  // other hand's menu at full size.
  display_.StartScaleTimer(true);
  EXPECT_FLOAT_EQ(display_.GetRadialGrowth(true), 0.0f);
  EXPECT_FLOAT_EQ(display_.GetRadialGrowth(false), 1.0f) << "the other hand's menu is grown";
  now_ += 100;
  EXPECT_FLOAT_EQ(display_.GetRadialGrowth(true), 0.5f);
  now_ += 100;
  EXPECT_FLOAT_EQ(display_.GetRadialGrowth(true), 1.0f);
  now_ += 1000;
  EXPECT_FLOAT_EQ(display_.GetRadialGrowth(true), 1.0f);
}

TEST_F(VirtualDisplayTest, TheToolListSitsBesideTheRightOrLeftToolMenu) {
  EXPECT_FALSE(display_.GetIsToolListPrimary());
  display_.SetToolListPrimary(true);
  EXPECT_TRUE(display_.GetIsToolListPrimary());
  // Column 3 holds the position, and its sign on x tells the side: positive is the viewer's right.
  EXPECT_GT(display_.GetViewTransform(8)[3].x, 0.0f);
  display_.SetToolListPrimary(false);
  EXPECT_FALSE(display_.GetIsToolListPrimary());
  EXPECT_LT(display_.GetViewTransform(8)[3].x, 0.0f);
}

TEST_F(VirtualDisplayTest, APromptReplacementOutlivedByItsDisplayTouchesNothing) {
  display_.SetPromptHeight(0.2625f);
  EXPECT_TRUE(display_.IsPromptReplacementPending());
  // The eye drops from 1.7 to 1.0 after the request, so the prompt's new height shows which pose
  // was used: 1.0 - 0.1 = 0.9, while the display keeps 1.6.
  Look(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
  {
    // This display is destroyed with its placement still pending. The task left behind must notice
    // that and not reach into the dead object, while the one for display_ still has to finish.
    VirtualDisplay gone;
    gone.Init(s_core, nullptr, 2, 2, glm::vec2(1.175f, 0.4f), 0.5f, glm::ivec2(0));
    gone.SetPromptHeight(0.3f);
  }
  // The queued work is waited for first and then followed up by Update, so both placements have
  // been dealt with before the checks.
  TaskManager::GetInstance().WaitForAll();
  TaskManager::GetInstance().Update();
  EXPECT_FALSE(display_.IsPromptReplacementPending());
  EXPECT_TRUE(NearVec(glm::vec3(display_.GetPromptTransform()[3]), glm::vec3(0.0f, 1.25f, 0.9f)));
  EXPECT_TRUE(NearVec(glm::vec3(display_.GetDisplayTransform()[3]), glm::vec3(0.0f, 1.25f, 1.6f)))
      << "only the prompt moves";
}

// One ray case: what to set up, where to aim (in a view's panel
// coordinates, or a fixed ray) and what comes back.
struct DisplayRayCase {
  std::string name;
  // May be empty, in which case the case runs on the default layout; the test checks before
  // calling it.
  std::function<void(VirtualDisplay&)> setUp;
  bool menuOpen;
  int aimView;
  glm::vec2 aimAt;
  // When set, the ray from `origin` along `direction` instead.
  bool fixedRay;
  glm::vec3 origin;
  glm::vec3 direction;
  bool hit;
  // Compared for misses too, since a miss still names a view; the normalised position below is
  // compared for hits alone.
  int view;
  glm::vec2 normalized;
};

// Lets GoogleTest print a failing case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const DisplayRayCase& ray) { return out << ray.name; }

class VirtualDisplayRayTest : public VirtualDisplayTest, public testing::WithParamInterface<DisplayRayCase> {};

// The panel is curved, so its half width is the chord's, radius times the sine of the half angle:
// 1.175 x 0.479 = 0.563. It must stay above the table that uses it, since globals of one file are
// initialised from top to bottom.
const float kMenuHalfWidth = 1.175f * std::sin(0.5f);

// The tool list open beside the right tool menu.
void ShowToolList(VirtualDisplay& display) {
  display.SetToolListPrimary(true);
  display.SetViewVisible(8, true);
}

// Normalised positions run from -1 to 1 over the panel: aiming at (0.3, -0.2) gives 0.3 / 0.563 =
// 0.533 and -0.2 / 0.4 = -0.5. The tool list case aims at 0.304 on purpose: its arc's half width
// is 1.175 x 0.26 = 0.3055, but a chord's would be 0.302, and the ray would miss.
const DisplayRayCase kDisplayRayCases[] = {
    {"eye to the centre hits the menu panel", nullptr, true, 0, {0.0f, 0.0f}, false, {}, {}, true, 0, {0.0f, 0.0f}},
    {"off centre", nullptr, true, 0, {0.3f, -0.2f}, false, {}, {}, true, 0, {0.3f / kMenuHalfWidth, -0.5f}},
    // A miss names the last view tested: the left tool menu with the menu
    // open, the wrist menu with it closed.
    {"from behind misses", nullptr, true, 0, {}, true, {0.0f, 2.5f, 1.6f}, {0.0f, -1.0f, 0.0f}, false, 5, {}},
    {"parallel misses", nullptr, true, 0, {}, true, {0.0f, 1.25f, 1.6f}, {1.0f, 0.0f, 0.0f}, false, 5, {}},
    {"the prompt in focus takes a ray that misses it", [](VirtualDisplay& d) { d.SetViewVisible(7, true); }, true, 0,
     {0.5f, 0.3f}, false, {}, {}, false, 7, {}},
    {"the prompt in focus answers its hit", [](VirtualDisplay& d) { d.SetViewVisible(7, true); }, true, 7,
     {0.0f, 0.0f}, false, {}, {}, true, 7, {0.0f, 0.0f}},
    {"without focus the ray passes the prompt",
     [](VirtualDisplay& d) {
       d.SetViewVisible(7, true);
       // Forced focus is the default and gives the prompt even the rays that miss it. With it off,
       // the same aim goes on to the menu panel, at 0.5 / 0.563 = 0.888 and 0.3 / 0.4 = 0.75.
       d.SetForcePromptFocus(false);
     },
     true, 0, {0.5f, 0.3f}, false, {}, {}, true, 0, {0.5f / kMenuHalfWidth, 0.75f}},
    {"an open tool list is all that is tested", ShowToolList, true, 0, {0.0f, 0.0f}, false, {}, {}, false, 8, {}},
    {"a tool list with the menu closed lets the ray by", ShowToolList, false, 6, {0.0f, 0.0f}, false, {}, {}, true, 6,
     {0.0f, 0.0f}},
    {"the tool list's half width is its arc", ShowToolList, true, 8, {0.304f, 0.0f}, false, {}, {}, true, 8, {0.304f / (1.175f * 0.26f), 0.0f}},
    {"the menu closed: tool menus only when locked", nullptr, false, 4, {0.0f, 0.0f}, false, {}, {}, false, 9, {}},
    {"a locked tool menu is pointed at with the menu closed", [](VirtualDisplay& d) { d.SetViewLocked(4, true); },
     false, 4, {0.0f, 0.0f}, false, {}, {}, true, 4, {0.0f, 0.0f}},
    {"a visible podium wins", nullptr, true, 6, {0.1f, 0.0f}, false, {}, {}, true, 6, {0.1f / (1.175f * std::sin(0.4f)), 0.0f}},
};

TEST_P(VirtualDisplayRayTest, TheRayFindsTheViewTheMenusLetItPointAt) {
  const DisplayRayCase& ray = GetParam();
  if (ray.setUp) ray.setUp(display_);
  const MenuViewIntersection result =
      ray.fixedRay ? display_.GetIntersection(ray.origin, ray.direction, 0, ray.menuOpen)
                   : RayAt(OnView(ray.aimView, ray.aimAt), 0, ray.menuOpen);
  EXPECT_EQ(result.view, ray.view);
  EXPECT_EQ(result.id, 0);
  if (!ray.hit) {
    // A miss is marked by the lowest float as its distance, so callers can tell it by its sign. It
    // is a fixed value, not a computed one, and is compared exactly.
    EXPECT_EQ(result.distance, -3.4028235e38f);
    return;
  }
  EXPECT_GT(result.distance, 0.0f);
  EXPECT_NEAR(result.normalizedPosition.x, ray.normalized.x, 1e-4f);
  EXPECT_NEAR(result.normalizedPosition.y, ray.normalized.y, 1e-4f);
  // Measuring from kEye holds because the cases that expect a hit aim through RayAt; a fixed ray
  // that hits would need its own origin here.
  EXPECT_NEAR(result.distance, glm::distance(kEye, OnView(ray.aimView, ray.aimAt)), 1e-4f);
  EXPECT_FALSE(display_.IsCursorHidden(ray.view, 0));
}

INSTANTIATE_TEST_SUITE_P(Rays, VirtualDisplayRayTest, testing::ValuesIn(kDisplayRayCases));

TEST_F(VirtualDisplayTest, TheCentreOfTheMenuPanelIsItsDistanceAway) {
  const MenuViewIntersection result = RayAt(OnView(0, glm::vec2(0.0f)));
  // The panel's centre is 1.25 ahead of the eye and 0.1 below it, so the distance is the square
  // root of 1.5725, about 1.254.
  EXPECT_NEAR(result.distance, std::sqrt(1.25f * 1.25f + 0.1f * 0.1f), 1e-5f);
}

TEST_F(VirtualDisplayTest, MovingBetweenViewsTellsTheOldViewTheCursorLeft) {
  NQ::EventManager& events = *s_core->GetEventManager();
  DisplayCursorRecorder menu(events, 0);
  DisplayCursorRecorder bar(events, 1);
  display_.CursorMove(RayAt(OnView(1, glm::vec2(0.0f))));
  ASSERT_EQ(bar.moves.size(), 1u);
  EXPECT_EQ(display_.GetPrevIntersection(0), 1);

  const MenuViewIntersection onMenu = RayAt(OnView(0, glm::vec2(0.3f, 0.2f)));
  display_.CursorMove(onMenu);
  ASSERT_EQ(bar.moves.size(), 2u);
  // The largest float in both coordinates is the sign that the cursor has left: it lies outside
  // any element, so hovering ends in the old view.
  EXPECT_EQ(bar.moves[1].x, 3.4028235e38f);
  EXPECT_EQ(bar.moves[1].y, 3.4028235e38f);
  ASSERT_EQ(menu.moves.size(), 1u);
  const float aspect = display_.GetSurface(0).aspect;
  // Events carry GUI coordinates, so the normalised x is multiplied by the aspect: 0.533 x 1.468 =
  // 0.782. The y needs no scaling: 0.2 / 0.4 = 0.5.
  EXPECT_NEAR(menu.moves[0].x, aspect * 0.3f / kMenuHalfWidth, 1e-3f) << "GUI coordinates";
  EXPECT_NEAR(menu.moves[0].y, 0.5f, 1e-5f);
  EXPECT_EQ(display_.GetPrevIntersection(0), 0);

  display_.CursorScroll(onMenu, 3);
  ASSERT_EQ(menu.scrolls.size(), 1u);
  EXPECT_EQ(menu.scrolls[0].delta, 3.0f);
  EXPECT_TRUE(menu.scrolls[0].onlyWhenHovered);
  // This target is behind the viewer, while the display is ahead along +y, so the ray misses.
  display_.CursorScroll(RayAt(kEye + glm::vec3(0.0f, -1.0f, 0.0f)), 3);
  EXPECT_EQ(menu.scrolls.size(), 1u) << "a miss scrolls nothing";
}

TEST_F(VirtualDisplayTest, APressedCursorThatMissesIsReleased) {
  DisplayCursorRecorder menu(*s_core->GetEventManager(), 0);
  const MenuViewIntersection onMenu = RayAt(OnView(0, glm::vec2(0.0f)), 1);
  display_.CursorMove(onMenu);
  // The press is remembered for cursor 1. The view that got it must also hear a release, or its
  // button would stay held down once the pointer slides off the panel.
  display_.CursorDown(onMenu);
  ASSERT_EQ(menu.buttons.size(), 1u);
  EXPECT_TRUE(menu.buttons[0].pressed);
  EXPECT_EQ(menu.buttons[0].cursor, 1);

  const MenuViewIntersection away = RayAt(kEye + glm::vec3(0.0f, -1.0f, 0.0f), 1);
  ASSERT_LT(away.distance, 0.0f);
  display_.CursorMove(away);
  ASSERT_EQ(menu.buttons.size(), 2u);
  EXPECT_FALSE(menu.buttons[1].pressed);
  display_.CursorMove(away);
  EXPECT_EQ(menu.buttons.size(), 2u) << "released once";

  // ReleaseCursor lets go of what is held and forgets the captured view.
  display_.CursorMove(onMenu);
  display_.CursorDown(onMenu);
  // Unlike a miss, this needs no ray: it sends the release to the view that was pressed and sets
  // the previous view to -1, which stands for none.
  display_.ReleaseCursor(1);
  EXPECT_FALSE(menu.buttons.back().pressed);
  EXPECT_EQ(display_.GetPrevIntersection(1), -1);
  display_.HideCursor(1);
  EXPECT_TRUE(display_.IsCursorHidden(0, 1));
}

TEST_F(VirtualDisplayTest, AClickBesideTheOpenToolListClosesIt) {
  DisplayCursorRecorder menu(*s_core->GetEventManager(), 0);
  ShowToolList(display_);
  // With the tool list open, the ray at the menu panel's centre comes back as a miss on view 8,
  // and that is what marks the click as beside the list.
  const MenuViewIntersection beside = RayAt(OnView(0, glm::vec2(0.0f)));
  ASSERT_LT(beside.distance, 0.0f);
  // The press alone leaves the list open. It closes on the release, and only when the press was
  // beside it too, so a drag that starts inside and ends outside keeps it.
  display_.CursorDown(beside);
  EXPECT_TRUE(display_.IsViewVisible(8));
  display_.CursorUp(beside);
  EXPECT_FALSE(display_.IsViewVisible(8));
  EXPECT_EQ(menu.Count(), 0u) << "the click reaches no view";

  // A release alone (its press was inside) does not close the list.
  display_.SetViewVisible(8, true);
  display_.CursorUp(beside);
  EXPECT_TRUE(display_.IsViewVisible(8));
}

TEST_F(VirtualDisplayTest, AWristHitInThePanelFormHidesTheLeftHandsCursorElsewhere) {
  // The ray test itself shows the cursor on the view it hits. This call makes the left hand's
  // cursor visible first, so its hiding below is a real change.
  EXPECT_GT(RayAt(OnView(0, glm::vec2(0.0f)), 1).distance, 0.0f);
  ASSERT_FALSE(display_.IsCursorHidden(0, 1));
  const glm::mat4 wrist = display_.GetViewTransform(9);
  const glm::vec3 centre(wrist[3]);
  // Starts 0.3 in front of the wrist menu, on the side its z axis faces, and looks back at its
  // centre. Normalising the axis keeps that distance independent of the view's scale.
  const glm::vec3 front = centre + 0.3f * glm::normalize(glm::vec3(wrist[2]));
  const MenuViewIntersection hit = display_.GetIntersection(front, glm::normalize(centre - front), 0);
  EXPECT_EQ(hit.view, 9);
  EXPECT_GT(hit.distance, 0.0f);
  // The ray was cast for cursor 0, yet it is cursor 1 that gets hidden: a hand whose own wrist
  // menu is being pointed at should not point elsewhere.
  for (int view : {0, 1, 2, 3, 4, 5, 6, 10, 11}) EXPECT_TRUE(display_.IsCursorHidden(view, 1)) << view;
}

TEST_F(VirtualDisplayTest, ResultsNamingNoCursorOrViewChangeNothing) {
  DisplayCursorRecorder menu(*s_core->GetEventManager(), 0);
  MenuViewIntersection hit = RayAt(OnView(0, glm::vec2(0.0f)));
  // The valid cursors are 0 and 1 and the valid views 0 to 13. Each pair breaks one of the two
  // ranges in an otherwise genuine hit, so the positive distance alone must not let it through.
  for (const auto& [id, view] : {std::pair{2, 0}, std::pair{-1, 0}, std::pair{0, 14}, std::pair{0, 15}, std::pair{1, -3}}) {
    MenuViewIntersection bad = hit;
    bad.id = id;
    bad.view = view;
    display_.CursorMove(bad);
    display_.CursorDown(bad);
    display_.CursorUp(bad);
    display_.CursorScroll(bad, 1);
  }
  EXPECT_EQ(menu.Count(), 0u);
  EXPECT_EQ(display_.GetPrevIntersection(0), -1);
}

TEST_F(VirtualDisplayTest, AControllerOfNeitherHandIsReportedAndMisses) {
  auto right = std::make_shared<NQ::VR::FakeController>("right", 1);
  auto left = std::make_shared<NQ::VR::FakeController>("left", 2);
  auto stranger = std::make_shared<NQ::VR::FakeController>("stranger", 3);
  display_.SetControllers(right, left);
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  const MenuViewIntersection miss = display_.GetIntersection(stranger, true);
  EXPECT_EQ(miss.distance, -3.4028235e38f);
  // The text must match the logged message letter by letter, its spelling included.
  EXPECT_TRUE(log.Contains("[VirtualDisplay] Uknown controller"));
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  for (int view = 0; view < VirtualDisplay::kViewCount; ++view) EXPECT_TRUE(display_.IsCursorHidden(view, 0));
  DisplayCursorRecorder menu(*s_core->GetEventManager(), 0);
  display_.CursorMove(miss);
  display_.CursorDown(miss);
  EXPECT_EQ(menu.Count(), 0u) << "the miss names no cursor";

  // Each hand points from its tip along its aim, with its own cursor.
  for (const auto& [hand, id] : {std::pair{right, 0}, std::pair{left, 1}}) {
    // The right hand uses cursor 0 and the left cursor 1. Tip and aim are read after the hand is
    // moved, and the aim is the negative z axis of the pointer matrix. The controller form must
    // agree with the plain ray form given the same ray.
    hand->SetPosition(kEye);
    const glm::vec3 tip = hand->GetTipPosition();
    const glm::vec3 aim = -glm::vec3(hand->GetPointerMatrix()[2]);
    const MenuViewIntersection expected = display_.GetIntersection(tip, aim, id, true);
    const MenuViewIntersection result = display_.GetIntersection(hand, true);
    EXPECT_EQ(result.id, id);
    EXPECT_EQ(result.view, expected.view);
    EXPECT_FLOAT_EQ(result.distance, expected.distance);
  }
}

}  // namespace
