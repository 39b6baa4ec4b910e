#include "tutorial/tutorial.h"

#include <gtest/gtest.h>

#include <string>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"
#include "support/scopedmount.h"
#include "support/tempfolder.h"
#include "tutorial/tutorialrun.h"

namespace {

// The tutorial reading "Tutorial.xml" from a folder of the test's own, the
// only resource mount while the test runs.
class TutorialTest : public testing::Test {
 protected:
  void SetUp() override { NQ::FileSystem::RestoreMounts({}); }
  void TearDown() override { testing_support::FinishTutorialRun(); }

  Tutorial& Load(const std::string& xml) {
    m_folder.WriteFile("Tutorial.xml", xml);
    m_mount = std::make_unique<testing_support::ScopedMount>(m_folder.Path());
    Tutorial& tutorial = Tutorial::GetInstance();
    tutorial.Init(nullptr);
    return tutorial;
  }

  testing_support::RestoredMounts m_mounts;
  testing_support::TempFolder m_folder;
  std::unique_ptr<testing_support::ScopedMount> m_mount;
  testing_support::LogCapture m_log;
};

constexpr const char* kTutorialSteps = R"(<tutorial>
  <step name="free" duration="0" text="" endevent="TeleportPress">
    <var name="GripButton" value="true" />
    <var name="GripButton" value="false" />
    <var name="NoObjectMover" value="yes" />
  </step>
  <ignored duration="1" />
  <step name="timed" duration="5000" text="Wait" endevent="MenuMoveStep" />
  <step name="hex" duration="0x10">
    <var name="TriggerButton" value="1" />
  </step>
</tutorial>)";

TEST_F(TutorialTest, StepsComeFromTheFileWithTheirValues) {
  Tutorial& tutorial = Load(kTutorialSteps);
  ASSERT_EQ(tutorial.GetSteps().size(), 3u);
  const TutorialStep& free = tutorial.GetSteps()[0];
  EXPECT_EQ(free.name, "free");
  EXPECT_EQ(free.endevent, "TeleportPress");
  EXPECT_EQ(free.duration, 0);
  EXPECT_EQ(tutorial.GetSteps()[1].text, "Wait");
  EXPECT_EQ(tutorial.GetSteps()[2].duration, 16);
  EXPECT_EQ(tutorial.GetSteps()[2].endevent, "");

  // Nothing answers true before a run.
  EXPECT_FALSE(tutorial.IsActive());
  EXPECT_FALSE(tutorial.GetCurrentStepValue("NoObjectMover"));
  tutorial.NotifyEvent("TeleportPress");
  EXPECT_EQ(tutorial.GetCurrentStep(), 0);

  tutorial.Start();
  EXPECT_TRUE(tutorial.GetCurrentStepValue("NoObjectMover"));
  EXPECT_FALSE(tutorial.GetCurrentStepValue("GripButton"));  // the later "var" wins
  EXPECT_FALSE(tutorial.GetCurrentStepValue("MenuButton"));
}

TEST_F(TutorialTest, StepsEndByTheirEventOrTheirTime) {
  Tutorial& tutorial = Load(kTutorialSteps);
  tutorial.Start();
  // No time limit: only the end event moves on, not another one.
  for (int i = 0; i < 10; ++i) tutorial.Update(100.0f);
  tutorial.NotifyEvent("TeleportUnpress");
  EXPECT_EQ(tutorial.GetCurrentStep(), 0);
  tutorial.NotifyEvent("TeleportPress");
  ASSERT_EQ(tutorial.GetCurrentStep(), 1);

  // 5000 ms: the first frame past it ends the step.
  tutorial.Update(4.0f);
  tutorial.Update(1.0f);
  EXPECT_EQ(tutorial.GetCurrentStep(), 1);
  tutorial.Update(0.001f);
  ASSERT_EQ(tutorial.GetCurrentStep(), 2);

  // The last step ending by time ends the run one frame later.
  tutorial.Update(0.017f);
  EXPECT_EQ(tutorial.GetCurrentStep(), 3);
  EXPECT_TRUE(tutorial.IsActive());
  EXPECT_FALSE(tutorial.GetCurrentStepValue("TriggerButton"));
  tutorial.Update(0.017f);
  EXPECT_FALSE(tutorial.IsActive());
  EXPECT_EQ(tutorial.GetCurrentStep(), 0);
}

