// The user's record libraries as hosts reach them through Core: Python
// scripts, teleprompter scripts, shader settings, exercises and questions.
%{
#include <json/json.h>

#include "datalibraries/exerciselibrary.h"
#include "datalibraries/iexercise.h"
#include "foundation/learningmodules/controllerexercise.h"
#include "foundation/learningmodules/exercisekinds.h"
#include "foundation/learningmodules/labeldraggingexercise.h"
#include "foundation/learningmodules/meshselectionexercise.h"
#include "foundation/learningmodules/menuexercise.h"
#include "foundation/learningmodules/multiplechoiceexercise.h"
#include "foundation/learningmodules/optionspromptexercise.h"
#include "foundation/learningmodules/promptexercise.h"
#include "foundation/learningmodules/sceneexercise.h"
#include "foundation/learningmodules/toolpairexercise.h"
#include "foundation/learningmodules/voiceexercise.h"
#include "datalibraries/pythonscriptlibrary.h"
#include "datalibraries/questionlibrary.h"
#include "datalibraries/shadersettinglibrary.h"
#include "datalibraries/teleprompterscriptlibrary.h"
%}

%include <std_pair.i>
%include <std_shared_ptr.i>

// Exercises are shared between the library and whoever else holds them.
%shared_ptr(IExercise)
%shared_ptr(SceneExercise)
%shared_ptr(MenuExercise)
%shared_ptr(MultipleChoiceExercise)
%shared_ptr(OptionsPromptExercise)
%shared_ptr(PromptExercise)
%shared_ptr(ToolPairExercise)
%shared_ptr(VoiceExercise)
%shared_ptr(ControllerExercise)
%shared_ptr(LabelDraggingExercise)
%shared_ptr(MeshSelectionExercise)

// A library that cannot write its file, or a script that cannot be read,
// raises the host's runtime error.
%exception {
  try {
    $action
  } catch (const std::exception& error) {
    SWIG_exception(SWIG_RuntimeError, error.what());
  }
}

// The file names and record layouts are the engine's own business; hosts
// list the scripts through their entries.
%ignore ScriptFormat;
%ignore ScriptLibrary::GetScriptNames;
%ignore PythonScriptLibrary::kFolder;
%ignore PythonScriptLibrary::kRecordFile;
%ignore TeleprompterScriptLibrary::kFolder;
%ignore TeleprompterScriptLibrary::kRecordFile;
%ignore ShaderSettingLibrary::kFolder;
%ignore ShaderSettingLibrary::kRecordFile;
%ignore ExerciseLibrary::kFileName;
%ignore ExerciseLibrary::kVersion;
%ignore QuestionLibrary::kFileName;
%ignore QuestionLibrary::kVersion;

%include "datalibraries/scriptlibrary.h"
%include "datalibraries/pythonscriptentry.h"
%include "datalibraries/teleprompterscriptentry.h"
%template(PythonScriptEntryList) std::vector<PythonScriptEntry>;
%template(TeleprompterScriptEntryList) std::vector<TeleprompterScriptEntry>;
%template(PythonScriptLibraryBase) ScriptLibrary<PythonScriptEntry>;
%template(TeleprompterScriptLibraryBase) ScriptLibrary<TeleprompterScriptEntry>;
%include "datalibraries/pythonscriptlibrary.h"
%include "datalibraries/teleprompterscriptlibrary.h"

%template(StringPair) std::pair<std::string, std::string>;
%template(StringPairList) std::vector<std::pair<std::string, std::string>>;
%include "datalibraries/shadersettinglibrary.h"
%template(ShaderSettingRecordList) std::vector<ShaderSettingRecord>;

