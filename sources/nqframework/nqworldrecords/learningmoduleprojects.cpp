#include "nqframework/nqworldrecords/learningmoduleprojects.h"

#include <type_traits>
#include <variant>

namespace LearningModuleProjects {

namespace {

// The project name of an exercise record, or null for a kind without one.
template <typename Record>
auto* ExerciseProjectName(Record& record) {
  using Name = std::conditional_t<std::is_const_v<Record>, const std::string, std::string>;
  using Plain = std::remove_const_t<Record>;
  if constexpr (std::is_same_v<Plain, SurfaceSelectionExerciseRecord> ||
                std::is_same_v<Plain, LabelDraggingExerciseRecord>) {
    return &record.projectName;
  } else {
    return static_cast<Name*>(nullptr);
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

}  // namespace LearningModuleProjects
