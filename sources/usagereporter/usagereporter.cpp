/*
 * Keeps the running session beside the sessions read back from the log, and joins both into one
 * JSON text that replaces the log file. Construction loads the old log, may post it, and then
 * saves; later saves come from Update's timer or a direct SaveLog. A save takes its text and
 * number under the mutex and leaves the disk work to a task, and the numbers settle which text
 * wins. Once an upload is accepted, the sent sessions are cut from memory and the shorter log is
 * written on the callback's own thread.
 */
#include "usagereporter/usagereporter.h"

#include <json/value.h>
#include <json/writer.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "configsettings/configmanager.h"
#include "configsettings/variableconfigurations.h"
#include "nqframework/nqfilesystem/keystreamscrambler.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"
#include "online/owneronlyfile.h"
#include "online/urltext.h"
#include "online/webservice.h"
#include "taskmanager/taskmanager.h"
#include "usagereporter/storedlog.h"

namespace {

constexpr const char* kLogFile = "metrics.json";
constexpr float kSaveInterval = 30.0f;

// "local" gives -1. Otherwise the leading digits count: "412b" gives 412, and text without leading
// digits gives 0.
int32_t BuildNumberOf(const std::string& build) {
  if (build == "local") return -1;
  return static_cast<int32_t>(std::strtol(build.c_str(), nullptr, 10));
}

// With a four-digit year the text takes 20 characters and a terminator, so 32 bytes are enough.
std::string NowUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%TZ", &utc);
  return text;
}

// Serves both directions: Write scrambles with it and ReadLogText restores with it, so a second
// pass with the same key must give the original text back.
std::string Scrambled(std::string text, const std::string& key) {
  NQ::ScrambleBuffer(text.data(), text.size(), key.c_str());
  return text;
}

}  // namespace

// The base, key and path are filled in by the constructor before the first task or request goes
// out and do not change afterwards, so UploadLog may read the base without the lock.
struct UsageReporter::Shared {
  std::string usageBase;
  std::string logKey;
  boost::filesystem::path logPath;

  std::mutex lock;
  // Guarded by lock:
  Session session;
  Json::Value stored{Json::objectValue};
  // Snapshots are numbered as they are taken; a write task that finds a
  // newer one on disk already drops its older text.
  uint64_t snapshots = 0;
  uint64_t written = 0;

  // REQUIRES: lock held.
  std::string SnapshotText() const {
    // Works on a copy, so the current session never enters `stored`; otherwise each save would
    // append it once more.
    Json::Value document = stored;
    if (!document.isObject()) document = Json::Value(Json::objectValue);
    Json::Value& sessions = document["sessions"];
    if (!sessions.isArray()) sessions = Json::Value(Json::arrayValue);
    Json::Value entry(Json::objectValue);
    entry["license"] = session.licenseID;
    entry["build"] = session.buildNumber;
    entry["timestamp"] = session.startTimeStamp;
    entry["runtime"] = static_cast<double>(session.runTime);
    entry["logtimes"] = Json::Value(Json::objectValue);
    for (const auto& [name, seconds] : session.logTimes) entry["logtimes"][name] = static_cast<double>(seconds);
    entry["events"] = Json::Value(Json::objectValue);
    for (const auto& [name, count] : session.events) entry["events"][name] = count;
    sessions.append(entry);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "   ";
    return Json::writeString(writer, document) + "\n";
  }

  // REQUIRES: lock held.
  bool ReadLogText(std::string& text) const {
    if (!NQ::Storage::Current().ReadWholeFile(logPath, text)) return false;
    text = Scrambled(std::move(text), logKey);
    return true;
  }

  // Takes the lock itself, so callers must have released it: the mutex is not recursive. If
  // snapshot 2 reaches the disk before snapshot 1, the late 1 is dropped here. `written` rises
  // only after a successful replacement, so a failed write blocks no other snapshot.
  void Write(const std::string& text, uint64_t snapshot) {
    std::lock_guard<std::mutex> guard(lock);
    if (snapshot <= written) return;
    if (WebUtils::ReplaceOwnerOnlyFile(logPath, Scrambled(text, logKey), "usage log")) written = snapshot;
  }

  // The server accepted the first `count` stored sessions.
  void DropUploaded(Json::ArrayIndex count) {
    std::string text;
    uint64_t snapshot = 0;
    {
      std::lock_guard<std::mutex> guard(lock);
      // Keeps what lies behind the accepted sessions: with 3 stored and a count of 2, only index 2
      // survives. The entries are copied into `kept` because `sessions` refers into `stored`,
      // which the next assignment replaces.
      Json::Value kept(Json::arrayValue);
      const Json::Value& sessions = stored["sessions"];
      for (Json::ArrayIndex i = count; sessions.isArray() && i < sessions.size(); ++i) kept.append(sessions[i]);
      stored = Json::Value(Json::objectValue);
      if (!kept.empty()) stored["sessions"] = kept;
      text = SnapshotText();
      snapshot = ++snapshots;
    }
    Write(text, snapshot);
  }
};

