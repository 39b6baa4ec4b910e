#pragma once
// BatchingChoice: which of two ways of drawing the same blocks the next
// frame uses, grouped (sibling blocks marched as one box by one draw) or
// one draw a block, from how long the frames drawn each way took. Which
// is faster depends on the machine (how many rasteriser threads share how
// many cores, how busy they are) and on the view (how many waves each way
// takes), so it is measured, not fixed.
//
// The way chosen is drawn, and now and then a trial frame the other way:
// every other frame until kPairs trials have been timed, then every
// kTrialInterval frames, so that a change of view or of load is followed.
// A trial is paired with the frame of the chosen way just before it, the
// view and the machine's load being nearly the same for the two; the
// choice goes over to the other way when the median of the latest kPairs
// pairs' ratios (trial time over chosen time) is below 1. Work elsewhere
// on the machine slows single frames, which a median of pairs outvotes.
// The first time of each way is not counted: that frame builds the way's
// programs. Both ways give the same picture; only the time differs.
//
// Plain values; any thread.
#include <array>
#include <cstddef>

class BatchingChoice {
 public:
  static constexpr unsigned kTrialInterval = 30;
  static constexpr size_t kPairs = 3;

  // Whether the next frame is drawn grouped; counts it as drawn.
  bool NextFrameGrouped();
  // A frame drawn grouped (or not) took `milliseconds`.
  void Record(bool grouped, double milliseconds);
  bool ChoosesGrouped() const { return m_grouped; }
  // The median of the latest pairs' ratios, trial time over chosen time
  // (above 1: the way chosen is the faster); 0 before the first pair.
  double MedianTrialRatio() const;

 private:
  bool m_grouped = true;
  bool m_seen[2] = {false, false};
  // The latest counted time of the way chosen; negative while there is none.
  double m_chosenMilliseconds = -1.0;
  std::array<double, kPairs> m_ratios{};
  size_t m_ratioCount = 0;
  size_t m_nextRatio = 0;
  unsigned m_framesSinceTrial = 0;
};
