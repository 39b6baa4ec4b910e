#pragma once
// ScriptRunner: starts one of the external Python scripts that ship in
// folders under the engine's Python folder (ShippedPythonFolder: "python" in
// the installation folder, or beside the data archive in a build tree) and
// waits for it. The script runs as a child process of its own:
// the interpreter is "<home>/bin/python3" when the home holds one, else the
// setting "scriptPythonPath" (by default Debian's /usr/bin/python3). The
// arguments reach the script one argv entry each, unchanged: no shell sees
// them. The child inherits the engine's standard input, output and error.
//
// Thread: any; RunScript blocks its caller until the script has ended.
#include <string>
#include <vector>

class ScriptRunner {
 public:
  // Scripts under the engine's Python folder.
  ScriptRunner();
  // Scripts under `home` (tests, hosts with their own script folders).
  explicit ScriptRunner(std::string home);

  const std::string& GetHome() const { return m_home; }
  // "<home>/<folder>/<script>".
  std::string GetScriptPath(const std::string& folder, const std::string& script) const;
  // The interpreter a run starts.
  std::string GetInterpreter() const;
  // How a run ended. kInterrupted: the script died of SIGINT or SIGTERM,
  // which is how Ctrl-C in the terminal it shares with the engine ends it
  // (the terminal sends it to the engine too: "velquor run" stops once the
  // blocked frame ends).
  enum class Outcome { kSucceeded, kFailed, kInterrupted };
  // Runs the script with `arguments`; kSucceeded when it exited with status
  // 0. A script that cannot be started or dies of a signal is logged.
  Outcome Run(const std::string& folder, const std::string& script, const std::vector<std::string>& arguments) const;
  // Run, true for kSucceeded.
  bool RunScript(const std::string& folder, const std::string& script,
                 const std::vector<std::string>& arguments) const;

 private:
  std::string m_home;
};
