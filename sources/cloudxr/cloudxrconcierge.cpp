#include "cloudxr/cloudxrconcierge.h"

#include <json/value.h>
#include <json/writer.h>

#include <chrono>
#include <thread>

#include "cloudxr/dashboardreplies.h"
#include "cloudxr/machineidentity.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "ipc/channel/remotecommand.h"
#include "ipc/remotecommandfactory.h"
#include "nqframework/nqbase/nqlog.h"
#include "online/urltext.h"
#include "online/webservice.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr const char* kConciergeSecretHeader = "vqr-client-secret";
constexpr const char* kConciergeSecretSetting = "classroomClientSecret";
constexpr const char* kConciergeRegion = "us-east-2";
constexpr auto kConciergeCommandWait = std::chrono::milliseconds(10);

std::string CloudBase() { return ConfigManager::GetStringVariable(CloudXRConcierge::kCloudBaseSetting); }
std::string ConciergeBase() { return ConfigManager::GetStringVariable(CloudXRConcierge::kConciergeBaseSetting); }

WebUtils::UrlRequest CloudRequest(int method, const std::string& url) {
  WebUtils::UrlRequest request;
  request.SetMethod(method);
  request.SetUrl(url);
  request.SetHeader(kConciergeSecretHeader, ConfigManager::GetStringVariable(kConciergeSecretSetting));
  return request;
}

// One line, members in key order, a line feed at the end.
std::string ConciergeBody(const Json::Value& document) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, document) + "\n";
}

void PostConciergeJson(WebUtils::UrlRequest request, const Json::Value& document) {
  request.SetHeader("Content-Type", "application/json");
  request.SetData(ConciergeBody(document));
  WebUtils::Service::GetInstance().AddRequest(request);
}

void PostConciergeReport(const std::string& url) {
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kPost);
  request.SetUrl(url);
  WebUtils::Service::GetInstance().AddRequest(request);
}

const char* ServerStatusWord(int32_t status) {
  switch (status) {
    case 0:
      return "Launching";
    case 1:
      return "Ready";
    case 2:
      return "Active";
    default:
      return "Stale";
  }
}

const char* NarrationStatusWord(int32_t status) {
  switch (status) {
    case CloudXRConcierge::Completed:
      return "Completed";
    case CloudXRConcierge::Playing:
      return "Playing";
    case CloudXRConcierge::Paused:
      return "Paused";
    case CloudXRConcierge::Stopped:
      return "Stopped";
    default:
      return "";
  }
}

bool IsConciergeSuccess(const Json::Value& value) {
  if (value.isBool()) return value.asBool();
  return value.isNumeric() && value.asDouble() != 0.0;
}

}  // namespace

// What a pull's reply and its command task share with the concierge.
struct CloudXRConcierge::PullState {
  CommandFactory factory;
  // A pull is out or its commands run: no further pull is sent.
  std::atomic<bool> busy{false};
  // The command task runs (set before it looks at closing).
  std::atomic<bool> running{false};
  std::atomic<bool> closing{false};
};

namespace {

using PullState = CloudXRConcierge::PullState;

// Held by the command task: a pull is over when it goes.
struct PullDone {
  explicit PullDone(std::shared_ptr<PullState> state) : pull(std::move(state)) {}
  ~PullDone() {
    pull->running = false;
    pull->busy = false;
  }
  PullDone(const PullDone&) = delete;
  PullDone& operator=(const PullDone&) = delete;
  std::shared_ptr<PullState> pull;
};

void RunDashboardCommand(PullState& pull, const DashboardReplies::Command& parsed) {
  const std::shared_ptr<RemoteCommand> command = pull.factory(parsed.type);
  if (!command) return;
  // The channel's argument form: the text and its terminator.
  RunRemoteCommand(*command, parsed.argument.c_str(), parsed.argument.size() + 1);
  while (!command->IsFinished() && !pull.closing.load()) {
    if (command->HasReply()) Log(0, "Dashboard command executed: %s", command->PopReply().c_str());
    std::this_thread::sleep_for(kConciergeCommandWait);
  }
}

void RunDashboardCommands(PullState& pull, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    if (pull.closing.load()) return;
    if (const std::optional<DashboardReplies::Command> parsed = DashboardReplies::ParseCommand(text)) {
      RunDashboardCommand(pull, *parsed);
    }
  }
}

void OnCommandsPulled(const std::shared_ptr<PullState>& pull, const WebUtils::UrlResponsePtr& response) {
  if (!response->IsSucceeded() || response->GetStatusCode() >= 400) {
    if (response->IsIdle()) Log(0, "pull-commands request failed");
    pull->busy = false;
    return;
  }
  std::string text;
  response->GetString(text);
  std::vector<std::string> texts = DashboardReplies::CommandTexts(text);
  pull->running = true;
  if (texts.empty() || pull->closing.load()) {
    pull->running = false;
    pull->busy = false;
    return;
  }
  // The commands wait for the render thread; an HTTP worker must not. The
  // flags clear when the task goes, run or dropped unrun.
  auto done = std::make_shared<PullDone>(pull);
  TaskManager::GetInstance().AddTask([done, texts = std::move(texts)] { RunDashboardCommands(*done->pull, texts); });
}

}  // namespace

CloudXRConcierge::CloudXRConcierge(Core* core)
    : CloudXRConcierge(core, [core](int32_t type) { return CreateRemoteCommand(type, core); }) {}