UsageReporter::UsageReporter(const std::string& build, const std::string& identifier)
    : UsageReporter(build, identifier,
                    Options{ConfigManager::GetStringVariable("usageBaseUrl"),
                            ConfigManager::GetConstants().GetString("usageLogKey"),
                            ConfigManager::GetBoolVariable("reportUsageAtStart")}) {}

UsageReporter::UsageReporter(const std::string& build, const std::string& identifier, const Options& options)
    : m_shared(std::make_shared<Shared>()) {
  m_shared->usageBase = options.usageBase;
  m_shared->logKey = options.logKey;
  m_shared->logPath = LogPath();
  m_shared->session.buildNumber = BuildNumberOf(build);
  m_shared->session.licenseID = identifier;
  m_shared->session.startTimeStamp = NowUtc();
  // The order matters. The upload reads the file before SaveLog can replace it, and loading comes
  // before saving because a snapshot taken first would overwrite the old log without its sessions.
  // The closing save also records a run that ends before the first interval is over.
  if (NQ::Storage::Current().IsFile(m_shared->logPath)) {
    LoadLog();
    if (options.upload) UploadLog();
  }
  SaveLog();
}

UsageReporter::~UsageReporter() = default;

std::string UsageReporter::LogPath() {
  return NQ::FileSystem::GetAbsolutePath(kLogFile, NQ::Location::LocalAppData).string();
}

void UsageReporter::LogEvent(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_shared->lock);
  ++m_shared->session.events[name];
}

void UsageReporter::UpdateLogTime(const std::string& name, float seconds) {
  std::lock_guard<std::mutex> lock(m_shared->lock);
  m_shared->session.logTimes[name] += seconds;
}

// The run time is shared and needs the lock; the timer belongs to the render thread and is
// restarted by SaveLog.
void UsageReporter::Update(float seconds) {
  {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->session.runTime += seconds;
  }
  m_saveTimer += seconds;
  if (m_saveTimer > kSaveInterval) SaveLog();
}

void UsageReporter::LoadLog() {
  std::lock_guard<std::mutex> lock(m_shared->lock);
  std::string text;
  if (!m_shared->ReadLogText(text)) return;
  Json::Value parsed;
  // The answer is not needed here: the shape test below decides whether the result can be used,
  // whatever the reader left in it.
  ParseStoredLog(text, parsed);
  // A document that cannot take sessions is started afresh.
  if (!parsed.isObject() || (parsed.isMember("sessions") && !parsed["sessions"].isArray()))
    parsed = Json::Value(Json::objectValue);
  m_shared->stored = parsed;
}

void UsageReporter::UploadLog() {
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kPost);
  request.SetUrl(JoinUrl(m_shared->usageBase, "serverApp", "reportUsage"));
  Json::ArrayIndex sent = 0;
  {
    // Body and count are taken under one lock, so no write can change the file between them. A
    // missing "sessions" gives a count of 0, and an unreadable log sends nothing.
    std::lock_guard<std::mutex> lock(m_shared->lock);
    std::string body;
    if (!m_shared->ReadLogText(body)) return;
    request.SetData(body);
    const Json::Value& sessions = m_shared->stored["sessions"];
    sent = sessions.isArray() ? sessions.size() : 0;
  }
  std::shared_ptr<Shared> shared = m_shared;
  request.SetCallback([shared, sent](WebUtils::UrlResponsePtr response) {
    // Any other outcome leaves the sessions in the log, so the next start with uploading on sends
    // them again.
    if (response->GetStatusCode() == 200 && response->IsSucceeded()) shared->DropUploaded(sent);
  });
  WebUtils::Service::GetInstance().AddRequest(request);
}

void UsageReporter::SaveLog() {
  std::string text;
  uint64_t snapshot = 0;
  {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    // Text and number are taken in the same locked stretch, so a higher number always means a
    // later state.
    text = m_shared->SnapshotText();
    snapshot = ++m_shared->snapshots;
  }
  m_saveTimer = 0.0f;
  std::shared_ptr<Shared> shared = m_shared;
  TaskManager::GetInstance().AddTask([shared, text, snapshot] { shared->Write(text, snapshot); });
}

UsageReporter::Session UsageReporter::GetSession() const {
  // The copy is made before the guard is released, so the caller gets a consistent session.
  std::lock_guard<std::mutex> lock(m_shared->lock);
  return m_shared->session;
}
