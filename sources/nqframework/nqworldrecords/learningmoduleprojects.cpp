/*
 * Each operation visits a module's exercises and asks a compile-time selector for a pointer to the
 * field it works on; a null pointer means the kind has no such field and is skipped. Collecting
 * names leaves the module untouched, while setting and renaming change its records in place.
 */
#include "nqframework/nqworldrecords/learningmoduleprojects.h"

#include <type_traits>
#include <variant>

#include "nqframework/nqworldrecords/stateprojectnames.h"

namespace LearningModuleProjects {

namespace {

// The project name of an exercise record, or null for a kind without one.
template <typename Record>
auto* ExerciseProjectName(Record& record) {
  using Name = std::conditional_t<std::is_const_v<Record>, const std::string, std::string>;
  using Plain = std::remove_const_t<Record>;
  // A new kind that carries a project name has to be listed here, otherwise the functions below
  // skip it silently.
  if constexpr (std::is_same_v<Plain, SurfaceSelectionExerciseRecord> ||
                std::is_same_v<Plain, LabelDraggingExerciseRecord>) {
    return &record.projectName;
  } else {
    // The cast gives auto* a type to deduce, which a bare nullptr would not.
    return static_cast<Name*>(nullptr);
  }
}

// The world-state entry of an exercise record, or null for a kind without
// one.
template <typename Record>
NarrationIndexEntry* ExerciseWorldState(Record& record) {
  if constexpr (std::is_same_v<Record, SurfaceSelectionExerciseRecord> ||
                std::is_same_v<Record, LabelDraggingExerciseRecord>) {
    return &record.worldState;
  } else {
    return nullptr;
  }
}

}  // namespace

std::set<std::string> GetProjectNames(const LearningModuleRecord& module) {
  std::set<std::string> names;
  for (const LearningModuleRecord::ExerciseInfo& info : module.exercises) {
    std::visit(
        [&names](const auto& record) {
          const std::string* name = ExerciseProjectName(record);
          if (name != nullptr && !name->empty()) names.insert(*name);
        },
        info.exercise);
  }
  return names;
}

// Replaces names that are already set too; the world-state entries keep the projects they name.
void SetProjectName(LearningModuleRecord& module, const std::string& projectName) {
  for (LearningModuleRecord::ExerciseInfo& info : module.exercises) {
    std::visit(
        [&projectName](auto& record) {
          std::string* name = ExerciseProjectName(record);
          if (name != nullptr) *name = projectName;
        },
        info.exercise);
  }
}

bool RenameProjects(LearningModuleRecord& module, const std::map<std::string, std::string>& newNames) {
  bool renamed = false;
  for (LearningModuleRecord::ExerciseInfo& info : module.exercises) {
    std::visit(
        [&](auto& record) {
          std::string* name = ExerciseProjectName(record);
          // Each name is looked up once: with A to B and B to C in the map, an exercise naming A
          // ends as B. A null name yields the end iterator, so the next test never dereferences
          // it.
          const auto newName = name != nullptr ? newNames.find(*name) : newNames.end();
          if (newName != newNames.end() && newName->second != *name) {
            *name = newName->second;
            renamed = true;
          }
          NarrationIndexEntry* state = ExerciseWorldState(record);
          // The call stands left of the || so that it runs even when renamed is already true; the
          // other way round, later world states would be skipped.
          if (state != nullptr) renamed = StateProjectNames::RenameProjects(*state, newNames) || renamed;
        },
        info.exercise);
  }
  return renamed;
}

bool RenameProject(LearningModuleRecord& module, const std::string& oldName, const std::string& newName) {
  return RenameProjects(module, {{oldName, newName}});
}

}  // namespace LearningModuleProjects
