/*
 * Runs AudioScene one Update at a time against scripted surroundings: a fake microphone supplies
 * captured samples, a fake room supplies users' voices, and flags on the narration and the studio
 * choose the mode. What the scene does is read back from the far ends, namely the blocks the room,
 * recorder, wave writer, narration and capture sink received, and the state of its OpenAL sources.
 * A test builds the scene with Make, changes the scripted state, calls Update and looks. The scene
 * holds plain pointers to the fixture's members, so it must not outlive them; being a local of the
 * test body, it does not.
 */
#include "audio/audioscene.h"

#include <AL/al.h>

#include <climits>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "audio/audiodeviceselector.h"
#include "audio/audiorecorder.h"
#include "audio/audiosource.h"
#include "audio/capturesamplerate.h"
#include "audio/narrationaudio.h"
#include "audio/scriptedinput.h"
#include "audio/studiostate.h"
#include "audio/voiceroom.h"
#include "audio/wavewriter.h"
#include "audio/audiocapturesink.h"
#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/keystreamscrambler.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace {

using audio_fixtures::ScriptedInputBackend;

// Speak scrambles with this key and GetVoiceKey hands the same one to the scene; if the two
// differed, the scene would read noise instead of the test's values.
const char* const kKey = "ThirtyTwoPrintableCharactersKey!";

// A room whose state, slots and world-state voices the test sets, and which
// records every block the scene hands it.
struct ScriptedRoom : VoiceRoom {
  int GetState() const override { return state; }
  bool IsActiveState() const override { return state == 2 || state == 3; }
  uint32_t GetClientSlots() const override { return slots; }
  int GetUserId() const override { return userId; }
  void UpdateAudioBuffer(const int16_t* samples, uint32_t bytes, double time) override {
    // The first sample is enough to tell blocks apart, since the tests fill a block with one
    // value.
    sent.push_back({samples[0], bytes, time});
  }
  std::string GetVoiceKey() const override { return kKey; }
  // Returned by value: whatever the scene does to its copy, the slot here keeps the scrambled
  // block, so a later update meets the same data again.
  AudioBuffer GetUserAudioBuffer(int slot) const override { return voices[static_cast<size_t>(slot)]; }
  int32_t GetUserAudioBufferMean(int slot) const override { return means[static_cast<size_t>(slot)]; }
  glm::mat4 GetHeadTransform(int slot) const override { return heads[static_cast<size_t>(slot)]; }
  bool IsMirrorModeEnabled() const override { return false; }

  // Puts a block of `value` at `time` into the slot, scrambled as the
  // room's other users send it (slot 0 as recorded, plain).
  void Speak(int slot, int16_t value, double time) {
    AudioBuffer& voice = voices[static_cast<size_t>(slot)];
    voice.buffer.fill(value);
    // Give a new block a new time. A block left in its slot unchanged is played once, however many
    // updates see it.
    voice.timestamp = time;
    if (slot != 0) NQ::ScrambleBuffer(voice.buffer.data(), AudioBuffer::kBytes, kKey);
  }

  struct Sent {
    int16_t first;
    uint32_t bytes;
    double time;
  };
  int state = 0;
  uint32_t slots = 0;
  int userId = 0;
  std::array<AudioBuffer, 32> voices{};
  // Left at 0, the loudness the scene reports comes from the samples (2222 and 333 in the tests
  // below); a mean of 77 is reported as 77 although the block holds 50.
  std::array<int32_t, 32> means{};
  std::array<glm::mat4, 32> heads{};
  std::vector<Sent> sent;
};

struct ScriptedStudio : StudioState {
  bool GetIsDroneEnabled() const override { return drone; }
  bool GetIsCapturing() const override { return capturing; }
  bool drone = false;
  bool capturing = false;
};

struct ScriptedNarration : NarrationAudio {
  int GetState() const override { return state; }
  bool GetIsRedubbingAudio() const override { return redubbing; }
  int GetNarrationFormatVersion() const override { return version; }
  void UpdateAudioBuffer(const int16_t*, int, double) override { ++redubbedBlocks; }
  void ResetAudioSource() override { ++resets; }
  int state = 0;
  bool redubbing = false;
  int version = 1;
  int redubbedBlocks = 0;
  int resets = 0;
};

