/*
 * Uploads a data file and an optional thumbnail to the data share and builds the address of the
 * page where the user completes the submission. HandleUpload drives it: temporary files are made
 * where needed, UploadFile asks the registration service for an upload address and PUTs the file
 * there with libcurl, and BuildSubmissionAddress packs the results into one address. The paths of
 * files made on the way are kept in a MadeFiles set, and deletion goes through that set. The
 * progress count and pace are members shared with the libcurl callback, so uploads on one relay
 * must not overlap.
 */
#include "kelvarn/kelvarnrelay.h"

#include <curl/curl.h>
#include <json/json.h>

#include <boost/filesystem/operations.hpp>
#include <memory>

#include "misc/base64.h"
#include "misc/filehelpers/commentedjson.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqzipwriter.h"
#include "online/authenticator/userauthenticator.h"
#include "online/connectionpolicy.h"
#include "online/serviceaddress.h"
#include "online/urlrequest.h"
#include "online/urlresponse.h"
#include "online/urltext.h"
#include "online/webservice.h"
#include "projects/iprogresssink.h"
#include "projects/raycastmath.h"

namespace {

constexpr const char* kDataShareSetting = "dataShareBaseUrl";
constexpr const char* kRegistrationSetting = "uploadRegistrationBaseUrl";
constexpr const char* kProgressText = "Uploading to the Kelvarn ...";
// Method 0 of the ZIP format stores an entry without compressing it.
constexpr int kStoredMethod = 0;

// Falls back to the path as given when it cannot be made absolute. The result also serves as the
// key in MadeFiles, so later calls have to pass this same text.
std::string AbsolutePath(const boost::filesystem::path& path) {
  boost::system::error_code error;
  const boost::filesystem::path absolute = boost::filesystem::absolute(path, error);
  return (error ? path : absolute).string();
}

std::string EncodedForAddress(const std::string& text) {
  return Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned int>(text.size()));
}

struct CurlHandleDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the PUT's callbacks share.
struct UploadState {
  NQ::FileHandle file;
};

// Feeds the request body to libcurl, which takes a return of 0 as its end. A read that fails after
// delivering some bytes still hands them over, so a short last block is not lost.
size_t ReadUploadData(char* buffer, size_t size, size_t count, void* user) {
  auto* state = static_cast<UploadState*>(user);
  size_t read = 0;
  if (!state->file.Read(buffer, size * count, &read) && read == 0) return 0;
  return read;
}

