/*
 * Declares the adapter that lets learning modules reach the application through the
 * LearningModuleServices interface. It holds nothing but the Core pointer, so making one is cheap
 * and the results of its calls depend on what the Core offers at that time.
 */
#pragma once
// CoreLearningModuleServices: LearningModuleServices through a Core (see
// there). The Core is borrowed and may be null.
//
// Thread: render thread.
#include "foundation/learningmodules/learningmoduleservices.h"

class Core;

class CoreLearningModuleServices : public LearningModuleServices {
 public:
  explicit CoreLearningModuleServices(Core* core) : m_core(core) {}

  void ShowWarning(const std::string& text, int durationMs) override;
  void ShowText(const std::string& text, int durationMs) override;
  bool UsesVirtualDisplay() override;
  bool HasNarrationFile(const std::string& fileName) override;
  boost::filesystem::path NarrationFilePath(const std::string& fileName) override;
  void ClearPresentationState() override;
  void ReloadViewerPodium() override;
  bool IsMenuOpen() override;
  void PressMenuButton() override;
  void ShowConfirmation(const Confirmation& confirmation) override;
  void ShowDictation(const Dictation& dictation) override;
  std::string GetDictatedText() override;
  void SetDictationStatus(const std::string& text) override;
  bool HasExerciseEntry(const std::string& title) override;
  bool AddExerciseEntry(const std::string& title, std::shared_ptr<IExercise> exercise) override;
  void RunAfterTask(Callback job) override;

 private:
  // Not owned: a Core that is given must outlive this object. Null is allowed, because the methods
  // check it before use.
  Core* m_core;
};
