#pragma once
// Learning modules whose exercises name projects, for tests of what
// follows a project's name.
#include <string>
#include <vector>

#include "nqframework/nqworldrecords/learningmodulerecords.h"
#include "statesync/statebuffer.h"

namespace testing_support {

// A module of one surface-selection exercise per project, each naming it
// and recording a world state with it opened and attached.
inline LearningModuleRecord ModuleNaming(const std::string& name, const std::vector<std::string>& projects) {
  LearningModuleRecord module;
  module.name = name;
  for (const std::string& project : projects) {
    LearningModuleRecord::ExerciseInfo info;
    info.type = LearningModuleRecord::SurfaceSelection;
    SurfaceSelectionExerciseRecord surface;
    surface.projectName = project;
    surface.worldState.state.ResetToDefaults();
    for (const int section : {StateBuffer::OpenedProject, StateBuffer::AttachedProject}) {
      surface.worldState.state.GetStateBuffer().SetString(section, project);
    }
    info.exercise = surface;
    module.exercises.push_back(info);
  }
  return module;
}

// The project each exercise of the module names, and the opened and
// attached project of its world state, in that order per exercise.
inline std::vector<std::string> NamesInModule(const LearningModuleRecord& module) {
  std::vector<std::string> names;
  for (const LearningModuleRecord::ExerciseInfo& info : module.exercises) {
    const auto& surface = std::get<SurfaceSelectionExerciseRecord>(info.exercise);
    names.push_back(surface.projectName);
    for (const int section : {StateBuffer::OpenedProject, StateBuffer::AttachedProject}) {
      names.emplace_back();
      surface.worldState.state.GetStateBuffer().ReadSection(section, names.back());
    }
  }
  return names;
}

}  // namespace testing_support
