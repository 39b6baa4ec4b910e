// Learning modules as the hosts build, write and run them: the module of
// shared exercises and its ".vqa" file, the player (Core's
// LearningModuleState, with its play and stop callbacks) and the recorder
// of new questions (Core's LearningModuleRecorderState). The records and
// the states' services stay native. After userlibraries.i (the exercises)
// and multiplayer.i (the flag pair).
%{
#include "foundation/learningmodules/learningmodule.h"
#include "foundation/learningmodules/learningmodulerecorderstate.h"
#include "foundation/learningmodules/learningmodulestate.h"
%}

// A module file that cannot be written or read raises the host's runtime
// error, as every engine exception does.
%feature("flatnested") LearningModule::ExerciseInfo;
%rename(LearningModuleExerciseInfo) LearningModule::ExerciseInfo;
%ignore LearningModule::kFolder;
%ignore LearningModule::kExtension;
%ignore LearningModule::Read;
// Paths and names are both text to the hosts.
%rename(WriteFileAt) LearningModule::WriteFile(const boost::filesystem::path&) const;
%include "foundation/learningmodules/learningmodule.h"
%template(LearningModuleExerciseList) std::vector<LearningModule::ExerciseInfo>;
%template(MultipleChoiceExerciseList) std::vector<MultipleChoiceExercise*>;

// The tool components reach the states through their receiver interface;
// the hosts call the states themselves.
%ignore LearningModuleState::LearningModuleState(Core*, std::shared_ptr<LearningModuleServices>);
%ignore LearningModuleRecorderState::LearningModuleRecorderState(Core*, std::shared_ptr<LearningModuleServices>);
%ignore LearningModuleState::kFailedText;
%ignore LearningModuleState::kFailedMs;
%ignore LearningModuleState::kEnterVRText;
%ignore LearningModuleState::kEnterVRMs;
%ignore LearningModuleRecorderState::kEnterVRText;
%ignore LearningModuleRecorderState::kEnterVRMs;
%ignore LearningModuleRecorderState::kDictationSilenceTimeout;
%include "foundation/learningmodules/learningmodulestate.h"
%include "foundation/learningmodules/learningmodulerecorderstate.h"