// Claims the whole block as handled, since libcurl treats a smaller count as a write error and
// ends the transfer. Without this callback the reply would go to standard output.
size_t DiscardReply(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

// Reaches the relay's private progress report from the libcurl callback.
struct KelvarnRelayProgress {
  static int Report(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                    curl_off_t uploaded);
};

// Either pointer may be null: uploads then run without a progress bar, and KelvarnAddress gives
// the plain base address.
void KelvarnRelay::SetRoomManager(IProgressSink* room, UserAuthenticator* account) {
  m_room = room;
  m_account = account;
}

// Gives an empty string without a usable setting, the base address when nobody is logged in, and
// otherwise the "explore" address with token and e-mail. Both are escaped, so a slash in them
// cannot add a path level.
std::string KelvarnRelay::KelvarnAddress() const {
  const std::string base = WebUtils::HttpsBaseSetting(kDataShareSetting, false);
  if (base.empty() || m_account == nullptr || !m_account->IsLoggedIn()) return base;
  return JoinUrl(base, "explore", WebUtils::EscapedUrl(m_account->GetUserToken()),
                 WebUtils::EscapedUrl(m_account->GetEmail()));
}

// Returns an address even when an upload fails. A thumbnail that could not be sent is replaced by
// kNoThumbnail and missing data by kUploadFailed, so the outcome has to be read from the address
// and not from an error.
std::string KelvarnRelay::HandleUpload(const std::string& kind, const std::string& name, const std::string& thumbnail,
                                       bool thumbnailIsPath, bool zipData, const std::string& dataPath,
                                       const std::string& notes) {
  MadeFiles made;
  std::string thumbnailAddress = kNoThumbnail;
  if (!thumbnail.empty()) {
    const std::string path = thumbnailIsPath ? thumbnail : WriteThumbnailFile(thumbnail, name, made);
    thumbnailAddress = UploadFile("thumbnails", path).value_or(kNoThumbnail);
    // Safe to call for either source of the path: one supplied by the caller is not in `made` and
    // stays on disk.
    DeleteUploadFile(path, made);
  }
  std::optional<std::string> dataAddress;
  if (zipData) {
    const std::optional<std::string> zip = ZipForUpload(dataPath, name, made);
    if (zip) {
      dataAddress = UploadFile(kind, *zip);
      DeleteUploadFile(*zip, made);
    }
  } else {
    dataAddress = UploadFile(kind, dataPath);
    if (dataPath.find(".zip") != std::string::npos) DeleteUploadFile(dataPath, made);
  }
  // Drops the last letter, whatever it is: "projects" becomes "project".
  const std::string kindPart = kind.empty() ? kind : kind.substr(0, kind.size() - 1);
  return BuildSubmissionAddress(dataAddress.value_or(kUploadFailed), kindPart, thumbnailAddress, notes, name);
}

std::string KelvarnRelay::WriteThumbnailFile(const std::string& thumbnail, const std::string& name,
                                             MadeFiles& made) const {
  const std::string image = Base64Decode(thumbnail);
  NQ::FileHandle file = NQ::FileSystem::OpenFile(RayCastMath::SafeFileNamePart(name) + "_thumbnailForUpload.png",
                                                 NQ::IFile::FILE_WRITE, NQ::Location::LocalAppData);
  const std::string path = AbsolutePath(file.GetPath());
  if (!file.Valid()) return path;
  // Recorded only once the file has opened, so a path that was never written is not deleted later.
  made.insert(path);
  if (!file.Write(image.data(), image.size())) LOG_ERROR("The thumbnail could not be written to \"%s\"", path.c_str());
  return path;
}

// Packs the project file and at most one metadata file into an archive. Entries are named after
// `name`, not after the source file: with `name` "liver", assuming the name part stays unchanged,
// the project goes in as "liver.vqg". Returns nothing unless every entry attempted and the closing
// of the archive succeeded.
std::optional<std::string> KelvarnRelay::ZipForUpload(const std::string& dataPath, const std::string& name,
                                                      MadeFiles& made) const {
  const std::string entry = RayCastMath::SafeFileNamePart(name);
  NQ::FileHandle zipFile =
      NQ::FileSystem::OpenFile(entry + "_ForUpload.zip", NQ::IFile::FILE_WRITE, NQ::Location::LocalAppData);
  VQASSERT(zipFile.Valid(), "Can not create zip file!");
  if (!zipFile.Valid()) return std::nullopt;
  const std::string zipPath = AbsolutePath(zipFile.GetPath());
  made.insert(zipPath);
  NQ::ZipWriter writer(zipFile);
  NQ::FileHandle project = NQ::FileSystem::OpenFile(dataPath, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  VQASSERT(project.Valid(), "The Upload has failed due to the project files not zipping correctly.");
  bool written = project.Valid() && writer.AddFileInParts(entry + ".vqg", project, kStoredMethod, false);
  const boost::filesystem::path folder = boost::filesystem::path(dataPath).parent_path();
  // The first file that opens wins, so ".bak" is used only when there is no readable ".vqm".
  // Finding neither is no failure, but failing to copy the one found is.
  for (const char* extension : {".vqm", ".bak"}) {
    NQ::FileHandle metadata =
        NQ::FileSystem::OpenFile(folder / (entry + extension), NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
    if (!metadata.Valid()) continue;
    // The call stands before `written`, so the metadata is added even after the project entry
    // failed; the earlier failure still counts.
    written = writer.AddFileInParts(entry + extension, metadata, kStoredMethod, false) && written;
    break;
  }
  // Close comes first in the condition so that it runs even when an entry failed, before the file
  // is deleted below.
  if (writer.Close() && written) return zipPath;
  LOG_ERROR("The upload archive \"%s\" could not be written whole", zipPath.c_str());
  // Half an archive is nothing to keep.
  DeleteUploadFile(zipPath, made);
  return std::nullopt;
}

// Has three outcomes: no value for a failure, an empty string for an empty path, and otherwise the
// file's address. Callers use value_or, so an empty path does not turn into their failure text.
std::optional<std::string> KelvarnRelay::UploadFile(const std::string& folder, const std::string& path) {
  if (path.empty()) {
    Log(0, "%s was empty, returning an empty string", folder.c_str());
    return std::string();
  }
  UploadState state;
  state.file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!state.file.Valid()) return std::nullopt;
  // The same size goes to the registration service and to libcurl as the body's length, so it is
  // taken once.
  const uint64_t size = state.file.GetSize();
  const std::string url = RequestUploadUrl(path, folder, size);
  std::unique_ptr<CURL, CurlHandleDeleter> curl(curl_easy_init());
  if (url.empty() || !curl) return std::nullopt;

  const WebUtils::ConnectionSettings settings = WebUtils::Service::GetInstance().GetSettings();
  // Applied before the options below, which therefore win wherever both set the same one.
  WebUtils::ApplyConnectionPolicy(curl.get(), url, settings);
  // libcurl keeps only the pointer to this list, as it does with `state`, so both have to outlive
  // curl_easy_perform.
  std::unique_ptr<curl_slist, CurlListDeleter> headers(curl_slist_append(nullptr, "x-amz-acl: public-read"));
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, ReadUploadData);
  curl_easy_setopt(curl.get(), CURLOPT_READDATA, &state);
  curl_easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, DiscardReply);
  // libcurl has progress reports off by default. Left so, Report would not be called, and both the
  // bar and the pace check would stop working.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, KelvarnRelayProgress::Report);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, this);
  // A stalled transfer stops after the idle limit, a dripping one once it
  // falls behind the pace; a steady one may take as long as its size needs.
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.m_timeout));

  // Both members are set afresh before libcurl can call back, so no count or deadline from an
  // earlier upload carries over.
  m_progressCalls = 0;
  m_pace = WebUtils::TransferDeadline(settings);
  if (m_room != nullptr) m_room->OpenProgressBar(kProgressText);
  const CURLcode code = curl_easy_perform(curl.get());
  if (m_room != nullptr) m_room->CloseProgressBar();
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // A completed exchange can still carry a refusal: a 403 may arrive with CURLE_OK, so the status
  // is tested separately.
  if (code != CURLE_OK || status >= 300) {
    // The progress report stops a transfer only when it falls behind.
    const std::string reason =
        code == CURLE_ABORTED_BY_CALLBACK ? "slower than " + m_pace.Describe() : curl_easy_strerror(code);
    LOG_ERROR("The upload to the data share failed: %s (status %ld)", reason.c_str(), status);
    return std::nullopt;
  }
  curl_off_t speed = 0;
  double seconds = 0.0;
  curl_easy_getinfo(curl.get(), CURLINFO_SPEED_UPLOAD_T, &speed);
  curl_easy_getinfo(curl.get(), CURLINFO_TOTAL_TIME, &seconds);
  Log(0, "Speed: %lld bytes/sec during %.3f seconds", static_cast<long long>(speed), seconds);
  // The query belongs to the upload request and is cut off: "a.zip?x=1" becomes "a.zip". Without a
  // "?", find gives npos and the whole address is kept.
  return url.substr(0, url.find('?'));
}

