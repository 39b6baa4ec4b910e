#pragma once
// SeekBarMapping: the arithmetic between the podium's seek bar and the
// playback time, on a plain view of what plays, so that it needs neither
// the presentation manager nor the narration player.
//
// A presentation's items each own a segment of the bar (start and end as
// fractions 0 to 1 of its width): a narration item a share of the free
// width in proportion to its duration, a learning-module item a tick of
// fixed width; 3-point separators lie between the items. A lone narration
// maps the bar linearly onto its duration.
//
// Zero durations never divide: a narration of duration 0 maps every time
// to position 0 and every position to time 0, narration items whose
// durations add up to 0 get zero-width segments, and a presentation with
// neither narrations nor learning modules gets ticks of the default width.
//
// Pure arithmetic; any thread.
#include <string>
#include <utility>
#include <vector>

class SeekBarMapping {
 public:
  // Item kinds of a presentation, in playing order.
  static constexpr int kNarrationItem = 0;
  static constexpr int kLearningModuleItem = 1;
  // Points between two items, and the tick width beside narrations.
  static constexpr float kSeparatorPoints = 3.0f;
  static constexpr int kDefaultTickPoints = 30;
  // The item of a position past the bar's end, and its time.
  static constexpr int kPastEndItem = -1;
  static constexpr float kPastEndSeconds = 3.4028235e38f;
  // Where a time past the presentation's narrations sits on the bar.
  static constexpr float kPastNarrationsPosition = 0.99f;

  // What plays: a presentation (its item kinds and the durations of its
  // narration items, in order), else a narration (its duration), else
  // nothing.
  struct PlaybackView {
    bool presenting = false;
    bool narrating = false;
    std::vector<int> itemKinds;
    std::vector<float> narrationDurations;
    float narrationDuration = 0.0f;
  };
  using Segment = std::pair<float, float>;
  // A presentation's segments on a bar 2 × halfWidth points long, one per
  // item ((0, 0) for kinds without one), and the left edges (points) of
  // the learning-module ticks and of the separators.
  struct Layout {
    std::vector<Segment> segments;
    std::vector<float> tickLefts;
    std::vector<float> separatorLefts;
    int tickPoints = kDefaultTickPoints;
  };

  static Layout LayOut(const PlaybackView& view, float halfWidth);
  // (item, seconds) of a bar position; a position past 1 gives
  // (kPastEndItem, kPastEndSeconds), one below 0 reads as 0, and one on the
  // separator before an item is that item's start.
  static std::pair<int, float> PositionToTime(const PlaybackView& view, const std::vector<Segment>& segments,
                                              float position);
  static float TimeToPosition(const PlaybackView& view, const std::vector<Segment>& segments, float seconds);
  // "m:ss"; whole seconds as given (the caller rounds or truncates).
  static std::string FormatMinutes(int seconds);

 private:
  static int CountKind(const PlaybackView& view, int kind);
  static float TotalNarrationSeconds(const PlaybackView& view);
};
