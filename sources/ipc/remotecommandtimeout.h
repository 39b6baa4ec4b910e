#pragma once
// How long a remote command may wait for the engine: the setting
// "remoteCommandTimeout" in seconds (at least one). Every wait of the
// channel and its commands ends by then with a reply.
#include <chrono>

#include "configsettings/configmanager.h"

inline std::chrono::milliseconds RemoteCommandTimeout() {
  const int seconds = ConfigManager::GetIntVariable("remoteCommandTimeout");
  return std::chrono::seconds(seconds >= 1 ? seconds : 1);
}