struct SceneCaptureCount : AudioCaptureSink {
  void PushAudioBuffer(const void* data, int bytes) override {
    // Order matters here: the tests compare this list with the exact sequence of blocks, one entry
    // per block.
    first.push_back(*static_cast<const int16_t*>(data));
    EXPECT_EQ(bytes, 2708);
  }
  std::vector<int16_t> first;
};

class AudioSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigManager::SetStringVariableForSession("defaultAudioInput", "");
    ConfigManager::SetStringVariableForSession("defaultAudioOutput", "");
    ConfigManager::SetBoolVariable("useSpatialAudio", true);
    for (int slot = 0; slot < 32; ++slot) {
      // Column 3 of the matrix is the translation, so slot n has its head at (n, 1, 0). The x
      // coordinate of a source then tells which slot it was placed for.
      m_room.heads[static_cast<size_t>(slot)][3] = glm::vec4(static_cast<float>(slot), 1.0f, 0.0f, 1.0f);
    }
  }
  // The rate is a global that entering a room lowers to 12000. A test that ends while connected
  // would otherwise pass that rate on to the next one.
  void TearDown() override { captureSampleRate = 48000; }

  // The inputs are shared with the scene, so Mic() reaches the very microphone the scene opened.
  // Settings must be in place before this call if the constructor is to see them.
  std::unique_ptr<AudioScene> Make() {
    AudioScene::Links links;
    links.room = &m_room;
    links.recorder = &m_recorder;
    links.waveWriter = &m_writer;
    links.narration = &m_narration;
    links.studio = &m_studio;
    links.capture = &m_capture;
    links.inputs = m_inputs;
    return std::make_unique<AudioScene>(links);
  }
  // Blocks a source has queued and not yet given back.
  static size_t Queued(const AudioSource* source) {
    return AudioSource::kBufferCount - source->GetFreeBufferCount();
  }
  audio_fixtures::ScriptedMicrophone& Mic() { return m_inputs->Microphone("Mic"); }

  // Members are built in this order and destroyed in reverse, so the redirected folders exist
  // before the settings and the recorder and outlast them.
  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  std::shared_ptr<ScriptedInputBackend> m_inputs =
      std::make_shared<ScriptedInputBackend>(std::vector<std::string>{"Mic"});
  ScriptedRoom m_room;
  ScriptedStudio m_studio;
  ScriptedNarration m_narration;
  SceneCaptureCount m_capture;
  AudioRecorder m_recorder;
  WaveWriter m_writer;
};

// The rising tone gains 0.05 in pitch and 1 in loudness per sample from 600 and 8192; the falling
// one loses as much and doubles the angle. Sample 1 therefore already uses 600.05 and 8193, or
// 599.95 and 8191.
TEST(AudioSceneTones, FollowTheirFormulasSampleForSample) {
  const std::vector<int16_t> rising = AudioScene::MakeTone(false);
  const std::vector<int16_t> falling = AudioScene::MakeTone(true);
  ASSERT_EQ(rising.size(), 6000u);
  ASSERT_EQ(falling.size(), 6000u);
  // Worked through in single precision: i = 1 and i = 5999.
  EXPECT_EQ(rising[0], 0);
  // After the first sample the pitch and the loudness have taken one step.
  EXPECT_EQ(rising[1], static_cast<int16_t>(std::sin(0.00026179940f * (600.0f + 0.05f) * 1.0f) * int16_t{8193}));
  EXPECT_EQ(falling[1],
            static_cast<int16_t>(std::sin(2.0f * 0.00026179940f * (600.0f - 0.05f) * 1.0f) * int16_t{8191}));
  // The pitch is stepped in a float 5999 times rather than multiplied out, because the rounding of
  // each step adds up and the comparison is exact. The loudness ends at 8192 - 5999 = 2193.
  float x = 600.0f;
  int16_t a = 8192;
  for (int i = 0; i < 5999; ++i) {
    x -= 0.05f;
    --a;
  }
  EXPECT_EQ(falling[5999], static_cast<int16_t>(std::sin(2.0f * 0.00026179940f * x * 5999.0f) * a));
  EXPECT_EQ(a, 2193);

  const std::vector<int16_t> command = AudioScene::MakeCommandTone();
  ASSERT_EQ(command.size(), 4500u);
  EXPECT_EQ(command[0], 0);
  EXPECT_EQ(std::vector<int16_t>(command.begin(), command.begin() + 1500),
            std::vector<int16_t>(command.begin() + 1500, command.begin() + 3000));  // both parts start at 0
  // Three partials, each at twice the frequency and about half the loudness of the one before,
  // fade together. The sum is cut to a whole number after each partial, and that shows: sample 7
  // goes 697, 459, 640, whereas adding first and cutting once would give 641.
  const double e = std::exp(7 * -0.0016438698483418558);
  int16_t t = static_cast<int16_t>(static_cast<int32_t>(static_cast<double>(std::sin(7.0f * 0.27397832f) * 750.0f) * e));
  t = static_cast<int16_t>(static_cast<int32_t>(t + static_cast<double>(std::sin(7.0f * 0.54795665f) * 375.0f) * e));
  t = static_cast<int16_t>(static_cast<int32_t>(t + static_cast<double>(std::sin(7.0f * 1.0959133f) * 187.0f) * e));
  EXPECT_EQ(command[7], t);
  // Sample 1507 is sample 7 of the second part, which starts over in phase and in fading.
  EXPECT_EQ(command[1507], t);
}

