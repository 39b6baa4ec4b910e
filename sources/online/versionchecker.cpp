/*
 * Runs up to two GET requests in a chain: the first asks for the latest version, and only a number
 * above the own build leads to the second, which asks for the installer name. Each reply handler
 * holds the shared state instead of the checker and records its result there. The status is the
 * signal that callers poll; the installer name is stored before the status announces it.
 */
#include "online/versionchecker.h"

#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "configsettings/configmanager.h"
#include "nqframework/nqbase/messagebox.h"
#include "nqframework/nqbase/nqlog.h"
#include "online/urltext.h"
#include "online/webservice.h"

namespace {

// The leading decimal digits; 0 when there are none.
int LeadingNumber(const std::string& text) {
  // Capped at INT_MAX after every digit, so the wider type cannot overflow however long the text
  // is. "123-beta" gives 123, "v12" gives 0.
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
  }
  return static_cast<int>(value);
}

// The installer name becomes part of a path on the host's side: anything
// but one plain file name is refused.
bool IsOneComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

// The constructor fills the plain fields before any query goes out and nothing changes them later,
// so the handlers read them without the lock.
struct VersionChecker::State {
  int buildNumber = 0;
  bool localBuild = false;
  std::string clientId;
  std::string serverAppBase;

  std::atomic<int> status{kChecking};
  mutable std::mutex lock;
  std::string installerName;  // guarded by lock; written before status 3
};

namespace {

using State = VersionChecker::State;

void OnInstallerName(const std::shared_ptr<State>& state, const WebUtils::UrlResponsePtr& response) {
  const Json::Value reply = response->GetJson();
  // An unusable reply leaves the status and any earlier name as they were.
  if (!reply.isObject() || !reply.isMember("fileName")) return;
  const std::string name = reply["fileName"].asString();
  if (!IsOneComponent(name)) {
    LOG_WARNING("The installer name offered is not a plain file name and is ignored");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(state->lock);
    state->installerName = name;
  }
  // Set last, so a thread that sees this status finds the name already stored.
  state->status = VersionChecker::kUpdateAvailable;
}

void OnLatestVersion(const std::shared_ptr<State>& state, const WebUtils::UrlResponsePtr& response) {
  const Json::Value reply = response->GetJson();
  if (!reply.isObject() || !reply.isMember("version")) {
    state->status = VersionChecker::kNoVersion;
    return;
  }
  const Json::Value& version = reply["version"];
  // Objects and arrays cannot become a string and count as 0, which ends as up to date. The number
  // 1234 and the string "1234" both give 1234.
  const int latest = version.isConvertibleTo(Json::stringValue) ? LeadingNumber(version.asString()) : 0;
  // A local build holds INT_MAX, the highest value LeadingNumber can return, so it is never
  // offered an update. Build 120 against 121 goes on; 121 against 121 stops here.
  if (state->buildNumber >= latest) {
    state->status = VersionChecker::kUpToDate;
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kGet);
  request.SetUrl(JoinUrl(state->serverAppBase, "serverApp", "getInstallerName"));
  request.SetCallback([state](WebUtils::UrlResponsePtr installer) { OnInstallerName(state, installer); });
  // Only queued, not waited for: this handler occupies a service worker, which may be the one that
  // has to run the new request.
  WebUtils::Service::GetInstance().AddRequest(request);
}

}  // namespace

VersionChecker::VersionChecker(const std::string& build, const std::string& clientId,
                               const std::string& serverAppBase, bool checkNow)
    : m_state(std::make_shared<State>()) {
  m_state->localBuild = build == "local";
  m_state->buildNumber = m_state->localBuild ? INT_MAX : LeadingNumber(build);
  m_state->clientId = clientId;
  m_state->serverAppBase = serverAppBase;
  // Must come last, since the query reads the fields set above.
  if (checkNow) CheckForUpdate();
}

VersionChecker::~VersionChecker() = default;

void VersionChecker::CheckForUpdate() {
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kGet);
  request.SetUrl(JoinUrl(m_state->serverAppBase, "serverApp", "latestVersion"));
  // AddField does not escape, so an "&" or "=" in the id would otherwise split the query. The
  // build number consists of digits only and needs no escaping.
  request.AddField("license", WebUtils::EscapedUrl(m_state->clientId));
  request.AddField("version", std::to_string(m_state->buildNumber));
  // Captured in place of `this`, which could be gone when the reply arrives.
  std::shared_ptr<State> state = m_state;
  request.SetCallback([state](WebUtils::UrlResponsePtr reply) { OnLatestVersion(state, reply); });
  WebUtils::Service::GetInstance().AddRequest(request);
}

int VersionChecker::IsUpdateAvailable() const { return m_state->status.load(); }

std::string VersionChecker::GetUpdateInstallerName() const {
  std::lock_guard<std::mutex> lock(m_state->lock);
  return m_state->installerName;
}

int VersionChecker::GetBuildNumber() const { return m_state->buildNumber; }
bool VersionChecker::IsLocalBuild() const { return m_state->localBuild; }

int VersionChecker::AskShouldUpdate() {
  // This answer differs from the message box's yes, so callers have to accept both as consent.
  if (ConfigManager::GetBoolVariable("dontAskToUpdate")) return MESSAGEBOX_ANSWER_OK;
  return ShowMessageBoxWithButtons("Update Available",
                                   "A new version of Velquor is available. Would you like to install it now?",
                                   MESSAGEBOX_YESNO, nullptr, nullptr, nullptr);
}
