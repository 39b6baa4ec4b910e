#pragma once
// RoomAdditions: the items this user added to a list shared with a room
// (each user sends the whole list and the server keeps whichever arrived
// last) that the room's list has yet to show. When the room's list, taken
// once the room has seen this user's change (RoomChangeMark), lacks one of
// them, another user's list sent at the same moment replaced the one that
// held it: Lost names those, for the manager to put back, give an id of its
// own where the room's list uses the item's, send again and log.
//
// `Same` compares two items by what the user made (positions, text,
// colour), never by id or a selection mark.
//
// Threads: the frame thread.
#include <algorithm>
#include <cstddef>
#include <vector>

template <typename T>
class RoomAdditions {
 public:
  using Same = bool (*)(const T&, const T&);
  explicit RoomAdditions(Same same) : m_same(same) {}

  // Only additions made in a room are kept: outside one no other user's
  // list can replace them.
  void Add(const T& item, bool inRoom) {
    if (inRoom) m_additions.push_back(item);
  }
  // An addition the room has yet to show, edited, is kept as it is now.
  void Edited(const T& before, const T& after) {
    for (T& added : m_additions) {
      if (m_same(added, before)) added = after;
    }
  }
  void Forget(const T& item) {
    ForgetIf([&](const T& added) { return m_same(added, item); });
  }
  // Forgets the additions `match` holds for; how many.
  template <typename Match>
  size_t ForgetIf(Match match) {
    return std::erase_if(m_additions, match);
  }
  void Clear() { m_additions.clear(); }

  // The additions `room` lacks; the others are shown and forgotten, the
  // lost ones kept until the room's list shows them too.
  std::vector<T> Lost(const std::vector<T>& room) {
    std::vector<T> lost;
    for (const T& item : m_additions) {
      const bool shown = std::any_of(room.begin(), room.end(), [&](const T& r) { return m_same(r, item); });
      if (!shown) lost.push_back(item);
    }
    m_additions = lost;
    return lost;
  }

 private:
  Same m_same;
  std::vector<T> m_additions;
};
