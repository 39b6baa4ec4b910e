#pragma once
// RecordingModuleServices: the application as the learning-module player
// and recorder see it, kept in plain fields: what the head-up display and
// the prompts were told, and the callbacks the prompts were handed (so a
// test can press their buttons), the module files the narration library
// lists and the exercise library's titles.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/learningmodules/learningmoduleservices.h"

namespace exercise_test {

class RecordingModuleServices : public LearningModuleServices {
 public:
  void ShowWarning(const std::string& text, int durationMs) override {
    warnings.push_back(text + " " + std::to_string(durationMs));
  }
  void ShowText(const std::string& text, int durationMs) override {
    texts.push_back(text + " " + std::to_string(durationMs));
  }
  bool UsesVirtualDisplay() override { return inVR; }
  bool HasNarrationFile(const std::string& fileName) override { return files.count(fileName) != 0; }
  boost::filesystem::path NarrationFilePath(const std::string& fileName) override {
    const auto found = files.find(fileName);
    return found != files.end() ? found->second : boost::filesystem::path();
  }
  void ClearPresentationState() override { ++presentationClears; }
  void ReloadViewerPodium() override { ++podiumReloads; }
  bool IsMenuOpen() override { return menuOpen; }
  void PressMenuButton() override {
    ++menuButtonPresses;
    menuOpen = !menuOpen;
  }
  void ShowConfirmation(const Confirmation& shown) override { confirmations.push_back(shown); }
  void ShowDictation(const Dictation& shown) override { dictations.push_back(shown); }
  std::string GetDictatedText() override { return dictated; }
  void SetDictationStatus(const std::string& text) override { dictationStatus = text; }
  bool HasExerciseEntry(const std::string& title) override { return library.count(title) != 0; }
  bool AddExerciseEntry(const std::string& title, std::shared_ptr<IExercise> exercise) override {
    library[title] = std::move(exercise);
    return librarySaves;
  }
  void RunAfterTask(Callback job) override { afterTasks.push_back(std::move(job)); }

  std::vector<std::string> warnings;
  std::vector<std::string> texts;
  bool inVR = true;
  // By file name: the path in ProgramData.
  std::map<std::string, boost::filesystem::path> files;
  int presentationClears = 0;
  int podiumReloads = 0;
  bool menuOpen = false;
  int menuButtonPresses = 0;
  std::vector<Confirmation> confirmations;
  std::vector<Dictation> dictations;
  std::string dictated;
  std::string dictationStatus;
  std::map<std::string, std::shared_ptr<IExercise>> library;
  bool librarySaves = true;  // what AddExerciseEntry answers
  std::vector<Callback> afterTasks;
};

}  // namespace exercise_test
