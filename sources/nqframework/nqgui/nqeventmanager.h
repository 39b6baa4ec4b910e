#pragma once
// NQ::EventManager: the engine's typed publish-and-subscribe hub. Each event
// type has its own channel, created on first use; a listener subscribes to a
// channel with a 64-bit category mask and a sender publishes each event with
// a category, so that one manager serves several independent GUIs (one bit
// per panel or view) without their events mixing. Core owns the engine's
// manager; menus, widgets, panels, tools and the input code use it.
//
// Thread: render thread only (the frame loop and the host calls that run on
// it); no locks. The manager must outlive every listener subscribed to it.
#include <cstdint>
#include <map>
#include <memory>

#include "nqframework/nqgui/nqeventchannel.h"
#include "nqframework/nqgui/nqeventlistener.h"
#include "nqframework/nqgui/nqeventtypeid.h"

namespace NQ {

// Every category: all bits but the top one, the largest signed 64-bit value.
constexpr uint64_t kAllEventCategories = 0x7FFFFFFFFFFFFFFFull;

class EventManager {
 public:
  EventManager() = default;
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  // The channel of T, created empty when the manager has none yet.
  // GetHandlerList is the same operation under the name other units use.
  template <class T>
  EventChannel<T>& GetChannel() {
    std::unique_ptr<EventChannelBase>& channel = m_channels[EventTypeId<T>()];
    if (!channel) channel = std::make_unique<EventChannel<T>>();
    return static_cast<EventChannel<T>&>(*channel);
  }
  template <class T>
  EventChannel<T>& GetHandlerList() {
    return GetChannel<T>();
  }

  // Appends the listener unless it is listed already, sets its mask (a
  // second subscription keeps the first place and takes the new mask) and
  // records this manager in the listener. A listener hears T from one
  // manager: subscribing it here takes it out of T's channel of the manager
  // it was subscribed to before, so no manager keeps a listener that will
  // not tell it when it goes.
  template <class T>
  void Subscribe(EventListener<T>* listener, uint64_t mask) {
    if (listener->m_manager != nullptr && listener->m_manager != this) listener->m_manager->Unsubscribe(listener);
    GetChannel<T>().Subscribe(listener, mask, ++m_subscriptionSerial);
    listener->m_manager = this;
  }

  // Takes the listener out of T's channel and forgets this manager in it,
  // so that the manager may go before the listener does.
  template <class T>
  void Unsubscribe(EventListener<T>* listener) {
    GetChannel<T>().Unsubscribe(listener);
    if (listener->m_manager == this) listener->m_manager = nullptr;
  }

  // Delivers `event` to every active listener of T whose mask shares a bit
  // with `category`, in subscription order. Send is the same operation under
  // the name the GUI widgets use.
  template <class T>
  void Publish(const T& event, uint64_t category) {
    GetChannel<T>().Dispatch(event, category);
  }
  template <class T>
  void Send(const T& event, uint64_t category) {
    Publish(event, category);
  }

  // Takes every listener base of `object` out of every channel; those
  // bases forget this manager. `object` must still be alive (its own
  // destructor may call this).
  void RemoveListener(const EventListenerBase* object);

 private:
  friend void UnsubscribeListener(EventManager* manager, int typeId, const void* listener);

  std::map<int, std::unique_ptr<EventChannelBase>> m_channels;
  uint64_t m_subscriptionSerial = 0;
};

}  // namespace NQ
