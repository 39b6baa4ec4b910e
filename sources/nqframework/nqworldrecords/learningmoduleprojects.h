#pragma once
// The projects a learning module opens, as its records name them: the
// surface-selection and label-dragging exercises (the kinds that need a
// project) each carry a project name; the other kinds name none.
// Threads: a function of its arguments only.
#include <map>
#include <set>
#include <string>

#include "nqframework/nqworldrecords/learningmodulerecords.h"

namespace LearningModuleProjects {

// The distinct non-empty names the exercises carry, in byte order.
std::set<std::string> GetProjectNames(const LearningModuleRecord& module);
// Makes every exercise that needs a project name `projectName`.
void SetProjectName(LearningModuleRecord& module, const std::string& projectName);
// Follows projects renamed from the keys of `newNames` to their values, all
// at once (a name that one rename gives is not renamed again): the
// exercises that name one, and the opened or attached project of their
// world-state entries that names one, take its new name. True when
// anything changed.
bool RenameProjects(LearningModuleRecord& module, const std::map<std::string, std::string>& newNames);
// The same for one project.
bool RenameProject(LearningModuleRecord& module, const std::string& oldName, const std::string& newName);

}  // namespace LearningModuleProjects
