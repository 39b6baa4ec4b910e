#pragma once
// PresentationManager: plays presentations, an ordered show of narrations
// (replayed by the narration player) and learning modules, tells the host
// when a show starts, stops, changes item or needs its overview refreshed,
// reads presentation files (scrambled ones with the presentation library's
// key), checks that the projects they show are in the volume library and
// brings presentations of old formats to format version 5, one at a time
// or every library item in a background job with progress and cancel.
//
// Items: a presentation of layout version 3 or more plays the items of its
// order (0 a narration, 1 a learning module; the k-th item of a type is
// element k of its list; other values play nothing); below 3 its items
// are its narrations in order. Whenever the position moves in an ordered
// presentation, the narration and module indices are the counts of
// narration and module items before it. The timeline: narration i lasts
// its recording's true duration; learning modules take no time on it.
//
// States: 0 Idle, 1 Playing, 2 Converting.
//
// A presentation whose file stopped reading on an error is marked damaged:
// it plays as far as it was read (its narrations in turn when the damage
// came before the order), but is never converted and written back, which
// would cut the file to what was read.
//
// Subtitles, the score report and videos: GenerateSubtitles transcribes a
// library presentation's voice on a task-manager worker into one subtitle
// file (SubtitleJob) and tells the outcome on the HUD; a show with learning
// modules that ends on its own writes its exercises' results to
// Documents/<title>_<date and time>.csv (ScoreReport), queues it for the
// cloud and shows the score; RecordVideo renders the playing show to
// UserVideos/<name>.mp4 (<name>2, <name>3 ... when taken), during which the
// show leaves its learning modules out and its end ends the video.
//
// Ownership: Core makes one (its services forward to the Core's); hosts
// may make their own. Host callbacks are not owned and invoked only when
// set. Threads: the frame thread (or the host's), one call at a time. The
// conversion job runs on a task-manager worker and only waits there: each
// start it makes runs as a main-thread job, and it reads the manager's and
// the player's states through atomic copies that Update keeps. Destroying
// the manager stops the job and waits for it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "datalibraries/presentationfile.h"
#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqfilesystem/nqlocation.h"

class CSharpCallback;
class Core;
class NarrationServices;
class PresentationServices;

class PresentationManager {
 public:
  using path = boost::filesystem::path;
  enum PresentationState : int32_t { Idle = 0, Playing = 1, Converting = 2 };
  // What the class dashboard is told of the show.
  enum DashboardStatus : int32_t { kDashboardEnded = 0, kDashboardPlaying = 1, kDashboardPaused = 2, kDashboardStopped = 3 };

  static constexpr int kWarningMs = 3000;

  // With the Core's services.
  explicit PresentationManager(Core* core);
  PresentationManager(Core* core, std::unique_ptr<NarrationServices> narrationServices,
                      std::unique_ptr<PresentationServices> services);
  ~PresentationManager();
  PresentationManager(const PresentationManager&) = delete;
  PresentationManager& operator=(const PresentationManager&) = delete;

  // --- Host callbacks (not owned) ---
  void SetUpdateHighlightedNarrationCallback(CSharpCallback* callback) { m_highlightCallback = callback; }
  void SetPlayPresentationCallback(CSharpCallback* callback) { m_playCallback = callback; }
  void SetStopPresentationCallback(CSharpCallback* callback) { m_stopCallback = callback; }
  void SetUpdatePresentationOverviewCallback(CSharpCallback* callback) { m_overviewCallback = callback; }
  void UpdatePresentationOverview();

