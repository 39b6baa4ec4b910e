#include "audio/voiceactivitydetector.h"

#include <chrono>
#include <thread>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "audio/audiofixtures.h"
#include "audio/voiceactivitymodel.h"
#include "support/logcapture.h"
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

}  // namespace
