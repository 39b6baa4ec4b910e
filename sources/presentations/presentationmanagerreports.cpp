// The presentation manager's subtitles, exercise score report and video.
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core.h"
#include "datalibraries/libraryfile.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/presentationlibrary.h"
#include "narration/narrationservices.h"
#include "narration/videooutput.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "presentations/presentationmanager.h"
#include "presentations/presentationservices.h"
#include "presentations/scorereport.h"
#include "presentations/subtitlejob.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr const char* kGeneratingText = "We are generating subtitles for this presentation\nit may take a few minutes";
constexpr const char* kGeneratedText = "We are done generating subtitles";
constexpr const char* kGenerationFailedText = "We failed to generate subtitles.\nPlease contact us for support";
// Five minutes for the waiting text, against five seconds for the result that the completion
// shows.
constexpr int kGeneratingMs = 300000;
constexpr int kGenerationResultMs = 5000;

}  // namespace

void PresentationManager::GenerateSubtitles(const std::string& fileName) {
  const PresentationLibrary* library = m_core != nullptr ? m_core->GetPresentationLibrary() : nullptr;
  if (library == nullptr || !library->HasFile(fileName)) {
    LOG_ERROR("Presentation Library does not contain file '%s'", fileName.c_str());
    m_narrationServices->ShowText(kGenerationFailedText, kGenerationResultMs);
    return;
  }
  // The job works on its own reading of the file, so it does not depend on the show being played.
  // Both the task and this function share it.
  auto job = std::make_shared<const SubtitleJob>(
      ReadPresentationFile(library->GetPathFromFilename(fileName), NQ::Location::ProgramData),
      m_services->GetSpeechToText());
  job->Prepare();
  m_narrationServices->ShowText(kGeneratingText, kGeneratingMs);
  auto succeeded = std::make_shared<bool>(false);
  auto* task = new TaskManager::Task([job, succeeded] { *succeeded = job->Run(); });
  // Set before AddTask, since a task already queued could finish without its completion. The
  // result travels through the shared bool because both lambdas outlive this call.
  task->SetCompletion([this, alive = m_alive, succeeded] {
    // alive is the lambda's own copy of m_alive, so the test does not go through this, which may
    // be gone by now; on false no member is touched.
    if (!alive->load()) return;
    m_narrationServices->ShowText(*succeeded ? kGeneratedText : kGenerationFailedText, kGenerationResultMs);
  });
  TaskManager::GetInstance().AddTask(task);
}

std::pair<int32_t, int32_t> PresentationManager::WriteScoreReport() {
  // Without modules no file is written or uploaded, and the zeros make ShowScorePrompt give its
  // plain completion text.
  if (m_currentPresentation.learningModules.empty()) return {0, 0};
  const std::string name =
      SanitisedFileName(m_currentPresentation.header.title) + "_" + NQ::FileSystem::GenDateTimeSecStr() + ".csv";
  ScoreReport report;
  for (const LearningModuleRecord& module : m_currentPresentation.learningModules) {
    for (const std::shared_ptr<IExercise>& exercise : m_narrationServices->GetModuleExercises(module)) {
      if (exercise != nullptr) report.Add(*exercise, m_core);
    }
  }
  const std::string text = report.GetText();
  // Written beside its name and renamed there once whole: a cut-short
  // report is neither left nor uploaded.
  try {
    LibraryFile::WriteThroughTemporary(name, NQ::Location::Documents, [&text](const NQ::FileHandle& handle) {
      NQ::FileHandle file = handle;
      file.Write(text.data(), text.size());
    });
  } catch (const std::exception& error) {
    const std::string folder = NQ::FileSystem::GetAbsolutePath("", NQ::Location::Documents).string();
    LOG_ERROR("The score report in %s was not saved: %s", folder.c_str(), error.what());
    // The points are given up together with the file: the prompt then says only that the narration
    // is completed, and nothing is uploaded.
    return {0, 0};
  }
  m_narrationServices->UploadFile(NQ::FileSystem::GetAbsolutePath(name, NQ::Location::Documents).string(), name);
  return {report.GetEarnedPoints(), report.GetPossiblePoints()};
}

// Only starts the capture; EndShow ends it when the show is over. An empty name takes the current
// presentation's title, so a show should be loaded in that case. The title is sanitised because it
// becomes part of a path.
bool PresentationManager::RecordVideo(const std::string& name) {
  const std::string title = name.empty() ? m_currentPresentation.header.title : name;
  const std::string base =
      NQ::FileSystem::GetAbsolutePath(SanitisedFileName(title), NQ::Location::UserVideos).string();
  return VideoOutput::StartCapture(m_core, VideoOutput::FreePath(base, ""),
                                   m_services->GetNarrationAudioSampleRate());
}
