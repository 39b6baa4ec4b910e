/*
 * Runs a Python script as a child process and reduces the way it ended to an outcome. The
 * interpreter and script path are put before the caller's arguments, the child is spawned without
 * a shell, and the calling thread waits for it. The object holds only its home folder, so runs
 * share no state.
 */
#include "foundation/voxels/autoannotation/scripts/scriptrunner.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "configsettings/configmanager.h"
#include "filesystemsetup.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

// POSIX leaves this declaration to the program; through it the child gets the engine's whole
// environment.
extern char** environ;

namespace {

constexpr const char* kScriptInterpreterSetting = "scriptPythonPath";
constexpr const char* kDebianPython = "/usr/bin/python3";

bool WaitForScript(pid_t child, int& status) {
  for (;;) {
    if (waitpid(child, &status, 0) == child) return true;
    // A signal handled by the engine can interrupt the wait while the child still runs, so EINTR
    // only means waiting again.
    if (errno != EINTR) return false;
  }
}

}  // namespace

ScriptRunner::ScriptRunner() : m_home(ShippedPythonFolder().string()) {}

ScriptRunner::ScriptRunner(std::string home) : m_home(std::move(home)) {}

std::string ScriptRunner::GetScriptPath(const std::string& folder, const std::string& script) const {
  return m_home + "/" + folder + "/" + script;
}

std::string ScriptRunner::GetInterpreter() const {
  const std::string embedded = m_home + "/bin/python3";
  // Tests for execute permission, so a file that is present but not executable falls through to
  // the setting.
  if (access(embedded.c_str(), X_OK) == 0) return embedded;
  const std::string configured = ConfigManager::GetStringVariable(kScriptInterpreterSetting);
  return configured.empty() ? kDebianPython : configured;
}

bool ScriptRunner::RunScript(const std::string& folder, const std::string& script,
                             const std::vector<std::string>& arguments) const {
  return Run(folder, script, arguments) == Outcome::kSucceeded;
}

ScriptRunner::Outcome ScriptRunner::Run(const std::string& folder, const std::string& script,
                                        const std::vector<std::string>& arguments) const {
  std::vector<std::string> words = {GetInterpreter(), GetScriptPath(folder, script)};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The entries point into the strings of words, which must not grow or change from here until the
  // spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    // posix_spawn returns its error number instead of setting errno, hence strerror(spawned).
    Log(1, "The script %s could not start with %s: %s", words[1].c_str(), argv[0], std::strerror(spawned));
    return Outcome::kFailed;
  }
  int status = 0;
  if (!WaitForScript(child, status)) {
    Log(1, "The script %s could not be waited for: %s", words[1].c_str(), std::strerror(errno));
    return Outcome::kFailed;
  }
  if (WIFSIGNALED(status)) {
    Log(1, "The script %s was ended by signal %d", words[1].c_str(), WTERMSIG(status));
    const bool interrupted = WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM;
    // Any other signal, such as SIGSEGV or SIGKILL, counts as a failure.
    return interrupted ? Outcome::kInterrupted : Outcome::kFailed;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Outcome::kSucceeded : Outcome::kFailed;
}
