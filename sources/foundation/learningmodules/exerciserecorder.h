#pragma once
// ExerciseRecorder: the base of the recorders with which a teacher makes
// an exercise by doing it once in VR. While it records, a "Cancel" button
// floats above the user's line of sight (scene "ExerciseRecorderCancel");
// clicking it cancels. Finishing and cancelling end alike: the menu is
// opened when it was closed, both exercise-creator menus rebuild and the
// floating buttons go. A finished recorder holds its exercise
// (GetExercise); a cancelled one holds none worth keeping.
//
// The learning-module recorder state makes a recorder, calls Init, Start
// on the first frame in VR, then Update every frame and OnPress/OnUnpress
// for the controller's buttons until it is finished or cancelled; it is
// never restarted.
//
// Thread: render thread.
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "datalibraries/iexercise.h"
#include "foundation/learningmodules/exerciseservices.h"

class Core;
class InteractivePoint;
struct NarrationIndexEntry;

class ExerciseRecorder {
 public:
  static constexpr const char* kRecorderScene = "ExerciseRecorderCancel";

  using ControllerPtr = IExercise::ControllerPtr;
  using Button = IExercise::Button;

  virtual ~ExerciseRecorder() = default;
  ExerciseRecorder(const ExerciseRecorder&) = delete;
  ExerciseRecorder& operator=(const ExerciseRecorder&) = delete;

  // Places and draws the Cancel button.
  virtual void Update(float dt);
  // Stores the owner and makes the Cancel button and its label.
  virtual void Init(Core* owner);
  // True when the recorder consumed the event; the base consumes none.
  virtual bool OnPress(ControllerPtr controller, ControllerPtr other, Button button);
  virtual bool OnUnpress(ControllerPtr controller, ControllerPtr other, Button button);
  virtual void Start() { m_started = true; }
  virtual void Cancel();
  virtual void Finish();
  virtual bool IsStarted() const { return m_started; }
  virtual bool IsFinished() const { return m_finished; }
  virtual bool IsCancelled() const { return m_cancelled; }
  virtual bool RequiresVR() const { return true; }
  virtual int32_t GetExerciseType() const { return IExercise::kNoExerciseType; }
  // The tool the recorder's hand held when recording began, that hand
  // (true: the first) and its slot (0 to 2).
  virtual void SetPreviousTool(const std::string& tool, bool firstHand, int32_t slot);

  std::shared_ptr<IExercise> GetExercise() const { return m_exercise; }
  void SetToolchain(std::shared_ptr<Toolchain> toolchain) { m_toolchain = std::move(toolchain); }
  // Puts the tool stored by SetPreviousTool back on its hand and slot.
  void RestorePreviousTool();
  // The scene as it is now, through the shared world state.
  void CaptureWorldState(NarrationIndexEntry& snapshot);

 protected:
  ExerciseRecorder() = default;

  struct FloatingButton {
    std::shared_ptr<InteractivePoint> point;
    ExerciseServices::Label label;
  };
  // The offset of the Cancel button in head space; others stand beside it.
  static const glm::vec3 kCancelOffset;
  static const glm::vec4 kCancelIdleColour;
  static const glm::vec4 kCancelActiveColour;
  // The "Complete" button of the recorders that have one, beside Cancel.
  static const glm::vec3 kCompleteOffset;
  static const glm::vec4 kCompleteIdleColour;
  static const glm::vec4 kCompleteActiveColour;

  ExerciseServices& Services();
  // An enabled button in the recorder's scene with its text label.
  FloatingButton MakeButton(const std::string& text, std::function<void()> onClick);
  // Moves `button` to `offset` in head space (easing its rotation toward
  // the head's in VR) and draws it in `active` while hovered or held,
  // else in `idle`.
  void PlaceAndDrawButton(FloatingButton& button, const glm::vec3& offset, float dt, const glm::vec4& idle,
                          const glm::vec4& active);
  // `call`, doing nothing once this recorder is gone (a button's click may
  // come after the recorder state dropped it).
  std::function<void()> WhileAlive(std::function<void()> call) const;
  bool PreviousToolOnFirstHand() const { return m_previousToolFirstHand; }
  // A "Complete" button that finishes the recording, and its drawing.
  FloatingButton MakeCompleteButton();
  void DrawCompleteButton(FloatingButton& button, float dt);
  // Cancels, telling the teacher why on the head-up display.
  void RefuseWith(const std::string& reason);
  // The teacher's instruction, kept up while the recorder runs.
  void ShowInstruction(const std::string& text);

  Core* m_owner = nullptr;
  bool m_started = false;
  bool m_finished = false;
  bool m_cancelled = false;
  std::shared_ptr<IExercise> m_exercise;
  std::shared_ptr<Toolchain> m_toolchain;

 private:
  void End();

  FloatingButton m_cancel;
  std::string m_previousTool;
  bool m_previousToolFirstHand = true;
  int32_t m_previousToolSlot = 0;
  std::shared_ptr<ExerciseServices> m_services;
  std::shared_ptr<const char> m_alive = std::make_shared<const char>('\0');
};
