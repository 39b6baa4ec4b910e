/*
 * Checks how an event manager routes typed events to listeners by category mask, with listeners
 * that log or count what reaches them. A test subscribes listeners, publishes or sends an event,
 * then compares the log, the counters or the channel's size with what order and masks predict.
 * Reactions run inside a handler, so subscriptions change, listeners die or events nest while a
 * dispatch is still walking the channel. Other tests cover the link back from listener to manager,
 * which has to be cleared whichever of the two goes first.
 */
#include "nqframework/nqgui/nqeventmanager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nqframework/nqgui/basicevents.h"

namespace {

using NQ::BasicEvents::GUIAction;
using NQ::BasicEvents::GUICursorButton;
using NQ::BasicEvents::GUIPress;

// Records its name into a shared log and runs an optional reaction.
class Recorder : public NQ::EventListener<GUIAction> {
 public:
  // The log is borrowed, not owned, so it has to outlive the recorder; several recorders share one
  // log, which is how the order between them is seen.
  Recorder(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
  void OnEvent(const GUIAction& event) override {
    // The entry is written before the reaction runs, so an event published by the reaction is
    // logged after the one that caused it, and a reaction can tell from the log's size which call
    // it is in.
    m_log->push_back(m_name + ":" + event.action);
    if (m_reaction) m_reaction();
  }
  std::function<void()> m_reaction;

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

// One object listening to two event types, as a widget or menu state does.
class TwoChannels : public NQ::EventListener<GUIAction>, public NQ::EventListener<GUIPress> {
 public:
  // The event's type picks the overload, so a mix-up between channels would show in the wrong
  // counter.
  void OnEvent(const GUIAction&) override { ++actions; }
  void OnEvent(const GUIPress&) override { ++presses; }
  int actions = 0;
  int presses = 0;
};

GUIAction Action(const std::string& name) {
  GUIAction action;
  action.action = name;
  return action;
}

class EventManagerTest : public testing::Test {
 protected:
  // Listeners are locals of the test bodies and so die before this member; their destructors still
  // find a live manager to leave.
  NQ::EventManager events_;
  std::vector<std::string> log_;
};

TEST_F(EventManagerTest, PublishingAnUnheardTypeMakesAnEmptyChannel) {
  // There is no subscriber, so the channel has to come into being without one and the event simply
  // goes nowhere.
  events_.Publish(GUIPress{}, NQ::kAllEventCategories);
  EXPECT_EQ(events_.GetChannel<GUIPress>().Size(), 0u);
  // Comparing addresses shows that both accessors return one and the same object, not two equal
  // lists.
  EXPECT_EQ(&events_.GetHandlerList<GUIPress>(), &events_.GetChannel<GUIPress>());
}

TEST_F(EventManagerTest, MasksSelectWhichCategoriesReachAListener) {
  // A listener hears an event when mask and category share a bit: 3 & 2 is 2, heard; 3 & 4 is 0,
  // not heard. A zero mask shares no bit even with all categories.
  const struct {
    uint64_t mask;
    uint64_t category;
    bool heard;
  } cases[] = {{3, 1, true}, {3, 2, true}, {3, 255, true}, {3, 4, false}, {0, 1, false},
               {0, NQ::kAllEventCategories, false}, {NQ::kAllEventCategories, 32, true}};
  for (const auto& c : cases) {
    // The listener dies at the end of each pass and leaves the channel, so no case hears through
    // the mask of the one before.
    Recorder listener("l", &log_);
    events_.Subscribe(&listener, c.mask);
    log_.clear();
    events_.Publish(Action("a"), c.category);
    EXPECT_EQ(log_.size(), c.heard ? 1u : 0u) << "mask " << c.mask << " category " << c.category;
  }
}

TEST_F(EventManagerTest, DeliveryFollowsSubscriptionOrderAndResubscribingOnlyChangesTheMask) {
  Recorder a("a", &log_), b("b", &log_), c("c", &log_);
  events_.Subscribe(&a, 1);
  events_.Subscribe(&b, 1);
  events_.Subscribe(&c, 1);
  // The second subscription swaps the mask 1 for 2 but keeps the first place in the order and adds
  // no second entry.
  events_.Subscribe(&a, 2);
  // Category 3 overlaps both mask 1 and mask 2, so all three hear it and their order can be read
  // off the log.
  events_.Send(Action("x"), 3);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:x", "b:x", "c:x"}));
  EXPECT_EQ(events_.GetChannel<GUIAction>().Size(), 3u);
  log_.clear();
  // Now 2 & 1 is 0, so a stays silent: the new mask replaced the old one and was not merged into
  // 3.
  events_.Publish(Action("y"), 1);
  EXPECT_EQ(log_, (std::vector<std::string>{"b:y", "c:y"}));
  EXPECT_EQ(a.GetEventManager(), &events_);
}

TEST_F(EventManagerTest, UnsubscribedListenersAreNotCalledForTheRestOfADispatch) {
  Recorder a("a", &log_), b("b", &log_), c("c", &log_);
  // The reaction runs while the same event is on its way to b, which is next in the order.
  a.m_reaction = [&] { events_.Unsubscribe(&b); };
  for (Recorder* r : {&a, &b, &c}) events_.Subscribe(r, 1);
  events_.Publish(Action("x"), 1);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:x", "c:x"}));
  EXPECT_FALSE(events_.GetChannel<GUIAction>().IsSubscribed(&b));
  // The channel was the only one b had joined, so leaving it clears the back pointer too.
  EXPECT_EQ(b.GetEventManager(), nullptr);
}

// A listener that left its manager, by either way out, no longer names it
// and may outlive it: its destruction does not reach the freed manager.
TEST_F(EventManagerTest, AListenerThatLeftItsManagerMayOutliveIt) {
  const struct {
    const char* way;
    std::function<void(NQ::EventManager&, TwoChannels&)> leave;
  } ways[] = {
      {"Unsubscribe", [](NQ::EventManager& m, TwoChannels& l) {
         m.Unsubscribe<GUIAction>(&l);
         m.Unsubscribe<GUIPress>(&l);
       }},
      {"RemoveListener", [](NQ::EventManager& m, TwoChannels& l) { m.RemoveListener(&l); }},
  };
  for (const auto& way : ways) {
    auto widget = std::make_unique<TwoChannels>();
    auto manager = std::make_unique<NQ::EventManager>();
    manager->Subscribe<GUIAction>(widget.get(), 1);
    manager->Subscribe<GUIPress>(widget.get(), 1);
    way.leave(*manager, *widget);
    // The object has two listener bases, so the qualified name picks the one to ask; each has to
    // have let go of the manager.
    EXPECT_EQ(widget->NQ::EventListener<GUIAction>::GetEventManager(), nullptr) << way.way;
    EXPECT_EQ(widget->NQ::EventListener<GUIPress>::GetEventManager(), nullptr) << way.way;
    // The manager goes first on purpose, so the listener's destructor runs with no manager left.
    manager.reset();
    widget.reset();
  }
}

// Subscribing to a second manager leaves the first: the first never calls
// the listener again and keeps no pointer to it once it is destroyed.
TEST_F(EventManagerTest, SubscribingToAnotherManagerLeavesTheFirst) {
  NQ::EventManager second;
  auto listener = std::make_unique<Recorder>("l", &log_);
  events_.Subscribe(listener.get(), 1);
  second.Subscribe(listener.get(), 1);
  EXPECT_EQ(listener->GetEventManager(), &second);
  EXPECT_FALSE(events_.GetChannel<GUIAction>().IsSubscribed(listener.get()));
  events_.Publish(Action("first"), 1);
  second.Publish(Action("second"), 1);
  EXPECT_EQ(log_, (std::vector<std::string>{"l:second"}));
  // The recorder's destructor takes it out of the second manager, where it was still subscribed.
  listener.reset();
  EXPECT_EQ(events_.GetChannel<GUIAction>().Size(), 0u);
  EXPECT_EQ(second.GetChannel<GUIAction>().Size(), 0u);
}

// A close button deleting its own GUI tree: the listener deleted during the
// dispatch, itself or a later one, is never touched again.
TEST_F(EventManagerTest, ListenersDeletedDuringADispatchAreSkippedSafely) {
  auto a = std::make_unique<Recorder>("a", &log_);
  auto b = std::make_unique<Recorder>("b", &log_);
  auto c = std::make_unique<Recorder>("c", &log_);
  // The reactions hold the owning pointers by reference: a deletes b before its turn, and c
  // deletes itself from within its own handler.
  a->m_reaction = [&] { b.reset(); };
  c->m_reaction = [&] { c.reset(); };
  events_.Subscribe(a.get(), 1);
  events_.Subscribe(b.get(), 1);
  events_.Subscribe(c.get(), 1);
  events_.Publish(Action("x"), 1);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:x", "c:x"}));
  // Of the three only a is left; the two deleted ones were removed from the channel, not just
  // skipped.
  EXPECT_EQ(events_.GetChannel<GUIAction>().Size(), 1u);
}

TEST_F(EventManagerTest, ListenersSubscribedDuringADispatchHearTheNextEvent) {
  Recorder a("a", &log_), b("b", &log_), late("late", &log_);
  a.m_reaction = [&] {
    // Both new entries go to the end of the channel, behind a, and neither receives the event that
    // is under way.
    events_.Subscribe(&late, 1);
    // Out and in again is a new subscription as well.
    events_.Unsubscribe(&b);
    events_.Subscribe(&b, 1);
  };
  events_.Subscribe(&a, 1);
  events_.Subscribe(&b, 1);
  events_.Publish(Action("x"), 1);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:x"}));
  // Without this the second event would run the subscription changes again and disturb the order
  // being checked.
  a.m_reaction = nullptr;
  log_.clear();
  events_.Publish(Action("y"), 1);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:y", "late:y", "b:y"}));
}

// A handler that publishes the same event type again (a menu forwarding an
// action): the outer dispatch still reaches its remaining listeners once.
TEST_F(EventManagerTest, NestedPublishOfTheSameTypeLeavesTheOuterDispatchIntact) {
  Recorder a("a", &log_), b("b", &log_), c("c", &log_);
  a.m_reaction = [&] {
    // The size is 1 only right after "a:outer"; when "a:inner" arrives it is 2, so the publishing
    // stops after one nesting.
    if (log_.size() == 1) events_.Publish(Action("inner"), 1);
  };
  for (Recorder* r : {&a, &b, &c}) events_.Subscribe(r, 1);
  events_.Publish(Action("outer"), 1);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:outer", "a:inner", "b:inner", "c:inner", "b:outer",
                                            "c:outer"}));
}

