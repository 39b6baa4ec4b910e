#pragma once
// The projects a learning module opens, as its records name them: the
// surface-selection and label-dragging exercises (the kinds that need a
// project) each carry a project name; the other kinds name none.
// Threads: a function of its arguments only.
#include <set>
#include <string>

#include "nqframework/nqworldrecords/learningmodulerecords.h"

namespace LearningModuleProjects {

// The distinct non-empty names the exercises carry, in byte order.
std::set<std::string> GetProjectNames(const LearningModuleRecord& module);
// Makes every exercise that needs a project name `projectName`.
void SetProjectName(LearningModuleRecord& module, const std::string& projectName);

}  // namespace LearningModuleProjects
