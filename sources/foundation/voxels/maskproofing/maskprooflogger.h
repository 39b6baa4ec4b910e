#pragma once
// MaskProofLogger: the log of one mask proofreading session at a time. Each
// merge of two mask regions and each deletion of a region becomes a line of
// a comma-separated file "<name>.csv" in the Velquor folder of the user's
// documents folder; the end of the session adds the totals and the time
// spent while running (pauses do not count).
//
// Lines: "<UTC %Y-%m-%dT%TZ>,BEGIN,<regions>", "...,MERGE,<a>,<b>",
// "...,DELETE,<id>", then "...,END,<regions>", "...,TOTAL MERGE,<n>",
// "...,TOTAL DELETE,<n>", "...,TOTAL ADD,<n>" and
// "...,TOTAL DURATION,<seconds %f>", each ending in "\n" only, each with its
// own time stamp. TOTAL ADD counts the regions added: each merge and each
// deletion removes one, so it is end + merges + deletes - begin.
//
// States: idle (2) -> BeginSession -> running (0) <-> paused (1) ->
// EndSession -> idle. Merges and deletions are logged while paused too.
// Refusals return false, are logged and change nothing. The totals of the
// last session stay readable until the next begins.
//
// The clock is injectable (seconds); the default is the system clock.
// Thread: the main thread (the ROI menu and the mask editor); no lock.
#include <cstdint>
#include <functional>
#include <string>

#include "nqframework/nqfilesystem/nqfilehandle.h"

class MaskProofLogger {
 public:
  enum SessionState : int32_t { kRunning = 0, kPaused = 1, kIdle = 2 };
  using Clock = std::function<int64_t()>;

  MaskProofLogger();
  explicit MaskProofLogger(Clock clock);

  // Opens (creates or empties) `name` + ".csv" and writes the begin line.
  bool BeginSession(const std::string& name, uint16_t regionCount);
  bool LogMerge(uint16_t first, uint16_t second);
  bool LogDelete(uint16_t maskId);
  bool PauseSession();
  bool UnpauseSession();
  // Writes the end and total lines, flushes and closes the file. False
  // (logged) also when a line of the session or the flush could not be
  // written: the log is then incomplete, though the session has ended.
  bool EndSession(uint16_t regionCount);

  // Seconds of running time so far (0 when idle).
  double GetSessionDuration() const;
  int32_t GetSessionState() const { return m_state; }
  int32_t GetTotalMerges() const { return m_totalMerges; }
  int32_t GetTotalDeletes() const { return m_totalDeletes; }
  int32_t GetTotalAdds() const { return m_totalAdds; }

 private:
  bool HasOpenFile() const { return m_file.Valid(); }
  // One time-stamped line; a failed write is remembered for EndSession.
  void WriteLine(const std::string& fields);

  NQ::FileHandle m_file;
  double m_accumulatedSeconds = 0.0;
  int64_t m_startTime = 0;
  int64_t m_endTime = 0;
  int32_t m_state = kIdle;
  int32_t m_initialCount = 0;
  int32_t m_totalMerges = 0;
  int32_t m_totalDeletes = 0;
  int32_t m_totalAdds = 0;
  bool m_writeFailed = false;
  Clock m_clock;
};
