// Desktop input through the event hub to the registered handlers: which
// actions reach which masks, the scroll steps, and registrations changing
// during a dispatch. The hub stands in for the window: events are
// published the way the window callbacks publish them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nqframework/nqgui/nqeventmanager.h"
#include "scene/inputhandler.h"
#include "scene/inputmanager.h"

namespace {

using NQ::BasicEvents::OnKeyEvent;
using NQ::BasicEvents::OnMouseButtonEvent;
using NQ::BasicEvents::OnScrollEvent;

class InputManagerTest : public testing::Test {
 protected:
  void SetUp() override { m_input.SubscribeTo(m_events); }

  void Key(int key, int action) {
    OnKeyEvent event;
    event.key = key;
    event.action = action;
    m_events.Publish(event, NQ::kAllEventCategories);
  }
  void Scroll(float delta) {
    OnScrollEvent event;
    event.delta = delta;
    m_events.Publish(event, NQ::kAllEventCategories);
  }
  // A handler that logs `name` when it runs.
  void Register(int key, int mask, const std::string& name, const void* owner = nullptr) {
    m_input.RegisterHandler(key, mask, new FunctionInputHandler(owner, mask, [this, name] { m_log.push_back(name); }));
  }

  NQ::EventManager m_events;
  InputManager m_input;
  std::vector<std::string> m_log;
};

TEST_F(InputManagerTest, MasksSelectTheActionsTheyNameInRegistrationOrder) {
  Register(27, InputHandler::Release, "release");
  Register(27, InputHandler::Press | InputHandler::Release, "both");
  Register(27, InputHandler::Repeat, "repeat");
  Register(37, InputHandler::Release, "other key");
  Key(27, InputHandler::Press);
  EXPECT_EQ(m_log, (std::vector<std::string>{"both"}));
  m_log.clear();
  Key(27, InputHandler::Release);
  EXPECT_EQ(m_log, (std::vector<std::string>{"release", "both"}));
  m_log.clear();
  Key(27, InputHandler::Repeat);
  EXPECT_EQ(m_log, (std::vector<std::string>{"repeat"}));
  m_log.clear();
  Key(99, InputHandler::Release);  // no handlers: nothing
  EXPECT_TRUE(m_log.empty());
}

TEST_F(InputManagerTest, MouseButtonsDispatchUnderTheirNumber) {
  Register(1, InputHandler::Press, "right press");
  OnMouseButtonEvent event;
  event.button = NQ::BasicEvents::kMouseRight;
  event.action = InputHandler::Press;
  m_events.Publish(event, NQ::kAllEventCategories);
  EXPECT_EQ(m_log, (std::vector<std::string>{"right press"}));
}

TEST_F(InputManagerTest, FractionalScrollsAddUpToOneStepAndABigOneMakesOnlyOne) {
  Register(InputManager::kScrollKeyCode, InputHandler::ScrollUp, "up");
  Register(InputManager::kScrollKeyCode, InputHandler::ScrollDown, "down");
  // A key action on the scroll code does not reach the step handlers.
  Key(InputManager::kScrollKeyCode, InputHandler::Release);
  Scroll(0.4f);
  Scroll(0.4f);
  EXPECT_TRUE(m_log.empty());
  Scroll(0.4f);
  EXPECT_EQ(m_log, (std::vector<std::string>{"up"}));
  // The third left nothing behind: two more are needed for a step.
  Scroll(0.4f);
  EXPECT_EQ(m_log.size(), 1u);
  Scroll(-0.4f);
  Scroll(-2.5f);
  EXPECT_EQ(m_log, (std::vector<std::string>{"up", "down"}));
}

TEST_F(InputManagerTest, OwnersPauseAndRemoveTheirHandlers) {
  int menu = 0;
  int project = 0;
  Register(48, InputHandler::Release, "menu", &menu);
  Register(48, InputHandler::Release, "project", &project);
  m_input.SetOwnerHandlersEnabled(&menu, false);
  Key(48, InputHandler::Release);
  EXPECT_EQ(m_log, (std::vector<std::string>{"project"}));
  m_input.SetOwnerHandlersEnabled(&menu, true);
  m_input.RemoveOwnerHandlers(&project);
  EXPECT_EQ(m_input.GetHandlerCount(48), 1u);
  m_log.clear();
  Key(48, InputHandler::Release);
  EXPECT_EQ(m_log, (std::vector<std::string>{"menu"}));
}

TEST_F(InputManagerTest, HandlersMayChangeTheRegistrationsOfTheirOwnKeyWhileTheyRun) {
  int owner = 0;
  // The first handler closes its menu, removing both handlers of the menu
  // and registering a new one; the second of the menu does not run, and
  // the newcomer waits for the next event.
  m_input.RegisterHandler(40, InputHandler::Release,
                          new FunctionInputHandler(&owner, InputHandler::Release, [this, &owner] {
                            m_log.push_back("closing");
                            m_input.RemoveOwnerHandlers(&owner);
                            Register(40, InputHandler::Release, "reopened");
                          }));
  Register(40, InputHandler::Release, "second of the menu", &owner);
  Key(40, InputHandler::Release);
  EXPECT_EQ(m_log, (std::vector<std::string>{"closing"}));
  Key(40, InputHandler::Release);
  EXPECT_EQ(m_log, (std::vector<std::string>{"closing", "reopened"}));
}

TEST(InputManagerLifetimeTest, DestroyedManagerLeavesTheHub) {
  NQ::EventManager events;
  {
    InputManager input;
    input.SubscribeTo(events);
    input.RegisterHandler(27, 2, new FunctionInputHandler(nullptr, 2, [] {}));
  }
  OnKeyEvent event;
  event.key = 27;
  event.action = 2;
  events.Publish(event, NQ::kAllEventCategories);  // reaches no dead listener (ASan)
}

}  // namespace