// Exercises reach the hosts with their JSON as text; the kinds are
// registered engine-side (Core does it), and what the kinds reach of the
// application stays there. The callback and the toolchain are opaque to
// hosts: a null one is refused before the exercise is touched.
%ignore IExercise::GetAsJson;
%ignore IExercise::LoadFromJson;
%ignore IExercise::SceneHooks;
%ignore IExercise::SetSceneHooks;
%ignore ExerciseLibrary::SetExerciseKind;
%ignore ExerciseLibrary::ExerciseFactory;
%ignore RegisterExerciseKinds;
%ignore LoadExerciseFromJsonText;  // hosts call IExercise.LoadFromJsonText
%ignore MenuExercise::Step;
%warnfilter(314) MenuExercise::Step::checked;
%ignore MenuExercise::GetSteps;
%ignore MenuExercise::SetSteps;
%ignore MenuExercise::OnEvent;
%ignore PromptExercise::PromptJson;
%ignore PromptExercise::ReadPromptJson;
%ignore PromptExercise::GetContinueButton;
%ignore MultipleChoiceExercise::OnAnswer;
%ignore MenuExercise::GetAsJson;
%ignore MenuExercise::LoadFromJson;
%ignore MultipleChoiceExercise::GetAsJson;
%ignore MultipleChoiceExercise::LoadFromJson;
%ignore OptionsPromptExercise::GetAsJson;
%ignore OptionsPromptExercise::LoadFromJson;
%ignore PromptExercise::GetAsJson;
%ignore PromptExercise::LoadFromJson;
%ignore ToolPairExercise::GetAsJson;
%ignore ToolPairExercise::LoadFromJson;
%ignore VoiceExercise::GetAsJson;
%ignore VoiceExercise::LoadFromJson;
%ignore ControllerExercise::GetAsJson;
%ignore ControllerExercise::LoadFromJson;
%ignore LabelDraggingExercise::GetAsJson;
%ignore LabelDraggingExercise::LoadFromJson;
%ignore MeshSelectionExercise::GetAsJson;
%ignore MeshSelectionExercise::LoadFromJson;
// The recorded scenes stay inside the engine: hosts make these kinds from
// JSON or a module, never from a snapshot of their own.
%ignore LabelDraggingExercise::LabelDraggingExercise(Core*, const std::string&, const std::string&, int32_t,
                                                     const std::string&, const std::vector<std::string>&,
                                                     const std::vector<glm::vec3>&, const std::vector<float>&,
                                                     const NarrationIndexEntry&, const std::vector<glm::vec3>&);
%ignore MeshSelectionExercise::MeshSelectionExercise(Core*, const std::string&, const std::string&, int32_t,
                                                     const std::string&, const std::string&,
                                                     const NarrationIndexEntry&);
%ignore LabelDraggingExercise::GetRunning;
%feature("flatnested") ControllerExercise::ButtonEvent;
%immutable k_exerciseTypeNames;
%feature("flatnested") IExercise::Results;
%include "datalibraries/iexercise.h"
%extend IExercise {
  std::string GetAsJsonText() const { return Json::writeString(Json::StreamWriterBuilder(), $self->GetAsJson()); }
  // False, with the exercise unchanged and the cause logged, where the text
  // is not JSON or the kind refuses it.
  bool LoadFromJsonText(const std::string& text) { return LoadExerciseFromJsonText(*$self, text); }
}
%include "foundation/learningmodules/sceneexercise.h"
// Hosts see a menu exercise as an exercise; its GUI-action listening is
// the engine's.
%warnfilter(813) MenuExercise;
%include "foundation/learningmodules/menuexercise.h"
%include "foundation/learningmodules/multiplechoiceexercise.h"
%include "foundation/learningmodules/optionspromptexercise.h"
%include "foundation/learningmodules/promptexercise.h"
%include "foundation/learningmodules/toolpairexercise.h"
%include "foundation/learningmodules/voiceexercise.h"
%include "foundation/learningmodules/controllerexercise.h"
%template(ControllerButtonEventList) std::vector<ControllerExercise::ButtonEvent>;
%include "foundation/learningmodules/labeldraggingexercise.h"
%include "foundation/learningmodules/meshselectionexercise.h"
%include "foundation/learningmodules/exercisekinds.h"

%feature("flatnested") QuestionLibrary::QuestionEntry;
%include "datalibraries/questionlibrary.h"
%template(QuestionEntryList) std::vector<QuestionLibrary::QuestionEntry>;
%feature("flatnested") ExerciseLibrary::ExerciseEntry;
%include "datalibraries/exerciselibrary.h"
%template(ExerciseEntryList) std::vector<ExerciseLibrary::ExerciseEntry>;

%exception;
