#pragma once
// ControllerExercise (type 2, "Controller"): asks the student to hold a
// button or a combination of buttons ("Press Menu + Trigger") and
// completes, with its possible points, at the first press after which one
// controller holds them all at once. Releases are not watched.
//
// Button 1 is the A/X button on Oculus and the B/Y button on a Windows
// Mixed Reality controller; every other headset has none, so there it
// means the grip (and is checked on the grip).
//
// JSON: "version", "prompt" and "buttons" (the button values 0 to 4 in order,
// any other refused);
// explanation and points are not part of it.
//
// Thread: render thread.
#include <string>
#include <vector>

#include "foundation/learningmodules/sceneexercise.h"

class ControllerExercise : public SceneExercise {
 public:
  struct ButtonEvent {
    int32_t version = k_controllerButtonExerciseVersion;
    int32_t button = 0;
    // Kept with the event; the check does not look at it.
    bool isTouched = false;
  };

  ControllerExercise();
  ControllerExercise(Core* owner, const std::string& prompt, const std::string& explanation, int32_t possiblePoints,
                     const std::vector<ButtonEvent>& buttonEvents);
  ControllerExercise(const ControllerExercise& other) = default;

  void Init(Core* owner) override;
  void Start() override;
  void Update(float dt) override;
  bool OnPress(ControllerPtr controller, ControllerPtr other, Button button) override;
  bool GetIsFailable() const override { return false; }
  int32_t GetExerciseType() const override { return LearningModuleRecord::Controller; }
  Json::Value GetAsJson() const override;
  bool LoadFromJson(const Json::Value& value) override;
#ifndef SWIG  // the file record stays engine-side
  // The record of a learning-module file, at the exercise's own version,
  // and back (the record's fields replace the exercise's).
  ControllerExerciseRecord GetRecord() const;
  void LoadRecord(const ControllerExerciseRecord& record);
#endif

  std::vector<ButtonEvent> GetButtonEvents() const { return m_buttonEvents; }
  int32_t GetVersion() const { return m_version; }
  // "Menu", "A/X", "Grip", "Touchpad", "Trigger" for 0 to 4; empty else.
  static std::string GetButtonName(int32_t button);
  // The model numbers SteamVR reports for Windows Mixed Reality hands.
  static bool IsWindowsMRController(const std::string& modelNumber);

 private:
  // The name of `button` on the headset in use.
  std::string ShownButtonName(int32_t button);
  // Whether the hand's controller is a Windows Mixed Reality one.
  bool IsWindowsMRHand(bool secondHand);
  bool HoldsAllButtons(NQ::VR::IController& controller);

  int32_t m_version = k_controllerButtonExerciseVersion;
  std::vector<ButtonEvent> m_buttonEvents;
};
