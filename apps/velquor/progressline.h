#pragma once
// ProgressLine: a running conversion's progress on standard output. On a
// terminal one line is rewritten in place with the percentage, the
// throughput and the time left; on a pipe or file a line is printed each
// time another 10% is done, so that logs stay short.
//
// One thread; the owner calls Update as often as it likes.
#include <chrono>
#include <cstdint>

class ProgressLine {
 public:
  // `totalBytes`: the source's bytes, for the throughput (0: unknown).
  ProgressLine(bool terminal, uint64_t totalBytes);
  void Update(float percentage);
  // Ends the updating line on a terminal.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;

  // " 85.3 MB/s, 12 s left" from the time taken so far.
  void PrintRate(float percentage) const;

  bool m_terminal;
  uint64_t m_totalBytes;
  Clock::time_point m_start;
  int m_lastDecile = -1;
  bool m_printed = false;
};
