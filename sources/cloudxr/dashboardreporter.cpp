/*
 * Paces the dashboard reports by adding up frame times and calls the sink when a period is
 * reached. Update picks one of two modes per frame, and cloud binding wins when both are set. The
 * modes share the report and pull timers, so a switch carries on from the time already gathered.
 */
#include "cloudxr/dashboardreporter.h"

#include "cloudxr/dashboardsink.h"

namespace {

// Adds `seconds`; true (and restarted) when `period` has been reached.
bool DashboardTimerDue(float& timer, float seconds, float period) {
  // Time beyond the period is dropped: 4.9 s plus a 0.3 s frame fires a 5 s timer and restarts it
  // at 0, not 0.2. A long frame thus fires once.
  timer += seconds;
  if (timer < period) return false;
  timer = 0.0f;
  return true;
}

enum DashboardServerStatus : int32_t { kServerReady = 1, kServerActive = 2, kServerStale = 3 };

}  // namespace

void DashboardReporter::Update(float seconds, const Mode& mode) {
  // No time is gathered without a sink, and the methods below rely on this check.
  if (m_sink == nullptr) return;
  if (mode.autoBind) {
    UpdateCloud(seconds, mode);
  } else if (mode.reportToDashboard) {
    UpdateReporting(seconds, mode);
  }
}

void DashboardReporter::ReportPresentation(const Facts& facts, const std::string& identifier,
                                           const std::string& classCode, int32_t connected) {
  m_sink->ReportPresentationStatus(identifier, classCode, m_sink->GetLastPresentationStatus(), facts.presentationName,
                                   facts.position, facts.duration, facts.projectName, connected);
}

void DashboardReporter::UpdateCloud(float seconds, const Mode& mode) {
  const bool statusDue = DashboardTimerDue(m_statusTimer, seconds, kServerStatusSeconds);
  const bool reportDue = DashboardTimerDue(m_reportTimer, seconds, kPresentationSeconds);
  // The pull timer stands still until the fingerprint is out, because && skips the call.
  const bool pullDue = m_fingerprintReported && DashboardTimerDue(m_pullTimer, seconds, kPullSeconds);
  if (mode.inSteamVR && mode.sessionEnded) {
    m_idleTimer = 0.0f;
    m_sink->SetKey("");
  } else {
    m_idleTimer += seconds;
  }
  if (statusDue && !m_fingerprintReported) {
    m_fingerprintReported = true;
    m_sink->ReportFingerprint();
  } else if (statusDue) {
    // Stale outranks active. It goes out only on a status turn: with no reset, 1200 s falls
    // between the turns at about 1190 s and 1225 s, so the latter reports it.
    const int32_t status = m_idleTimer >= kStaleSeconds ? kServerStale : mode.inSteamVR ? kServerActive : kServerReady;
    m_sink->ReportServerStatus(status);
  }
  if (!reportDue && !pullDue) return;
  // Facts are read once, and only when something is due, so both calls carry the same identifier.
  const Facts facts = ReadFacts();
  if (reportDue) ReportPresentation(facts, facts.identifier, facts.adminId, 0);
  if (pullDue) m_sink->PullCommands(facts.identifier);
}

void DashboardReporter::UpdateReporting(float seconds, const Mode& mode) {
  const bool reportDue = DashboardTimerDue(m_reportTimer, seconds, kPresentationSeconds);
  const bool pullDue = DashboardTimerDue(m_pullTimer, seconds, kPullSeconds);
  if (reportDue) ReportPresentation(ReadFacts(), "", "", mode.inHeadset ? 1 : 0);
  if (pullDue) m_sink->PullCommands("");
}
