#pragma once
// LearningModuleServices: what the learning-module player and recorder
// states reach of the application: the head-up display, whether menus go
// to the in-VR display, the narration library's module files, the
// presentation and menu state, the confirmation and voice prompts, the
// exercise library and render-thread jobs.
//
// The engine's form (CoreLearningModuleServices) forwards to a Core; a
// Core without the service makes a call do nothing and a query answer its
// idle value. Tests hand their own.
//
// Thread: render thread.
#include <boost/filesystem/path.hpp>
#include <functional>
#include <memory>
#include <string>

class IExercise;

class LearningModuleServices {
 public:
  using Callback = std::function<void()>;
  using Filter = std::function<std::string(const std::string&)>;

  // The confirmation prompt's title, message and three buttons: accept,
  // decline and the alternative.
  struct Confirmation {
    std::string title;
    std::string message;
    std::string acceptText;
    std::string declineText;
    std::string alternativeText;
    Callback accept;
    Callback decline;
    Callback alternative;
  };
  // The voice prompt's texts, its silence timeout, the filter of what it
  // transcribes and its two buttons.
  struct Dictation {
    std::string prompt;
    std::string acceptText;
    std::string declineText;
    float silenceTimeout = 0.0f;
    Filter filter;
    Callback accept;
    Callback decline;
  };

  virtual ~LearningModuleServices() = default;

  // Head-up display: a warning, and a text converted to UTF-8 (an empty
  // one for 0 ms clears it).
  virtual void ShowWarning(const std::string& text, int durationMs) = 0;
  virtual void ShowText(const std::string& text, int durationMs) = 0;
  // Whether menus go to the in-VR display (a head-mounted display is used).
  virtual bool UsesVirtualDisplay() = 0;

  // The narration library's file of that name and its path (empty when the
  // library has none).
  virtual bool HasNarrationFile(const std::string& fileName) = 0;
  virtual boost::filesystem::path NarrationFilePath(const std::string& fileName) = 0;

  // Stops the presentation, the narration and the running module.
  virtual void ClearPresentationState() = 0;
  virtual void ReloadViewerPodium() = 0;
  virtual bool IsMenuOpen() = 0;
  virtual void PressMenuButton() = 0;

  virtual void ShowConfirmation(const Confirmation& confirmation) = 0;
  virtual void ShowDictation(const Dictation& dictation) = 0;
  virtual std::string GetDictatedText() = 0;
  virtual void SetDictationStatus(const std::string& text) = 0;

  // The exercise library (the question list). AddExerciseEntry is false
  // when the library could not be saved (or there is none): the entry is
  // then listed only until the engine closes.
  virtual bool HasExerciseEntry(const std::string& title) = 0;
  virtual bool AddExerciseEntry(const std::string& title, std::shared_ptr<IExercise> exercise) = 0;

  // `job` runs on the render thread after a task worker's turn.
  virtual void RunAfterTask(Callback job) = 0;
};
