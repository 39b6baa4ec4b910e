#pragma once
// The GUI actions of the categories `mask` that `act` publishes on
// `events`, in order, for the tests of what a component announces to the
// menus. The listener leaves the manager before this returns. Render
// thread.
#include <cstdint>
#include <functional>
#include <vector>

#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"

namespace testing_support {

inline std::vector<NQ::BasicEvents::GUIAction> PublishedActions(NQ::EventManager& events, uint64_t mask,
                                                                 const std::function<void()>& act) {
  struct Listener : NQ::EventListener<NQ::BasicEvents::GUIAction> {
    std::vector<NQ::BasicEvents::GUIAction> seen;
    void OnEvent(const NQ::BasicEvents::GUIAction& action) override { seen.push_back(action); }
  } listener;
  events.Subscribe<NQ::BasicEvents::GUIAction>(&listener, mask);
  act();
  events.Unsubscribe<NQ::BasicEvents::GUIAction>(&listener);
  return listener.seen;
}

}  // namespace testing_support
