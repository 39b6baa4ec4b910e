/*
 * Turns one request into a picture on the room's TV in three stages, each handing a plain value to
 * the next. Execute splits the argument into an id and a file name, DownloadSlide trades them for
 * the path of a stored file, and ShowOnTV decodes that file and posts the raster to the main
 * thread. An empty string stands for failure between the stages, and each failing stage finishes
 * the command with its own reply.
 */
#include "ipc/settvslidecommand.h"

#include <json/json.h>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/raster/raster.h"
#include "ipc/channel/remotearguments.h"
#include "ipc/remotecommandjobs.h"
#include "misc/base64.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "online/serviceaddress.h"
#include "online/urlrequest.h"
#include "online/urlresponse.h"
#include "online/urltext.h"
#include "online/webservice.h"
#include "roomdisplayimage.h"
#include "scene/roommanager.h"

namespace {
constexpr long kHttpOk = 200;
}  // namespace

// Both kinds of slash cut, whatever the platform: "a/b\c.png" gives "c.png". A name ending in a
// slash, such as "a/", gives an empty one, which both callers refuse.
std::string SetTVSlideCommand::SafeSlideName(const std::string& received) {
  const size_t cut = received.find_last_of("/\\");
  std::string name = cut == std::string::npos ? received : received.substr(cut + 1);
  if (name == "." || name == "..") return {};
  return name;
}

std::string SetTVSlideCommand::DownloadSlide(const std::string& adminId, const std::string& fileName) {
  const std::string base = WebUtils::HttpsBaseSetting("cloudBaseUrl", false);
  // Leaves before the client secret is read into a request.
  if (base.empty()) return {};
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kGet);
  request.SetUrl(JoinUrl(base, "getSlide"));
  request.SetHeader("vqr-client-secret", ConfigManager::GetStringVariable("slideClientSecret"));
  request.SetHeader("Content-Type", "application/json");
  // The caller's text goes escaped: it cannot add fields of its own.
  std::string escaped;
  WebUtils::EscapeUrl(adminId, escaped);
  request.AddField("adminID", escaped);
  WebUtils::EscapeUrl(fileName, escaped);
  request.AddField("fileName", escaped);
  const WebUtils::UrlResponsePtr response = WebUtils::Service::GetInstance().SendAndWait(request);
  if (!response || response->GetStatusCode() != kHttpOk) return {};
  const Json::Value reply = response->GetJson();
  // The object test has to come first, since JsonCpp does not allow a lookup by name in an array
  // or a string. A missing member reads as null and so fails its isString test.
  if (!reply.isObject() || !reply["data"].isString() || !reply["fileName"].isString()) return {};
  const std::string stored = SafeSlideName(reply["fileName"].asString());
  if (stored.empty()) return {};
  const boost::filesystem::path file =
      NQ::FileSystem::GetAbsolutePath(std::string(kSlidesFolder) + "/" + stored, NQ::Location::UserPictures);
  // Written beside its name first: a full disk leaves a slide stored under
  // that name before whole.
  NQ::Storage& storage = NQ::Storage::Current();
  if (storage.CreateFolders(file.parent_path()) &&
      storage.WriteBesideAndReplace(file.string() + ".part", file, Base64Decode(reply["data"].asString()))) {
    return file.string();
  }
  LOG_ERROR("The slide %s could not be stored: %s", file.string().c_str(), NQ::Storage::LastFailureText().c_str());
  return {};
}

void SetTVSlideCommand::Execute(const char* data, size_t count) {
  const std::string field = RemoteArguments::SplitFields(ArgumentText(data, count), '\t')[0];
  const size_t slash = field.find('/');
  // Only the first slash separates the id: "7/x/y.png" gives id "7" and the rest "x/y.png", of
  // which "y.png" is kept. Without a slash the name stays empty and the request is refused below.
  const std::string name = slash == std::string::npos ? std::string() : SafeSlideName(field.substr(slash + 1));
  if (field == " " || name.empty()) return FinishWith(GetInvalidArgumentText());
  const std::string path = DownloadSlide(field.substr(0, slash), name);
  if (path.empty()) return FinishWith("Could not open file.");
  ShowOnTV(path);
}

void SetTVSlideCommand::ShowOnTV(const std::string& path) {
  Raster slide = ReadRoomDisplayPng(path);
  if (!slide.Valid()) return FinishWith("Could not read file.");
  // The job may run after Execute has returned, so it holds a shared pointer to the command and
  // owns the raster.
  RemoteCommandJobs::PostMainThreadJob([self = shared_from_this(), this, slide = std::move(slide)] {
    RoomManager* room = GetCore()->GetRoom();
    // An engine drawing no window builds no room, and so no TV.
    if (room == nullptr) return FinishWith("There is no room TV to show the slide on.");
    room->DisplayRaster(slide, true);
    FinishWith("Set TV slide.");
  });
}
