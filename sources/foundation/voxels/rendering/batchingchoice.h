#pragma once
// BatchingChoice: which of two ways of drawing the same blocks the next
// frame uses, grouped (sibling blocks marched as one box by one draw) or
// one draw a block, from how long the frames drawn each way took. Which
// is faster depends on the machine (how many rasteriser threads share how
// many cores, how busy they are) and on the view (how many waves each way
// takes), so it is measured, not fixed: each way is drawn first, then the
// faster of their latest times, the other drawn again every
// kTrialInterval frames so that a change of view or of load is followed.
// The first time of each way is not counted: that frame builds the way's
// programs. Both ways give the same picture; only the time differs.
//
// Plain values; any thread.
class BatchingChoice {
 public:
  static constexpr unsigned kTrialInterval = 30;

  // Whether the next frame is drawn grouped; counts it as drawn.
  bool NextFrameGrouped();
  // A frame drawn grouped (or not) took `milliseconds`.
  void Record(bool grouped, double milliseconds);
  // The latest counted time of the way; negative while there is none.
  double LatestMilliseconds(bool grouped) const { return m_latest[grouped ? 1 : 0]; }

 private:
  double m_latest[2] = {-1.0, -1.0};
  bool m_seen[2] = {false, false};
  unsigned m_framesSinceTrial = 0;
};