TEST_F(TutorialTest, TheLastStepEndingByItsEventEndsTheRunAtOnce) {
  Tutorial& tutorial = Load(R"(<tutorial><step endevent="MenuMoveStep" text="Move it" /></tutorial>)");
  tutorial.Start();
  tutorial.NotifyEvent("MenuMoveStep");
  EXPECT_FALSE(tutorial.IsActive());
  EXPECT_EQ(tutorial.GetCurrentStep(), 0);
  tutorial.NotifyEvent("MenuMoveStep");  // inactive: nothing
  EXPECT_FALSE(tutorial.IsActive());
}

// An exhibit station runs for weeks without a run, and a frame after a
// stall can be long: neither overflows the step's clock (the sanitizer
// build stops at a signed overflow), and a long frame ends a timed step.
TEST_F(TutorialTest, WeeksWithoutARunAndLongFramesKeepTheStepClock) {
  Tutorial& tutorial = Load(kTutorialSteps);
  for (int day = 0; day < 30; ++day) tutorial.Update(86400.0f);
  tutorial.Start();
  tutorial.NotifyEvent("TeleportPress");
  ASSERT_EQ(tutorial.GetCurrentStep(), 1);
  tutorial.Update(4.9f);
  EXPECT_EQ(tutorial.GetCurrentStep(), 1) << "the clock started at the run";
  tutorial.Update(3.0e6f);
  EXPECT_EQ(tutorial.GetCurrentStep(), 2);
}

TEST_F(TutorialTest, MissingOrBrokenFiles) {
  Tutorial& tutorial = Load(kTutorialSteps);
  ASSERT_EQ(tutorial.GetSteps().size(), 3u);
  m_mount.reset();
  tutorial.LoadTutorialFile();
  EXPECT_TRUE(m_log.Contains("Missing file: Tutorial.xml"));
  EXPECT_EQ(tutorial.GetSteps().size(), 3u);  // kept

  for (const char* broken : {"<tutorial><step name=", "<other><step name=\"a\" /></other>"}) {
    SCOPED_TRACE(broken);
    Load(broken);
    EXPECT_TRUE(tutorial.GetSteps().empty());
    tutorial.Start();
    EXPECT_FALSE(tutorial.GetCurrentStepValue("GripButton"));
    tutorial.Update(0.01f);
    EXPECT_FALSE(tutorial.IsActive());
    m_mount.reset();
  }
}

// A file edited by hand that would leave a run without steps, or a step
// that nothing ends (a visitor stuck on it), is refused whole with one line
// naming the file and the cause; a run then does not start.
TEST_F(TutorialTest, DamagedFilesAreRefusedNamingTheCause) {
  struct Case {
    const char* xml;
    const char* cause;
  };
  const Case cases[] = {
      {"<tutorial><step name=", "Tutorial.xml is refused: line 1:"},
      {"", "Tutorial.xml is refused: line 1:"},
      {"<other><step name=\"a\" duration=\"5\" /></other>", "Tutorial.xml is refused: it has no tutorial element"},
      {"<tutorial></tutorial>", "Tutorial.xml is refused: it has no steps"},
      {R"(<tutorial><step name="a" duration="five" /></tutorial>)",
       "Tutorial.xml is refused: step 1 (a) has the duration \"five\", not milliseconds of 0 or more"},
      {R"(<tutorial><step name="a" duration="-5" /></tutorial>)",
       "Tutorial.xml is refused: step 1 (a) has the duration \"-5\", not milliseconds of 0 or more"},
      {R"(<tutorial><step duration="1" /><step name="b" duration="99999999999" /></tutorial>)",
       "Tutorial.xml is refused: step 2 (b) has the duration \"99999999999\", not milliseconds of 0 or more"},
      {R"(<tutorial><step name="a" duration="0" endevent="" /></tutorial>)",
       "Tutorial.xml is refused: step 1 (a) never ends: it has neither a duration nor an end event"},
      {R"(<tutorial><step name="a" endevent="TeleportPres" /></tutorial>)",
       "Tutorial.xml is refused: step 1 (a) ends on \"TeleportPres\", which no tool reports"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.xml);
    testing_support::LogCapture log;
    Tutorial& tutorial = Load(kTutorialSteps);
    ASSERT_EQ(tutorial.GetSteps().size(), 3u);
    Load(test.xml);
    EXPECT_TRUE(log.Contains(test.cause)) << log.Text();
    EXPECT_TRUE(tutorial.GetSteps().empty());
    tutorial.Start();
    EXPECT_FALSE(tutorial.IsActive());
    EXPECT_TRUE(log.Contains("The tutorial cannot start: Tutorial.xml gave no steps")) << log.Text();
    m_mount.reset();
  }
}

}  // namespace
