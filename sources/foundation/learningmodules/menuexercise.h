#pragma once
// MenuExercise (type 0, "Menu"): a sequence of GUI actions the student
// performs in order (press a button, tick a box ...). The next expected
// step's instruction stays on the head-up display; once every step has
// been seen the next Update completes the exercise with full points.
//
// It listens to the GUI actions from Init on, not only while it runs: the
// player initialises every exercise of a module when the module starts,
// so actions done during an earlier exercise already advance a later menu
// exercise. Complete and Stop end the listening; destruction ends it too
// (the listener base leaves its manager), so a module replaced while a
// later menu exercise still listens leaves no listener behind.
//
// A step's four expectations (action, argument, checked, pressed) each
// accept anything when empty; checked and pressed are "true" or "false"
// (any other text never matches). Comparisons are exact. The checked flag
// is the action's state, the pressed flag its inProgress: set while the
// pointer holds the widget (a button's click, a slider or window being
// dragged), clear for a widget's final value (a check box, a released
// slider).
//
// JSON: "version" and "events" (one object per step with "action",
// "argument", "checked", "pressed" and "prompt"; absent without steps).
//
// Thread: render thread.
#include <string>
#include <vector>

#include "foundation/learningmodules/sceneexercise.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventlistener.h"

class MenuExercise : public SceneExercise, public NQ::EventListener<NQ::BasicEvents::GUIAction> {
 public:
  struct Step {
    std::string action;
    std::string argument;
    std::string checked;
    std::string pressed;
    std::string prompt;
  };

  // One possible point, no steps.
  MenuExercise();

  void Update(float dt) override;
  void Init(Core* owner) override;
  bool GetIsFailable() const override { return false; }
  void Stop() override;
  void Complete() override;
  int32_t GetExerciseType() const override { return LearningModuleRecord::Menu; }
  Json::Value GetAsJson() const override;
  bool LoadFromJson(const Json::Value& value) override;
#ifndef SWIG  // the file record stays engine-side
  // The record of a learning-module file, at the exercise's own version,
  // and back (the record's fields replace the exercise's).
  MenuExerciseRecord GetRecord() const;
  void LoadRecord(const MenuExerciseRecord& record);
#endif
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;

  const std::vector<Step>& GetSteps() const { return m_steps; }
  void SetSteps(std::vector<Step> steps);
  // The position of the next expected step; the step count once all are done.
  size_t GetCurrentStep() const { return m_currentStep; }

 private:
  static bool Matches(const Step& step, const NQ::BasicEvents::GUIAction& event);
  void StopListening();

  int32_t m_version = 1;
  std::vector<Step> m_steps;
  size_t m_currentStep = 0;
};
