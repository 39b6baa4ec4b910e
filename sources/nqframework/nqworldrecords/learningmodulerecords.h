#pragma once
// Learning modules on file: a module is an int32 version (1), its name and
// its exercises in order; each exercise entry is an int32 entry version, the
// int32 exercise kind and that kind's record. Every record starts with the
// exercise's own version, which gates the fields added later; a writer uses
// the exercise's current version, so an exercise read from an old record
// and written again keeps the old field set. A presentation file holds its
// modules as a list (int32 count, then each module).
//
// Kinds: 0 menu, 1 multiple choice, 2 controller, 3 prompt, 4 surface
// selection, 5 tool selection, 6 label dragging, 7 voice (a prompt record),
// 8 options. An unknown kind is refused (thrown), since the record's extent
// is unknown. Threads: as NQSerialisation.
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <variant>
#include <vector>

#include "nqframework/nqworldrecords/narrationrecords.h"
#include "nqframework/nqrecords/nqserialisation.h"

struct MenuExerciseEvent {
  std::string action;
  std::string argument;
  std::string checked;
  std::string pressed;
  std::string prompt;
};

struct MenuExerciseRecord {
  int32_t version = 1;
  std::string prompt;
  std::string explanation;
  int32_t possiblePoints = 0;
  std::vector<MenuExerciseEvent> events;
};

// possiblePoints is stored from version 2; older records are worth 1 point.
struct MultipleChoiceExerciseRecord {
  int32_t version = 2;
  std::string prompt;
  std::string explanation;
  std::vector<std::string> options;
  int32_t possiblePoints = 0;
  std::string answer;
};

struct ControllerButtonEvent {
  int32_t version = 1;
  int32_t button = 0;
  bool isTouched = false;
};

// The only record with the points before the explanation.
struct ControllerExerciseRecord {
  int32_t version = 1;
  std::string prompt;
  int32_t possiblePoints = 0;
  std::string explanation;
  std::vector<ControllerButtonEvent> buttonEvents;
};

// Prompt and voice exercises.
struct PromptExerciseRecord {
  int32_t version = 1;
  std::string prompt;
  std::string explanation;
  int32_t possiblePoints = 0;
};

// projectName from version 2, the world-state entry from version 3.
struct SurfaceSelectionExerciseRecord {
  int32_t version = 3;
  std::string prompt;
  std::string explanation;
  int32_t possiblePoints = 0;
  std::string mesh;
  std::string projectName;
  NarrationIndexEntry worldState;
};

// No explanation and no points.
struct ToolSelectionExerciseRecord {
  int32_t version = 1;
  std::string prompt;
  std::string tool1;
  std::string tool2;
};

// projectName from version 2, the world-state entry from version 3, the
// second positions from version 4 (older records copy the positions).
struct LabelDraggingExerciseRecord {
  int32_t version = 4;
  std::string prompt;
  std::string explanation;
  int32_t possiblePoints = 0;
  std::vector<std::string> labels;
  std::vector<glm::vec3> positions;
  std::vector<float> sizes;
  std::string projectName;
  NarrationIndexEntry worldState;
  std::vector<glm::vec3> secondPositions;
};

struct OptionsExerciseRecord {
  int32_t version = 1;
  std::string prompt;
  std::string explanation;
  std::vector<std::string> options;
  int32_t possiblePoints = 0;
};

struct LearningModuleRecord {
  enum ExerciseType : int32_t {
    Menu = 0,
    MultipleChoice = 1,
    Controller = 2,
    Prompt = 3,
    SurfaceSelection = 4,
    ToolSelection = 5,
    LabelDragging = 6,
    Voice = 7,
    Options = 8,
  };

  struct ExerciseInfo {
    int32_t version = 1;
    int32_t type = Prompt;
    // Prompt and Voice both hold a PromptExerciseRecord; `type` tells them
    // apart.
    std::variant<MenuExerciseRecord, MultipleChoiceExerciseRecord, ControllerExerciseRecord,
                 PromptExerciseRecord, SurfaceSelectionExerciseRecord, ToolSelectionExerciseRecord,
                 LabelDraggingExerciseRecord, OptionsExerciseRecord>
        exercise = PromptExerciseRecord{};
  };

  int32_t version = 1;
  std::string name;
  std::vector<ExerciseInfo> exercises;
};

namespace NQSerialisation {

void WriteMenuExercise(Serialiser& s, const MenuExerciseRecord& exercise);
void ReadMenuExercise(Serialiser& s, MenuExerciseRecord& exercise);
void WriteMultipleChoiceExercise(Serialiser& s, const MultipleChoiceExerciseRecord& exercise);
void ReadMultipleChoiceExercise(Serialiser& s, MultipleChoiceExerciseRecord& exercise);
void WriteControllerExercise(Serialiser& s, const ControllerExerciseRecord& exercise);
void ReadControllerExercise(Serialiser& s, ControllerExerciseRecord& exercise);
void WritePromptExercise(Serialiser& s, const PromptExerciseRecord& exercise);
void ReadPromptExercise(Serialiser& s, PromptExerciseRecord& exercise);
void WriteSurfaceSelectionExercise(Serialiser& s, const SurfaceSelectionExerciseRecord& exercise);
void ReadSurfaceSelectionExercise(Serialiser& s, SurfaceSelectionExerciseRecord& exercise);
void WriteToolSelectionExercise(Serialiser& s, const ToolSelectionExerciseRecord& exercise);
void ReadToolSelectionExercise(Serialiser& s, ToolSelectionExerciseRecord& exercise);
void WriteLabelDraggingExercise(Serialiser& s, const LabelDraggingExerciseRecord& exercise);
void ReadLabelDraggingExercise(Serialiser& s, LabelDraggingExerciseRecord& exercise);
void WriteOptionsExercise(Serialiser& s, const OptionsExerciseRecord& exercise);
void ReadOptionsExercise(Serialiser& s, OptionsExerciseRecord& exercise);

void WriteExerciseInfo(Serialiser& s, const LearningModuleRecord::ExerciseInfo& info);
void ReadExerciseInfo(Serialiser& s, LearningModuleRecord::ExerciseInfo& info);
void WriteLearningModule(Serialiser& s, const LearningModuleRecord& module);
void ReadLearningModule(Serialiser& s, LearningModuleRecord& module);
void WriteLearningModuleList(Serialiser& s, const std::vector<LearningModuleRecord>& modules);
void ReadLearningModuleList(Serialiser& s, std::vector<LearningModuleRecord>& modules);

void Serialise(const NQ::FileHandle& handle, const LearningModuleRecord& module);
void Deserialise(const NQ::FileHandle& handle, LearningModuleRecord& module);

}  // namespace NQSerialisation
