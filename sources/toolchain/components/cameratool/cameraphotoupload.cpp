/*
 * Queue is the entry point: on the calling thread it takes a snapshot of the account, works out
 * the keys and returns early if there are none. Otherwise the task manager gets Run with copies of
 * everything it decides on, so the task never goes back to the Core. Run waits for the picture,
 * then passes its absolute path to the sink once per key.
 */
#include "toolchain/components/cameratool/cameraphotoupload.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "aws/s3handler.h"
#include "cloudxr/cloudxrconcierge.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "online/authenticator/userauthenticator.h"
#include "taskmanager/taskmanager.h"
#include "vrselector/vrselector.h"

namespace {

// The file is tested before the deadline, so a picture that is already there succeeds even with a
// wait of zero. 2.5 s gives a deadline 2500 ms ahead on the steady clock, which changes to the
// wall clock don't move. A sleep begun just before the deadline can overrun it by about one poll.
bool WaitForPicture(const std::string& picturePath, float waitSeconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(waitSeconds * 1000.0f));
  while (!NQ::FileSystem::IsNonEmptyFile(picturePath, NQ::Location::UserPictures)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(CameraPhotoUpload::kPollMilliseconds));
  }
  return true;
}

}  // namespace

// A service the Core doesn't have leaves its fields at their defaults. Without an authenticator
// loggedIn stays false, which rules out both folders.
CameraPhotoUpload::Account CameraPhotoUpload::ReadAccount(const Core& core) {
  Account account;
  if (const UserAuthenticator* const user = core.GetUserAuthenticator()) {
    account.loggedIn = user->IsLoggedIn();
    account.adminId = user->GetAdminID();
  }
  if (const S3Handler* const storage = core.GetS3Handler()) account.userFolder = storage->GetUserID();
  if (const VRSelector* const selector = core.GetVRSelector()) account.autoBind = selector->GetAutoBindSteamVR();
  if (const CloudXRConcierge* const classroom = core.GetCloudXRConcierge()) {
    account.joinedClass = classroom->GetHasJoinedClass();
    account.classCode = classroom->GetHardwareClassCode();
  }
  return account;
}

std::string CameraPhotoUpload::KeyName(const std::string& picturePath) {
  std::string name = picturePath;
  std::replace(name.begin(), name.end(), '/', '_');
  std::replace(name.begin(), name.end(), '\\', '_');
  return name;
}

// With class code "C7", admin id "A1", folder "u5" and both decisions true, "Brain/x.png" gives
// "C7/u5/Brain_x.png" and then "A1/u5/Brain_x.png". A signed-out account gives an empty list.
std::vector<std::string> CameraPhotoUpload::Keys(const std::string& picturePath, const Account& account) {
  const std::string inFolder = account.userFolder + "/" + KeyName(picturePath);
  std::vector<std::string> keys;
  if (ToClassFolder(account)) keys.push_back(account.classCode + "/" + inFolder);
  if (ToUserFolder(account)) keys.push_back(account.adminId.empty() ? inFolder : account.adminId + "/" + inFolder);
  return keys;
}

bool CameraPhotoUpload::Run(const std::string& picturePath, const Account& account, float waitSeconds,
                            const Sink& sink) {
  if (!WaitForPicture(picturePath, waitSeconds)) {
    LOG_WARNING("Photo %s was not written within %.0f s; it is not uploaded", picturePath.c_str(),
                static_cast<double>(waitSeconds));
    return false;
  }
  const std::string absolute =
      NQ::FileSystem::GetAbsolutePath(picturePath, NQ::Location::UserPictures).string();
  for (const std::string& key : Keys(picturePath, account)) sink(absolute, key);
  return true;
}

void CameraPhotoUpload::Queue(Core& core, const std::string& picturePath) {
  const Account account = ReadAccount(core);
  S3Handler* const storage = core.GetS3Handler();
  // Checked before queueing, so that no worker waits for a file that has nowhere to go.
  if (storage == nullptr || Keys(picturePath, account).empty()) return;
  const float waitSeconds = ConfigManager::GetFloatVariable("cameraUploadWaitSeconds");
  // The handler is captured as a plain pointer, so it has to outlive the task; path, account and
  // wait time are copies.
  TaskManager::GetInstance().AddTask([picturePath, account, waitSeconds, storage] {
    Run(picturePath, account, waitSeconds, [storage](const std::string& absolute, const std::string& key) {
      storage->AddUploadTask(absolute, key);
    });
  });
}