// Asks the registration service where to PUT the file, sending the folder, the bare file name and
// the size as path parts. Any failure, from a missing setting to a reply without a "url" string,
// gives an empty string, which UploadFile takes as its own failure.
std::string KelvarnRelay::RequestUploadUrl(const std::string& path, const std::string& folder, uint64_t size) {
  const std::string base = WebUtils::HttpsBaseSetting(kRegistrationSetting, false);
  if (base.empty()) return {};
  const std::string name = WebUtils::EscapedUrl(boost::filesystem::path(path).filename().string());
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kGet);
  request.SetUrl(JoinUrl(base, "getUrlUpload", WebUtils::EscapedUrl(folder), name, std::to_string(size)));
  const WebUtils::UrlResponsePtr response = WebUtils::Service::GetInstance().SendAndWait(request);
  if (!response || !response->IsSucceeded() || response->GetStatusCode() != 200) return {};
  std::string text;
  response->GetString(text);
  Json::Value reply;
  std::string errors;
  if (!CommentedJson::Parse(text, reply, errors) || !reply.isObject()) return {};
  const Json::Value& url = reply["url"];
  return url.isString() ? url.asString() : std::string();
}

std::string KelvarnRelay::BuildSubmissionAddress(const std::string& dataAddress, const std::string& kind,
                                                 const std::string& thumbnailAddress, const std::string& notes,
                                                 const std::string& name) {
  // The placeholders for no thumbnail and no notes go in as plain text, while real values are
  // Base64. The data address is encoded in either case, even when it is kUploadFailed.
  const std::string thumbnailPart =
      thumbnailAddress == kNoThumbnail ? kNoThumbnail : EncodedForAddress(thumbnailAddress);
  // The limit counts bytes before encoding; Base64 then lengthens the text by about a third, 300
  // bytes becoming 400 characters.
  const std::string notesPart = notes.empty() ? kNoNotes : EncodedForAddress(notes.substr(0, kMaxNotesBytes));
  return WebUtils::HttpsBaseSetting(kDataShareSetting, false) + "/upload/" + kind + "/" +
         EncodedForAddress(dataAddress) + "/" + thumbnailPart + "/" + notesPart + "/" + EncodedForAddress(name);
}

