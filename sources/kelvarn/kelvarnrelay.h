#pragma once
// KelvarnRelay: shares a user's project or presentation through the
// data-share service. For one item it uploads the data file (zipped with
// the project's metadata file when asked) and a thumbnail, each through an
// upload URL the upload-registration service hands out, shows the upload
// on the room's progress bar, removes the temporary files it made and
// returns the address of the service's submission page.
//
// Addresses: the settings "dataShareBaseUrl" (browsing and submission) and
// "uploadRegistrationBaseUrl" ("getUrlUpload/<folder>/<name>/<size>/",
// answered with JSON {"url": ...}); both https, a trailing "/" dropped.
//
// Submission address: data-share base + "/upload/" + kind without its last
// character + "/" + base64(data address) + "/" + thumbnail part + "/" +
// notes part + "/" + base64(name). The data address is the public address
// of the stored data (the upload URL before its "?"), or kUploadFailed
// when the file cannot be read or its upload failed; the thumbnail part is
// "noThumbnail" without a stored thumbnail, else base64 of its address;
// the notes part is "noNotes" for empty notes, else base64 of their first
// kMaxNotesBytes. Base64 is RFC 4648's standard alphabet, unescaped.
//
// Uploads: a PUT of the file streamed from disk with "x-amz-acl:
// public-read", through a libcurl handle following the request service's
// connection rules (https, or plain http to loopback only; TLS verified;
// no trace: the URL carries its signature) and its pace (TransferDeadline:
// an upload that drips stops about the service's grace after it began).
// Sizes are 64-bit. Success is a completed transfer with a status below 300.
//
// Temporary files (in LocalAppData, named after the item reduced to one
// safe file-name part): "<name>_thumbnailForUpload.png" for a thumbnail
// given as base64, "<name>_ForUpload.zip" for zipped data: entries
// "<name>.vqg" (the data file) and "<name>.vqm" from the data file's
// folder, else "<name>.bak" from there, else nothing more; stored (method
// 0), unscrambled, streamed in 1 MiB pieces. Only the files a call made
// are deleted at its end; a caller's own file is never removed.
//
// Threads: every operation blocks the calling thread (the host's); the
// progress bar is touched from it. No lock: two uploads at once would share
// the progress counter and the bar.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "online/transferdeadline.h"

class IProgressSink;
class UserAuthenticator;

class KelvarnRelay {
 public:
  static constexpr const char* kUploadFailed =
      "The automatic upload for this item has failed. Please select the proper file on the form";
  static constexpr const char* kNoThumbnail = "noThumbnail";
  static constexpr const char* kNoNotes = "noNotes";
  static constexpr size_t kMaxNotesBytes = 700;
  // The bar moves on every (kProgressCallsPerUpdate + 1)-th report.
  static constexpr int kProgressCallsPerUpdate = 100;

  KelvarnRelay() = default;
  KelvarnRelay(const KelvarnRelay&) = delete;
  KelvarnRelay& operator=(const KelvarnRelay&) = delete;

  // The room (as its progress bar) and the account; neither owned, either
  // may be null (no bar; nobody signed in).
  void SetRoomManager(IProgressSink* room, UserAuthenticator* account);

  // The browsing address: the data-share base, or, with a user signed in,
  // base + "/explore/" + token + "/" + e-mail + "/".
  std::string KelvarnAddress() const;

  // kind: the storage folder of the item's kind ("presentations"); name:
  // the item's name; thumbnail: base64 PNG text, or a path when
  // thumbnailIsPath (empty: none); zipData: zip dataPath with its metadata
  // file first; dataPath: the file to upload; notes: free text.
  std::string HandleUpload(const std::string& kind, const std::string& name, const std::string& thumbnail,
                           bool thumbnailIsPath, bool zipData, const std::string& dataPath,
                           const std::string& notes);

 private:
  friend struct KelvarnRelayTestAccess;
  friend struct KelvarnRelayProgress;

  // The paths of the temporary files one HandleUpload made.
  using MadeFiles = std::set<std::string>;

  std::string WriteThumbnailFile(const std::string& thumbnail, const std::string& name, MadeFiles& made) const;
  // The zip's absolute path; none when it could not be written whole.
  std::optional<std::string> ZipForUpload(const std::string& dataPath, const std::string& name,
                                          MadeFiles& made) const;
  // The public address of the stored file; "" (logged) for an empty path;
  // none when the file cannot be read or its upload failed.
  std::optional<std::string> UploadFile(const std::string& folder, const std::string& path);
  static std::string RequestUploadUrl(const std::string& path, const std::string& folder, uint64_t size);
  static std::string BuildSubmissionAddress(const std::string& dataAddress, const std::string& kind,
                                            const std::string& thumbnailAddress, const std::string& notes,
                                            const std::string& name);
  static void DeleteUploadFile(const std::string& path, const MadeFiles& made);
  // The transfer's progress report (byte counts of both directions);
  // nonzero stops the transfer once it falls behind m_pace.
  int OnUploadProgress(int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded);

  IProgressSink* m_room = nullptr;
  int32_t m_progressCalls = 0;
  // The pace the running upload must keep (the request service's rule).
  WebUtils::TransferDeadline m_pace{0, 1, 0};
  UserAuthenticator* m_account = nullptr;
};
