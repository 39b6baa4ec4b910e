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
    boost::filesystem::create_directories(m_home / "tests");
    m_home.WriteFile("tests/stand_in.py", body);
    return ScriptRunner(m_home.Path().string()).RunScript("tests", "stand_in.py", arguments);
  }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::TempFolder m_home;
};

TEST_F(ScriptRunnerTest, OnlyAnExitStatusOfZeroIsSuccess) {
  const struct {
    const char* body;
    bool succeeds;
  } cases[] = {
      {"import sys\nsys.exit(0)\n", true},
      {"print('done')\n", true},
      {"import sys\nsys.exit(1)\n", false},
      {"import sys\nsys.exit(3)\n", false},
      {"raise RuntimeError('inference crashed')\n", false},
      {"import os, signal\nos.kill(os.getpid(), signal.SIGKILL)\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.body), c.succeeds) << c.body;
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
