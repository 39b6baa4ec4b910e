/*
 * Holds the exercises of a learning module and moves them between memory and file. Writing turns
 * each exercise into a record entry through a table indexed by type number and then serialises the
 * whole record; reading takes the same path backwards. Entries may lack an exercise, so the
 * queries skip or reject those, and writing checks the whole module before it touches a file.
 */
#include "foundation/learningmodules/learningmodule.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <stdexcept>

#include "datalibraries/libraryfile.h"
#include "datalibraries/narrationlibrary.h"
#include "foundation/learningmodules/controllerexercise.h"
#include "foundation/learningmodules/labeldraggingexercise.h"
#include "foundation/learningmodules/menuexercise.h"
#include "foundation/learningmodules/meshselectionexercise.h"
#include "foundation/learningmodules/multiplechoiceexercise.h"
#include "foundation/learningmodules/optionspromptexercise.h"
#include "foundation/learningmodules/promptexercise.h"
#include "foundation/learningmodules/toolpairexercise.h"
#include "foundation/learningmodules/voiceexercise.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

using ModuleRecordEntry = LearningModuleRecord::ExerciseInfo;

// How one kind crosses to its record and back.
struct ModuleKindRecords {
  // False when `exercise` is not of the kind.
  bool (*toRecord)(const IExercise& exercise, ModuleRecordEntry& entry);
  // Expects an entry that holds the record of this kind; the new exercise is filled but not
  // initialised.
  std::shared_ptr<IExercise> (*fromRecord)(const ModuleRecordEntry& entry);
};

template <class Kind>
bool ModuleKindToRecord(const IExercise& exercise, ModuleRecordEntry& entry) {
  // Checks the real class, because an entry's type number is a separate field that may not agree
  // with its exercise.
  const auto* kind = dynamic_cast<const Kind*>(&exercise);
  if (kind == nullptr) return false;
  entry.exercise = kind->GetRecord();
  return true;
}

template <class Kind>
std::shared_ptr<IExercise> ModuleKindFromRecord(const ModuleRecordEntry& entry) {
  auto exercise = std::make_shared<Kind>();
  // The return type of GetRecord names the record to take out, without calling it. std::get throws
  // when the entry holds the record of another kind.
  exercise->LoadRecord(std::get<decltype(exercise->GetRecord())>(entry.exercise));
  return exercise;
}

// A kind needs a default constructor, GetRecord and LoadRecord to fit in the table.
template <class Kind>
constexpr ModuleKindRecords ModuleRecordsOf() {
  return {ModuleKindToRecord<Kind>, ModuleKindFromRecord<Kind>};
}

// By type number.
constexpr ModuleKindRecords kModuleKindRecords[] = {
    ModuleRecordsOf<MenuExercise>(),          ModuleRecordsOf<MultipleChoiceExercise>(),
    ModuleRecordsOf<ControllerExercise>(),    ModuleRecordsOf<PromptExercise>(),
    ModuleRecordsOf<MeshSelectionExercise>(), ModuleRecordsOf<ToolPairExercise>(),
    ModuleRecordsOf<LabelDraggingExercise>(), ModuleRecordsOf<VoiceExercise>(),
    ModuleRecordsOf<OptionsPromptExercise>(),
};
constexpr int32_t kModuleKindCount = static_cast<int32_t>(std::size(kModuleKindRecords));
// Catches a kind missing from the table, but not two in the wrong order: each must stand at its
// type number, as LabelDraggingExercise does at 6.
static_assert(static_cast<size_t>(kModuleKindCount) == IExercise::NumberOfExerciseTypes);

// Guards every index into the table; with nine kinds it accepts 0 to 8.
bool IsModuleKind(int32_t type) { return type >= 0 && type < kModuleKindCount; }

// The entry's record; false when it has no exercise of its type.
bool ModuleEntryToRecord(const LearningModule::ExerciseInfo& info, ModuleRecordEntry& entry) {
  // The type is tested before it is used as an index below.
  if (!IsModuleKind(info.type) || info.exercise == nullptr) return false;
  entry.version = info.version;
  entry.type = info.type;
  return kModuleKindRecords[info.type].toRecord(*info.exercise, entry);
}

// The set both sorts and removes repeats: "B", "A", "B" and an empty name give "A", "B". `wanted`
// selects the exercises whose name counts.
std::vector<std::string> SortedDistinctNames(const std::vector<LearningModule::ExerciseInfo>& entries,
                                             bool (IExercise::*wanted)() const,
                                             std::string (*nameOf)(const IExercise&)) {
  std::set<std::string> names;
  for (const LearningModule::ExerciseInfo& info : entries) {
    if (info.exercise == nullptr || !((*info.exercise).*wanted)()) continue;
    std::string name = nameOf(*info.exercise);
    if (!name.empty()) names.insert(std::move(name));
  }
  return {names.begin(), names.end()};
}

}  // namespace

// The type is read from the parameter that the next initialiser moves from. Members are
// initialised in the order the class declares them, so `type` has to be declared before
// `exercise`.
LearningModule::ExerciseInfo::ExerciseInfo(std::shared_ptr<IExercise> exercise)
    : type(exercise != nullptr ? exercise->GetExerciseType() : IExercise::kNoExerciseType),
      exercise(std::move(exercise)) {}