CloudXRConcierge::CloudXRConcierge(Core* core, CommandFactory factory)
    : m_macAddress(MachineIdentity::ReadMacAddress()),
      m_fingerprint(core != nullptr ? core->GetMachineFingerprint() : std::string()),
      m_pull(std::make_shared<PullState>()) {
  m_pull->factory = std::move(factory);
}

CloudXRConcierge::~CloudXRConcierge() {
  m_pull->closing = true;
  while (m_pull->running.load()) std::this_thread::sleep_for(kConciergeCommandWait);
}

std::string CloudXRConcierge::GetDashboardAddress() { return CloudBase(); }

std::string CloudXRConcierge::Identifier(const std::string& identifier) const {
  return identifier.empty() ? m_macAddress : identifier;
}

std::vector<std::string> CloudXRConcierge::GetEnrolledClasses() {
  WebUtils::UrlRequest request = CloudRequest(WebUtils::UrlRequest::kGet, JoinUrl(CloudBase(), "getHardEnrollment"));
  request.AddField("region", kConciergeRegion);
  request.AddField("address", m_macAddress);
  request.AddField("name", WebUtils::EscapedUrl(MachineIdentity::ComputerName()));
  const WebUtils::UrlResponsePtr response = WebUtils::Service::GetInstance().SendAndWait(request);
  if (!response || response->GetStatusCode() != 200) return {};
  std::string text;
  response->GetString(text);
  return DashboardReplies::EnrolledClasses(text);
}

bool CloudXRConcierge::JoinClass(const std::string& classId) {
  m_hasJoinedClass = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hardwareClassCode.clear();
  }
  Json::Value body(Json::objectValue);
  body["region"] = kConciergeRegion;
  body["classID"] = classId;
  body["address"] = m_macAddress;
  body["name"] = MachineIdentity::ComputerName();
  WebUtils::UrlRequest request = CloudRequest(WebUtils::UrlRequest::kPost, JoinUrl(CloudBase(), "updateHardClassItem"));
  request.SetHeader("Content-Type", "application/json");
  request.SetData(ConciergeBody(body));
  const WebUtils::UrlResponsePtr response = WebUtils::Service::GetInstance().SendAndWait(request);
  if (!response) return false;
  const Json::Value reply = response->GetJson();
  if (!reply.isObject() || !IsConciergeSuccess(reply["success"])) return false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hardwareClassCode = classId;
  }
  m_hasJoinedClass = true;
  return true;
}

void CloudXRConcierge::PullCommands(const std::string& identifier) {
  if (!m_hasJoinedClass.load() && identifier.empty()) return;
  bool idle = false;
  if (!m_pull->busy.compare_exchange_strong(idle, true)) return;
  WebUtils::UrlRequest request = CloudRequest(WebUtils::UrlRequest::kGet, JoinUrl(CloudBase(), "pullCommands"));
  request.AddField("identifier", WebUtils::EscapedUrl(Identifier(identifier)));
  std::shared_ptr<PullState> pull = m_pull;
  request.SetCallback([pull](WebUtils::UrlResponsePtr response) { OnCommandsPulled(pull, response); });
  WebUtils::Service::GetInstance().AddRequest(request);
}

bool CloudXRConcierge::IsPulling() const { return m_pull->busy.load(); }

void CloudXRConcierge::ReportFingerprint() {
  PostConciergeReport(JoinUrl(ConciergeBase(), "serverApp", "acceptMacAddress", WebUtils::EscapedUrl(m_fingerprint)));
}

void CloudXRConcierge::ReportServerStatus(int32_t status) {
  PostConciergeReport(JoinUrl(ConciergeBase(), "serverApp", "acceptServerStatus", ServerStatusWord(status)));
}

void CloudXRConcierge::ReportPresentationStatus(const std::string& identifier, const std::string& classCode,
                                                int32_t status, const std::string& narrationName, float position,
                                                float duration, const std::string& projectName, int32_t connected) {
  if (!m_hasJoinedClass.load() && identifier.empty()) return;
  Json::Value body(Json::objectValue);
  body["identifier"] = Identifier(identifier);
  body["narrationStatus"] = NarrationStatusWord(status);
  body["narrationName"] = narrationName;
  body["narrationPlaybackPosition"] = position;
  body["narrationDuration"] = duration;
  body["projectOpen"] = projectName;
  body["vqrStatus"] = connected == 1 ? "Connected" : "Ready";
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    body["userID"] = m_userId;
    body["userName"] = m_userName;
    body["classCode"] = classCode.empty() ? m_hardwareClassCode : classCode;
  }
  body["fingerprint"] = m_fingerprint;
  PostConciergeJson(CloudRequest(WebUtils::UrlRequest::kPost, JoinUrl(CloudBase(), "cacheNarrationStatus")), body);
}

void CloudXRConcierge::SetErrorMessage(const std::string& message) {
  Log(0, "setting error message - %s", message.c_str());
  std::lock_guard<std::mutex> lock(m_mutex);
  m_errorMessage = message;
}

std::string CloudXRConcierge::GetErrorMessage() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_errorMessage;
}

void CloudXRConcierge::SetKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The key is a secret: the log says that it went, not what it was.
  if (!m_key.empty() && key.empty()) LOG_ERROR("reset key");
  m_key = key;
}

std::string CloudXRConcierge::GetKey() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_key;
}

void CloudXRConcierge::SetHardwareClassUser(const std::string& userId, const std::string& userName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_userId = userId;
  m_userName = userName;
}

std::string CloudXRConcierge::GetHardwareClassCode() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hasJoinedClass.load() ? m_hardwareClassCode : std::string();
}