// A block of 1354 samples is read only while more than 1354 wait. With 2709, the first read leaves
// 1355, still enough for a second, which leaves 1; with 2708 the second block stays behind.
TEST_F(AudioSceneTest, CaptureReadsWholeBlocksOnlyWhileMoreThanOneWaits) {
  auto scene = Make();
  EXPECT_TRUE(Mic().started);
  const struct {
    int waiting;
    size_t blocks;
    size_t left;
  } cases[] = {{1354, 0, 1354}, {2708, 1, 1354}, {2709, 2, 1}, {0, 0, 0}};
  m_writer.Start();
  size_t total = 0;
  for (const auto& c : cases) {
    // Drops what the previous case left over, so that each case starts from exactly its own count.
    Mic().waiting.clear();
    Mic().Speak(c.waiting, 300);
    scene->Update(0.02f);
    total += c.blocks;
    EXPECT_EQ(Mic().waiting.size(), c.left) << c.waiting;
    EXPECT_EQ(m_writer.GetBlockCount(), total) << c.waiting;
  }
  // The last case read no block, so the loudness of the latest block read is kept, not reset to 0.
  EXPECT_EQ(scene->GetCaptureAmplitude(), 300);
}

// Routing is decided anew at each update: the recorder takes blocks while it records, the
// narration while it plays with redubbing on, and the room while a narration is being recorded,
// even with no connection.
TEST_F(AudioSceneTest, EachBlockGoesWhereItIsWantedNow) {
  auto scene = Make();
  ASSERT_TRUE(m_recorder.Start((m_folders.Root() / "clip").string(), 1));
  // One sample more than a block, because exactly one block would not be read. The extra sample
  // stays waiting, so the later calls need only 1354 to reach 1355 again.
  Mic().Speak(1355, -700);
  scene->Update(0.5f);
  // Offline: the recorder takes it, the room does not.
  EXPECT_EQ(m_recorder.GetSamplesWritten(), 1354);
  EXPECT_TRUE(m_room.sent.empty());
  EXPECT_EQ(scene->GetCaptureAmplitude(), 700);
  m_narration.state = NarrationAudio::Playing;
  m_narration.redubbing = true;
  Mic().Speak(1354, 1);
  scene->Update(0.5f);
  EXPECT_EQ(m_narration.redubbedBlocks, 1);
  m_narration.state = NarrationAudio::Recording;
  Mic().Speak(1354, 2);
  scene->Update(0.5f);
  ASSERT_EQ(m_room.sent.size(), 1u);
  EXPECT_EQ(m_room.sent[0].bytes, 2708u);
  // The time sent along is the sum of the update steps so far: three of 0.5.
  EXPECT_DOUBLE_EQ(m_room.sent[0].time, 1.5);
  m_recorder.Stop();
}

// Changing the rate means reopening the microphone, so it must happen on the change and not at
// every update: five updates here bring the opens from 1 to 3. The reopened microphone also has to
// be started again.
TEST_F(AudioSceneTest, ConnectingSwitchesTheCaptureRateOnceEachWay) {
  auto scene = Make();
  EXPECT_EQ(Mic().opens, 1);
  m_room.state = 2;
  for (int i = 0; i < 3; ++i) scene->Update(0.01f);
  EXPECT_EQ(captureSampleRate, 12000u);
  EXPECT_EQ(Mic().openedRate, 12000u);
  EXPECT_EQ(Mic().opens, 2);
  EXPECT_TRUE(Mic().started);
  m_room.state = 0;
  scene->Update(0.01f);
  scene->Update(0.01f);
  EXPECT_EQ(captureSampleRate, 48000u);
  EXPECT_EQ(Mic().opens, 3);
}

