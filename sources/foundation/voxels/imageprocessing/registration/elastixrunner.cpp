#include "foundation/voxels/imageprocessing/registration/elastixrunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "configsettings/configmanager.h"
#include "foundation/voxels/imageprocessing/registration/elastixparametermaps.h"
#include "foundation/voxels/imageprocessing/registration/registrationvolume.h"
#include "misc/systemqueries.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"

extern char** environ;

namespace {

constexpr const char* kElastixFolderPattern = "velquor-registration-XXXXXX";
constexpr const char* kElastixLogFile = "elastix.log";
constexpr size_t kElastixLogTailLines = 8;
constexpr auto kElastixPollInterval = std::chrono::milliseconds(10);

// A private folder for one registration, removed when this goes.
class ElastixWorkFolder {
 public:
  ElastixWorkFolder() {
    std::string pattern =
        (NQ::FileSystem::GetSystemPath(NQ::Location::Temp) / kElastixFolderPattern).string();
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~ElastixWorkFolder() {
    if (!m_path.empty()) NQ::FileSystem::Delete(m_path, NQ::Location::WorkingDir);
  }
  ElastixWorkFolder(const ElastixWorkFolder&) = delete;
  ElastixWorkFolder& operator=(const ElastixWorkFolder&) = delete;
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// False, with the storage's reason in LastError, when the file cannot be
// written whole: the program must not run on cut parameters.
bool WriteElastixTextFile(const std::string& path, const std::string& text) {
  return NQ::Storage::Current().WriteWholeFile(path, text);
}

// The last lines of the program's log, or "" when it wrote none.
std::string ElastixLogTail(const std::string& path) {
  NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) return "";
  std::string text(file.GetSize(), '\0');
  size_t read = 0;
  if (!file.Read(text.data(), text.size(), &read)) return "";
  text.resize(read);
  size_t start = text.size();
  for (size_t lines = 0; start > 0 && lines <= kElastixLogTailLines;) {
    if (text[--start] == '\n') ++lines;
  }
  return text.substr(start);
}

}  // namespace

bool ElastixRunner::IsCancelled() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cancelled;
}

void ElastixRunner::Cancel() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_cancelled = true;
  // Reaping happens under the same lock, so the id still names our child.
  if (m_child > 0) kill(m_child, SIGKILL);
}

std::unique_ptr<RegistrationVolume> ElastixRunner::Register(const RegistrationVolume& fixed,
                                                            const RegistrationVolume& moving, std::string& error) {
  const ElastixWorkFolder folder;
  if (folder.Path().empty()) {
    error = std::string("Could not make a temporary folder for the registration: ") + std::strerror(errno);
    return nullptr;
  }
  if (!fixed.Write(folder.File("fixed.mha"), error) || !moving.Write(folder.File("moving.mha"), error))
    return nullptr;
  for (const ElastixParameterMaps::Stage& stage : ElastixParameterMaps::DefaultStages()) {
    if (!WriteElastixTextFile(folder.File(stage.fileName), stage.text)) {
      error = "Could not write the registration parameters " + folder.File(stage.fileName) + ": " +
              NQ::Storage::LastFailureText();
      return nullptr;
    }
  }
  if (!RunProgram(folder.Path(), error)) return nullptr;
  return RegistrationVolume::ReadFile(folder.File(kResultFile), error);
}

bool ElastixRunner::RunProgram(const std::string& folder, std::string& error) {
  std::string program = ConfigManager::GetStringVariable(kProgramSetting);
  if (program.empty()) program = kDefaultProgram;
  std::vector<std::string> words = {program, "-f", folder + "/fixed.mha", "-m", folder + "/moving.mha"};
  for (const ElastixParameterMaps::Stage& stage : ElastixParameterMaps::DefaultStages()) {
    words.push_back("-p");
    words.push_back(folder + "/" + stage.fileName);
  }
  const unsigned threads = GetUsableProcessorCount();
  for (const std::string& word : {std::string("-out"), folder, std::string("-threads"), std::to_string(threads)})
    words.push_back(word);
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int status = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cancelled) {
      posix_spawn_file_actions_destroy(&actions);
      error = "The registration was cancelled.";
      return false;
    }
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      error = "The registration program " + program + " could not start: " + std::strerror(spawned);
      return false;
    }
    m_child = child;
  }
  if (!WaitForChild(child, status)) {
    error = "The registration was cancelled.";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "The registration program " + program + " failed (" +
            (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                               : "signal " + std::to_string(WTERMSIG(status))) +
            "):\n" + ElastixLogTail(folder + "/" + kElastixLogFile);
    return false;
  }
  return true;
}

bool ElastixRunner::WaitForChild(pid_t child, int& status) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child || (done < 0 && errno != EINTR)) {
        m_child = 0;
        return !m_cancelled;
      }
    }
    std::this_thread::sleep_for(kElastixPollInterval);
  }
}
