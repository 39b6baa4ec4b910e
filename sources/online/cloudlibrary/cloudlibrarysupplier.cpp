#include "online/cloudlibrary/cloudlibrarysupplier.h"

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "configsettings/configmanager.h"
#include "misc/base64.h"
#include "misc/filehelpers/commentedjson.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "online/authenticator/userauthenticator.h"
#include "online/serviceaddress.h"
#include "online/urlrequest.h"
#include "online/urlresponse.h"
#include "online/webservice.h"

namespace {

// Blanks are the one thing escaped in the library's own addresses.
std::string WithEscapedBlanks(const std::string& url) {
  std::string escaped;
  for (char c : url) {
    if (c == ' ')
      escaped += "%20";
    else
      escaped += c;
  }
  return escaped;
}

WebUtils::UrlRequest MakeRequest(int method, const std::string& url) {
  WebUtils::UrlRequest request;
  request.SetMethod(method);
  request.SetUrl(url);
  return request;
}

bool Succeeded(const WebUtils::UrlResponsePtr& response) { return response && response->IsSucceeded(); }

// One line, no spaces, members in name order, then a line feed.
std::string CompactLine(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value) + "\n";
}

}  // namespace

CloudLibrarySupplier::CloudLibrarySupplier(const Kind& kind, const UserAuthenticator* account)
    : m_kind(kind), m_account(account) {}

void CloudLibrarySupplier::StoreToken(TokenSlot& slot, const std::string& token) {
  std::lock_guard<std::mutex> lock(slot.guard);
  slot.token = token;
}

std::string CloudLibrarySupplier::Base() const { return WebUtils::HttpsBaseSetting(m_kind.baseSetting, true); }

std::string CloudLibrarySupplier::BearerToken() const {
  {
    std::lock_guard<std::mutex> lock(m_kind.bearerToken->guard);
    if (!m_kind.bearerToken->token.empty()) return m_kind.bearerToken->token;
  }
  return m_account != nullptr ? m_account->GetUserToken() : std::string();
}

double CloudLibrarySupplier::ProbeSize(const std::string& hyperlink) {
  auto size = std::make_shared<std::atomic<double>>(0.0);
  WebUtils::UrlRequest probe = MakeRequest(WebUtils::UrlRequest::kGet, hyperlink);
  probe.SetSizeCallback([size](double bytes) { size->store(bytes); });
  WebUtils::Service::GetInstance().SendAndWait(probe);
  return size->load();
}

bool CloudLibrarySupplier::CreateEntry(const std::string& hyperlink, const std::string& title,
                                       const std::string& author, const std::string& description,
                                       const std::string& contact, const std::string& thumbnailUrl) {
  const std::string base = Base();
  if (base.empty()) return false;
  const double size = ProbeSize(hyperlink);
  if (size <= 0.0) {
    NotificationMessage("No data was found at the link provided. Please contact %s for support.",
                        ConfigManager::GetStringVariable("supportEmail").c_str());
    return false;
  }
  Json::Value entry(Json::objectValue);
  entry["hyperlink"] = hyperlink;
  entry["title"] = title;
  entry["author"] = author;
  entry["description"] = description;
  entry["contact"] = contact;
  entry["thumbnailUrl"] = thumbnailUrl;
  char megabytes[64];
  std::snprintf(megabytes, sizeof(megabytes), "%f", size / 1e6);
  entry["dataSize"] = megabytes;
  WebUtils::UrlRequest post = MakeRequest(WebUtils::UrlRequest::kPost, base + m_kind.entryPath);
  post.SetData(CompactLine(entry));
  if (!Succeeded(WebUtils::Service::GetInstance().SendAndWait(post))) return false;
  NotificationMessage("%s", m_kind.submittedMessage);
  return true;
}

bool CloudLibrarySupplier::Authorised(int method, const std::string& url) const {
  WebUtils::UrlRequest request = MakeRequest(method, url);
  request.SetHeader("Authorization", "Bearer " + BearerToken());
  return Succeeded(WebUtils::Service::GetInstance().SendAndWait(request));
}

bool CloudLibrarySupplier::DeleteEntry(int id) {
  const std::string base = Base();
  return !base.empty() && Authorised(WebUtils::UrlRequest::kDelete, base + m_kind.entryPath + std::to_string(id));
}

bool CloudLibrarySupplier::SetPublished(int id, bool publish) {
  const std::string base = Base();
  if (base.empty()) return false;
  const char* path = publish ? m_kind.publishPath : m_kind.unpublishPath;
  return Authorised(WebUtils::UrlRequest::kPost, base + path + "/" + std::to_string(id));
}

bool CloudLibrarySupplier::LookUp(int id, Json::Value& entry) const {
  const std::string base = Base();
  if (base.empty()) return false;
  const WebUtils::UrlResponsePtr response = WebUtils::Service::GetInstance().SendAndWait(
      MakeRequest(WebUtils::UrlRequest::kGet, base + m_kind.entryPath + std::to_string(id)));
  if (!Succeeded(response) || response->GetStatusCode() != 200) return false;
  std::string text;
  response->GetString(text);
  std::string errors;
  if (!CommentedJson::Parse(text, entry, errors) || !entry.isObject()) return false;
  const Json::Value& active = entry["is_active"];
  return active.isBool() && active.asBool();
}

std::string CloudLibrarySupplier::GetThumbnail(const std::string& url) {
  const WebUtils::UrlResponsePtr response =
      WebUtils::Service::GetInstance().SendAndWait(MakeRequest(WebUtils::UrlRequest::kGet, WithEscapedBlanks(url)));
  if (!Succeeded(response)) return {};
  const char* data = nullptr;
  size_t size = 0;
  response->GetData(&data, &size);
  return Base64Encode(reinterpret_cast<const unsigned char*>(data), static_cast<unsigned int>(size));
}

bool CloudLibrarySupplier::Download(const std::string& url, const std::string& destination) {
  const std::string partial = destination + ".part";
  NQ::FileHandle output = NQ::FileSystem::OpenFile(partial, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir);
  if (!output.Valid()) {
    LOG_ERROR("The download cannot be written to \"%s\"", partial.c_str());
    return false;
  }
  WebUtils::UrlRequest request = MakeRequest(WebUtils::UrlRequest::kGet, WithEscapedBlanks(url));
  request.SetProgressCallback([this](int percent) { m_downloadPercentage.store(percent); });
  // The reply goes into the file as it arrives, never held whole.
  const bool downloaded = Succeeded(WebUtils::Service::GetInstance().SendAndWait(request, output));
  // The handle buffers: a full disk shows at its flush.
  const bool stored = output.Flush();
  output.Close();
  m_downloadPercentage.store(0);
  if (!stored) {
    LOG_ERROR("The download %s cannot be stored: %s", destination.c_str(), NQ::Storage::LastFailureText().c_str());
  }
  if (downloaded && stored && NQ::FileSystem::Rename(partial, destination, NQ::Location::WorkingDir)) return true;
  NQ::FileSystem::Delete(partial, NQ::Location::WorkingDir);
  return false;
}

std::string CloudLibrarySupplier::Text(const Json::Value& entry, const char* name) {
  const Json::Value& member = entry[name];
  return member.isString() ? member.asString() : std::string();
}

int32_t CloudLibrarySupplier::Integer(const Json::Value& entry, const char* name) {
  const Json::Value& member = entry[name];
  return member.isInt() ? member.asInt() : 0;
}

float CloudLibrarySupplier::Megabytes(const Json::Value& entry, const char* name) {
  const std::string text = Text(entry, name);
  return text.empty() ? 0.0f : std::strtof(text.c_str(), nullptr);
}
