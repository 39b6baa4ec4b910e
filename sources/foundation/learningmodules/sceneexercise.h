#pragma once
// SceneExercise: the application side every exercise kind shares: the
// services of its Core (ExerciseServices, taken at Init) and the helpers
// the kinds call to show prompts, float buttons in front of the user, open
// the exercise's project and put the hands' tool bars back.
//
// Thread: render thread.
#include <array>
#include <memory>
#include <string>
#include <type_traits>

#include <glm/vec4.hpp>

#include "datalibraries/iexercise.h"
#include "foundation/learningmodules/exerciseservices.h"
#include "nqframework/nqworldrecords/learningmodulerecords.h"

class InteractivePoint;

class SceneExercise : public IExercise {
 public:
  static constexpr const char* kExerciseScene = "Exercise";
  static constexpr int kPromptDurationMs = 500;
  static constexpr float kButtonPickRadius = 0.05f;
  static constexpr int kWrapWidth = 1800;
  static constexpr const char* kWrapStyle = "Heading1";


#ifndef SWIG  // hosts see the kinds, not what they share of the engine
  // What a menu page covers while it is up: the menu-open flag and the
  // visibility of the menu views 0 to 5.
  struct CoveredMenu {
    bool menuOpen = false;
    std::array<bool, ExerciseServices::kMenuViewCount> views{};
  };

  // Where a floating button stands below and in front of the head (along
  // the head's y and z axes, after 0.4 forward) and its idle colour.
  struct ButtonPlacement {
    float down = -0.16f;
    float back = -0.05f;
    glm::vec4 idleColour{0.5f, 0.5f, 0.235f, 0.5f};
  };

  // What a student is shown instead of the prompt when the exercise's
  // project is not in the project library, so that it never opens.
  static std::string UnavailableProjectText(const std::string& projectName);

 protected:
  using IExercise::IExercise;
  // A copy has callbacks of its own (see WhileAlive).
  SceneExercise(const SceneExercise& other) : IExercise(other), m_services(other.m_services) {}
  SceneExercise& operator=(const SceneExercise&) = delete;

  // `call` wrapped so that it does nothing once this exercise is gone: the
  // buttons, pages and prompts it is handed to may outlive the exercise
  // (a module dropped while its question is up).
  // The argument types are given (WhileAlive<const std::string&>), never
  // deduced from the call.
  template <class... Args>
  std::function<void(Args...)> WhileAlive(std::type_identity_t<std::function<void(Args...)>> call) const {
    return [alive = std::weak_ptr<const char>(m_alive), call = std::move(call)](Args... args) {
      if (alive.lock() != nullptr) call(args...);
    };
  }

  // Stores the owner and takes its services.
  void Attach(Core* owner);
  // The services of the owner (taken now when Init has not run).
  ExerciseServices& Services() const;

  // The prompt on the head-up display for 500 ms, 0.1 up; called every
  // frame, so it stays while the exercise runs.
  void ShowPrompt();
  ExerciseServices::Label MakeLabelTexture(const std::string& text);
  // An enabled button under `scene` whose click runs `onClick`.
  std::shared_ptr<InteractivePoint> CreateExerciseButton(std::function<void()> onClick,
                                                         const std::string& scene = kExerciseScene);
  void ClearExerciseScene() { Services().ClearScene(kExerciseScene); }
  void DrawExerciseButton(InteractivePoint& button, const ExerciseServices::Label& label);
  void DrawExerciseButton(InteractivePoint& button, const ExerciseServices::Label& label,
                          const ButtonPlacement& placement);
  // Pushes the page of menu type `page` unless it is in front already; a
  // push saves what it covers into `covered`, opens the menu (without
  // bringing it back in front) and leaves only view 0 of the six shown.
  void OpenMenuPage(int page, CoveredMenu& covered);
  // Pops the page of menu type `page` and puts back what `covered` holds;
  // nothing when that page is not in front.
  void CloseMenuPage(int page, const CoveredMenu& covered);
  // Opens the exercise's project through the card in hand when it has one
  // and another (or none) is current. A project the library lacks is
  // logged, and ShowUnavailableProject says so until the next opening.
  void OpenExerciseProject();
  // While the exercise's project cannot open: UnavailableProjectText on
  // the head-up display in place of the prompt (called every frame), true.
  bool ShowUnavailableProject();
  // Each hand: slot 1 shows "CutplaneTool", then slot 0 "transformTool".
  void ResetToolbars();
  // The start of a kind that works in its project with one tool: started
  // set, the project opened, the tool bars reset and the first hand given
  // `tool` in slot 2; an open menu is closed and the menu button disabled
  // while the exercise runs.
  void StartInProjectWith(const std::string& tool);
  // The menu button enabled again; slot 2 of the first hand shows "None"
  // and slot 0 becomes current.
  void GiveBackFirstHand();
  // Puts the scene of `snapshot` back on the current project.
  void ApplyWorldState(const NarrationIndexEntry& snapshot);
  // The file record of the prompt-shaped kinds (prompt and voice) at
  // `version`, and back (the record's version into `version`).
  PromptExerciseRecord PromptRecord(int32_t version) const {
    return {version, m_prompt, m_explanation, m_possiblePoints};
  }
  void LoadPromptRecord(const PromptExerciseRecord& record, int32_t& version);

 private:
  // Taken at the first use when Init has not run yet.
  mutable std::shared_ptr<ExerciseServices> m_services;
  std::shared_ptr<const char> m_alive = std::make_shared<const char>('\0');
  bool m_projectUnavailable = false;
#endif
};
