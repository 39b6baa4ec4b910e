#include "audio/voiceactivitydetector.h"

#include <chrono>
#include <thread>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "audio/audiofixtures.h"
#include "audio/capturesamplerate.h"
#include "audio/voiceactivitymodel.h"
#include "audio/webrtcvoiceactivitymodel.h"
#include "support/logcapture.h"
#include "support/spokensentence.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"

namespace {

using namespace std::chrono_literals;

// A model that hears speech in any file with a loud sample, and records
// each question: the number of samples in the file it was asked about.
struct ScriptedModel : VoiceActivityModel {
  bool Import() override { return importWorks; }
  bool Load() override { return loadWorks; }
  bool HasSpeech(const std::string& wavePath) override {
    const std::vector<int16_t> samples = audio_fixtures::Decode(wavePath);
    asked.push_back(samples.size());
    if (onAsk) onAsk();
    for (int16_t sample : samples) {
      if (std::abs(sample) > 1000) return true;
    }
    return false;
  }
  bool importWorks = true;
  bool loadWorks = true;
  std::vector<size_t> asked;
  std::function<void()> onAsk;
};

const std::vector<int16_t> kSilence(AudioBuffer::kSamples, 0);
const std::vector<int16_t> kSpeech(AudioBuffer::kSamples, 5000);

class VoiceActivityDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override { VoiceActivityDetector::SetLastDetectionTime(0.0); }
  std::unique_ptr<VoiceActivityDetector> Make(bool importWorks = true, bool loadWorks = true) {
    auto model = std::make_unique<ScriptedModel>();
    model->importWorks = importWorks;
    model->loadWorks = loadWorks;
    m_model = model.get();
    return std::make_unique<VoiceActivityDetector>(std::move(model));
  }
  // Runs completions until the model has loaded (or the time is up).
  bool WaitForModel(const VoiceActivityDetector& detector) {
    return testing_support::WaitUntil(
        [&] {
          TaskManager::GetInstance().Update();
          return !detector.IsLoading();
        },
        2000ms, "model load");
  }

  testing_support::RedirectedUserFolders m_folders;
  ScriptedModel* m_model = nullptr;
};

TEST_F(VoiceActivityDetectorTest, AsksAtMostEveryThirdOfASecondAboutEverythingSinceTheLastQuestion) {
  auto detector = Make();
  ASSERT_TRUE(WaitForModel(*detector));
  const struct {
    float time;
    const std::vector<int16_t>* block;
    size_t askedBefore;  // questions asked once this block is in
    bool voice;
  } steps[] = {
      {0.1f, &kSilence, 0, false}, {0.2f, &kSilence, 0, false}, {0.2f, &kSilence, 0, false},
      {0.3f, &kSilence, 1, false},  // the first question: the four blocks so far
      {0.45f, &kSpeech, 1, false},  {0.59f, &kSilence, 1, false},
      {0.6f, &kSilence, 2, true},   // the three blocks since 0.3, one of them speech
      {0.95f, &kSilence, 3, false},
  };
  for (const auto& step : steps) {
    detector->Detect(step.block->data(), step.time);
    EXPECT_EQ(m_model->asked.size(), step.askedBefore) << step.time;
    EXPECT_EQ(detector->GetIsVoiceDetected(), step.voice) << step.time;
  }
  EXPECT_EQ(m_model->asked, (std::vector<size_t>{4 * 1354, 3 * 1354, 1354}));
  EXPECT_FLOAT_EQ(static_cast<float>(VoiceActivityDetector::GetLastDetectionTime()), 0.95f);
  EXPECT_EQ(detector->GetOutputPath().filename().string(), "VAD.wav");
}

TEST_F(VoiceActivityDetectorTest, NoQuestionWhileOneIsAnswered) {
  auto detector = Make();
  ASSERT_TRUE(WaitForModel(*detector));
  m_model->onAsk = [&] { detector->Detect(kSpeech.data(), 5.0f); };
  detector->Detect(kSilence.data(), 1.0f);
  EXPECT_EQ(m_model->asked.size(), 1u);
  m_model->onAsk = nullptr;
  detector->Detect(kSilence.data(), 1.5f);
  // The block given while busy is part of the next question.
  EXPECT_EQ(m_model->asked, (std::vector<size_t>{1354, 2 * 1354}));
  EXPECT_TRUE(detector->GetIsVoiceDetected());
}

