// The script runner on Debian's python3: which interpreter it starts, how
// an exit status, a signal or a missing interpreter becomes its answer,
// and that every argument reaches the script as one argv entry.
#include "foundation/voxels/autoannotation/scripts/scriptrunner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include <boost/filesystem/operations.hpp>
#include <vector>

#include "configsettings/configmanager.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

class ScriptRunnerTest : public testing::Test {
 protected:
  // Writes <home>/tests/<name> and returns the runner's answer for it.
  bool Run(const std::string& body, const std::vector<std::string>& arguments = {}) {
    return Outcome(body, arguments) == ScriptRunner::Outcome::kSucceeded;
  }
  ScriptRunner::Outcome Outcome(const std::string& body, const std::vector<std::string>& arguments = {}) {
    boost::filesystem::create_directories(m_home / "tests");
    m_home.WriteFile("tests/stand_in.py", body);
    const ScriptRunner runner(m_home.Path().string());
    const ScriptRunner::Outcome outcome = runner.Run("tests", "stand_in.py", arguments);
    EXPECT_EQ(runner.RunScript("tests", "stand_in.py", arguments), outcome == ScriptRunner::Outcome::kSucceeded);
    return outcome;
  }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::TempFolder m_home;
};

// Ctrl-C in the shared terminal reaches the script as SIGINT (Python then
// ends by it after its KeyboardInterrupt), a stop request as SIGTERM: both
// are interruptions, not failures of the script's own.
TEST_F(ScriptRunnerTest, OnlyAnExitStatusOfZeroIsSuccessAndCtrlCIsAnInterruption) {
  using Ended = ScriptRunner::Outcome;
  const struct {
    const char* body;
    Ended outcome;
  } cases[] = {
      {"import sys\nsys.exit(0)\n", Ended::kSucceeded},
      {"print('done')\n", Ended::kSucceeded},
      {"import sys\nsys.exit(1)\n", Ended::kFailed},
      {"import sys\nsys.exit(3)\n", Ended::kFailed},
      {"raise RuntimeError('inference crashed')\n", Ended::kFailed},
      {"import os, signal\nos.kill(os.getpid(), signal.SIGKILL)\n", Ended::kFailed},
      {"raise KeyboardInterrupt\n", Ended::kInterrupted},
      {"import os, signal\nos.kill(os.getpid(), signal.SIGTERM)\n", Ended::kInterrupted},
  };
  for (const auto& c : cases) EXPECT_EQ(Outcome(c.body), c.outcome) << c.body;
  EXPECT_TRUE(m_log.Contains("was ended by signal 9"));
}

TEST_F(ScriptRunnerTest, AMissingScriptOrInterpreterFails) {
  EXPECT_FALSE(ScriptRunner(m_home.Path().string()).RunScript("tests", "absent.py", {}));
  ConfigManager::SetStringVariable("scriptPythonPath", (m_home / "no-such-python").string());
  EXPECT_FALSE(Run("import sys\nsys.exit(0)\n"));
  EXPECT_TRUE(m_log.Contains("could not start"));
}

TEST_F(ScriptRunnerTest, ArgumentsArriveUnchangedWithoutAShell) {
  const std::string record = (m_home / "argv.json").string();
  const std::vector<std::string> arguments = {"two words", "it's \"quoted\"", "; rm -rf x", "$HOME", "", "*"};
  ASSERT_TRUE(Run("import json, sys\njson.dump(sys.argv[1:], open('" + record + "', 'w'))\n", arguments));
  const std::string expected =
      "[\"two words\", \"it's \\\"quoted\\\"\", \"; rm -rf x\", \"$HOME\", \"\", \"*\"]";
  EXPECT_EQ(m_home.ReadFile("argv.json"), expected);
}

TEST_F(ScriptRunnerTest, TheEmbeddedInterpreterWinsOverTheSetting) {
  ConfigManager::SetStringVariable("scriptPythonPath", (m_home / "no-such-python").string());
  boost::filesystem::create_directories(m_home / "bin");
  const boost::filesystem::path embedded =
      m_home.WriteFile("bin/python3", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/ran\"\n");
  ::chmod(embedded.c_str(), 0755);
  const ScriptRunner runner(m_home.Path().string());
  EXPECT_EQ(runner.GetInterpreter(), embedded.string());
  EXPECT_TRUE(runner.RunScript("tests", "any.py", {}));
  EXPECT_EQ(m_home.ReadFile("bin/ran"), runner.GetScriptPath("tests", "any.py") + "\n");
}

}  // namespace