// The pointers do not own the exercises and hold no longer than the entries they come from.
std::vector<MultipleChoiceExercise*> LearningModule::GetMultipleChoiceExercises() const {
  std::vector<MultipleChoiceExercise*> exercises;
  for (const ExerciseInfo& info : m_exercises) {
    if (info.type != LearningModuleRecord::MultipleChoice) continue;
    if (auto* exercise = dynamic_cast<MultipleChoiceExercise*>(info.exercise.get())) exercises.push_back(exercise);
  }
  return exercises;
}

std::vector<std::string> LearningModule::GetProjectNames() const {
  return SortedDistinctNames(m_exercises, &IExercise::RequiresProject,
                             [](const IExercise& exercise) { return exercise.GetProjectName(); });
}

std::vector<std::string> LearningModule::GetSupplementalFiles() const {
  return SortedDistinctNames(m_exercises, &IExercise::ContainsWorldState,
                             [](const IExercise& exercise) { return exercise.GetSupplementalFile(); });
}

// True for a module without entries; an entry without an exercise keeps the module from being
// complete.
bool LearningModule::IsCompleted() const {
  return std::all_of(m_exercises.begin(), m_exercises.end(), [](const ExerciseInfo& info) {
    return info.exercise != nullptr && info.exercise->GetIsCompleted();
  });
}

// A trial conversion of each entry into a scratch record. It uses the same function as ToRecord,
// so a true result means ToRecord finds no entry to reject.
bool LearningModule::IsWritable() const {
  ModuleRecordEntry entry;
  return std::all_of(m_exercises.begin(), m_exercises.end(),
                     [&entry](const ExerciseInfo& info) { return ModuleEntryToRecord(info, entry); });
}

LearningModuleRecord LearningModule::ToRecord() const {
  LearningModuleRecord record;
  record.version = m_version;
  record.name = m_name;
  record.exercises.resize(m_exercises.size());
  for (size_t i = 0; i < m_exercises.size(); ++i) {
    // An entry that cannot be converted throws rather than being left out, since a shortened
    // module would go unnoticed.
    if (!ModuleEntryToRecord(m_exercises[i], record.exercises[i])) {
      throw std::runtime_error("Learning module \"" + m_name + "\" holds an entry of type " +
                               std::to_string(m_exercises[i].type) + " without an exercise of that type");
    }
  }
  return record;
}

LearningModule LearningModule::FromRecord(const LearningModuleRecord& record) {
  LearningModule module(record.name);
  module.m_version = record.version;
  for (const ModuleRecordEntry& entry : record.exercises) {
    // The record reader refuses other types; a record built in memory may not.
    if (!IsModuleKind(entry.type)) throw std::runtime_error("Unknown exercise type " + std::to_string(entry.type));
    // The constructor takes the type from the exercise but knows nothing of the stored entry
    // version, which is therefore copied separately.
    ExerciseInfo info(kModuleKindRecords[entry.type].fromRecord(entry));
    info.version = entry.version;
    module.m_exercises.push_back(std::move(info));
  }
  return module;
}

// Returns false so that a caller can log and fail in one statement.
bool LearningModule::RefuseUnnamedFile() const {
  LOG_ERROR("Learning module \"%s\" was not written: no file name was given", m_name.c_str());
  return false;
}

bool LearningModule::WriteFile(const boost::filesystem::path& path) const {
  if (path.empty()) return RefuseUnnamedFile();
  // An entry without a body could never be read back, nor anything after it.
  if (!IsWritable()) {
    LOG_ERROR("Attempted to write invalid exercise type: learning module \"%s\" was not written to %s", m_name.c_str(),
              path.string().c_str());
    return false;
  }
  // The record is complete before the file is opened, so a failed conversion leaves the disk
  // untouched.
  const LearningModuleRecord record = ToRecord();
  // Exceptions from writing are not caught here: false means a refused module or name, while a
  // failed write may throw.
  LibraryFile::WriteThroughTemporary(path, NQ::Location::ProgramData, [&record](const NQ::FileHandle& file) {
    NQSerialisation::Serialise(file, record);
  });
  return true;
}

std::string LearningModule::WriteFile(const std::string& name) const {
  // Made safe, an empty name would become "_", a file the user never named.
  if (name.empty()) {
    RefuseUnnamedFile();
    return std::string();
  }
  // The name is sanitised before the extension is added, so the extension's own characters are not
  // affected.
  const boost::filesystem::path path = boost::filesystem::path(kFolder) / (SanitisedFileName(name) + kExtension);
  // An empty result means nothing was written; otherwise it is the path with forward slashes on
  // every platform.
  return WriteFile(path) ? path.generic_string() : std::string();
}

// Errors from decoding and from FromRecord both reach the caller as exceptions, so no half-read
// module is returned.
LearningModule LearningModule::Read(const NQ::FileHandle& file) {
  LearningModuleRecord record;
  NQSerialisation::Deserialise(file, record);
  return FromRecord(record);
}
