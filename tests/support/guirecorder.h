/*
 * Subscribes itself to three kinds of widget event under one manager and mask, and keeps a copy of
 * each event in a list per kind, in order of arrival. A test reads the lists afterwards, or reacts
 * at once through the action and hover callbacks.
 */
#pragma once
// Records the events GUI widgets send, for the widget and loader tests.
#include <cstdint>
#include <functional>
#include <vector>

#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"

namespace testing_support {

class GUIEventRecorder : public NQ::EventListener<NQ::BasicEvents::GUIAction>,
                         public NQ::EventListener<NQ::BasicEvents::GUIPress>,
                         public NQ::EventListener<NQ::BasicEvents::GUIHover> {
 public:
  GUIEventRecorder(NQ::EventManager& manager, uint64_t mask) {
    manager.Subscribe<NQ::BasicEvents::GUIAction>(this, mask);
    manager.Subscribe<NQ::BasicEvents::GUIPress>(this, mask);
    manager.Subscribe<NQ::BasicEvents::GUIHover>(this, mask);
  }
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override {
    // Stored before the callback runs, so a callback that reads the list finds its own event last.
    actions.push_back(event);
    if (onAction) onAction(event);
  }
  void OnEvent(const NQ::BasicEvents::GUIPress& event) override { presses.push_back(event); }
  void OnEvent(const NQ::BasicEvents::GUIHover& event) override {
    hovers.push_back(event);
    if (onHover) onHover(event);
  }
  // Empties the lists only; callbacks and subscriptions stay.
  void Clear() {
    actions.clear();
    presses.clear();
    hovers.clear();
  }

  std::vector<NQ::BasicEvents::GUIAction> actions;
  std::vector<NQ::BasicEvents::GUIPress> presses;
  std::vector<NQ::BasicEvents::GUIHover> hovers;
  // Optional: the handler checks it first, since calling an empty std::function throws.
  std::function<void(const NQ::BasicEvents::GUIAction&)> onAction;
  std::function<void(const NQ::BasicEvents::GUIHover&)> onHover;
};

}  // namespace testing_support
