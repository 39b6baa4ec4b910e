#pragma once
// DashboardReporter: the timers of the VR selector's unattended reports to
// the classroom dashboard. In cloud mode (the selector binds SteamVR
// automatically) the server status goes out every 35 s, the fingerprint
// instead at the first turn, and "Stale" once 1200 s have passed without a
// headset session change; the presentation status every 10 s, and the
// queued commands are pulled every 5 s after the first 35-s turn, all with
// the storage user's identifier. Otherwise, while the selector reports to
// the dashboard, the presentation status goes out every 10 s and commands
// are pulled every 5 s without an identifier.
//
// Nothing on this platform ends a SteamVR monitor at the first turn; the
// fingerprint is reported all the same.
//
// Thread: render thread (the selector's frame update). The sink and the
// facts are borrowed; the sink must outlive the reporter or be unset.
#include <cstdint>
#include <functional>
#include <string>

class DashboardSink;

class DashboardReporter {
 public:
  static constexpr float kServerStatusSeconds = 35.0f;
  static constexpr float kPresentationSeconds = 10.0f;
  static constexpr float kPullSeconds = 5.0f;
  static constexpr float kStaleSeconds = 1200.0f;

  // What the reports carry, read when they go out.
  struct Facts {
    std::string identifier;  // the storage user's
    std::string adminId;     // the signed-in administrator's
    std::string presentationName;
    float position = 0.0f;
    float duration = 0.0f;
    std::string projectName;
  };
  // The selector's side of one frame.
  struct Mode {
    bool autoBind = false;
    bool reportToDashboard = false;
    // The selector is in the SteamVR state (cloud mode's headset).
    bool inSteamVR = false;
    // A headset view is active (Oculus or SteamVR).
    bool inHeadset = false;
    // The headset's session changed since the previous frame.
    bool sessionEnded = false;
  };

  void SetSink(DashboardSink* sink) { m_sink = sink; }
  void SetFacts(std::function<Facts()> facts) { m_facts = std::move(facts); }

  // Adds the frame time to the timers and sends what is due.
  void Update(float seconds, const Mode& mode);

 private:
  void UpdateCloud(float seconds, const Mode& mode);
  void UpdateReporting(float seconds, const Mode& mode);
  void ReportPresentation(const Facts& facts, const std::string& identifier, const std::string& classCode,
                          int32_t connected);
  Facts ReadFacts() const { return m_facts ? m_facts() : Facts(); }

  DashboardSink* m_sink = nullptr;
  std::function<Facts()> m_facts;
  float m_reportTimer = 0.0f;
  float m_statusTimer = 0.0f;
  float m_pullTimer = 0.0f;
  float m_idleTimer = 0.0f;
  bool m_fingerprintReported = false;
};