  // --- Accessors ---
  int32_t GetState() const { return m_state; }
  bool GetIsPendingPlay() const { return m_isPendingPlay; }
  PresentationFile GetCurrentPresentation() const { return m_currentPresentation; }
  path GetCurrentPresentationFilePath() const { return m_currentPresentationFilePath; }
  std::vector<PresentationFile::PresentationItemType> GetCurrentPresentationOrder() const {
    return m_currentPresentation.presentationOrder;
  }
  std::vector<float> GetCurrentPresentationNarrationDurations() const { return m_narrationDurations; }
  float GetCurrentPlayingPresentationDuration() const;
  // Below version 3 the narrations; otherwise the order's length.
  int GetCurrentPresentationNumberOfItems() const;
  // Below version 3 the narration index; otherwise the position.
  int GetPresentationIndex() const;
  int GetCurrentNarrationIndex() const { return m_currentNarrationIndex; }
  int GetLearningModuleIndex() const { return m_learningModuleIndex; }
  bool GetIsSeekEnabled() const;
  // The narration's or module's name of the item at `index`; empty for an
  // item that plays nothing. An index outside the order throws
  // std::out_of_range.
  std::string GetSceneName(int index) const;
  // A narration item counts as completed once the show has reached it; a
  // module item once every exercise of its module is completed (skipped
  // ones included). Throws std::out_of_range as GetSceneName.
  bool IsSceneCompleted(int index) const;
  // Whether the show's current item is a learning module that is running.
  bool IsRunningLearningModule() const;

  // --- Conversion progress (any thread) ---
  float GetConversionPercentage() const { return m_conversionPercentage.load(); }
  std::string GetConversionName() const;
  std::pair<int, int> GetConversionItemizedProgress() const;
  void CancelConversion() { m_cancelConversion.store(true); }
  bool IsConversionCancelPending() const { return m_cancelConversion.load(); }
  // Whether the background job still runs.
  bool IsConvertingAll() const { return m_jobRunning.load(); }

  // --- Stopping ---
  // Stops a show and the narration player and learning module it drives;
  // a conversion is left alone.
  void ClearState();
  // Ends a playing show (nothing otherwise) without stopping the player or
  // the module; the record stays.
  void StopPlaying(bool isPendingPlay = false);

  // --- Playback (presentationmanagerplayback.cpp) ---
  // A library presentation by name (without ".vqp"), from the item at
  // `startIndex`. True when it plays.
  bool PlayPresentation(const std::string& name, int startIndex = 0);
  // A literal name is a library name, not a path.
  bool PlayPresentation(const char* name, int startIndex = 0) { return PlayPresentation(std::string(name), startIndex); }
  // A presentation shipped with the program (Resources location), from its
  // first narration. True when that narration started.
  bool PlayPresentation(const path& presentationPath);
  void StartCurrentPresentationItem();
  void PlayNextPresentationItem();
  void PlayPreviousPresentationItem();
  void SetPresentationIndex(int index);
  // The item of the narration with that number.
  void SetNarrationIndex(int narrationIndex);
  // Moves the position (and the indices) to `index`, 0 when beyond the
  // order; starts nothing.
  void MoveIndexesForward(int index);
  // Moves the show to `seconds` on its timeline; `index` (-1 for the item
  // the time falls in) names the item. At or past the end the show ends
  // (true).
  bool Seek(double seconds, int index = -1);
  float GetElapsedSeconds() const;
  Raster GetSeekThumbnail(float seconds) const;
  // Once per frame.
  void Update(double seconds);
  // Whether the narration of the current item opens other projects than
  // the open ones.
  bool WillNarrationChangeProjects() const;

  // --- Files and conversion (presentationmanagerfiles.cpp) ---
  PresentationFile ReadPresentationFile(const path& presentationPath,
                                        NQ::Location::Type location = NQ::Location::Resources) const;
  // Names of the presentation's projects that the volume library lacks.
  std::vector<std::string> CheckProjects(const std::string& fileName) const;
  // The sum of the narrations' true durations; 0 when unreadable.
  float GetPresentationDuration(const std::string& fileName) const;
  // Brings a library presentation (file name with extension) to format
  // version 5; true when it is or is being converted.
  bool ConvertPresentationToNewFormat(const std::string& fileName);
  // The narration player's converted form of the current narration.
  void UpdateCurrentNarration(const PresentationFile::Narration& narration);
  // Every library presentation and narration, in the background.
  void ConvertAllPresentationsToNewFormat();

  // --- Subtitles, score report and video (presentationmanagerreports.cpp) ---
  // A library presentation (file name with extension); returns at once.
  void GenerateSubtitles(const std::string& fileName);
  // Earned and possible points of the current presentation's exercises;
  // (0, 0), with nothing written, without learning modules or when the
  // file cannot be written whole (logged with the file and the cause). The
  // report is written beside its name and renamed there once whole.
  std::pair<int32_t, int32_t> WriteScoreReport();
  // `name` (the title when empty) names the video of the playing show; the
  // caller has started the show. False when the video could not start
  // (VideoOutput::StartCapture).
  bool RecordVideo(const std::string& name);

