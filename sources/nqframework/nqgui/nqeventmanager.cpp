#include "nqframework/nqgui/nqeventmanager.h"

#include <atomic>

namespace NQ {

int NextEventTypeId() {
  static std::atomic<int> next{0};
  return next.fetch_add(1);
}

void EventManager::RemoveListener(const EventListenerBase* object) {
  for (auto& [typeId, channel] : m_channels) channel->RemoveListener(object, this);
}

void UnsubscribeListener(EventManager* manager, int typeId, const void* listener) {
  auto found = manager->m_channels.find(typeId);
  if (found != manager->m_channels.end()) found->second->Unsubscribe(listener);
}

}  // namespace NQ
