#pragma once
// CameraPhotoUpload: where a saved photo goes in the cloud and the worker
// task that sends it. A photo goes to the user's cloud folder when the user
// is signed in and the headset binds automatically, and to the class's
// folder when the user is signed in and the device has joined a class;
// without either nothing is uploaded.
//
// Keys: "<class code>/<folder>/<name>" for the class, "<admin id>/<folder>/
// <name>" for the user ("<folder>/<name>" without an admin id), the folder
// being the storage handler's prefix of the signed-in user and the name the
// photo's path below the Pictures folder with every separator turned into
// '_' ("Brain/2024-03-01_14-05-09.png" -> "Brain_2024-03-01_14-05-09.png").
//
// The photo is written by another task, so the upload waits for the file to
// exist with some bytes, checking every 100 ms, for at most the setting
// "cameraUploadWaitSeconds": a write that never happens (a full disk) gives
// up with a log line instead of keeping a worker of the shared pool asleep.
//
// Thread: Keys and the decisions anywhere; Run on a task worker.
#include <functional>
#include <string>
#include <utility>
#include <vector>

class Core;

class CameraPhotoUpload {
 public:
  static constexpr int kPollMilliseconds = 100;

  // What the decision reads of the account and the class.
  struct Account {
    bool loggedIn = false;
    bool autoBind = false;
    bool joinedClass = false;
    std::string classCode;
    std::string adminId;
    std::string userFolder;
  };
  // Hands one file to cloud storage under a key.
  using Sink = std::function<void(const std::string& absolutePath, const std::string& key)>;

  // The account as the Core's services report it now (render thread).
  static Account ReadAccount(const Core& core);
  static bool ToUserFolder(const Account& account) { return account.loggedIn && account.autoBind; }
  static bool ToClassFolder(const Account& account) { return account.loggedIn && account.joinedClass; }
  // The key's last part for a path below the Pictures folder.
  static std::string KeyName(const std::string& picturePath);
  // The keys, the class's first, for the path under the account's decisions.
  static std::vector<std::string> Keys(const std::string& picturePath, const Account& account);

  // Waits for the file below the Pictures folder (at most `waitSeconds`),
  // then hands it to `sink` under each key. False, with nothing handed on,
  // when the file never got bytes.
  static bool Run(const std::string& picturePath, const Account& account, float waitSeconds, const Sink& sink);
  // Queues Run on the process-wide task manager with the Core's cloud
  // storage as the sink; nothing when no upload is due.
  static void Queue(Core& core, const std::string& picturePath);
};
