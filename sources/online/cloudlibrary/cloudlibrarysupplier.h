#pragma once
// CloudLibrarySupplier: what the two clients of the cloud content library
// (PresentationsDataSupplier, ViewDataSupplier) share. The library holds
// shared items that users submit for review, publish, unpublish, delete,
// look up, preview and download; the two kinds differ only in their paths,
// messages and records (Kind).
//
// Every operation is one or two requests on the process-wide request
// service that the calling thread waits for. Requests carry no header but
// those named here: DeleteEntry and SetPublished send "Authorization:
// Bearer " + the bearer token, which is the kind's token set by the
// class's SetBearerToken, or the signed-in user's token while none is set.
//
// CreateEntry first probes the hyperlink for its size: the transfer stops
// as soon as a reply below status 400 announces its total size, so the
// data is never downloaded. Without a size (no length, chunked, an error
// status, no answer) the user is told "No data was found at the link
// provided. Please contact <supportEmail> for support." and nothing is
// posted. Otherwise one line of compact JSON (members in name order:
// author, contact, dataSize as megabytes "%f", description, hyperlink,
// thumbnailUrl, title) and a line feed is POSTed to the entry path, and a
// success (status below 400) is announced with the kind's message.
//
// Downloads go straight into destination + ".part", renamed over the
// destination on success; a destination that cannot be written fails the
// download. The download percentage follows the transfer and is 0 again
// when the call returns.
//
// Threads: any host thread; calls may run at once. The percentage is the
// only state and is atomic.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace Json {
class Value;
}
class UserAuthenticator;

class CloudLibrarySupplier {
 public:
  CloudLibrarySupplier(const CloudLibrarySupplier&) = delete;
  CloudLibrarySupplier& operator=(const CloudLibrarySupplier&) = delete;

  bool CreateEntry(const std::string& hyperlink, const std::string& title, const std::string& author,
                   const std::string& description, const std::string& contact, const std::string& thumbnailUrl);
  bool DeleteEntry(int id);
  bool SetPublished(int id, bool publish);
  // The image bytes as base64 text; empty when the request failed.
  std::string GetThumbnail(const std::string& url);
  int GetDownloadPercentage() const { return m_downloadPercentage.load(); }

 protected:
  // A bearer token of one kind, process-wide.
  struct TokenSlot {
    std::mutex guard;
    std::string token;
  };
  struct Kind {
    const char* baseSetting;  // the https base address, a "/" appended
    const char* entryPath;    // "presentation/"
    const char* publishPath;
    const char* unpublishPath;
    const char* submittedMessage;
    TokenSlot* bearerToken;
  };

  CloudLibrarySupplier(const Kind& kind, const UserAuthenticator* account);
  ~CloudLibrarySupplier() = default;

  static void StoreToken(TokenSlot& slot, const std::string& token);
  // The entry `id` when the library answers status 200 with an active
  // entry (its "is_active" true); false otherwise.
  bool LookUp(int id, Json::Value& entry) const;
  bool Download(const std::string& url, const std::string& destination);

  // Reply members of another type than asked give the empty or default
  // value.
  static std::string Text(const Json::Value& entry, const char* name);
  static int32_t Integer(const Json::Value& entry, const char* name);
  // A decimal text of megabytes; 0 for an empty or non-text member.
  static float Megabytes(const Json::Value& entry, const char* name);

 private:
  std::string Base() const;
  std::string BearerToken() const;
  // The total size the hyperlink announces; 0 when it announces none.
  static double ProbeSize(const std::string& hyperlink);
  bool Authorised(int method, const std::string& url) const;

  const Kind& m_kind;
  const UserAuthenticator* m_account;
  std::atomic<int32_t> m_downloadPercentage{0};
};
