/*
 * Stores learning modules as nested records: a list of modules, each with a list of exercises,
 * each with a type number followed by the fields of that type. No field is tagged, so every Write
 * function and its Read partner must keep the same order and the same version conditions. A
 * record's own version, stored ahead of its other fields, decides which later additions are
 * present. WriteExerciseInfo and ReadExerciseInfo choose the record function, and a type they do
 * not know ends the whole operation with an exception.
 */
#include "nqframework/learningmodulerecords.h"

#include <stdexcept>
#include <string>

namespace NQSerialisation {

namespace {

// The variant alternative that holds each exercise kind.
constexpr size_t kAlternativeOfType[] = {0, 1, 2, 3, 4, 5, 6, 3, 7};
// Must equal the number of entries in the table above, since WriteExerciseInfo checks a type
// against it before indexing. Types 3 and 7 both use alternative 3, so nine types share eight
// alternatives.
constexpr int32_t kExerciseTypeCount = 9;

void WriteMenuEvent(Serialiser& s, const MenuExerciseEvent& event) {
  // The five texts are stored in this order, and ReadMenuEvent must list them the same way.
  for (const std::string* text :
       {&event.action, &event.argument, &event.checked, &event.pressed, &event.prompt}) {
    WriteString(s, *text);
  }
}

void ReadMenuEvent(Serialiser& s, MenuExerciseEvent& event) {
  for (std::string* text :
       {&event.action, &event.argument, &event.checked, &event.pressed, &event.prompt}) {
    ReadString(s, *text);
  }
}

void WriteButtonEvent(Serialiser& s, const ControllerButtonEvent& event) {
  WriteInt(s, event.version);
  WriteInt(s, event.button);
  WriteBool(s, event.isTouched);
}

void ReadButtonEvent(Serialiser& s, ControllerButtonEvent& event) {
  ReadInt(s, event.version);
  ReadInt(s, event.button);
  ReadBool(s, event.isTouched);
}

// The version, prompt, explanation and points that most records open with.
template <typename Exercise>
void WriteHead(Serialiser& s, const Exercise& exercise) {
  // The version has to come first, because the readers of versioned records decide by it which
  // fields follow the head.
  WriteInt(s, exercise.version);
  WriteString(s, exercise.prompt);
  WriteString(s, exercise.explanation);
  WriteInt(s, exercise.possiblePoints);
}

// Works for any record with these four fields, but only where they are stored in this order;
// records with another layout read their fields themselves.
template <typename Exercise>
void ReadHead(Serialiser& s, Exercise& exercise) {
  ReadInt(s, exercise.version);
  ReadString(s, exercise.prompt);
  ReadString(s, exercise.explanation);
  ReadInt(s, exercise.possiblePoints);
}

// Declared as never returning, so the callers need no code after it: a bad type cannot go on to
// the table lookup or fall out of the switch.
[[noreturn]] void RefuseExerciseType(int32_t type) {
  throw std::runtime_error("Unknown exercise type " + std::to_string(type));
}

}  // namespace

void WriteMenuExercise(Serialiser& s, const MenuExerciseRecord& exercise) {
  WriteHead(s, exercise);
  WriteList(s, exercise.events, WriteMenuEvent);
}

void ReadMenuExercise(Serialiser& s, MenuExerciseRecord& exercise) {
  ReadHead(s, exercise);
  ReadList(s, exercise.events, 20, ReadMenuEvent);
}

// Does not use WriteHead, because the points come after the options here and exist only from
// version 2 on. A version 1 record goes straight from the options to the answer.
void WriteMultipleChoiceExercise(Serialiser& s, const MultipleChoiceExerciseRecord& exercise) {
  WriteInt(s, exercise.version);
  WriteString(s, exercise.prompt);
  WriteString(s, exercise.explanation);
  WriteStringList(s, exercise.options);
  if (exercise.version >= 2) WriteInt(s, exercise.possiblePoints);
  WriteString(s, exercise.answer);
}

void ReadMultipleChoiceExercise(Serialiser& s, MultipleChoiceExerciseRecord& exercise) {
  ReadInt(s, exercise.version);
  ReadString(s, exercise.prompt);
  ReadString(s, exercise.explanation);
  ReadStringList(s, exercise.options);
  if (exercise.version >= 2) {
    ReadInt(s, exercise.possiblePoints);
  } else {
    // A version 1 record holds no points, so the exercise counts for one; without this line it
    // would keep whatever the target held before.
    exercise.possiblePoints = 1;
  }
  ReadString(s, exercise.answer);
}

// The points stand before the explanation here, the reverse of WriteHead, so the shared head
// cannot replace these lines without changing the stored format.
void WriteControllerExercise(Serialiser& s, const ControllerExerciseRecord& exercise) {
  WriteInt(s, exercise.version);
  WriteString(s, exercise.prompt);
  WriteInt(s, exercise.possiblePoints);
  WriteString(s, exercise.explanation);
  WriteList(s, exercise.buttonEvents, WriteButtonEvent);
}

void ReadControllerExercise(Serialiser& s, ControllerExerciseRecord& exercise) {
  ReadInt(s, exercise.version);
  ReadString(s, exercise.prompt);
  ReadInt(s, exercise.possiblePoints);
  ReadString(s, exercise.explanation);
  ReadList(s, exercise.buttonEvents, 9, ReadButtonEvent);
}

void WritePromptExercise(Serialiser& s, const PromptExerciseRecord& exercise) {
  WriteHead(s, exercise);
}

void ReadPromptExercise(Serialiser& s, PromptExerciseRecord& exercise) { ReadHead(s, exercise); }

// The record grows at its end: version 1 stops after the mesh, version 2 adds the project name and
// version 3 the world state. The exercise's version must therefore match the fields the caller
// wants kept; a world state in a version 2 record is not written.
void WriteSurfaceSelectionExercise(Serialiser& s, const SurfaceSelectionExerciseRecord& exercise) {
  WriteHead(s, exercise);
  WriteString(s, exercise.mesh);
  if (exercise.version >= 2) WriteString(s, exercise.projectName);
  if (exercise.version >= 3) WriteWorldStateEntry(s, exercise.worldState);
}

void ReadSurfaceSelectionExercise(Serialiser& s, SurfaceSelectionExerciseRecord& exercise) {
  ReadHead(s, exercise);
  ReadString(s, exercise.mesh);
  // Fields newer than the record's version are not touched. ReadExerciseInfo passes a new record,
  // so they keep their defaults there; a caller reusing a record keeps its old values.
  if (exercise.version >= 2) ReadString(s, exercise.projectName);
  if (exercise.version >= 3) ReadWorldStateEntry(s, exercise.worldState);
}

// This record has neither explanation nor points, so it cannot use the shared head.
void WriteToolSelectionExercise(Serialiser& s, const ToolSelectionExerciseRecord& exercise) {
  WriteInt(s, exercise.version);
  WriteString(s, exercise.prompt);
  WriteString(s, exercise.tool1);
  WriteString(s, exercise.tool2);
}

void ReadToolSelectionExercise(Serialiser& s, ToolSelectionExerciseRecord& exercise) {
  ReadInt(s, exercise.version);
  ReadString(s, exercise.prompt);
  ReadString(s, exercise.tool1);
  ReadString(s, exercise.tool2);
}

void WriteLabelDraggingExercise(Serialiser& s, const LabelDraggingExerciseRecord& exercise) {
  WriteHead(s, exercise);
  WriteStringList(s, exercise.labels);
  WriteVec3List(s, exercise.positions);
  // The labels, positions and sizes are three separate lists, each stored on its own; nothing here
  // checks that they are equally long.
  WriteList(s, exercise.sizes, WriteFloat);
  if (exercise.version >= 2) WriteString(s, exercise.projectName);
  if (exercise.version >= 3) WriteWorldStateEntry(s, exercise.worldState);
  if (exercise.version >= 4) WriteVec3List(s, exercise.secondPositions);
}

void ReadLabelDraggingExercise(Serialiser& s, LabelDraggingExerciseRecord& exercise) {
  ReadHead(s, exercise);
  ReadStringList(s, exercise.labels);
  ReadVec3List(s, exercise.positions);
  ReadList(s, exercise.sizes, 4, ReadFloat);
  if (exercise.version >= 2) ReadString(s, exercise.projectName);
  if (exercise.version >= 3) ReadWorldStateEntry(s, exercise.worldState);
  // Versions 1 to 3 have no second positions. They get a copy of the first ones, so that code
  // using the record finds one second position for each position whatever the version.
  if (exercise.version >= 4) {
    ReadVec3List(s, exercise.secondPositions);
  } else {
    exercise.secondPositions = exercise.positions;
  }
}

// The points follow the options as in a multiple choice record, but they are written for every
// version and there is no answer.
void WriteOptionsExercise(Serialiser& s, const OptionsExerciseRecord& exercise) {
  WriteInt(s, exercise.version);
  WriteString(s, exercise.prompt);
  WriteString(s, exercise.explanation);
  WriteStringList(s, exercise.options);
  WriteInt(s, exercise.possiblePoints);
}

void ReadOptionsExercise(Serialiser& s, OptionsExerciseRecord& exercise) {
  ReadInt(s, exercise.version);
  ReadString(s, exercise.prompt);
  ReadString(s, exercise.explanation);
  ReadStringList(s, exercise.options);
  ReadInt(s, exercise.possiblePoints);
}

void WriteExerciseInfo(Serialiser& s, const LearningModule::ExerciseInfo& info) {
  // The range check must come before the table lookup below, which would otherwise read outside
  // the array for a type such as -1 or 9.
  if (info.type < 0 || info.type >= kExerciseTypeCount) RefuseExerciseType(info.type);
  // The reader picks the record by the type alone, so a type stored with another record's fields
  // would be read back as garbage. For example, type 7 needs alternative 3; with any other
  // alternative this throws before anything of this exercise is written.
  if (kAlternativeOfType[info.type] != info.exercise.index()) {
    throw std::runtime_error("Exercise type " + std::to_string(info.type) +
                             " does not match its record");
  }
  WriteInt(s, info.version);
  WriteInt(s, info.type);
  std::visit(
      [&s](const auto& exercise) {
        using T = std::decay_t<decltype(exercise)>;
        // Exactly one of these branches is compiled for each record type. A type added to the
        // variant needs its own branch here, or only the version and type would be written for it.
        if constexpr (std::is_same_v<T, MenuExerciseRecord>) WriteMenuExercise(s, exercise);
        if constexpr (std::is_same_v<T, MultipleChoiceExerciseRecord>) {
          WriteMultipleChoiceExercise(s, exercise);
        }
        if constexpr (std::is_same_v<T, ControllerExerciseRecord>)
          WriteControllerExercise(s, exercise);
        if constexpr (std::is_same_v<T, PromptExerciseRecord>) WritePromptExercise(s, exercise);
        if constexpr (std::is_same_v<T, SurfaceSelectionExerciseRecord>) {
          WriteSurfaceSelectionExercise(s, exercise);
        }
        if constexpr (std::is_same_v<T, ToolSelectionExerciseRecord>) {
          WriteToolSelectionExercise(s, exercise);
        }
        if constexpr (std::is_same_v<T, LabelDraggingExerciseRecord>) {
          WriteLabelDraggingExercise(s, exercise);
        }
        if constexpr (std::is_same_v<T, OptionsExerciseRecord>) WriteOptionsExercise(s, exercise);
      },
      info.exercise);
}

void ReadExerciseInfo(Serialiser& s, LearningModule::ExerciseInfo& info) {
  ReadInt(s, info.version);
  ReadInt(s, info.type);
  // The cases must agree with kAlternativeOfType, which the writer uses for the same choice.
  switch (info.type) {
    case LearningModule::Menu:
      // The emplace replaces whatever exercise the target held with a new record and returns a
      // reference to it, so nothing of the earlier one shows through in fields the stored version
      // lacks.
      ReadMenuExercise(s, info.exercise.emplace<MenuExerciseRecord>());
      break;
    case LearningModule::MultipleChoice:
      ReadMultipleChoiceExercise(s, info.exercise.emplace<MultipleChoiceExerciseRecord>());
      break;
    case LearningModule::Controller:
      ReadControllerExercise(s, info.exercise.emplace<ControllerExerciseRecord>());
      break;
    case LearningModule::Prompt:
    case LearningModule::Voice:
      // Both kinds have the same fields and share one record type; afterwards only info.type tells
      // them apart.
      ReadPromptExercise(s, info.exercise.emplace<PromptExerciseRecord>());
      break;
    case LearningModule::SurfaceSelection:
      ReadSurfaceSelectionExercise(s, info.exercise.emplace<SurfaceSelectionExerciseRecord>());
      break;
    case LearningModule::ToolSelection:
      ReadToolSelectionExercise(s, info.exercise.emplace<ToolSelectionExerciseRecord>());
      break;
    case LearningModule::LabelDragging:
      ReadLabelDraggingExercise(s, info.exercise.emplace<LabelDraggingExerciseRecord>());
      break;
    case LearningModule::Options:
      ReadOptionsExercise(s, info.exercise.emplace<OptionsExerciseRecord>());
      break;
    default:
      // An unknown exercise cannot be skipped, because nothing read so far tells where its fields
      // end, so reading stops here.
      RefuseExerciseType(info.type);
  }
}

// The module's version is stored but decides nothing here; each exercise and its record carry
// versions of their own.
void WriteLearningModule(Serialiser& s, const LearningModule& module) {
  WriteInt(s, module.version);
  WriteString(s, module.name);
  WriteList(s, module.exercises, WriteExerciseInfo);
}

void ReadLearningModule(Serialiser& s, LearningModule& module) {
  ReadInt(s, module.version);
  ReadString(s, module.name);
  ReadList(s, module.exercises, 8, ReadExerciseInfo);
}

// A list of modules is only the modules in order, each laid out as WriteLearningModule writes a
// single one.
void WriteLearningModuleList(Serialiser& s, const std::vector<LearningModule>& modules) {
  WriteList(s, modules, WriteLearningModule);
}

void ReadLearningModuleList(Serialiser& s, std::vector<LearningModule>& modules) {
  ReadList(s, modules, 12, ReadLearningModule);
}

// The file handle versions cover a single module; a list goes through the Serialiser functions
// above.
void Serialise(const NQ::FileHandle& handle, const LearningModule& module) {
  SerialiseWith(handle, module, WriteLearningModule);
}

void Deserialise(const NQ::FileHandle& handle, LearningModule& module) {
  DeserialiseWith(handle, module, ReadLearningModule);
}

}  // namespace NQSerialisation
