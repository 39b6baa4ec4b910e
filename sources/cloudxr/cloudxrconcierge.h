#pragma once
// CloudXRConcierge: the client of the classroom dashboard for machines that
// serve VR sessions. It lists the hardware classes this machine is enrolled
// in and joins one, reports the server's state, the playing presentation
// and the machine's fingerprint, and pulls the commands the dashboard
// queued for this machine and runs them through the remote-command
// factory. It also keeps a few values for the host (a key, the class user,
// the last error message).
//
// The cloud and concierge addresses are the settings "cloudBaseUrl" and
// "conciergeBaseUrl"; the machine is named by its first network interface's
// hardware address and its computer name.
//
// Threads: GetEnrolledClasses and JoinClass block their caller until the
// reply is in. Reports and pulls return at once; a pull's reply hands its
// commands to a task on the process-wide TaskManager, which waits for each
// (they do their work on the render thread) while no further pull is sent.
// The texts are guarded by one lock and the flags are atomic, so any
// thread may read them.
//
// Ownership: the Core owns one; hosts may make their own with a Core that
// outlives it. Destroying it waits for commands under way (each wait ends
// at once then).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloudxr/dashboardsink.h"

class Core;
class RemoteCommand;

class CloudXRConcierge : public DashboardSink {
 public:
  static constexpr const char* kCloudBaseSetting = "cloudBaseUrl";
  static constexpr const char* kConciergeBaseSetting = "conciergeBaseUrl";
  enum PresentationStatus : int32_t { Completed = 0, Playing = 1, Paused = 2, Stopped = 3 };
  // Makes the remote command of a type (RemoteCommandType); null for none.
  using CommandFactory = std::function<std::shared_ptr<RemoteCommand>(int32_t type)>;

  // Reads the machine address and takes the fingerprint from `core` (may be
  // null). Commands come from the remote-command factory acting on `core`,
  // or from `factory`.
  explicit CloudXRConcierge(Core* core);
  CloudXRConcierge(Core* core, CommandFactory factory);
  ~CloudXRConcierge() override;
  CloudXRConcierge(const CloudXRConcierge&) = delete;
  CloudXRConcierge& operator=(const CloudXRConcierge&) = delete;

  // The dashboard's address: the cloud base.
  static std::string GetDashboardAddress();

  // "<class id>:<class name>" for each hardware class of this machine; none
  // on any reply but 200. Blocks.
  std::vector<std::string> GetEnrolledClasses();
  // Joins the class when the reply's "success" is true (or a non-zero
  // number); otherwise the machine is not joined and has no class code.
  // Blocks.
  bool JoinClass(const std::string& classId);
  // Asks for the commands queued for `identifier` (the machine address when
  // empty) and runs them in order. Nothing is sent without an identifier
  // while no class is joined, nor while commands of an earlier pull run.
  void PullCommands(const std::string& identifier = "") override;
  void ReportFingerprint() override;
  void ReportServerStatus(int32_t status) override;
  // Sends nothing without an identifier while no class is joined.
  void ReportPresentationStatus(const std::string& identifier, const std::string& classCode, int32_t status,
                                const std::string& narrationName, float position, float duration,
                                const std::string& projectName, int32_t connected) override;

  void SetErrorMessage(const std::string& message);
  std::string GetErrorMessage() const;
  void SetKey(const std::string& key) override;
  std::string GetKey() const;
  void SetHardwareClassUser(const std::string& userId, const std::string& userName);
  // The class of the last successful join; "" when not joined.
  std::string GetHardwareClassCode() const;
  bool GetHasJoinedClass() const { return m_hasJoinedClass.load(); }
  void SetReportToDashboard(bool report) override { m_reportToDashboard = report; }
  bool GetReportToDashboard() const { return m_reportToDashboard.load(); }
  void SetLastPresentationStatus(int32_t status) { m_lastPresentationStatus = status; }
  int32_t GetLastPresentationStatus() const override { return m_lastPresentationStatus.load(); }
  std::string GetMacAddress() const { return m_macAddress; }
  std::string GetFingerprint() const { return m_fingerprint; }
  // A pull is out or its commands still run.
  bool IsPulling() const;

  struct PullState;

 private:
  std::string Identifier(const std::string& identifier) const;

  // Fixed at construction.
  std::string m_macAddress;
  std::string m_fingerprint;

  mutable std::mutex m_mutex;
  std::string m_errorMessage;       // guarded by m_mutex
  std::string m_key;                // guarded by m_mutex
  std::string m_hardwareClassCode;  // guarded by m_mutex
  std::string m_userId;             // guarded by m_mutex
  std::string m_userName;           // guarded by m_mutex

  std::atomic<bool> m_reportToDashboard{false};
  std::atomic<bool> m_hasJoinedClass{false};
  std::atomic<int32_t> m_lastPresentationStatus{Completed};

  // Shared with the pull's reply and its command task.
  std::shared_ptr<PullState> m_pull;
};
