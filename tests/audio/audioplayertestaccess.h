#pragma once
// The audio player's decode thread made to fail on demand, for the tests of
// the player and of what plays through it.
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include "audio/audioplayer.h"

class AudioPlayerTestAccess {
 public:
  // From then on (across Open and Close) the decode thread throws `fault`
  // where it would queue a frame, while `armed` holds.
  static void FailQueueing(AudioPlayer& player, const std::atomic<bool>& armed, std::function<void()> fault) {
    std::lock_guard<std::mutex> file(player.m_fileMutex);
    player.m_beforeQueueing = [&armed, fault = std::move(fault)] {
      if (armed) fault();
    };
  }
};
