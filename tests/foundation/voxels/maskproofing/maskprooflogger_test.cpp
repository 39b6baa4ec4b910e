// The mask proofreading log: its lines and totals, the running time under a
// fake clock, the refusals, and a log whose bytes could not be written.
#include "foundation/voxels/maskproofing/maskprooflogger.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace {

// Runs a MaskProofLogger through whole sessions and reads back the CSV file it leaves in the
// redirected documents folder. The logger takes its time from m_now through a lambda, so a test
// moves the clock by adding seconds between calls and durations come out exact. LogText returns
// the raw bytes and Records drops the stamps, which leaves lines that can be compared literally.
// Refusals show in the return values and in the messages m_log captures.
class MaskProofLoggerTest : public testing::Test {
 protected:
  std::string LogText(const std::string& name) const {
    // Binary mode keeps any carriage return in the text, which the check for '\r' relies on. A
    // file that cannot be opened reads as an empty string.
    std::ifstream file((m_folders.Documents() / (name + ".csv")).string(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Each line without its time stamp.
  std::vector<std::string> Records(const std::string& name) const {
    std::vector<std::string> records;
    std::stringstream text(LogText(name));
    // Only the first comma is cut at, so the stamp goes and "MERGE,3,4" stays whole. A line
    // without a comma is kept entire, because npos + 1 wraps to 0.
    std::string line;
    while (std::getline(text, line)) records.push_back(line.substr(line.find(',') + 1));
    return records;
  }

  // Declared ahead of m_logger, so the redirection is in place before the logger is built and
  // outlasts it.
  testing_support::RedirectedUserFolders m_folders;
  testing_support::LogCapture m_log;
  int64_t m_now = 1000;
  MaskProofLogger m_logger{[this] { return m_now; }};
};

TEST_F(MaskProofLoggerTest, ASessionLogsEveryEventThenTheTotals) {
  ASSERT_TRUE(m_logger.BeginSession("session", 10));
  m_now += 5;
  EXPECT_TRUE(m_logger.LogMerge(3, 4));
  EXPECT_TRUE(m_logger.LogMerge(5, 6));
  EXPECT_TRUE(m_logger.LogDelete(7));
  EXPECT_TRUE(m_logger.LogMerge(8, 65535));
  EXPECT_TRUE(m_logger.LogDelete(9));
  m_now += 7;
  ASSERT_TRUE(m_logger.EndSession(9));
  // The expected adds follow from the two counts: 10 less 3 merges and 2 deletes leaves 5, and
  // ending at 9 takes 4 more. The duration is 5 + 7 seconds.
  EXPECT_EQ(Records("session"),
            (std::vector<std::string>{"BEGIN,10", "MERGE,3,4", "MERGE,5,6", "DELETE,7", "MERGE,8,65535", "DELETE,9",
                                      "END,9", "TOTAL MERGE,3", "TOTAL DELETE,2", "TOTAL ADD,4",
                                      "TOTAL DURATION,12.000000"}));
  // Totals stay readable after the end, although the state is idle again.
  EXPECT_EQ(m_logger.GetTotalAdds(), 4);
  EXPECT_EQ(m_logger.GetSessionState(), MaskProofLogger::kIdle);
  const std::string text = LogText("session");
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z,BEGIN,10\n")));
}

// Only running spans count: a pause of 100 s adds nothing, and a session
// ended while paused reports what ran before the pause. A merge while
// paused is still written and counted.
TEST_F(MaskProofLoggerTest, PausesStopTheClockButNotTheLog) {
  ASSERT_TRUE(m_logger.BeginSession("paused", 2));
  m_now += 3;
  ASSERT_TRUE(m_logger.PauseSession());
  m_now += 100;
  EXPECT_DOUBLE_EQ(m_logger.GetSessionDuration(), 3.0);
  EXPECT_TRUE(m_logger.LogMerge(1, 2));
  ASSERT_TRUE(m_logger.UnpauseSession());
  m_now += 4;
  EXPECT_DOUBLE_EQ(m_logger.GetSessionDuration(), 7.0);
  ASSERT_TRUE(m_logger.PauseSession());
  m_now += 50;
  ASSERT_TRUE(m_logger.EndSession(1));
  const std::vector<std::string> records = Records("paused");
  // Index 1 directly follows BEGIN, so the pause before this merge wrote no line of its own.
  EXPECT_EQ(records[1], "MERGE,1,2");
  EXPECT_EQ(records.back(), "TOTAL DURATION,7.000000");
  EXPECT_EQ(m_logger.GetTotalMerges(), 1);
  // Ending clears the running time, while the merge total above survives.
  EXPECT_DOUBLE_EQ(m_logger.GetSessionDuration(), 0.0);
}

TEST_F(MaskProofLoggerTest, RefusalsAreLoggedAndChangeNothing) {
  EXPECT_FALSE(m_logger.LogMerge(1, 2));
  EXPECT_FALSE(m_logger.LogDelete(1));
  EXPECT_FALSE(m_logger.PauseSession());
  EXPECT_FALSE(m_logger.UnpauseSession());
  EXPECT_FALSE(m_logger.EndSession(0));
  ASSERT_TRUE(m_logger.BeginSession("first", 4));
  EXPECT_FALSE(m_logger.BeginSession("second", 4));
  // A running session that is not paused refuses this just as an idle logger does.
  EXPECT_FALSE(m_logger.UnpauseSession());
  EXPECT_TRUE(m_logger.LogDelete(2));
  ASSERT_TRUE(m_logger.EndSession(3));
  EXPECT_FALSE(m_logger.EndSession(3));
  EXPECT_EQ(m_logger.GetTotalDeletes(), 1);
  // The refused second begin neither replaced the first file nor opened one of its own.
  EXPECT_EQ(Records("first").front(), "BEGIN,4");
  EXPECT_FALSE(boost::filesystem::exists(m_folders.Documents() / "second.csv"));
  for (const char* message :
       {"Could not log MERGE; no session is currently running.", "Could not log DELETE; no session is currently running.",
        "Could not pause MaskProofLogger session; no session is currently running.",
        "Could not unpause MaskProofLogger session; no session is currently paused.",
        "Could not end MaskProofLogger session; no session is currently running.",
        "Could not begin MaskProofLogger session; another session is already running."}) {
    EXPECT_TRUE(m_log.Contains(message)) << message;
  }
}

// Lines are buffered until the end; a storage that refuses the write there
// must not be reported as a finished log.
TEST_F(MaskProofLoggerTest, ALogThatCouldNotBeWrittenEndsFalse) {
  testing_support::FaultStorage faults(NQ::Storage::Disk());
  const NQ::ScopedStorage scoped(faults);
  // BeginSession and LogMerge still succeed below, so the first write, the one that fails, happens
  // inside EndSession.
  faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1);
  ASSERT_TRUE(m_logger.BeginSession("lost", 1));
  EXPECT_TRUE(m_logger.LogMerge(1, 2));
  EXPECT_FALSE(m_logger.EndSession(1));
  // A failed end still leaves the session closed.
  EXPECT_EQ(m_logger.GetSessionState(), MaskProofLogger::kIdle);
  EXPECT_TRUE(m_log.Contains("could not be written completely"));
}

}  // namespace