TEST_F(EventManagerTest, OneInactiveFlagMutesEveryChannelOfAnObject) {
  TwoChannels widget;
  events_.Subscribe<GUIAction>(&widget, 1);
  events_.Subscribe<GUIPress>(&widget, 1);
  // The flag mutes delivery but keeps the subscriptions: clearing it below is enough for events to
  // arrive again.
  widget.SetInactive(true);
  events_.Publish(GUIAction{}, 1);
  events_.Publish(GUIPress{}, 1);
  EXPECT_EQ(widget.actions + widget.presses, 0);
  widget.SetInactive(false);
  events_.Publish(GUIAction{}, 1);
  events_.Publish(GUIPress{}, 1);
  EXPECT_EQ(widget.actions, 1);
  EXPECT_EQ(widget.presses, 1);
}

TEST_F(EventManagerTest, RemoveListenerTakesAnObjectOutOfEveryChannel) {
  TwoChannels widget, other;
  events_.Subscribe<GUIAction>(&widget, 1);
  events_.Subscribe<GUIPress>(&widget, 1);
  events_.Subscribe<GUIAction>(&other, 1);
  events_.RemoveListener(&widget);
  events_.Publish(GUIAction{}, 1);
  events_.Publish(GUIPress{}, 1);
  EXPECT_EQ(widget.actions + widget.presses, 0);
  EXPECT_EQ(other.actions, 1);
  EXPECT_EQ(events_.GetChannel<GUIPress>().Size(), 0u);
  // Removing what is not there changes nothing.
  events_.RemoveListener(&widget);
  EXPECT_EQ(events_.GetChannel<GUIAction>().Size(), 1u);
}

