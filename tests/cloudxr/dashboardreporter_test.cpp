/*
 * Drives a DashboardReporter through simulated frames and checks which dashboard calls it makes,
 * and when. The fixture's sink is both the recorder and the clock: RunUntil advances its time,
 * then calls Update, and calls the reporter makes on the sink come back as text lines stamped with
 * that time. Tests compare the whole list where order and absence matter, and search it for single
 * lines over long runs. The clock carries on from one RunUntil to the next within a test.
 */
#include "cloudxr/dashboardreporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cloudxr/dashboardsink.h"

namespace {

// Every call as one line, stamped with the reporter's clock.
class RecordingSink : public DashboardSink {
 public:
  void ReportFingerprint() override { Record("fingerprint"); }
  void ReportServerStatus(int32_t status) override { Record("status " + std::to_string(status)); }
  void ReportPresentationStatus(const std::string& identifier, const std::string& classCode, int32_t status,
                                const std::string& name, float position, float duration, const std::string& project,
                                int32_t connected) override {
    Record("presentation " + identifier + "|" + classCode + "|" + std::to_string(status) + "|" + name + "|" +
           std::to_string(static_cast<int>(position)) + "|" + std::to_string(static_cast<int>(duration)) + "|" +
           project + "|" + std::to_string(connected));
  }
  void PullCommands(const std::string& identifier) override { Record("pull " + identifier); }
  void SetKey(const std::string& key) override { Record("key " + key); }
  void SetReportToDashboard(bool) override {}
  // This fixed 2 is the third field of the expected presentation lines.
  int32_t GetLastPresentationStatus() const override { return 2; }

  float now = 0.0f;
  std::vector<std::string> calls;

 private:
  // The cast drops fractions, so a call at 10.5 s would also read "10".
  void Record(const std::string& call) { calls.push_back(std::to_string(static_cast<int>(now)) + " " + call); }
};

class DashboardReporterTest : public testing::Test {
 protected:
  void SetUp() override {
    m_reporter.SetSink(&m_sink);
    m_reporter.SetFacts([] {
      DashboardReporter::Facts facts;
      // The two ids show up only in the cloud mode lines; plain reporting leaves both fields
      // empty.
      facts.identifier = "user-7";
      facts.adminId = "admin-7";
      facts.presentationName = "Cells";
      facts.position = 3.0f;
      facts.duration = 60.0f;
      facts.projectName = "Brain";
      return facts;
    });
  }

  // Frames of `step` seconds until the clock reads `until`.
  void RunUntil(float until, float step, const DashboardReporter::Mode& mode) {
    // A frame that ends exactly at `until` still runs. Steps of 0.5, 1 and 5 add up exactly in a
    // float, so no final frame is lost to rounding.
    while (m_sink.now + step <= until) {
      m_sink.now += step;
      m_reporter.Update(step, mode);
    }
  }

  // Matches the full line, stamp included, but says nothing of order or repeats.
  bool Sent(const std::string& call) const {
    return std::find(m_sink.calls.begin(), m_sink.calls.end(), call) != m_sink.calls.end();
  }

  // Declared before the reporter, so it is destroyed after it and the reporter's pointer never
  // outlives it.
  RecordingSink m_sink;
  DashboardReporter m_reporter;
};

TEST_F(DashboardReporterTest, ReportingSendsTheStatusEveryTenSecondsAndPullsEveryFive) {
  DashboardReporter::Mode mode;
  mode.reportToDashboard = true;
  // Gives the trailing 1 in the expected lines; the cloud test leaves it unset and gets 0.
  mode.inHeadset = true;
  RunUntil(30.0f, 0.5f, mode);
  const std::vector<std::string> expected = {
      "5 pull ",
      "10 presentation ||2|Cells|3|60|Brain|1",
      "10 pull ",
      "15 pull ",
      "20 presentation ||2|Cells|3|60|Brain|1",
      "20 pull ",
      "25 pull ",
      "30 presentation ||2|Cells|3|60|Brain|1",
      "30 pull ",
  };
  // Equality also proves that no fingerprint, server status or key was sent.
  EXPECT_EQ(m_sink.calls, expected);
}

TEST_F(DashboardReporterTest, CloudModeAnnouncesTheFingerprintFirstThenServerStatuses) {
  DashboardReporter::Mode mode;
  mode.autoBind = true;
  mode.reportToDashboard = true;  // cloud mode takes precedence
  RunUntil(45.0f, 5.0f, mode);
  // Pulls start only after the fingerprint at 35 s, hence none at 5 to 35.
  const std::vector<std::string> expected = {
      "10 presentation user-7|admin-7|2|Cells|3|60|Brain|0",
      "20 presentation user-7|admin-7|2|Cells|3|60|Brain|0",
      "30 presentation user-7|admin-7|2|Cells|3|60|Brain|0",
      "35 fingerprint",
      "40 presentation user-7|admin-7|2|Cells|3|60|Brain|0",
      "40 pull user-7",
      "45 pull user-7",
  };
  EXPECT_EQ(m_sink.calls, expected);

  m_sink.calls.clear();
  RunUntil(70.0f, 5.0f, mode);
  // Server statuses follow the fingerprint in steps of 35 s: 70, 105, and so on to 1190 (34 x 35)
  // and 1225 (35 x 35), the first one past 1200 s.
  EXPECT_TRUE(Sent("70 status 1"));  // Ready outside SteamVR
  mode.inSteamVR = true;
  RunUntil(105.0f, 5.0f, mode);
  EXPECT_TRUE(Sent("105 status 2"));  // Active
  RunUntil(1225.0f, 5.0f, mode);
  EXPECT_TRUE(Sent("1190 status 2"));
  EXPECT_TRUE(Sent("1225 status 3"));  // Stale: no session change for 1200 s

  // A session change restarts the idle time and drops the key.
  mode.sessionEnded = true;
  // Needed for front() below to see the first call of the next frame.
  m_sink.calls.clear();
  // Exactly one 5 s frame, from 1225 to 1230, sees sessionEnded set.
  RunUntil(1230.0f, 5.0f, mode);
  EXPECT_EQ(m_sink.calls.front(), "1230 key ");
  mode.sessionEnded = false;
  RunUntil(1260.0f, 5.0f, mode);
  // Only 30 s after the session change, so 2 again instead of 3.
  EXPECT_TRUE(Sent("1260 status 2"));
}

TEST_F(DashboardReporterTest, NothingIsSentOutsideTheUnattendedModesOrWithoutASink) {
  RunUntil(60.0f, 1.0f, DashboardReporter::Mode());
  DashboardReporter::Mode reporting;
  reporting.reportToDashboard = true;
  m_reporter.SetSink(nullptr);
  // The clock still advances, as RunUntil moves the fixture's sink itself, attached or not.
  RunUntil(120.0f, 1.0f, reporting);
  EXPECT_TRUE(m_sink.calls.empty());
}

}  // namespace