// Bit n of the slot mask stands for slot n, so 0b111 puts users in slots 0, 1 and 2, with our own
// voice in slot 1.
TEST_F(AudioSceneTest, VoicesPlayOnceUnscrambledExceptTheNarratorsAndNeverTheOwn) {
  auto scene = Make();
  m_room.state = 2;
  m_room.userId = 1;
  m_room.slots = 0b111;
  m_room.Speak(0, 1000, 1.0);
  m_room.Speak(1, 1111, 1.0);
  m_room.Speak(2, 2222, 1.0);
  scene->Update(0.01f);
  // Plain 1000 for the narrator, 2222 unscrambled for slot 2, nothing of our own.
  EXPECT_EQ(m_capture.first, (std::vector<int16_t>{1000, 2222}));
  EXPECT_EQ(scene->GetUserAmplitude(2), 2222);
  EXPECT_EQ(Queued(scene->GetVoiceSource(2)), 1u);
  EXPECT_EQ(Queued(scene->GetVoiceSource(1)), 0u);
  scene->Update(0.01f);  // the same blocks again: nothing new
  EXPECT_EQ(m_capture.first.size(), 2u);
  m_room.Speak(2, 50, 2.0);
  m_room.means[2] = 77;
  m_studio.capturing = true;  // a video export: only the capture sink hears it
  scene->Update(0.01f);
  EXPECT_EQ(m_capture.first.back(), 50);
  EXPECT_EQ(scene->GetUserAmplitude(2), 77);
  // Still the one block from before: the exported block reached the capture sink but was not
  // queued on the voice source.
  EXPECT_EQ(Queued(scene->GetVoiceSource(2)), 1u);
  // Its source sits at the sender's head.
  ALfloat position[3] = {0, 0, 0};
  alGetSource3f(scene->GetVoiceSource(2)->GetSourceName(), AL_POSITION, &position[0], &position[1], &position[2]);
  EXPECT_EQ(position[0], 2.0f);
  EXPECT_EQ(position[1], 1.0f);
}

// One source plays all tones and is moved to the head of the user concerned. Slot 2 joins in
// 0b111, so x becomes 2; slot 1 is missing from 0b101, so x becomes 1.
TEST_F(AudioSceneTest, UsersComingAndGoingSoundTheirTonesButNotOnArrival) {
  auto scene = Make();
  m_room.state = 2;
  m_room.slots = 0b11;
  scene->Update(0.01f);
  EXPECT_EQ(Queued(scene->GetToneSource()), 0u);  // the first update plays no join tones
  m_room.slots = 0b111;
  scene->Update(0.01f);
  EXPECT_EQ(Queued(scene->GetToneSource()), 1u);
  ALfloat position[3] = {0, 0, 0};
  alGetSource3f(scene->GetToneSource()->GetSourceName(), AL_POSITION, &position[0], &position[1], &position[2]);
  EXPECT_EQ(position[0], 2.0f);
  m_room.slots = 0b101;
  scene->Update(0.01f);
  EXPECT_EQ(Queued(scene->GetToneSource()), 2u);
  alGetSource3f(scene->GetToneSource()->GetSourceName(), AL_POSITION, &position[0], &position[1], &position[2]);
  EXPECT_EQ(position[0], 1.0f);
}

// No slot bit is set and the room is not active, yet the narrator in slot 0 is heard, once over
// two updates. Slot 3 holds a voice that must stay silent.
TEST_F(AudioSceneTest, ANarrationReplayedOutsideARoomPlaysOnlyTheNarratorWithoutTones) {
  auto scene = Make();
  m_narration.state = NarrationAudio::Playing;
  m_room.userId = 5;
  m_room.slots = 0;
  m_room.Speak(0, 900, 1.0);
  m_room.Speak(3, 333, 1.0);
  scene->Update(0.01f);
  scene->Update(0.01f);
  EXPECT_EQ(m_capture.first, (std::vector<int16_t>{900}));
  EXPECT_EQ(Queued(scene->GetToneSource()), 0u);
  // The drone tracks the other slots' loudness without playing them.
  m_studio.drone = true;
  scene->Update(0.01f);
  // Slot 3 was scrambled by Speak, so reading 333 shows that the block is unscrambled for
  // measuring even when it is not played.
  EXPECT_EQ(scene->GetUserAmplitude(3), 333);
  EXPECT_EQ(m_capture.first.size(), 1u);
}

