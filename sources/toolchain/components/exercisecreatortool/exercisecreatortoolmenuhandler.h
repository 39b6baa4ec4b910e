#pragma once
// ExerciseCreatorToolMenuHandler: the exercise creator tool's menu,
// "ExerciseCreatorToolMenu.xml": a radio list of the kinds of question a
// teacher can record ("Surface Selection", "Label Dragging",
// "Controller"), the chosen kind's description and a button that starts a
// recording of that kind on the Core's LearningModuleRecorderState
// ("Record Question") or cancels the one under way ("Cancel Recording").
//
// Surface selections and label draggings are recorded with this tool's
// hand; controller questions with the second hand (the first hand holds
// the buttons to press). The two hands' menus keep each other current
// through the recorder state's menus-dirty pair (first the first hand's):
// choosing a kind marks this hand's entry, a recording started or
// cancelled marks both, and each menu refreshes in its update when its
// own entry is set, then clears only that entry.
//
// Events: "select_exercise_type" with the kind's index as decimal text (a
// text that is not a decimal 32-bit integer is logged and ignored);
// "record_exercise". An index outside the list raises "Invalid exercise
// type for recording" when recording and starts nothing.
//
// Thread: render thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolchain/toolmenuhandler.h"

class LearningModuleRecorderState;

class ExerciseCreatorToolMenuHandler : public ToolMenuHandler {
 public:
  static constexpr const char* kMenuFile = "ExerciseCreatorToolMenu.xml";
  // Points per row of the kinds' list.
  static constexpr float kRowPoints = 70.0f;
  static constexpr float kScrollDragThreshold = 0.3f;

  explicit ExerciseCreatorToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  void Update(float seconds) override;
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;

  int32_t GetSelectedIndex() const { return m_selectedIndex; }
  // The labels, recorded exercise types and descriptions of the kinds, by
  // index.
  static const std::vector<std::string>& GetTypeLabels();
  static int32_t GetRecordedType(int32_t index);
  static const std::string& GetDescription(int32_t index);

 private:
  LearningModuleRecorderState* Recorder() const;
  void SelectType(const std::string& argument);
  void RecordOrCancel();
  void Refresh();

  int32_t m_selectedIndex = 0;
};
