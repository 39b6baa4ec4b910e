/*
 * Runs the menu as a view of two things: the index chosen in this handler and the running state of
 * the Core's recorder. Events change one of them and then only mark menus dirty on the recorder;
 * the visible change follows in Update, which calls Refresh when this hand's mark is set. LoadMenu
 * calls Refresh directly, so a new menu starts out current. Without a recorder the menu still
 * loads and keeps a choice, but cannot record.
 */
#include "toolchain/components/exercisecreatortool/exercisecreatortoolmenuhandler.h"

#include <charconv>

#include "core.h"
#include "datalibraries/iexercise.h"
#include "foundation/learningmodules/learningmodulerecorderstate.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqworldrecords/learningmodulerecords.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/tool.h"

namespace {

constexpr const char* kCreatorScrollWindow = "exercise_types_scrollwindow";
constexpr const char* kCreatorRadioButton = "exercise_type_radio_button";
constexpr const char* kCreatorRecordLabel = "record_exercise_label";
constexpr const char* kCreatorDescription = "question_type_description";
// Must stay the position of "Controller" in the tables below, as RecordOrCancel compares the
// chosen index with it.
constexpr int32_t kCreatorControllerIndex = 2;

// This table and the two after it are read with the same index, and IsCreatorTypeIndex measures
// only this one. A new kind therefore needs an entry at the same position in all three.
const std::vector<std::string> kCreatorTypeLabels = {"Surface Selection", "Label Dragging", "Controller"};
const int32_t kCreatorRecordedTypes[] = {LearningModuleRecord::SurfaceSelection, LearningModuleRecord::LabelDragging,
                                         LearningModuleRecord::Controller};
const std::string kCreatorDescriptions[] = {
    "<c#ffffff99>Select a surface which sudents will be<n>prompted to select. The question<n>will be completed "
    "once the student<n>has selected the correct surface.</c>",
    "<c#ffffff99>Place labels in the correct positions.<n>Students will be prompted to place<n>the labels in the "
    "corresponding slots.<n>Any unused labels will be available<n>to the students.</c>",
    "<c#ffffff99>Press one or more buttons on the<n>controller. Students will be prompted<n>to replicate the button "
    "presses.</c>",
};

bool IsCreatorTypeIndex(int32_t index) { return index >= 0 && static_cast<size_t>(index) < kCreatorTypeLabels.size(); }

// Three kinds at 70 points a row make 210 points. The scroll window's inner length and the radio
// list's height both use this, so the list fills the scrolled area exactly.
float CreatorListPoints() {
  return ExerciseCreatorToolMenuHandler::kRowPoints * static_cast<float>(kCreatorTypeLabels.size());
}

// Gives null for a null root and for a child that is not a T, so callers test the result and skip
// a widget the menu file does not provide in that form.
template <typename T>
T* FindCreatorWidget(GUIElement* root, const char* name) {
  return root != nullptr ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

}  // namespace

const std::vector<std::string>& ExerciseCreatorToolMenuHandler::GetTypeLabels() { return kCreatorTypeLabels; }

// Indices 0 to 2 give a recorded type; -1 or 3, for example, gives kNoExerciseType.
int32_t ExerciseCreatorToolMenuHandler::GetRecordedType(int32_t index) {
  return IsCreatorTypeIndex(index) ? kCreatorRecordedTypes[index] : IExercise::kNoExerciseType;
}

const std::string& ExerciseCreatorToolMenuHandler::GetDescription(int32_t index) {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string kNone;
  return IsCreatorTypeIndex(index) ? kCreatorDescriptions[index] : kNone;
}

LearningModuleRecorderState* ExerciseCreatorToolMenuHandler::Recorder() const {
  const Core* core = GetTool()->GetCore();
  return core != nullptr ? core->GetLearningModuleRecorderState() : nullptr;
}

std::unique_ptr<GUIElement> ExerciseCreatorToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC(kMenuFile);
  // Refresh, further down, finds the widgets through GetMenu(), so the root has to be registered
  // first. The caller receives ownership of the root.
  SetMenu(root.get());
  if (auto* scroll = FindCreatorWidget<ScrollWindow>(root.get(), kCreatorScrollWindow)) {
    scroll->SetInternalLength(CreatorListPoints());
    scroll->SetDragThreshold(kScrollDragThreshold);
  }
  if (auto* radio = FindCreatorWidget<RadioButton>(root.get(), kCreatorRadioButton)) {
    radio->SetAnchor(kAnchorHeight, kUnitPoints, CreatorListPoints());
    radio->Build({static_cast<int>(kCreatorTypeLabels.size()), 1}, m_selectedIndex, kCreatorTypeLabels,
                 glm::vec4(-1.0f));
  }
  Refresh();
  return root;
}

