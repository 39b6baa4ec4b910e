#pragma once
// RoomAdditions: the items this user added to a list shared with a room
// (each user sends the whole list and the server keeps whichever arrived
// last) that may yet be lost to another user's list. When the room's list,
// taken once the room has seen this user's change (RoomChangeMark), lacks
// one of them, another user's list sent at the same moment replaced the one
// that held it: Lost names those, for the manager to put back, give an id
// of its own where the room's list uses the item's, send again and log.
//
// The room showing an addition once is not enough to forget it: another
// user's list sent before that user had the addition may still arrive
// after it. An addition is forgotten once the room has shown it for
// kSettling, longer than such a list takes to cross a room; a list without
// it after that is another user's deletion, and stands.
//
// `Same` compares two items by what the user made (positions, text,
// colour), never by id or a selection mark.
//
// Threads: the frame thread.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

template <typename T>
class RoomAdditions {
 public:
  using Same = bool (*)(const T&, const T&);
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kSettling = std::chrono::seconds(2);

  explicit RoomAdditions(Same same) : m_same(same) {}

  // Only additions made in a room are kept: outside one no other user's
  // list can replace them.
  void Add(const T& item, bool inRoom) {
    if (inRoom) m_additions.push_back({item, std::nullopt});
  }
  // An addition edited is kept as it is now, and the room has yet to show
  // that.
  void Edited(const T& before, const T& after) {
    for (Addition& added : m_additions) {
      if (m_same(added.item, before)) added = {after, std::nullopt};
    }
  }
  void Forget(const T& item) {
    ForgetIf([&](const T& added) { return m_same(added, item); });
  }
  // Forgets the additions `match` holds for; how many.
  template <typename Match>
  size_t ForgetIf(Match match) {
    return std::erase_if(m_additions, [&](const Addition& added) { return match(added.item); });
  }
  void Clear() { m_additions.clear(); }

  // The additions `room` lacks, kept until the room has shown them for
  // kSettling; those it has shown that long are forgotten. One put back
  // settles anew once the room shows it again.
  std::vector<T> Lost(const std::vector<T>& room, Clock::time_point now = Clock::now()) {
    std::vector<T> lost;
    std::erase_if(m_additions, [&](Addition& added) {
      const bool shown = std::any_of(room.begin(), room.end(), [&](const T& r) { return m_same(r, added.item); });
      if (!shown) {
        added.shownSince.reset();
        lost.push_back(added.item);
        return false;
      }
      if (!added.shownSince) added.shownSince = now;
      return now - *added.shownSince >= kSettling;
    });
    return lost;
  }

 private:
  struct Addition {
    T item;
    std::optional<Clock::time_point> shownSince;
  };
  Same m_same;
  std::vector<Addition> m_additions;
};
