#pragma once
// DashboardSink: what the unattended reports of the VR selector send to the
// classroom dashboard. The cloud XR concierge is the engine's one; tests
// record the calls instead.
//
// Thread: render thread (the selector's frame update).
#include <cstdint>
#include <string>

class DashboardSink {
 public:
  virtual ~DashboardSink() = default;

  virtual void ReportFingerprint() = 0;
  // 0 "Launching", 1 "Ready", 2 "Active", any other "Stale".
  virtual void ReportServerStatus(int32_t status) = 0;
  virtual void ReportPresentationStatus(const std::string& identifier, const std::string& classCode,
                                        int32_t status, const std::string& narrationName, float position,
                                        float duration, const std::string& projectName, int32_t connected) = 0;
  virtual void PullCommands(const std::string& identifier) = 0;
  virtual void SetKey(const std::string& key) = 0;
  virtual void SetReportToDashboard(bool report) = 0;
  virtual int32_t GetLastPresentationStatus() const = 0;
};
