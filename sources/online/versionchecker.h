#pragma once
// VersionChecker: asks the maker's server application whether a newer
// build exists and under which installer file name. The query runs on the
// request service's workers; nothing blocks. The application makes one
// after the Core; the host polls IsUpdateAvailable and decides what to do
// with the installer (downloading and running it is the host's business).
//
// Threads: the reply handlers run on the service's workers and write the
// status and the installer name; any thread may read them. The state lives
// in a shared record the handlers hold, so a checker may go while a query
// is still out.
#include <memory>
#include <string>

class VersionChecker {
 public:
  enum Status : int { kChecking = 0, kNoVersion = 1, kUpToDate = 2, kUpdateAvailable = 3 };

  // `build`: the build number text ("local" for a local build).
  // `serverAppBase`: the server application's base address (no trailing
  // slash); with `checkNow` the query goes out at once.
  VersionChecker(const std::string& build, const std::string& clientId, const std::string& serverAppBase,
                 bool checkNow = true);
  ~VersionChecker();

  // Queues the version query and returns at once. Earlier results stay
  // until the new replies overwrite them.
  void CheckForUpdate();
  // The status itself (0 to 3); an update is ready exactly at 3.
  int IsUpdateAvailable() const;
  // The installer's file name: one path component ("" until status 3).
  std::string GetUpdateInstallerName() const;
  int GetBuildNumber() const;
  bool IsLocalBuild() const;
  // Asks the user whether to install now: 6 yes, 7 no (the message box's
  // answers), or 1 without asking once the setting "dontAskToUpdate" is on.
  int AskShouldUpdate();

  struct State;

 private:
  std::shared_ptr<State> m_state;
};