// Two overlapping draggable widgets: the first subscriber takes the press
// and the second sees it consumed.
TEST_F(EventManagerTest, LaterListenersSeeFieldsAnEarlierOneChanged) {
  struct Draggable : NQ::EventListener<GUICursorButton> {
    void OnEvent(const GUICursorButton& event) override {
      sawConsumed = event.consumed;
      // The event arrives by const reference, yet this field can be written, and the change
      // travels on to later listeners and back to the publisher.
      if (!event.consumed) event.consumed = true;
    }
    bool sawConsumed = false;
  } first, second;
  events_.Subscribe(&first, 1);
  events_.Subscribe(&second, 1);
  GUICursorButton press;
  press.pressed = true;
  events_.Publish(press, 1);
  EXPECT_FALSE(first.sawConsumed);
  EXPECT_TRUE(second.sawConsumed);
  EXPECT_TRUE(press.consumed);
}

TEST(EventTypeIdTest, EachTypeKeepsItsOwnId) {
  const int action = NQ::EventTypeId<GUIAction>();
  const int press = NQ::EventTypeId<GUIPress>();
  EXPECT_NE(action, press);
  // Asking again after another type got its number must not hand out a new one.
  EXPECT_EQ(NQ::EventTypeId<GUIAction>(), action);
}

TEST(EventListenerTest, ACopyStartsUnsubscribed) {
  NQ::EventManager events;
  std::vector<std::string> log;
  Recorder original("o", &log);
  events.Subscribe(&original, 1);
  {
    // The copy has the name and the log but no subscription; its end at the closing brace must not
    // take the original out of the channel.
    Recorder copy(original);
    EXPECT_EQ(copy.GetEventManager(), nullptr);
  }
  events.Publish(Action("x"), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"o:x"}));
}

}  // namespace