// Selecting a device marks the context dirty, and the next update replaces the sources and clears
// the mark. Source pointers fetched earlier are stale after that; the old one is only compared
// here, not used.
TEST_F(AudioSceneTest, ANewPlaybackDeviceGivesEverySourceAnew) {
  auto scene = Make();
  const AudioSource* tone = scene->GetToneSource();
  const std::string device = scene->GetDeviceSelector()->GetAvailableOutputDeviceNames().front();
  ASSERT_TRUE(scene->GetDeviceSelector()->SetOutputDevice(device));
  scene->Update(0.01f);
  EXPECT_FALSE(scene->GetDeviceSelector()->GetIsContextDirty());
  EXPECT_NE(scene->GetToneSource(), tone);
  // The narration has a source of its own, so the scene must tell it to reset, and only once per
  // change.
  EXPECT_EQ(m_narration.resets, 1);
}

// With spatial audio off, the listener and the sources are put at the origin whatever position is
// asked for, so distance and direction have no effect.
TEST_F(AudioSceneTest, ListenerAndGainFollowTheSettings) {
  auto scene = Make();
  scene->SetGlobalGain(0.5f);
  EXPECT_FLOAT_EQ(scene->GetGlobalGain(), 0.5f);
  EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("globalAudioGain"), 0.5f);
  scene->SetUserGain(4, 0.3f);
  EXPECT_FLOAT_EQ(scene->GetUserGain(4), 0.3f);
  ConfigManager::SetBoolVariable("useSpatialAudio", false);
  scene->SetListenerPosition(glm::vec3(1, 2, 3));
  scene->GetVoiceSource(0)->SetPosition(glm::vec3(4, 5, 6));
  // Starts at 9 so that a zero below must have come from OpenAL and not from the initial value.
  ALfloat listener[3] = {9, 9, 9}, source[3] = {9, 9, 9};
  alGetListener3f(AL_POSITION, &listener[0], &listener[1], &listener[2]);
  alGetSource3f(scene->GetVoiceSource(0)->GetSourceName(), AL_POSITION, &source[0], &source[1], &source[2]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(listener[i], 0.0f);
    EXPECT_EQ(source[i], 0.0f);
  }
  EXPECT_FALSE(scene->GetIsVoiceDetected());  // no detector outside torch mode
}

// Valid slots are 0 to 31, and a gain must be finite and not negative. The extreme integers and -1
// check that the range is tested before the slot is used as an index.
TEST_F(AudioSceneTest, ASlotOrGainThatIsNoneIsRefusedInOneLineAndTheSlotsKeepTheirs) {
  auto scene = Make();
  scene->SetUserGain(4, 0.3f);
  const struct {
    int slot;
    float gain;
  } refused[] = {{-1, 0.5f}, {32, 0.5f}, {INT_MAX, 0.5f}, {INT_MIN, 0.5f},
                 {4, NAN},   {4, -1.0f}, {4, INFINITY}};
  for (const auto& c : refused) {
    testing_support::LogCapture log;
    scene->SetUserGain(c.slot, c.gain);
    // The message has to open the log, and the next check finds no further error after it: one
    // line per refusal.
    EXPECT_EQ(log.Text().find("E: A gain of"), 0u) << c.slot << " " << c.gain;
    EXPECT_EQ(log.Text().find("E: ", 1), std::string::npos) << log.Text();
  }
  // Three of the refused calls named slot 4 itself, so its 0.3 shows that a bad gain is dropped,
  // not clamped or stored.
  EXPECT_FLOAT_EQ(scene->GetUserGain(4), 0.3f);
  // Reading a slot that does not exist is answered quietly with neutral values: full gain, no
  // loudness, no source. Callers of GetVoiceSource must therefore expect null for such a slot.
  for (int slot : {-1, 32, INT_MAX, INT_MIN}) {
    EXPECT_FLOAT_EQ(scene->GetUserGain(slot), 1.0f) << slot;
    EXPECT_EQ(scene->GetUserAmplitude(slot), 0) << slot;
    EXPECT_EQ(scene->GetVoiceSource(slot), nullptr) << slot;
  }
}

}  // namespace
