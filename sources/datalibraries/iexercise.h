#pragma once
// IExercise: one classroom exercise: a task shown to a student (press
// buttons, pick an answer, speak, take a tool ...), started, updated every
// frame, completed or stopped, and scored into a Results record. The
// exercise library keeps exercises as JSON; learning modules hold them in
// order and the player runs them one at a time:
//   construct; Init (the Core); SetToolchain; then per frame while current:
//   Start once while GetIsStarted is false, Update (dt), ElapseTime (dt);
//   OnPress/OnUnpress for controller buttons; Complete when answered or
//   skipped; Stop when the module stops with this exercise current.
//
// The kinds live with the application (foundation/learningmodules); this
// interface only stores their common fields. Stop and Complete clear the
// head-up text through the installed scene hooks; without hooks (a program
// that links only the data layer) they only set their flags.
//
// Ownership: always held by std::shared_ptr of the concrete class, shared
// by the library, the module, the player and the host. Core, the toolchain
// and the host callback are borrowed. Thread: render thread, no locks.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Core;
class CSharpCallback;
class Toolchain;
namespace Json {
class Value;
}
namespace NQ::VR {
class IController;
}

// Format versions: a new exercise takes the current one; stored records
// keep the version they were written with and readers add fields by it.
extern const int32_t k_learningModuleVersion;
extern const int32_t k_controllerButtonExerciseVersion;
extern const int32_t k_mutipleChoiceExerciseVersion;
extern const int32_t k_meshSelectionExerciseVersion;
extern const int32_t k_LabelDraggingExerciseVersion;
extern const int32_t k_promptExerciseVersion;
extern const int32_t k_voiceExerciseVersion;

// Display names by type: "Menu", "Multiple Choice", "Controller", "Prompt",
// "Surface Selection", "Tool Selection", "Label Dragging", "Voice",
// "Survey".
extern const std::vector<std::string> k_exerciseTypeNames;

class IExercise {
 public:
  // The types are LearningModuleRecord::ExerciseType's numbers.
  static constexpr size_t NumberOfExerciseTypes = 9;
  // The base's answer to GetExerciseType: outside the enumeration.
  static constexpr int32_t kNoExerciseType = 2048;

  struct Results {
    std::string explanation = "N/A";
    float elapsedTimeSeconds = 0.0f;
    int32_t earnedPoints = 0;
    int32_t possiblePoints = 1;
    std::string selectedAnswer = "N/A";
    std::string correctAnswer = "N/A";
  };

  // What the defaults of Stop and Complete reach of the application.
  struct SceneHooks {
    // Clears the head-up text of the exercise's Core (may be null).
    std::function<void(Core*)> clearHeadUpText;
  };
  // Replaces the hooks of every exercise; empty hooks do nothing.
  static void SetSceneHooks(SceneHooks hooks);

  using ControllerPtr = std::shared_ptr<NQ::VR::IController>;
  // NQ::VR::IController::Button: 0 menu, 1 A or X, 2 grip, 3 touchpad,
  // 4 trigger.
  using Button = int32_t;

  virtual ~IExercise() = default;

  virtual void Update(float dt);
  virtual void Init(Core* owner) = 0;
  // True when the exercise consumed the event.
  virtual bool OnPress(ControllerPtr controller, ControllerPtr other, Button button);
  virtual bool OnUnpress(ControllerPtr controller, ControllerPtr other, Button button);
  virtual bool GetIsFailable() const = 0;
  virtual void Start();
  virtual void Stop();
  virtual void Complete();
  virtual bool GetIsStarted() const { return m_started; }
  virtual bool GetIsCompleted() const { return m_completed; }
  // What the student is shown: the prompt as a kind's Init or Start put it
  // (wrapped, or built from the buttons), else the prompt as authored.
  virtual std::string GetPrompt() const { return m_shownPrompt.value_or(m_prompt); }
  virtual std::string GetExplanation() const { return m_explanation; }
  virtual Results GetResults() const { return m_results; }
  virtual bool RequiresVR() const { return true; }
  virtual bool RequiresProject() const { return false; }
  virtual bool ContainsWorldState() const { return false; }
  virtual std::string GetSupplementalFile() const { return std::string(); }
  virtual void SetCallback(std::function<void()> callback) { m_callback = std::move(callback); }
  virtual void SetCSharpCallback(CSharpCallback* callback) { m_hostCallback = callback; }
  // 0 to NumberOfExerciseTypes - 1 for a kind.
  virtual int32_t GetExerciseType() const { return kNoExerciseType; }
  virtual Json::Value GetAsJson() const = 0;
  // Fills the exercise from what GetAsJson made; false, with the exercise
  // unchanged, when the value does not describe an exercise of this kind.
  // Never throws on a value of the wrong JSON type.
  virtual bool LoadFromJson(const Json::Value& value) = 0;
  // The comma-separated header and row of a kind's detailed results table;
  // empty for a kind without one.
  virtual std::string GetDetailedResultsHeader() const { return std::string(); }
  virtual std::string GetDetailedResults(int32_t questionNumber) const;

  // Clears started, completed, stopped and back-pressed.
  void Reset();
  void SetIsBackPressed() { m_backPressed = true; }
  void ElapseTime(float seconds) { m_results.elapsedTimeSeconds += seconds; }
  int32_t GetPossiblePoints() const { return m_possiblePoints; }
  const std::string& GetProjectName() const { return m_projectName; }
  void SetProjectName(const std::string& name) { m_projectName = name; }
  void SetPrompt(const std::string& prompt) {
    m_prompt = prompt;
    m_shownPrompt.reset();
  }
  void SetToolchain(std::shared_ptr<Toolchain> toolchain) { m_toolchain = std::move(toolchain); }

 protected:
  IExercise() = default;
  IExercise(Core* owner, std::string prompt, std::string explanation, int32_t possiblePoints);

  // The explanation, else the prompt; quoted: between double quotes.
  std::string ExplanationOrPrompt(bool quoted) const;
  static std::string Quoted(const std::string& text) { return '"' + text + '"'; }

  Core* m_owner = nullptr;
  std::shared_ptr<Toolchain> m_toolchain;
  std::function<void()> m_callback;
  // As authored: what records, JSON and the results' explanation hold.
  // Running the exercise never changes it, so a module or a library that
  // shares the exercise writes the teacher's text after any number of runs.
  std::string m_prompt;
  // The form a run shows instead, when a kind changes it (see GetPrompt).
  std::optional<std::string> m_shownPrompt;
  std::string m_explanation;
  bool m_started = false;
  bool m_completed = false;
  bool m_stopped = false;
  bool m_backPressed = false;
  int32_t m_possiblePoints = 0;
  std::string m_projectName;
  Results m_results;
  CSharpCallback* m_hostCallback = nullptr;
};
