/*
 * Writes a session's edits to a CSV file as they happen and keeps running counts for the closing
 * totals. Beginning a session opens the file and starts the timer, pausing moves the elapsed time
 * into an accumulator, and ending writes the totals before closing. The state and the open file
 * handle together decide which calls are accepted. Lines go through one writer that latches
 * failures, so a single log call still returns true and the loss is reported when the session
 * ends.
 */
#include "foundation/voxels/maskproofing/maskprooflogger.h"

#include <cstdio>
#include <ctime>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projectfileio/projectcreation.h"

namespace {

int64_t MaskProofSystemSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

MaskProofLogger::MaskProofLogger() : MaskProofLogger(MaskProofSystemSeconds) {}

MaskProofLogger::MaskProofLogger(Clock clock) : m_clock(std::move(clock)) {}

void MaskProofLogger::WriteLine(const std::string& fields) {
  const std::string line = ProjectIO::CurrentTimestamp() + "," + fields + "\n";
  if (!m_file.Write(line.data(), line.size())) m_writeFailed = true;
}

bool MaskProofLogger::BeginSession(const std::string& name, uint16_t regionCount) {
  if (m_state != kIdle || HasOpenFile()) {
    LOG_ERROR("Could not begin MaskProofLogger session; another session is already running.");
    return false;
  }
  m_file = NQ::FileSystem::OpenFile(name + ".csv", NQ::IFile::FILE_WRITE, NQ::Location::Documents);
  if (!HasOpenFile()) {
    m_file = NQ::FileHandle();
    LOG_ERROR("Could not open log file with name %s", name.c_str());
    return false;
  }
  // Cleared before the begin line is written, so a failure of that very line still counts at the
  // end.
  m_writeFailed = false;
  WriteLine("BEGIN," + std::to_string(regionCount));
  m_initialCount = regionCount;
  m_state = kRunning;
  m_startTime = m_clock();
  m_accumulatedSeconds = 0.0;
  m_totalMerges = 0;
  m_totalDeletes = 0;
  return true;
}

bool MaskProofLogger::LogMerge(uint16_t first, uint16_t second) {
  if (!HasOpenFile()) {
    LOG_ERROR("Could not log MERGE; no session is currently running.");
    return false;
  }
  WriteLine("MERGE," + std::to_string(first) + "," + std::to_string(second));
  m_totalMerges += 1;
  return true;
}

bool MaskProofLogger::LogDelete(uint16_t maskId) {
  if (!HasOpenFile()) {
    LOG_ERROR("Could not log DELETE; no session is currently running.");
    return false;
  }
  WriteLine("DELETE," + std::to_string(maskId));
  m_totalDeletes += 1;
  return true;
}

bool MaskProofLogger::PauseSession() {
  if (m_state != kRunning || !HasOpenFile()) {
    LOG_ERROR("Could not pause MaskProofLogger session; no session is currently running.");
    return false;
  }
  // Banks the stretch since the last start or resume: running from 100 to 130 and from 200 to 210
  // gives 30 + 10 = 40 seconds.
  m_accumulatedSeconds += static_cast<double>(m_clock() - m_startTime);
  m_state = kPaused;
  return true;
}

bool MaskProofLogger::UnpauseSession() {
  if (m_state != kPaused || !HasOpenFile()) {
    LOG_ERROR("Could not unpause MaskProofLogger session; no session is currently paused.");
    return false;
  }
  // Restarts the stretch from now, which leaves the pause out.
  m_startTime = m_clock();
  m_state = kRunning;
  return true;
}

double MaskProofLogger::GetSessionDuration() const {
  switch (m_state) {
    case kRunning:
      return static_cast<double>(m_clock() - m_startTime) + m_accumulatedSeconds;
    // The last stretch is already banked; adding the clock difference would count it twice, and
    // the pause too.
    case kPaused:
      return m_accumulatedSeconds;
    case kIdle:
      return 0.0;
    default:
      LOG_WARNING("Encountered unknown session state in MaskProofLogger::GetSessionDuration().");
      return 0.0;
  }
}

bool MaskProofLogger::EndSession(uint16_t regionCount) {
  if (m_state == kIdle || !HasOpenFile()) {
    LOG_ERROR("Could not end MaskProofLogger session; no session is currently running.");
    return false;
  }
  WriteLine("END," + std::to_string(regionCount));
  WriteLine("TOTAL MERGE," + std::to_string(m_totalMerges));
  WriteLine("TOTAL DELETE," + std::to_string(m_totalDeletes));
  // From 10 regions, 2 merges and 1 deletion leave 7; ending with 9 gives 9 + 2 + 1 - 10 = 2
  // added.
  m_totalAdds = static_cast<int32_t>(regionCount) + m_totalMerges + m_totalDeletes - m_initialCount;
  WriteLine("TOTAL ADD," + std::to_string(m_totalAdds));
  char duration[64];
  // Must come before the state turns idle, as the duration is then 0.
  std::snprintf(duration, sizeof duration, "TOTAL DURATION,%f", GetSessionDuration());
  WriteLine(duration);
  m_file.Flush();
  // A disk file fails every write after a failed flush: an empty write
  // asks whether the buffered lines reached the file.
  const bool complete = !m_writeFailed && m_file.Write("", 0);
  // Read while the handle still holds the file, for the error message after it is replaced.
  const std::string path = m_file.GetPath().string();
  m_file.Close();
  m_file = NQ::FileHandle();
  m_state = kIdle;
  m_endTime = m_clock();
  if (!complete) {
    LOG_ERROR("The mask proofreading log %s could not be written completely.", path.c_str());
    return false;
  }
  return true;
}
