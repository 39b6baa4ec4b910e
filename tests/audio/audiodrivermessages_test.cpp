// The sound libraries' complaints about missing devices reach the engine's
// log as information lines, never standard error.
#include "audio/audiodrivermessages.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/logcapture.h"

namespace {

// snd_pcm_open as asound.h declares it, with the pcm handle opaque.
using OpenPcm = int (*)(void** pcm, const char* name, int stream, int mode);

TEST(AudioDriverMessagesTest, AlsasComplaintsGoToTheLogAsInformation) {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW);
  if (alsa == nullptr) GTEST_SKIP() << "no ALSA library here";
  auto open = reinterpret_cast<OpenPcm>(dlsym(alsa, "snd_pcm_open"));
  ASSERT_NE(open, nullptr);
  RouteAudioDriverMessagesToLog();
  testing_support::LogCapture log;
  testing::internal::CaptureStderr();
  void* pcm = nullptr;
  EXPECT_NE(open(&pcm, "velquor-no-such-device", 0, 0), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "");
  EXPECT_TRUE(log.Contains("I: ")) << log.Text();
  EXPECT_TRUE(log.Contains("ALSA: ")) << log.Text();
  EXPECT_TRUE(log.Contains("velquor-no-such-device")) << log.Text();
  dlclose(alsa);
}

TEST(AudioDriverMessagesTest, OpenALSoftsOwnLogIsOffUnlessTheUserAsksForIt) {
  RouteAudioDriverMessagesToLog();
  const char* level = std::getenv("ALSOFT_LOGLEVEL");
  ASSERT_NE(level, nullptr);
  // The suite's environment sets none, so the engine's choice stands.
  EXPECT_STREQ(level, "0");
}

}  // namespace
