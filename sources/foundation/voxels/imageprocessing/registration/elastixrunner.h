#pragma once
// ElastixRunner: registers a moving image onto a fixed one with the
// registration program, whose path is the setting "elastixPath" (Debian's
// program when the setting is empty or unknown). Each call
// works in a private temporary folder (mode 0700, removed afterwards): the
// two images as .mha files, the three default stages' parameter files, and
// the program's own output, of which the last stage's result is read back.
//
// The program runs as a child started with an argument vector (no shell)
// and its console output discarded; a failure names the program or the
// file concerned and ends with the last lines of the program's log.
//
// Thread: Register runs on one thread at a time; Cancel may come from any
// thread, kills a running child and makes the running call fail.
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>

class RegistrationVolume;

class ElastixRunner {
 public:
  static constexpr const char* kProgramSetting = "elastixPath";
  static constexpr const char* kDefaultProgram = "/usr/bin/elastix";
  static constexpr const char* kResultFile = "result.2.mha";

  ElastixRunner() = default;
  virtual ~ElastixRunner() = default;
  ElastixRunner(const ElastixRunner&) = delete;
  ElastixRunner& operator=(const ElastixRunner&) = delete;

  // The registered moving image; null with `error` set on failure.
  virtual std::unique_ptr<RegistrationVolume> Register(const RegistrationVolume& fixed,
                                                       const RegistrationVolume& moving, std::string& error);
  virtual void Cancel();

 protected:
  bool IsCancelled() const;

 private:
  bool RunProgram(const std::string& folder, std::string& error);
  bool WaitForChild(pid_t child, int& status);

  mutable std::mutex m_mutex;
  pid_t m_child = 0;       // guarded by m_mutex; 0 when none runs
  bool m_cancelled = false;  // guarded by m_mutex
};
