#pragma once
// NQ::EventListener<T>: the base through which an object receives events of
// type T from an NQ::EventManager. An object that listens to several event
// types derives from several EventListener instances; they share, through
// the virtual base NQ::EventListenerBase, one inactive flag, so muting the
// object (a paused menu state) silences all its event types at once.
//
// A listener remembers the manager it is subscribed to and unsubscribes
// itself from it on destruction; that manager must outlive it while the
// subscription lasts. Unsubscribing (or RemoveListener) makes it forget the
// manager, which may then go first.
//
// Thread: render thread only, like the manager.
#include "nqframework/nqgui/nqeventtypeid.h"

namespace NQ {

class EventManager;

// Takes `listener` (an EventListener of the type with id `typeId`) out of
// that type's channel of `manager`.
void UnsubscribeListener(EventManager* manager, int typeId, const void* listener);

class EventListenerBase {
 public:
  // While set, the manager skips every listener base of this object.
  void SetInactive(bool inactive) { m_inactive = inactive; }
  bool IsInactive() const { return m_inactive; }

 protected:
  EventListenerBase() = default;
  virtual ~EventListenerBase() = default;

 private:
  bool m_inactive = false;
};

template <class T>
class EventListener : public virtual EventListenerBase {
 public:
  EventListener() = default;
  // A copy starts unsubscribed: the manager lists the original, not it.
  EventListener(const EventListener&) : EventListenerBase() {}
  EventListener& operator=(const EventListener&) { return *this; }
  virtual ~EventListener() {
    if (m_manager != nullptr) UnsubscribeListener(m_manager, EventTypeId<T>(), this);
  }

  // Called by EventManager::Publish. Records are handed by reference so that
  // later listeners of one dispatch see fields an earlier one changed (the
  // mutable `consumed` flag of a cursor button).
  virtual void OnEvent(const T& event) = 0;

  // The manager this listener is subscribed to; null before a
  // subscription and after the manager let it go.
  EventManager* GetEventManager() const { return m_manager; }

 private:
  friend class EventManager;
  template <class>
  friend class EventChannel;
  void ForgetManager(const EventManager* manager) {
    if (m_manager == manager) m_manager = nullptr;
  }
  EventManager* m_manager = nullptr;
};

}  // namespace NQ
