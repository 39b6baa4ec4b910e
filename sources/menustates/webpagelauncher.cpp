/*
 * Starts the desktop's opener as a child process and leaves the waiting to a detached thread, so
 * the caller learns whether the program started, not whether a page appeared.
 */
#include "menustates/webpagelauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "nqframework/nqbase/nqlog.h"

extern char** environ;

namespace {

constexpr const char* kShellOpenVerb = "xdg-open";

}  // namespace

bool WebPageLauncher::Open(const std::string& address) {
  // The argument array needs writable char pointers, hence the two local copies.
  std::string verb = kShellOpenVerb;
  std::string argument = address;
  char* arguments[] = {verb.data(), argument.data(), nullptr};
  pid_t child = 0;
  const int error = posix_spawnp(&child, kShellOpenVerb, nullptr, nullptr, arguments, environ);
  if (error != 0) {
    LOG_ERROR("Could not open %s in the browser: %s could not start (%s)", address.c_str(), kShellOpenVerb,
              std::strerror(error));
    return false;
  }
  // The thread outlives this call, so it captures child by value; without the wait the ended child
  // would stay a zombie.
  std::thread([child] {
    int status = 0;
    waitpid(child, &status, 0);
  }).detach();
  return true;
}
