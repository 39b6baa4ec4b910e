#pragma once
// KeyFrameList: the time-ordered key frames of one track and the rules both
// tracks share. A key frame is keyed by its time (milliseconds) and holds a
// value and a hold: during [time, time + hold) its value stays unchanged.
//
// Covering: the key frame covering t is the last at or before t, when it
// sits at t or its hold span holds t strictly inside (time < t < time +
// hold); t = time + hold is not covered. Placing may leave a hold reaching
// past later key frames (and a stored track may hold such spans), but a
// later key frame is what segment selection shows from its time on: the
// one covering t is always the one shown there, so edits and deletions at
// t reach what the user sees.
//
// The timeline: a key frame's span [time, time + hold] lies within
// [0, kLatestTime]; placing or moving one outside it is refused.
//
// Placing (t, hold): the last key frame at or before t, when it is at t or
// its hold span would strictly contain the new span's end (t + hold <
// time + hold), takes the new value and keeps its own time and hold;
// otherwise a key frame is inserted at t.
//
// Moving never lets a key frame overlap or pass a neighbour: the
// predecessor's hold must end at or before the target and the new span must
// end at or before the successor.
//
// Segment selection at t: the last key frame at or before t is held for its
// hold, up to and including its end (where a move would start from its own
// value: so a key frame's time gives the value stored, not the spline's
// rounding of it); then the track moves towards the next key frame, unless
// fewer than 101 ms remain, in which case it jumps at the next key frame's
// time (two key frames 1 ms apart make a cut).
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>

template <typename Value>
class KeyFrameList {
 public:
  struct Entry {
    Value value;
    int32_t hold = 0;
  };
  using Map = std::map<int32_t, Entry>;

  // What a track shows at a time: one held value, or a move from p1 (held
  // until `start`) to p2 (reached at `end`) between the outer neighbours p0
  // and p3 (p1 and p2 themselves at the ends of the track).
  struct Segment {
    const Entry* held = nullptr;
    const Entry* p0 = nullptr;
    const Entry* p1 = nullptr;
    const Entry* p2 = nullptr;
    const Entry* p3 = nullptr;
    int32_t start = 0;
    int32_t end = 0;
  };

  // Less than this many milliseconds between the end of a hold and the next
  // key frame makes a jump instead of a move.
  static constexpr int32_t kShortestMove = 100;
  // The latest end of a key frame's span in milliseconds (about 12 days):
  // below it the timeline's length with its 5 % margin, and the sums of
  // times and holds, stay within int32.
  static constexpr int32_t kLatestTime = 1 << 30;

  static bool IsOnTimeline(int32_t t, int32_t hold) {
    return t >= 0 && hold >= 0 && static_cast<int64_t>(t) + hold <= kLatestTime;
  }

  const Map& GetMap() const { return m_map; }
  bool IsEmpty() const { return m_map.empty(); }
  void Clear() { m_map.clear(); }
  // Replaces the whole list (a loaded record).
  void Replace(Map map) { m_map = std::move(map); }

  // Time + hold of the last key frame; 0 when empty.
  int32_t GetEndTime() const {
    if (m_map.empty()) return 0;
    const auto last = std::prev(m_map.end());
    return last->first + last->second.hold;
  }

  // (time, hold) of the covering key frame, or (-1, -1).
  std::pair<int32_t, int32_t> GetKeyFrameTime(int32_t t) const {
    const auto covering = FindCovering(t);
    if (covering == m_map.end()) return {-1, -1};
    return {covering->first, covering->second.hold};
  }

  std::map<int32_t, int32_t> GetKeyFrameTimes() const {
    std::map<int32_t, int32_t> times;
    for (const auto& [time, entry] : m_map) times[time] = entry.hold;
    return times;
  }

  // False (nothing changed) for a span off the timeline.
  bool Place(int32_t t, int32_t hold, Value value) {
    if (!IsOnTimeline(t, hold)) return false;
    const auto after = m_map.upper_bound(t);
    if (after != m_map.begin()) {
      auto& [time, entry] = *std::prev(after);
      if (time == t || t + hold < time + entry.hold) {
        entry.value = std::move(value);
        return true;
      }
    }
    m_map[t] = Entry{std::move(value), hold};
    return true;
  }

  // Moves the key frame covering `fromTime` to `toTime` with `hold`; false
  // (nothing changed) when there is none, the new span is off the timeline
  // or the move would overlap a neighbour.
  bool Move(int32_t fromTime, int32_t toTime, int32_t hold) {
    if (!IsOnTimeline(toTime, hold)) return false;
    const auto source = FindCovering(fromTime);
    if (source == m_map.end()) return false;
    if (source != m_map.begin()) {
      const auto previous = std::prev(source);
      if (previous->first + previous->second.hold > toTime || previous->first == toTime) return false;
    }
    const auto next = std::next(source);
    if (next != m_map.end() && (next->first < toTime + hold || next->first == toTime)) return false;
    if (toTime != source->first) {
      Entry moved = std::move(source->second);
      m_map.erase(source);
      m_map[toTime] = std::move(moved);
    }
    m_map[toTime].hold = hold;
    return true;
  }

  // Removes the key frame covering t; false when none covers it.
  bool Delete(int32_t t) {
    const auto covering = FindCovering(t);
    if (covering == m_map.end()) return false;
    m_map.erase(covering);
    return true;
  }

  // The time of the last key frame at or before t (strictly before with
  // `strictlyBefore`), or false when there is none.
  bool FindTimeBefore(int32_t t, bool strictlyBefore, int32_t& time) const {
    auto after = strictlyBefore ? m_map.lower_bound(t) : m_map.upper_bound(t);
    if (after == m_map.begin()) return false;
    time = std::prev(after)->first;
    return true;
  }

  // Segment selection at t; an empty list gives a segment with no entries.
  Segment Select(int32_t t) const {
    Segment segment;
    if (m_map.empty()) return segment;
    const auto next = m_map.upper_bound(t);
    if (next == m_map.end()) {
      segment.held = &std::prev(next)->second;
      return segment;
    }
    if (next == m_map.begin()) {
      segment.held = &next->second;
      return segment;
    }
    const auto previous = std::prev(next);
    const int32_t start = previous->first + previous->second.hold;
    if (start == next->first || t <= start || start + kShortestMove >= next->first) {
      segment.held = &previous->second;
      return segment;
    }
    segment.p1 = &previous->second;
    segment.p2 = &next->second;
    segment.p0 = previous == m_map.begin() ? segment.p1 : &std::prev(previous)->second;
    const auto afterNext = std::next(next);
    segment.p3 = afterNext == m_map.end() ? segment.p2 : &afterNext->second;
    segment.start = start;
    segment.end = next->first;
    return segment;
  }

 private:
  typename Map::const_iterator FindCovering(int32_t t) const {
    const auto after = m_map.upper_bound(t);
    if (after == m_map.begin()) return m_map.end();
    const auto last = std::prev(after);
    return last->first == t || t < last->first + last->second.hold ? last : m_map.end();
  }
  typename Map::iterator FindCovering(int32_t t) {
    const auto found = std::as_const(*this).FindCovering(t);
    return m_map.erase(found, found);
  }

  Map m_map;
};
