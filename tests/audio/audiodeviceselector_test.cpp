/*
 * Checks how the selector picks, opens, switches and reports sound devices. The microphones are
 * scripted ones kept by the fixture, so a test can ask each whether it is open or started, at
 * which rate and how often it was opened. Outputs go through OpenAL itself, which is asked for its
 * current context and listener gain. A device choice reaches the selector through settings, read
 * when it is built or when they are applied later, or through a direct switch.
 */
#include "audio/audiodeviceselector.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <gtest/gtest.h>

#include "audio/audioinput.h"
#include "audio/capturesamplerate.h"
#include "audio/openalinput.h"
#include "audio/scriptedinput.h"
#include "configsettings/configmanager.h"
#include "support/freshsettings.h"
#include "support/userfolders.h"

namespace {

using audio_fixtures::ScriptedInputBackend;

class AudioDeviceSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both names are emptied, so each test starts with no device configured.
    ConfigManager::SetStringVariableForSession("defaultAudioInput", "");
    ConfigManager::SetStringVariableForSession("defaultAudioOutput", "");
  }
  // The capture rate is a global: the 12000 one test sets would otherwise reach later tests, which
  // expect 48000.
  void TearDown() override { captureSampleRate = 48000; }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  // The first list holds the names offered, the second those that fail to open: "Broken mic" can
  // be chosen but never used.
  std::shared_ptr<ScriptedInputBackend> m_inputs =
      std::make_shared<ScriptedInputBackend>(std::vector<std::string>{"Desk mic", "Headset mic", "Broken mic"},
                                             std::vector<std::string>{"Broken mic"});
};

// A device list is a run of NUL-terminated names closed by an empty one. An empty first name, or a
// null pointer, gives no names.
TEST(AudioDeviceLists, AreSplitAtEachNulUpToTheEmptyName) {
  const struct {
    const char* bytes;
    std::vector<std::string> names;
  } cases[] = {
      {"One\0Two two\0Three\0\0", {"One", "Two two", "Three"}},
      {"Only\0\0", {"Only"}},
      {"\0\0", {}},
      {nullptr, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenALInputBackend::ParseDeviceList(c.bytes), c.names);
}

TEST_F(AudioDeviceSelectorTest, WithoutSettingsTheDefaultsOpenAndCaptureWaitsForTheScene) {
  AudioDeviceSelector selector(m_inputs);
  ASSERT_NE(selector.GetCurrentOutputContext(), nullptr);
  EXPECT_EQ(alcGetCurrentContext(), selector.GetCurrentOutputContext());
  EXPECT_FALSE(selector.GetCurrentOutputDeviceName().empty());
  EXPECT_FALSE(selector.GetAvailableOutputDeviceNames().empty());
  ASSERT_NE(selector.GetCurrentInputDevice(), nullptr);
  EXPECT_EQ(selector.GetCurrentInputDeviceName(), "Desk mic");
  EXPECT_EQ(selector.GetDefaultInputDeviceName(), "Desk mic");
  // The default microphone, first of those offered, is opened but not started, unlike a configured
  // one.
  EXPECT_FALSE(m_inputs->Microphone("Desk mic").started);
  EXPECT_EQ(m_inputs->Microphone("Desk mic").openedRate, 48000u);
  EXPECT_EQ(selector.GetAvailableInputDeviceNames(),
            (std::vector<std::string>{"Desk mic", "Headset mic", "Broken mic"}));
  EXPECT_FALSE(selector.GetIsContextDirty());
}

TEST_F(AudioDeviceSelectorTest, ConfiguredDevicesAreUsedWhereOffered) {
  ConfigManager::SetStringVariableForSession("defaultAudioInput", "Headset mic");
  {
    // The inner block destroys this selector before the next is built, so the two never hold
    // microphones at once.
    AudioDeviceSelector selector(m_inputs);
    EXPECT_EQ(selector.GetCurrentInputDeviceName(), "Headset mic");
    EXPECT_TRUE(m_inputs->Microphone("Headset mic").started);
    EXPECT_FALSE(m_inputs->Microphone("Desk mic").open);
  }
  ConfigManager::SetStringVariableForSession("defaultAudioInput", "Gone mic");
  AudioDeviceSelector selector(m_inputs);
  EXPECT_EQ(selector.GetCurrentInputDeviceName(), "Desk mic");
}

// The VR selector applies the settings at each switch: a device in use is
// not opened again.
TEST_F(AudioDeviceSelectorTest, ConfiguredDevicesAppliedLaterReopenNothingInUse) {
  AudioDeviceSelector selector(m_inputs);
  ConfigManager::SetStringVariableForSession("defaultAudioInput", "Headset mic");
  selector.ApplyConfiguredDevices();
  EXPECT_EQ(selector.GetCurrentInputDeviceName(), "Headset mic");
  selector.ApplyConfiguredDevices();
  EXPECT_EQ(m_inputs->Microphone("Headset mic").opens, 1);
  ConfigManager::SetStringVariableForSession("defaultAudioInput", "Gone mic");
  selector.ApplyConfiguredDevices();
  // Applied later, an unknown name keeps the device in use; at construction it falls back to the
  // first one offered.
  EXPECT_EQ(selector.GetCurrentInputDeviceName(), "Headset mic") << "a device not offered is not taken";
}

TEST_F(AudioDeviceSelectorTest, SwitchingInputsReopensAtTheCaptureRateOrLeavesNone) {
  AudioDeviceSelector selector(m_inputs);
  // Changed after the selector opened its default at 48000, so the 12000 seen below was read at
  // the switch.
  captureSampleRate = 12000;
  ASSERT_TRUE(selector.SetInputDevice("Headset mic"));
  EXPECT_EQ(m_inputs->Microphone("Headset mic").openedRate, 12000u);
  EXPECT_TRUE(m_inputs->Microphone("Headset mic").started);
  EXPECT_FALSE(m_inputs->Microphone("Desk mic").open);
  // A failed input switch does not return to the previous microphone: that one is closed and none
  // is current.
  EXPECT_FALSE(selector.SetInputDevice("Broken mic"));
  EXPECT_EQ(selector.GetCurrentInputDevice(), nullptr);
  EXPECT_EQ(selector.GetCurrentInputDeviceName(), "");
  EXPECT_FALSE(m_inputs->Microphone("Headset mic").open);
}

TEST_F(AudioDeviceSelectorTest, SwitchingOutputsReplacesTheContextWithTheConfiguredGain) {
  AudioDeviceSelector selector(m_inputs);
  // Set once the first context exists, so the gain read back below shows that the switch applied
  // it.
  ConfigManager::SetFloatVariable("globalAudioGain", 0.25f);
  ALCcontext* before = selector.GetCurrentOutputContext();
  // Unlike a failed input switch, a refused output leaves the old context current and the dirty
  // flag unset.
  EXPECT_FALSE(selector.SetOutputDevice("No such loudspeaker"));
  EXPECT_EQ(selector.GetCurrentOutputContext(), before);
  EXPECT_FALSE(selector.GetIsContextDirty());

  const std::string name = selector.GetAvailableOutputDeviceNames().front();
  ASSERT_TRUE(selector.SetOutputDevice(name));
  EXPECT_TRUE(selector.GetIsContextDirty());
  EXPECT_EQ(alcGetCurrentContext(), selector.GetCurrentOutputContext());
  EXPECT_EQ(selector.GetCurrentOutputDeviceName(), name);
  ALfloat gain = 0.0f;
  alGetListenerf(AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 0.25f);
  selector.SetIsContextDirty(false);
  EXPECT_FALSE(selector.GetIsContextDirty());
}

}  // namespace