// Deletes only paths recorded in `made`, compared as exact text, so another spelling of the same
// file is left alone.
void KelvarnRelay::DeleteUploadFile(const std::string& path, const MadeFiles& made) {
  if (made.count(path) == 0) {
    Log(0, "We won't delete something we didn't create");
    return;
  }
  NQ::FileSystem::Delete(path, NQ::Location::WorkingDir);
}

int KelvarnRelay::OnUploadProgress(int64_t, int64_t downloaded, int64_t uploadTotal, int64_t uploaded) {
  // Checked on every call, ahead of the throttling below. A nonzero return makes libcurl stop with
  // CURLE_ABORTED_BY_CALLBACK, which UploadFile reports as too slow.
  if (m_pace.IsPassedNow(static_cast<uint64_t>(uploaded) + static_cast<uint64_t>(downloaded))) return 1;
  // Calls are counted up to the limit and the next one updates the bar: a limit of 10 would mean
  // every eleventh call.
  if (m_progressCalls < kProgressCallsPerUpdate) {
    ++m_progressCalls;
    return 0;
  }
  m_progressCalls = 0;
  // The total has to be above zero because it is the divisor; 50 of 200 bytes shows as 0.25.
  if (m_room != nullptr && uploadTotal > 0 && uploaded > 0)
    m_room->UpdateProgressBar(static_cast<float>(static_cast<double>(uploaded) / static_cast<double>(uploadTotal)));
  return 0;
}

int KelvarnRelayProgress::Report(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                                 curl_off_t uploaded) {
  return static_cast<KelvarnRelay*>(user)->OnUploadProgress(downloadTotal, downloaded, uploadTotal, uploaded);
}