void ExerciseCreatorToolMenuHandler::Update(float) {
  LearningModuleRecorderState* recorder = Recorder();
  if (recorder == nullptr) return;
  std::pair<bool, bool> dirty = recorder->GetAreMenusDirty();
  // Refers into the local copy of the pair, so clearing it reaches the recorder only through
  // SetAreMenusDirty below. The other hand's entry is written back as it was read.
  bool& mine = GetTool()->GetIsRight() ? dirty.first : dirty.second;
  if (!mine) return;
  Refresh();
  mine = false;
  recorder->SetAreMenusDirty(dirty);
}

void ExerciseCreatorToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  if (event.action == "select_exercise_type") {
    SelectType(event.argument);
  } else if (event.action == "record_exercise") {
    RecordOrCancel();
  }
}

void ExerciseCreatorToolMenuHandler::SelectType(const std::string& argument) {
  int32_t index = 0;
  const char* const end = argument.data() + argument.size();
  // from_chars reports errors by value and does not throw. It stops at the first character that
  // does not fit, so "1x" leaves stop short of end and is refused, and "99999999999" sets an
  // out-of-range error.
  const auto [stop, error] = std::from_chars(argument.data(), end, index);
  // A menu file's argument must not end the event handler.
  if (argument.empty() || error != std::errc() || stop != end) {
    LOG_WARNING("Ignoring select_exercise_type with the argument \"%s\"", argument.c_str());
    return;
  }
  // Kept even when there is no recorder. GetDescription and RecordOrCancel each check the range
  // when they use it.
  m_selectedIndex = index;
  LearningModuleRecorderState* recorder = Recorder();
  if (recorder == nullptr) return;
  const bool firstHand = GetTool()->GetIsRight();
  recorder->SetAreMenusDirty({firstHand, !firstHand});
}

void ExerciseCreatorToolMenuHandler::RecordOrCancel() {
  LearningModuleRecorderState* recorder = Recorder();
  if (recorder == nullptr) return;
  // Tested before the chosen kind, so a running recording can be cancelled whatever is selected.
  if (recorder->IsRunning()) {
    recorder->Stop();
  } else if (IsCreatorTypeIndex(m_selectedIndex)) {
    // The first hand presses the buttons of a controller question.
    const bool firstHand = m_selectedIndex != kCreatorControllerIndex && GetTool()->GetIsRight();
    recorder->RecordExercise(kCreatorRecordedTypes[m_selectedIndex], firstHand);
  } else {
    VQASSERT(false, "Invalid exercise type for recording");
  }
  // Starting or cancelling changes the record button's text on both hands, so both menus need a
  // refresh.
  recorder->SetAreMenusDirty({true, true});
}

// Rebuilds the button text, selection and description from current state, so calling it repeatedly
// does no harm. No recorder counts as not recording.
void ExerciseCreatorToolMenuHandler::Refresh() {
  GUIElement* root = GetMenu();
  const LearningModuleRecorderState* recorder = Recorder();
  const bool recording = recorder != nullptr && recorder->IsRunning();
  SetMenuLabelText(root, kCreatorRecordLabel, recording ? "Cancel Recording" : "Record Question");
  if (auto* radio = FindCreatorWidget<RadioButton>(root, kCreatorRadioButton)) radio->Select(m_selectedIndex);
  SetMenuLabelText(root, kCreatorDescription, GetDescription(m_selectedIndex));
}
