#pragma once
// GpuTimer: how long the GL took over a stretch of commands, from two
// timestamps taken where the commands before them have been carried out,
// read back later without waiting (a frame after, typically), so that
// timing a frame never stalls it. One stretch is timed at a time: a Start
// while the last result has not been read starts nothing.
//
// Render thread only, with the GL context current; the queries are made on
// the first Start and deleted with the object.
#include <optional>

class GpuTimer {
 public:
  GpuTimer() = default;
  ~GpuTimer();
  GpuTimer(const GpuTimer&) = delete;
  GpuTimer& operator=(const GpuTimer&) = delete;

  // False when a stretch is still being timed or read (nothing started).
  bool Start();
  // Ends the stretch begun by the last successful Start.
  void Stop();
  // The milliseconds of the stretch once the GL has them, once; nothing
  // while they are not there yet or no stretch was stopped.
  std::optional<double> TakeResult();

 private:
  unsigned m_queries[2] = {0, 0};
  bool m_running = false;
  bool m_pending = false;
};
