#pragma once
// NQ::EventChannel<T>: the subscribers of one event type in one
// NQ::EventManager, in subscription order, each with its 64-bit category
// mask. The manager owns its channels; callers reach them through
// EventManager::GetChannel.
//
// Dispatch copies the list first, and before calling a listener checks that
// the very subscription it copied is still there: a handler may subscribe,
// unsubscribe or delete listeners (a close button deleting its own GUI tree)
// and no deleted listener is touched.
//
// Thread: render thread only; no locks.
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "nqframework/nqgui/nqeventlistener.h"

namespace NQ {

class EventChannelBase {
 public:
  virtual ~EventChannelBase() = default;
  // Removes every listener base of `object` from the channel; the removed
  // bases that name `manager` as theirs forget it.
  virtual void RemoveListener(const EventListenerBase* object, const EventManager* manager) = 0;
  // Removes the listener whose EventListener<T> address is `listener`.
  virtual void Unsubscribe(const void* listener) = 0;
};

template <class T>
class EventChannel : public EventChannelBase {
 public:
  // Appends a new listener; a listed one keeps its place and takes the new
  // mask. `serial` tells this subscription apart from any later one at the
  // same address.
  void Subscribe(EventListener<T>* listener, uint64_t mask, uint64_t serial) {
    auto found = m_subscriptions.find(listener);
    if (found != m_subscriptions.end()) {
      found->second.mask = mask;
      return;
    }
    m_listeners.push_back(listener);
    m_subscriptions[listener] = {mask, serial, listener};
  }

  void Unsubscribe(const void* listener) override {
    m_listeners.remove_if([listener](EventListener<T>* l) { return l == listener; });
    m_subscriptions.erase(static_cast<EventListener<T>*>(const_cast<void*>(listener)));
  }

  void RemoveListener(const EventListenerBase* object, const EventManager* manager) override {
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end();) {
      if (it->second.owner == object) {
        it->first->ForgetManager(manager);
        m_listeners.remove(it->first);
        it = m_subscriptions.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Calls OnEvent of every active listener whose mask shares a bit with
  // `category`, in subscription order. Listeners subscribed during the
  // dispatch first hear the next event; listeners unsubscribed or deleted
  // during it are not called again.
  void Dispatch(const T& event, uint64_t category) {
    std::vector<Copied> snapshot;
    snapshot.reserve(m_listeners.size());
    for (EventListener<T>* listener : m_listeners)
      snapshot.push_back({listener, m_subscriptions.at(listener).serial});
    for (const Copied& copied : snapshot) {
      auto found = m_subscriptions.find(copied.listener);
      if (found == m_subscriptions.end() || found->second.serial != copied.serial) continue;
      const Subscription& subscription = found->second;
      if (subscription.owner->IsInactive() || (subscription.mask & category) == 0) continue;
      copied.listener->OnEvent(event);
    }
  }

  bool IsSubscribed(const EventListener<T>* listener) const {
    return m_subscriptions.count(const_cast<EventListener<T>*>(listener)) != 0;
  }
  size_t Size() const { return m_listeners.size(); }

 private:
  struct Subscription {
    uint64_t mask;
    uint64_t serial;
    // Taken while the listener is alive, so that muting and dispatch never
    // need to touch the listener itself.
    const EventListenerBase* owner;
  };
  struct Copied {
    EventListener<T>* listener;
    uint64_t serial;
  };

  std::list<EventListener<T>*> m_listeners;
  std::map<EventListener<T>*, Subscription> m_subscriptions;
};

}  // namespace NQ
