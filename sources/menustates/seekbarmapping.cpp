/*
 * Converts between playback time and place on the seek bar. LayOut divides the bar into one
 * segment per item; PositionToTime and TimeToPosition then walk those segments and add up
 * narration durations, so the segments must come from a layout of the same view. Kinds and
 * durations are separate lists, matched by a counter that moves on only at narration items. No
 * state is kept between calls.
 */
#include "menustates/seekbarmapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int SeekBarMapping::CountKind(const PlaybackView& view, int kind) {
  return static_cast<int>(std::count(view.itemKinds.begin(), view.itemKinds.end(), kind));
}

float SeekBarMapping::TotalNarrationSeconds(const PlaybackView& view) {
  float total = 0.0f;
  for (float duration : view.narrationDurations) total += duration;
  return total;
}

SeekBarMapping::Layout SeekBarMapping::LayOut(const PlaybackView& view, float halfWidth) {
  Layout layout;
  const float length = 2.0f * halfWidth;
  const int modules = CountKind(view, kLearningModuleItem);
  // With no narration to take the free width, the ticks share the whole bar: 306 points and 3
  // modules give (306 - 2 * 3) / 3 = 100 points each. The cast drops any fraction of a point.
  if (CountKind(view, kNarrationItem) == 0 && modules > 0) {
    layout.tickPoints = static_cast<int>((length - static_cast<float>(modules - 1) * kSeparatorPoints) /
                                         static_cast<float>(modules));
  }
  const auto items = static_cast<float>(view.itemKinds.size());
  // Example: 236 points for narration, module, narration of 10 s and 30 s leave 236 - 30 - 6 = 200
  // free, so the narrations get 50 and 150. They span points 0 to 50 and 86 to 236, with the tick
  // at 53 to 83.
  const float free = length - static_cast<float>(modules * layout.tickPoints) - (items - 1.0f) * kSeparatorPoints;
  const float total = TotalNarrationSeconds(view);
  const auto fraction = [length](float points) { return length > 0.0f ? points / length : 0.0f; };
  float offset = 0.0f;
  size_t narration = 0;
  for (size_t item = 0; item < view.itemKinds.size(); ++item) {
    // An item of another kind keeps (0, 0) but is still pushed, so that segment i stays item i.
    Segment segment{0.0f, 0.0f};
    if (view.itemKinds[item] == kNarrationItem) {
      // A narration without an entry in the durations counts as 0 seconds.
      const float duration = narration < view.narrationDurations.size() ? view.narrationDurations[narration] : 0.0f;
      const float width = total > 0.0f ? free * duration / total : 0.0f;
      segment = {fraction(offset), fraction(offset + width)};
      offset += width;
      ++narration;
    } else if (view.itemKinds[item] == kLearningModuleItem) {
      layout.tickLefts.push_back(offset);
      const auto tick = static_cast<float>(layout.tickPoints);
      segment = {fraction(offset), fraction(offset + tick)};
      offset += tick;
    }
    layout.segments.push_back(segment);
    if (item + 1 < view.itemKinds.size()) {
      layout.separatorLefts.push_back(offset);
      offset += kSeparatorPoints;
    }
  }
  return layout;
}

std::pair<int, float> SeekBarMapping::PositionToTime(const PlaybackView& view, const std::vector<Segment>& segments,
                                                     float position) {
  if (position > 1.0f) return {kPastEndItem, kPastEndSeconds};
  position = std::max(position, 0.0f);
  if (view.presenting) {
    float passed = 0.0f;
    size_t narration = 0;
    const size_t items = std::min(segments.size(), view.itemKinds.size());
    for (size_t item = 0; item < items; ++item) {
      const bool isNarration = view.itemKinds[item] == kNarrationItem;
      const float duration =
          isNarration && narration < view.narrationDurations.size() ? view.narrationDurations[narration] : 0.0f;
      const auto [start, end] = segments[item];
      // Takes the first segment that ends past the position. In the 236-point example, position
      // 0.5 is point 118 in item 2: 10 s passed plus (118 - 86) / 150 * 30 = 6.4 s gives (2,
      // 16.4). The seconds count from the first narration's start, not the item's.
      if (end > position) {
        // The separator before a narration is its start: a time before it
        // would lie in the narration before.
        const float into =
            isNarration && end > start ? std::max(0.0f, (position - start) / (end - start) * duration) : 0.0f;
        return {static_cast<int>(item), passed + into};
      }
      if (isNarration) {
        passed += duration;
        ++narration;
      }
    }
    // Position 1 normally ends here, as no segment ends beyond it: the last item with the sum of
    // all narrations.
    return {static_cast<int>(view.itemKinds.size()) - 1, passed};
  }
  if (view.narrating) return {0, view.narrationDuration * position};
  return {0, 0.0f};
}

float SeekBarMapping::TimeToPosition(const PlaybackView& view, const std::vector<Segment>& segments, float seconds) {
  if (view.presenting && !segments.empty()) {
    float begin = 0.0f;
    size_t narration = 0;
    const size_t items = std::min(segments.size(), view.itemKinds.size());
    for (size_t item = 0; item < items; ++item) {
      const auto [start, end] = segments[item];
      if (view.itemKinds[item] != kNarrationItem) {
        // A module takes no playback time, so it matches only the exact sum before it.
        // PositionToTime returns that same sum for a module, added in the same order, so the
        // equality holds for its results. Of adjacent modules the first one wins.
        if (begin == seconds) return start;
        continue;
      }
      const float duration = narration < view.narrationDurations.size() ? view.narrationDurations[narration] : 0.0f;
      ++narration;
      if (duration > 0.0f && seconds < begin + duration) return start + (seconds - begin) / duration * (end - start);
      begin += duration;
    }
    return kPastNarrationsPosition;
  }
  if (view.narrating) {
    if (view.narrationDuration <= 0.0f) return 0.0f;
    return std::clamp(seconds, 0.0f, view.narrationDuration) / view.narrationDuration;
  }
  return 0.0f;
}

std::string SeekBarMapping::FormatMinutes(int seconds) {
  char text[32];
  // Minutes do not roll over into hours: 3725 gives "62:05".
  std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  return text;
}