 private:
  struct ReadResult;
  // One timeline place: the narration `index` (the count at or after the
  // end) and the time within it.
  struct TimelinePlace {
    size_t index = 0;
    double local = 0.0;
  };
  struct ItemCounts {
    int32_t narrations = 0;
    int32_t modules = 0;
  };

  uint16_t Version() const { return m_currentPresentation.header.GetVersion(); }
  bool IsOrdered() const { return Version() >= 3; }
  PresentationFile::PresentationItemType CurrentItemType() const;
  // Items of each type among the first `count` items of the order.
  ItemCounts CountItemsBefore(size_t count) const;
  // The position of narration k as SetNarrationIndex finds it; -1 without.
  int FindNarrationPosition(int narrationIndex) const;
  TimelinePlace PlaceOnTimeline(double seconds) const;
  bool PassesBuildCheck() const;
  // The learning modules open their projects by the names they were made
  // with; the project list pairs each with its file's hash, under which
  // the volume library may know the project by another name (renamed, or
  // named otherwise on this machine). The modules take that name.
  void NameModuleProjectsAsTheLibrary();
  void RebuildNarrationDurations();
  void InvokeCallback(CSharpCallback* callback) const;
  void UpdatePlaying();
  void AdvanceAfterFinishedItem();
  void SkipModulesWhileCapturing();
  void EndShow();
  void ShowScorePrompt();
  // The show's status on the class dashboard (0 ended, 1 playing, 2
  // paused, 3 stopped), stored when the dashboard hears of shows and the
  // status changed.
  void ReportDashboardStatus(int32_t status);

  ReadResult ReadRecord(const path& presentationPath, NQ::Location::Type location) const;
  void UpdateConverting();
  void FinishConversion();
  void KeepThreadStateCopies();
  void RunConversionJob();
  bool ConvertAllPresentations(const std::vector<std::string>& names, int total);
  bool ConvertAllNarrations(const std::vector<std::string>& names, int first, int total);
  bool BeginJobItem(int number, int total, const std::string& name);
  bool WaitUntil(bool (PresentationManager::*condition)() const) const;
  bool IsIdleForJob() const { return m_stateCopy.load() == Idle; }
  bool IsPlayerIdleForJob() const { return m_playerStateCopy.load() == 0; }
  bool CloseProjectsForJob();
  bool RunOnMainThreadAndWait(std::function<void()> job);
  void SetConversionProgress(int current, int total);
  void SetConversionName(const std::string& name);

  Core* m_core;
  std::unique_ptr<NarrationServices> m_narrationServices;
  std::unique_ptr<PresentationServices> m_services;
  PresentationFile m_currentPresentation;
  path m_currentPresentationFilePath;
  int32_t m_presentationIndex = 0;
  int32_t m_currentNarrationIndex = 0;
  int32_t m_learningModuleIndex = 0;
  std::vector<float> m_narrationDurations;
  int32_t m_state = Idle;
  bool m_isPendingPlay = false;
  std::atomic<float> m_conversionPercentage{0.0f};
  std::atomic<std::shared_ptr<const std::string>> m_conversionName;
  // Current and total, packed: one atomic word for the pair.
  std::atomic<uint64_t> m_conversionItemizedProgress{0};
  std::atomic<bool> m_cancelConversion{false};
  // What the job reads on its worker, written by the frame thread.
  std::atomic<int32_t> m_stateCopy{Idle};
  std::atomic<int32_t> m_playerStateCopy{0};
  std::atomic<bool> m_hasProjectCopy{false};
  std::atomic<bool> m_jobRunning{false};
  std::atomic<bool> m_closing{false};
  // Lets main-thread jobs posted by the job see that the manager is gone.
  std::shared_ptr<std::atomic<bool>> m_alive;
  CSharpCallback* m_highlightCallback = nullptr;
  CSharpCallback* m_playCallback = nullptr;
  CSharpCallback* m_stopCallback = nullptr;
  CSharpCallback* m_overviewCallback = nullptr;
};
