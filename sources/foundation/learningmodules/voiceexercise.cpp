/*
 * Puts a question into the voice prompt and turns the reply into points, a saved recording and
 * uploads. Start() shows the prompt with callbacks that lead to Complete(), which reads the text
 * and passes a new one to SaveAnswer(); that copies the recording and, if the copy succeeds, calls
 * UploadAnswer(). m_lastAnswer links one run to the next: it is shown again at the start and keeps
 * an unchanged answer from being saved twice. Stop() takes the prompt down without saving.
 */
#include "foundation/learningmodules/voiceexercise.h"

#include <json/json.h>
#include <boost/filesystem/path.hpp>

#include "foundation/learningmodules/exerciseservices.h"
#include "foundation/learningmodules/promptexercise.h"
#include "nqframework/nqbase/nqlog.h"

VoiceExercise::VoiceExercise() : VoiceExercise(nullptr, {}, {}, 1) {}

VoiceExercise::VoiceExercise(const std::string& prompt) : VoiceExercise(nullptr, prompt, {}, 1) {}

VoiceExercise::VoiceExercise(Core* owner, const std::string& prompt, const std::string& explanation,
                             int32_t possiblePoints)
    : SceneExercise(owner, prompt, explanation, possiblePoints), m_version(k_voiceExerciseVersion) {}

void VoiceExercise::SetSaveLocation(const std::string& path, NQ::Location::Type location) {
  m_savePath = path;
  m_saveLocation = location;
}

void VoiceExercise::Init(Core* owner) {
  Attach(owner);
  m_results.explanation = ExplanationOrPrompt(true);
  m_results.possiblePoints = m_possiblePoints;
}

void VoiceExercise::Start() {
  m_started = true;
  ExerciseServices& services = Services();
  ExerciseServices::VoiceRequest request;
  request.prompt = m_prompt;
  request.acceptLabel = "Save";
  request.declineLabel = "Skip";
  request.accept = WhileAlive<>([this] { Complete(); });
  // Both buttons share one callback, so a new text is saved after "Skip" just as after "Save";
  // only an empty or unchanged text makes the two end without saving.
  request.decline = request.accept;
  request.silenceTimeout = kSilenceTimeout;
  services.ShowVoicePrompt(request);
  if (!m_lastAnswer.empty()) {
    services.RunAfterTask(WhileAlive<>([this] { Services().SetVoicePromptStatus(m_lastAnswer); }));
  }
  if (services.IsMenuOpen()) services.PressMenuButton();
  // The menu button and the prompt focus are switched off for the length of the exercise.
  // Complete() and Stop() each switch both on again, and a new way out of the exercise has to do
  // the same.
  services.SetMenuButtonEnabled(false);
  services.SetForcePromptFocus(false);
}

void VoiceExercise::Complete() {
  IExercise::Complete();
  // The text has to be fetched before HidePrompt(), which resets the voice prompt.
  const std::string text = Services().GetVoicePromptText();
  if (!text.empty() && text != m_lastAnswer) SaveAnswer(text);
  Services().SetMenuButtonEnabled(true);
  Services().SetForcePromptFocus(true);
  if (Services().IsViewVisible(ExerciseServices::kPromptView)) HidePrompt();
}

void VoiceExercise::SaveAnswer(const std::string& text) {
  // The answer and its points are recorded before the copy, so they stand even if the copy fails.
  // m_lastAnswer changes only at the very end, once the copy has been made.
  m_results.selectedAnswer = Quoted(text);
  m_results.earnedPoints = m_possiblePoints;
  if (!Services().CopyFile(Services().GetVoiceRecordingPath(), NQ::Location::WorkingDir, m_savePath, m_saveLocation)) {
    // What lies at the save path is an earlier answer, or nothing: it is
    // not uploaded as this one, and the same text again tries once more.
    LOG_ERROR("The spoken answer could not be saved to %s",
              Services().GetAbsolutePath(m_savePath, m_saveLocation).c_str());
    Services().ShowHeadUpText(kAnswerNotSavedText, kAnswerNotSavedMs, glm::vec2(0.0f), false);
    return;
  }
  UploadAnswer();
  m_lastAnswer = text;
}

void VoiceExercise::UploadAnswer() {
  ExerciseServices& services = Services();
  const std::string source = services.GetAbsolutePath(m_savePath, m_saveLocation);
  // Only the file name of the save path goes into the upload name, so two paths that differ just
  // in their folder would give the same one. For user folder "u" and "voiceExercise.wav" the name
  // is "u/voiceExercise.wav"; an administrator id "a" makes it "a/u/voiceExercise.wav", and a
  // class code "c" makes it "c/u/voiceExercise.wav".
  const std::string folderAndName =
      services.GetUserFolder() + "/" + boost::filesystem::path(source).filename().string();
  if (services.IsLoggedIn() && services.GetAutoBindSteamVR()) {
    const std::string admin = services.GetAdminID();
    services.AddUploadTask(source, admin.empty() ? folderAndName : admin + "/" + folderAndName);
  }
  // Independent of the upload above: a user who meets both conditions gets two tasks for the same
  // source file.
  if (services.GetHasJoinedClass() && services.IsLoggedIn()) {
    services.AddUploadTask(source, services.GetHardwareClassCode() + "/" + folderAndName);
  }
}

void VoiceExercise::Stop() {
  IExercise::Stop();
  HidePrompt();
  Services().SetMenuButtonEnabled(true);
  Services().SetForcePromptFocus(true);
}

void VoiceExercise::HidePrompt() {
  Services().SetViewVisible(ExerciseServices::kPromptView, false);
  Services().ResetVoicePrompt();
}

Json::Value VoiceExercise::GetAsJson() const { return PromptExercise::PromptJson(m_version, m_prompt); }

bool VoiceExercise::LoadFromJson(const Json::Value& value) {
  return PromptExercise::ReadPromptJson(value, m_version, m_prompt);
}

PromptExerciseRecord VoiceExercise::GetRecord() const { return PromptRecord(m_version); }

void VoiceExercise::LoadRecord(const PromptExerciseRecord& record) { LoadPromptRecord(record, m_version); }