TEST_F(VoiceActivityDetectorTest, AModelThatCannotBeImportedOrLoadedNeverHearsSpeech) {
  for (const bool importWorks : {false, true}) {
    testing_support::LogCapture log;
    auto detector = Make(importWorks, false);
    EXPECT_FALSE(WaitForModel(*detector));
    detector->Detect(kSpeech.data(), 10.0f);
    EXPECT_FALSE(detector->GetIsVoiceDetected());
    EXPECT_TRUE(m_model->asked.empty());
    EXPECT_TRUE(log.Contains(importWorks ? "could not be loaded" : "could not be imported")) << log.Text();
    EXPECT_FALSE(boost::filesystem::exists(detector->GetOutputPath()));
  }
  // Without any model at all, likewise.
  VoiceActivityDetector none(nullptr);
  none.Detect(kSpeech.data(), 20.0f);
  EXPECT_FALSE(none.GetIsVoiceDetected());
  EXPECT_TRUE(none.IsLoading());
}

// WebRTC's voice detection, the model that needs no Python, on sentences
// espeak-ng speaks, at the rates the microphone captures at; silence and a
// faint hiss are no speech.
TEST(WebRtcVoiceActivityModel, HearsSpokenSentencesAtEveryCaptureRateAndNotSilenceOrHiss) {
  testing_support::TempFolder folder;
  WebRtcVoiceActivityModel model;
  ASSERT_TRUE(model.Import());
  ASSERT_TRUE(model.Load());
  for (const char* voice : {"en-us", "en+f3"}) {
    const std::vector<int16_t> spoken = testing_support::SpokenSentence(folder, voice, "turn on the podium");
    ASSERT_FALSE(spoken.empty());
    EXPECT_TRUE(model.HasSpeech(spoken.data(), spoken.size(), 16000)) << voice;
    // The same at 48 kHz (each sample three times) and at 12 kHz (three of four).
    std::vector<int16_t> high, low;
    for (size_t i = 0; i < spoken.size(); ++i) {
      high.insert(high.end(), 3, spoken[i]);
      if (i % 4 != 3) low.push_back(spoken[i]);
    }
    EXPECT_TRUE(model.HasSpeech(high.data(), high.size(), 48000)) << voice;
    EXPECT_TRUE(model.HasSpeech(low.data(), low.size(), 12000)) << voice;
  }
  const std::vector<int16_t> silence(16000, 0);
  EXPECT_FALSE(model.HasSpeech(silence.data(), silence.size(), 16000));
  std::vector<int16_t> hiss(16000);
  uint32_t state = 1;
  for (int16_t& sample : hiss) sample = static_cast<int16_t>(static_cast<int>((state = state * 1664525u + 1013904223u) >> 24) - 128);
  EXPECT_FALSE(model.HasSpeech(hiss.data(), hiss.size(), 16000));
  EXPECT_FALSE(model.HasSpeech(folder.WriteFile("cut.wav", "RIFF").string())) << "a cut file";
}

// A detector whose model cannot be imported (Silero where the package is
// missing) takes WebRTC's and hears a sentence the microphone captured.
TEST_F(VoiceActivityDetectorTest, AModelThatCannotBeImportedGivesWayToWebRtcVoiceDetection) {
  testing_support::TempFolder folder;
  const std::vector<int16_t> spoken = testing_support::SpokenSentence(folder, "en-us", "show the scale bar");
  ASSERT_FALSE(spoken.empty());
  const uint32_t rate = captureSampleRate;
  captureSampleRate = testing_support::kSpokenSampleRate;
  testing_support::LogCapture log;
  auto missing = std::make_unique<ScriptedModel>();
  missing->importWorks = false;
  VoiceActivityDetector detector(std::move(missing), std::make_unique<WebRtcVoiceActivityModel>());
  ASSERT_TRUE(WaitForModel(detector));
  EXPECT_TRUE(log.Contains("WebRTC voice detection is used")) << log.Text();
  // Blocks of a third of a second of capture time each: every block asks.
  bool heard = false;
  float time = 0.0f;
  for (size_t at = 0; at + AudioBuffer::kSamples <= spoken.size(); at += AudioBuffer::kSamples) {
    time += static_cast<float>(AudioBuffer::kSamples) / testing_support::kSpokenSampleRate;
    detector.Detect(spoken.data() + at, time);
    heard = heard || detector.GetIsVoiceDetected();
  }
  EXPECT_TRUE(heard);
  for (int i = 0; i < 8; ++i) detector.Detect(kSilence.data(), time += 0.1f);
  EXPECT_FALSE(detector.GetIsVoiceDetected()) << "silence after the sentence";
  captureSampleRate = rate;
}

}  // namespace
