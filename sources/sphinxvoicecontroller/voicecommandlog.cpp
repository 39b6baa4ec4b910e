/*
 * Keeps the spoken sentences of a run in memory and merges them with those stored by earlier runs.
 * Open loads the stored file and may post it; an accepted upload clears both the loaded document
 * and the file, while a failed one leaves them for Close to write back with the new sentences. The
 * file and the document sit in Shared under one mutex, which callbacks and tasks own jointly with
 * the log, so they can finish after the log is gone. ReadText expects that mutex to be held,
 * whereas Write and Accepted take it themselves.
 */
#include "sphinxvoicecontroller/voicecommandlog.h"

#include <json/value.h>
#include <json/writer.h>

#include <mutex>

#include "configsettings/configmanager.h"
#include "configsettings/variableconfigurations.h"
#include "nqframework/nqfilesystem/keystreamscrambler.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "online/owneronlyfile.h"
#include "online/urltext.h"
#include "online/webservice.h"
#include "taskmanager/taskmanager.h"
#include "usagereporter/storedlog.h"

namespace VoiceCmd {

namespace {

constexpr const char* kVoiceLogFile = "whisperTranscriptions/VoiceCommands.log";
constexpr const char* kValidMember = "ValidVoiceCommands";
constexpr const char* kInvalidMember = "InvalidVoiceCommands";

// Used both for writing and for reading, so the scrambling has to undo itself when applied twice
// with the same key.
std::string ScrambledVoiceText(std::string text, const std::string& key) {
  NQ::ScrambleBuffer(text.data(), text.size(), key.c_str());
  return text;
}

// A stored document the log cannot add to (not an object, or a member that
// is not an array) starts afresh rather than failing the save.
Json::Value UsableDocument(const Json::Value& parsed) {
  if (!parsed.isObject()) return Json::Value();
  Json::Value document = parsed;
  for (const char* member : {kValidMember, kInvalidMember}) {
    // isMember is asked first because the non-const operator[] would insert a null member under a
    // missing name.
    if (document.isMember(member) && !document[member].isArray()) document.removeMember(member);
  }
  return document;
}

void AppendSentences(Json::Value& document, const char* member, const std::vector<std::string>& sentences) {
  // No member is created for an empty list, so a run without sentences leaves an empty document
  // empty and Save writes nothing.
  if (sentences.empty()) return;
  Json::Value& list = document[member];
  if (!list.isArray()) list = Json::Value(Json::arrayValue);
  for (const std::string& sentence : sentences) list.append(sentence);
}

}  // namespace

struct VoiceCommandLog::Shared {
  std::string key;
  boost::filesystem::path logPath;
  std::mutex lock;
  // Guarded by lock:
  Json::Value document;
  // Set by Close: an upload answered afterwards deletes nothing.
  bool closed = false;

  // REQUIRES: lock held.
  bool ReadText(std::string& text) const {
    if (!NQ::Storage::Current().ReadWholeFile(logPath, text)) return false;
    text = ScrambledVoiceText(std::move(text), key);
    return true;
  }

  void Write(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock);
    WebUtils::ReplaceOwnerOnlyFile(logPath, ScrambledVoiceText(text, key), "voice command log");
  }

  void Accepted() {
    std::lock_guard<std::mutex> guard(lock);
    // Close sets the flag under the same lock. An answer therefore either clears everything before
    // the final save or finds the flag and leaves the saved file alone.
    if (closed) return;
    document = Json::Value();
    NQ::Storage::Current().Remove(logPath);
  }
};

VoiceCommandLog::Options VoiceCommandLog::FromSettings() {
  return Options{ConfigManager::GetStringVariable("serverAppBaseUrl"),
                 ConfigManager::GetConstants().GetString("voiceLogKey"),
                 ConfigManager::GetBoolVariable("uploadVoiceLogAtStart")};
}

std::string VoiceCommandLog::LogPath() {
  return NQ::FileSystem::GetAbsolutePath(kVoiceLogFile, NQ::Location::LocalAppData).string();
}

VoiceCommandLog::VoiceCommandLog(Options options)
    : m_options(std::move(options)), m_shared(std::make_shared<Shared>()) {
  m_shared->key = m_options.key;
  m_shared->logPath = LogPath();
}

// Defined here because the header only declares UrlRequest, and destroying the unique_ptr needs
// the complete type.
VoiceCommandLog::~VoiceCommandLog() = default;

void VoiceCommandLog::Open() {
  if (!NQ::Storage::Current().IsFile(m_shared->logPath)) return;
  Load();
  bool holdsSentences = false;
  {
    // The guard ends with this block, since Upload locks the same non-recursive mutex.
    std::lock_guard<std::mutex> guard(m_shared->lock);
    const Json::Value& document = m_shared->document;
    holdsSentences = document.isObject() && (!document[kValidMember].empty() || !document[kInvalidMember].empty());
  }
  if (holdsSentences && m_options.upload) Upload();
}

void VoiceCommandLog::Close() {
  {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    // Set before the cancel and the save, so an answer that arrives in spite of the cancel is
    // ignored.
    m_shared->closed = true;
  }
  if (m_upload) WebUtils::Service::GetInstance().Cancel(*m_upload);
  Save(false);
}

void VoiceCommandLog::Load() {
  std::lock_guard<std::mutex> guard(m_shared->lock);
  std::string text;
  if (!m_shared->ReadText(text)) return;
  Json::Value parsed;
  ParseStoredLog(text, parsed);
  m_shared->document = UsableDocument(parsed);
}

void VoiceCommandLog::Save(bool async) {
  std::string text;
  {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    Json::Value& document = m_shared->document;
    AppendSentences(document, kValidMember, m_valid);
    AppendSentences(document, kInvalidMember, m_invalid);
    if (document.empty()) return;
    text = Json::StyledWriter().write(document);
  }
  // The task holds the shared state and its own copy of the text, not `this`. The lock is already
  // released here, because Write takes it again.
  std::shared_ptr<Shared> shared = m_shared;
  if (async) {
    TaskManager::GetInstance().AddTask([shared, text] { shared->Write(text); });
  } else {
    shared->Write(text);
  }
}

void VoiceCommandLog::Upload() {
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kPost);
  request.SetUrl(JoinUrl(m_options.serverBase, "serverApp", "logVoiceCommands"));
  {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    std::string body;
    if (!m_shared->ReadText(body)) return;
    // Posts the unscrambled text as read from the file, not the document, which UsableDocument may
    // have trimmed.
    request.SetData(body);
  }
  std::shared_ptr<Shared> shared = m_shared;
  request.SetCallback([shared](WebUtils::UrlResponsePtr response) {
    if (response->GetStatusCode() == 200 && response->IsSucceeded()) shared->Accepted();
  });
  // The copy is kept so that Close has a request to pass to Cancel.
  m_upload = std::make_unique<WebUtils::UrlRequest>(request);
  WebUtils::Service::GetInstance().AddRequest(request);
}

}  // namespace VoiceCmd
