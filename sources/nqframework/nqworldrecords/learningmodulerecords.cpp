/*
 * Stores and loads learning modules as nested records: a list holds modules, a module holds
 * exercise entries, and an entry's kind selects the record that follows. One field list per record
 * fixes the order of its fields on file, and version tests inside the list decide which later
 * fields take part. The read functions then fill in what an old record lacks, where an empty
 * default will not do. A kind that is unknown, or that does not fit the record held, ends the
 * operation with an exception.
 */
#include "nqframework/nqworldrecords/learningmodulerecords.h"

#include <stdexcept>
#include <string>

namespace NQSerialisation {

namespace {

// The variant alternative that holds each exercise kind.
constexpr size_t kAlternativeOfType[] = {0, 1, 2, 3, 4, 5, 6, 3, 7};
// Has to equal the length of the table above, because it bounds the index into it. A new kind
// needs a table entry, a higher count and a case in ReadExerciseInfo.
constexpr int32_t kExerciseTypeCount = 9;
// An exercise entry holds at least its version and kind; a module at least
// its version, its name's length and its exercise count.
constexpr uint64_t kMinExerciseBytes = 2 * sizeof(int32_t);
constexpr uint64_t kMinModuleBytes = 3 * sizeof(int32_t);

[[noreturn]] void RefuseExerciseType(int32_t type) {
  throw std::runtime_error("Unknown exercise type " + std::to_string(type));
}

}  // namespace

// The stored fields of each exercise record. A field added in a later
// version is transferred when the record's version (read first) has it;
// readers give older records the later fields' defaults afterwards.

template <class Archive, RecordOf<MenuExerciseEvent> E>
void TransferFields(Archive& archive, E& event) {
  // An event carries no version of its own, so a field added here could only be gated by something
  // outside the event.
  archive(event.action, event.argument, event.checked, event.pressed, event.prompt);
}

template <class Archive, RecordOf<ControllerButtonEvent> E>
void TransferFields(Archive& archive, E& event) {
  archive(event.version, event.button, event.isTouched);
}

// The version, prompt, explanation and points that most records open with.
template <class Archive, class E>
void TransferHead(Archive& archive, E& exercise) {
  // The version goes first because the callers test exercise.version right after this call, and on
  // reading it must already hold the stored value.
  archive(exercise.version, exercise.prompt, exercise.explanation, exercise.possiblePoints);
}

template <class Archive, RecordOf<MenuExerciseRecord> E>
void TransferFields(Archive& archive, E& exercise) {
  TransferHead(archive, exercise);
  archive(exercise.events);
}

template <class Archive, RecordOf<MultipleChoiceExerciseRecord> E>
void TransferFields(Archive& archive, E& exercise) {
  // TransferHead does not fit here, since the points come after the options and exist only from
  // version 2.
  archive(exercise.version, exercise.prompt, exercise.explanation, exercise.options);
  // A version 1 record runs straight from the options to the answer; reading points there would
  // consume bytes of the answer. Writing a version 1 record leaves the points out in the same way.
  if (exercise.version >= 2) archive(exercise.possiblePoints);
  archive(exercise.answer);
}

template <class Archive, RecordOf<ControllerExerciseRecord> E>
void TransferFields(Archive& archive, E& exercise) {
  archive(exercise.version, exercise.prompt, exercise.possiblePoints, exercise.explanation,
          exercise.buttonEvents);
}

template <class Archive, RecordOf<PromptExerciseRecord> E>
void TransferFields(Archive& archive, E& exercise) {
  TransferHead(archive, exercise);
}

template <class Archive, RecordOf<SurfaceSelectionExerciseRecord> E>
void TransferFields(Archive& archive, E& exercise) {
  TransferHead(archive, exercise);
  archive(exercise.mesh);
  // The tests are cumulative: version 1 ends at the mesh, version 2 adds the project name and
  // version 3 adds the world state as well.
  if (exercise.version >= 2) archive(exercise.projectName);
  if (exercise.version >= 3) archive(exercise.worldState);
}

template <class Archive, RecordOf<ToolSelectionExerciseRecord> E>
void TransferFields(Archive& archive, E& exercise) {
  archive(exercise.version, exercise.prompt, exercise.tool1, exercise.tool2);
}

template <class Archive, RecordOf<LabelDraggingExerciseRecord> E>
void TransferFields(Archive& archive, E& exercise) {
  TransferHead(archive, exercise);
  archive(exercise.labels, exercise.positions, exercise.sizes);
  if (exercise.version >= 2) archive(exercise.projectName);
  if (exercise.version >= 3) archive(exercise.worldState);
  // Fields of later versions go at the end, in version order. A version 3 record stops after the
  // world state, and ReadLabelDraggingExercise supplies the second positions.
  if (exercise.version >= 4) archive(exercise.secondPositions);
}

template <class Archive, RecordOf<OptionsExerciseRecord> E>
void TransferFields(Archive& archive, E& exercise) {
  archive(exercise.version, exercise.prompt, exercise.explanation, exercise.options,
          exercise.possiblePoints);
}

// Writes the bare record, without the entry version and kind. WriteExerciseInfo does not call the
// per-kind write functions but goes to the fields directly, so a step added to one of them would
// not reach a module's file.
void WriteMenuExercise(Serialiser& s, const MenuExerciseRecord& exercise) {
  WriteFields(s, exercise);
}

// Unlike the write side, ReadExerciseInfo does go through the per-kind read functions, so
// adjustments for old versions belong in them.
void ReadMenuExercise(Serialiser& s, MenuExerciseRecord& exercise) { ReadFields(s, exercise); }

void WriteMultipleChoiceExercise(Serialiser& s, const MultipleChoiceExerciseRecord& exercise) {
  WriteFields(s, exercise);
}

void ReadMultipleChoiceExercise(Serialiser& s, MultipleChoiceExerciseRecord& exercise) {
  ReadFields(s, exercise);
  // Before version 2 every exercise was worth one point.
  if (exercise.version < 2) exercise.possiblePoints = 1;
}

void WriteControllerExercise(Serialiser& s, const ControllerExerciseRecord& exercise) {
  WriteFields(s, exercise);
}

void ReadControllerExercise(Serialiser& s, ControllerExerciseRecord& exercise) {
  ReadFields(s, exercise);
}

void WritePromptExercise(Serialiser& s, const PromptExerciseRecord& exercise) {
  WriteFields(s, exercise);
}

void ReadPromptExercise(Serialiser& s, PromptExerciseRecord& exercise) {
  ReadFields(s, exercise);
}

void WriteSurfaceSelectionExercise(Serialiser& s, const SurfaceSelectionExerciseRecord& exercise) {
  WriteFields(s, exercise);
}

void ReadSurfaceSelectionExercise(Serialiser& s, SurfaceSelectionExerciseRecord& exercise) {
  ReadFields(s, exercise);
}

void WriteToolSelectionExercise(Serialiser& s, const ToolSelectionExerciseRecord& exercise) {
  WriteFields(s, exercise);
}

void ReadToolSelectionExercise(Serialiser& s, ToolSelectionExerciseRecord& exercise) {
  ReadFields(s, exercise);
}

void WriteLabelDraggingExercise(Serialiser& s, const LabelDraggingExerciseRecord& exercise) {
  WriteFields(s, exercise);
}

// The copy has to follow ReadFields, which fills both the version and the positions. The version
// stays as read: a version 3 record written again stores only its positions, and the next read
// copies them anew.
void ReadLabelDraggingExercise(Serialiser& s, LabelDraggingExerciseRecord& exercise) {
  ReadFields(s, exercise);
  // Before version 4 a label had one position.
  if (exercise.version < 4) exercise.secondPositions = exercise.positions;
}

void WriteOptionsExercise(Serialiser& s, const OptionsExerciseRecord& exercise) {
  WriteFields(s, exercise);
}

void ReadOptionsExercise(Serialiser& s, OptionsExerciseRecord& exercise) {
  ReadFields(s, exercise);
}

void WriteExerciseInfo(Serialiser& s, const LearningModuleRecord::ExerciseInfo& info) {
  // The range test comes first because the type is used as a table index in the next test.
  if (info.type < 0 || info.type >= kExerciseTypeCount) RefuseExerciseType(info.type);
  // Keeps the kind on file in step with the record behind it, as the reader picks the record by
  // kind alone. Type 7 with a prompt record passes, since the table gives 3 and the variant's
  // index is 3; type 8 with the same record gives 7 against 3 and throws before anything of this
  // entry is written.
  if (kAlternativeOfType[info.type] != info.exercise.index()) {
    throw std::runtime_error("Exercise type " + std::to_string(info.type) +
                             " does not match its record");
  }
  WriteInt(s, info.version);
  WriteInt(s, info.type);
  // Every exercise record is written through its fields.
  std::visit([&s](const auto& exercise) { WriteFields(s, exercise); }, info.exercise);
}

void ReadExerciseInfo(Serialiser& s, LearningModuleRecord::ExerciseInfo& info) {
  ReadInt(s, info.version);
  ReadInt(s, info.type);
  // Each case emplaces a fresh record, so fields that an old version does not store start from
  // their defaults instead of keeping values from an earlier exercise.
  switch (info.type) {
    case LearningModuleRecord::Menu:
      ReadMenuExercise(s, info.exercise.emplace<MenuExerciseRecord>());
      break;
    case LearningModuleRecord::MultipleChoice:
      ReadMultipleChoiceExercise(s, info.exercise.emplace<MultipleChoiceExerciseRecord>());
      break;
    case LearningModuleRecord::Controller:
      ReadControllerExercise(s, info.exercise.emplace<ControllerExerciseRecord>());
      break;
    // Both kinds share one record type; info.type keeps the stored 3 or 7, so the entry is written
    // back as the same kind.
    case LearningModuleRecord::Prompt:
    case LearningModuleRecord::Voice:
      ReadPromptExercise(s, info.exercise.emplace<PromptExerciseRecord>());
      break;
    case LearningModuleRecord::SurfaceSelection:
      ReadSurfaceSelectionExercise(s, info.exercise.emplace<SurfaceSelectionExerciseRecord>());
      break;
    case LearningModuleRecord::ToolSelection:
      ReadToolSelectionExercise(s, info.exercise.emplace<ToolSelectionExerciseRecord>());
      break;
    case LearningModuleRecord::LabelDragging:
      ReadLabelDraggingExercise(s, info.exercise.emplace<LabelDraggingExerciseRecord>());
      break;
    case LearningModuleRecord::Options:
      ReadOptionsExercise(s, info.exercise.emplace<OptionsExerciseRecord>());
      break;
    // By now the version and type in info are overwritten, while the exercise is still the one it
    // held before.
    default:
      RefuseExerciseType(info.type);
  }
}

void WriteLearningModule(Serialiser& s, const LearningModuleRecord& module) {
  WriteInt(s, module.version);
  WriteString(s, module.name);
  // A refused exercise throws from inside the list, after the module's version, name and any
  // earlier exercises have been passed to the serialiser.
  WriteList(s, module.exercises, WriteExerciseInfo);
}

void ReadLearningModule(Serialiser& s, LearningModuleRecord& module) {
  // The module's version is kept for writing back but gates no field here.
  ReadInt(s, module.version);
  ReadString(s, module.name);
  ReadList(s, module.exercises, kMinExerciseBytes, ReadExerciseInfo);
}

void WriteLearningModuleList(Serialiser& s, const std::vector<LearningModuleRecord>& modules) {
  WriteList(s, modules, WriteLearningModule);
}

void ReadLearningModuleList(Serialiser& s, std::vector<LearningModuleRecord>& modules) {
  ReadList(s, modules, kMinModuleBytes, ReadLearningModule);
}

// Covers a single module; a list of modules goes through WriteLearningModuleList with a serialiser
// the caller supplies.
void Serialise(const NQ::FileHandle& handle, const LearningModuleRecord& module) {
  SerialiseWith(handle, module, WriteLearningModule);
}

void Deserialise(const NQ::FileHandle& handle, LearningModuleRecord& module) {
  DeserialiseWith(handle, module, ReadLearningModule);
}

}  // namespace NQSerialisation
