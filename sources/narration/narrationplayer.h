#pragma once
// NarrationPlayer: records a narration (the shared world-state changes a
// user makes while working in a project, and the narrator's voice) and
// plays narrations back by time, at 0.5 to 2 times their speed, with
// pause, resume and seeking through the narration's index.
//
// Recording: RecordWithCountdown(name) counts 3 s down in Update, then
// StartRecording puts the multiplayer client into its recording mode (every
// update packet it would send is appended to m_recording), sends the scene
// constants and the project blocks once, starts the voice into
// UserMusic/<name>.wav and asks the capture manager for the preview; Update
// adds an index entry every 3 s and asks for a 160 x 90 seek thumbnail every
// second. StopRecording shows the "Save narration?" prompt, which begins with
// kCutVoiceText when the voice could not be written whole; SaveRecording
// (or the prompt's Save answer) hands everything to the narration library.
//
// Playback: Play(name) or PlayPresentation copies the audio track into
// UserMusic/<name>.audio and starts the audio player; each Update moves the
// clock by the frame time times the speed and applies every recorded frame
// that is due through the state-processor register (or, in a room, sends it
// as a packet). StopPlaying, the end of the stream or the destructor while
// playing delete the ".audio" file; while paused it stays. A track whose
// decoding fails part-way goes silent and the HUD says so, once.
//
// Conversion: an old-format narration is replayed in state Playing with
// the converting flag, one recorded second per Update (while the scene it
// opens is still loading, Update waits), and written back as format 5 into
// the library or the presentation being converted. Editing trims, re-voices
// and re-dubs narrations and rewrites the narrator's recorded constants.
//
// Subtitles: a presentation's narration loads the presentation's joined
// transcription (ProgramData "whisperTranscriptions/<name>Transcription.json",
// entries "0", "1" ... each with its "text" and the "end" of its time on the
// show's timeline); while "enableSubtitles" is on, playback shows each entry
// on the HUD until its end.
//
// Side files are named after a narration reduced to one safe file-name
// component, so no name leaves UserMusic.
//
// States: 0 Idle, 1 Recording, 2 Playing, 3 Paused, 4 SavePrompt; the same
// number goes to the room as "NarrationState". Refusals log an error with
// the source position and return false, changing nothing.
//
// Ownership: Core makes one (its services forward to the Core's); hosts
// may make their own. Host callbacks are not owned and invoked only when
// set. Threads: the frame thread (or the host's), one call at a time.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "audio/narrationaudio.h"
#include "capture/boolpair.h"
#include "datalibraries/narrationfile.h"
#include "datalibraries/presentationfile.h"
#include "foundation/voxels/raster/raster.h"
#include "narration/narrationservices.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "projectfileio/dbaccessor.h"

class AudioPlayer;
class AudioRecorder;
class CSharpCallback;
class Core;
class Toolchain;
class VoxelProject;

class NarrationPlayer : public NarrationAudio {
 public:
  static constexpr int kVoiceBufferBytes = 2708;
  static constexpr float kCountdownSeconds = 3.0f;
  static constexpr const char* kCutVoiceText = "The voice could not be written whole: the disk refused it.<n>";

  // With the Core's services.
  explicit NarrationPlayer(Core* core);
  NarrationPlayer(Core* core, std::unique_ptr<NarrationServices> services);
  ~NarrationPlayer() override;
  NarrationPlayer(const NarrationPlayer&) = delete;
  NarrationPlayer& operator=(const NarrationPlayer&) = delete;

  // --- NarrationAudio ---
  int GetState() const override { return m_state; }
  bool GetIsRedubbingAudio() const override { return m_isRedubbingAudio; }
  // While playing or paused the open narration's format version; all bits
  // set otherwise.
  int GetNarrationFormatVersion() const override;
  // Copies at most kVoiceBufferBytes.
  void UpdateAudioBuffer(const int16_t* samples, int bytes, double time) override;
  void ResetAudioSource() override;

  // --- Flags and values ---
  BoolPair GetAreMenusDirty() const { return m_areMenusDirty; }
  void SetAreMenusDirty(BoolPair dirty) { m_areMenusDirty = dirty; }
  BoolPair GetHidePrompt() const { return m_hidePrompt; }
  void SetHidePrompt(BoolPair hide) { m_hidePrompt = hide; }
  BoolPair GetShouldUpdateVolumeSlider() const { return m_shouldUpdateVolumeSlider; }
  void SetShouldUpdateVolumeSlider(bool first, bool second) { m_shouldUpdateVolumeSlider = {first, second}; }
  bool GetIsRestoringState() const { return m_isRestoringState; }
  void SetIsRestoringState(bool restoring) { m_isRestoringState = restoring; }
  bool GetIsThirdPerson() const { return m_isThirdPerson; }
  bool GetHasAppliedViewerPosition() const { return m_hasAppliedViewerPosition; }
  // True from a playback's start until its replay has either placed the
  // narrator's viewer or replayed the recording's first frame (the start
  // block, which carries the viewer when the narrator recorded one): a
  // video of the replay waits this long for its camera.
  bool IsAwaitingNarratorViewer() const { return !m_hasAppliedViewerPosition && !m_hasReplayedFrame; }
  glm::vec3 GetLastViewerPosition() const { return m_lastViewerPosition; }
  void SetFastForwardPressed(bool pressed) { m_fastForwardPressed = pressed; }
  float GetNextTimeMultiplier() const { return m_timeMultiplier; }
  int32_t GetPlaybackSpeedIndex() const { return m_playbackSpeedIndex; }
  static std::vector<float> GetPlaybackSpeeds();
  // One step up or down the speed table; nothing at either end.
  void ChangePlaybackSpeed(bool faster);
  // Any speed; the index is the table's entry equal to it, else the last.
  void SetNextTimeMultiplier(float speed);
  double GetElapsedSeconds() const { return m_elapsedSeconds; }
  std::string GetPlayingNarrationName() const { return m_playingNarrationName; }
  float GetPlayingNarrationDuration() const { return m_playingNarrationDuration; }
  std::string GetRecordingName() const { return m_recordingName; }
  // The read position of the recording stream as a fraction of its size.
  float GetPlaybackPercentage() const;
  std::string GetCurrentRecordingName() const;
  std::string GetNameHighlightedInToolMenus() const { return m_nameHighlightedInToolMenus; }
  void SetNameHighlightedInToolMenus(const std::string& name) { m_nameHighlightedInToolMenus = name; }
  void SetToolchain(std::shared_ptr<Toolchain> toolchain) { m_toolchain = std::move(toolchain); }
  void InjectDB(const ProjectIO::DBAccessor& db) { m_dbAccessor = db; }
  ProjectIO::DBAccessor& GetCurrentDBAccessor() { return m_dbAccessor; }
  bool InterfacesShouldHide() const { return m_state == Recording && m_hideInterfacesFrames > 0; }
  int32_t GetAudioSampleRate() const;
  void SetVolume(float gain);
  // The first seek thumbnail of the open narration at or after `seconds`.
  Raster GetSeekThumbnail(float seconds) const;
  static std::string GetTimeStampFilename();
  static int32_t GetSerializedSize(const std::string& text);
  static int32_t GetSerializedSize(const std::vector<std::string>& texts);

  // --- What is being recorded (read by hosts and tests) ---
  const std::map<double, NarrationFile::NarrationIndexEntry>& GetRecordingIndex() const { return m_narrationIndex; }
  const std::map<double, Raster>& GetRecordingSeekThumbnails() const { return m_seekThumbnails; }
  NQ::FileHandle GetRecording() const { return m_recording; }
  std::set<std::string> GetRequiredSupplementalFiles() const { return m_requiredSupplementalFiles; }

  // --- Host callbacks (not owned) ---
  void SetNarrationPlayCallback(CSharpCallback* callback) { m_narrationPlayCallback = callback; }
  void SetNarrationPlayingCallback(CSharpCallback* callback) { m_narrationPlayingCallback = callback; }
  void SetNarrationStopCallback(CSharpCallback* callback) { m_narrationStopCallback = callback; }
  void SetVolumeCallback(CSharpCallback* callback) { m_volumeCallback = callback; }
  void SetPlaybackSpeedCallback(CSharpCallback* callback) { m_playbackSpeedCallback = callback; }
  void PerformPlaybackSpeedCallback();
  void PerformVolumeCallback();

  // --- Library narrations by name ---
  std::vector<std::string> GetRecordingNames() const;
  std::vector<std::string> GetRecordingRequiredProjects(const std::string& name) const;
  std::vector<std::string> GetRecordingRequiredSupplementalFiles(const std::string& name) const;
  int32_t GetRecordingDurationInt(const std::string& name) const;
  float GetTrueRecordingDuration(const std::string& name) const;
  // The time of the stream's last frame (0 without frames; -1 without a
  // valid stream); the read position is kept.
  static float GetTrueRecordingDuration(const NQ::FileHandle& recording);
  // The library narration, or an empty one.
  NarrationFile ReadNarrationFile(const std::string& name) const;

  // --- Recording (narrationplayerrecording.cpp) ---
  // Starts a countdown of kCountdownSeconds unless one runs.
  void RecordWithCountdown(const std::string& name);
  bool StartRecording();
  void RequireSupplementalFile(const std::string& name);
  void DiscardRecording();
  bool StopRecording();
  void SaveRecording();
  // Queues the saved narration file (a ProgramData path) for the cloud.
  void UploadSavedNarration(const std::string& libraryPath);

  // --- Playback (narrationplayerplayback.cpp) ---
  bool Play(const std::string& name);
  // A narration a presentation carries; the speed stays as it is.
  bool PlayPresentation(const PresentationFile::Narration& narration);
  bool PausePlaying();
  bool ResumePlaying();
  bool StopPlaying();
  bool Seek(double seconds);
  // Raises the restoring flag and plays the narration.
  bool RestoreState(const std::string& name);

  // --- Converting old narrations (narrationplayerconversion.cpp) ---
  // Replays a library narration of format 1 to 4 in the scene, one recorded
  // second per update from 0.1 s, and writes it back as format 5: a stream
  // without the narrator's embedded voice, an index entry every third step,
  // a 160 x 90 seek thumbnail every step and an MP3 audio track (the old
  // track copied, or format 1's voice items encoded). Refused while a
  // presentation plays or the player records; a running playback stops
  // first. False when nothing starts.
  bool ConvertNarrationToNewFormat(const std::string& name);
  // The same for a presentation's narration; the result goes to the
  // presentation manager's current narration. The caller has checked the
  // presentation and the format.
  bool ConvertPresentationNarrationToNewFormat(const PresentationFile::Narration& narration);
  bool GetIsConverting() const { return m_isConverting; }

  // --- Editing narrations (narrationplayerediting.cpp) ---
  // Cuts the library narration to [start, end] seconds (clamped to its
  // duration): earlier frames stay at time 0 so that the scene at `start`
  // is rebuilt, the audio track is trimmed alike, and the index and seek
  // thumbnails move with the cut. Idle and outside a room only; format 4 up.
  void TrimNarration(const std::string& name, float start, float end);
  // Cuts the paused narration at the read position and stops it.
  bool TrimRemaining();
  // The audio file at `path` (taken literally) becomes the library
  // narration's audio track and drives the narrator's mouth. A file no
  // sound can be read from is refused with an error; the track stays.
  void ReplaceAudioTrack(const std::string& name, const std::string& path);
  // Plays `path` in place of the narration's audio from the current time;
  // nothing is saved.
  void TemporarilyReplacePlayingAudio(const std::string& path);
  void RestoreOriginalPlayingAudio();
  // While set, the replay copies every frame without its voice items into a
  // new stream and adds each new microphone block as a voice frame;
  // StopPlaying stores that stream as the narration's recording.
  void SetIsRedubbingAudio(bool redubbing);

  // --- Recorded constants and voice magnitudes (narrationplayerconstants.cpp) ---
  // Rewrites the narrator's avatar (URL and version) and/or colour in the
  // recording and the index of the library narration, and saves it.
  void EditConstants(const std::string& name, bool editAvatar, bool editColour, const std::string& avatarURL,
                     uint8_t avatarVersion, int32_t colour);
  // The same for the narration being played, which seeks to the current
  // time; nothing is saved. Seek's result.
  bool EditCurrentPlayingConstants(bool editAvatar, bool editColour, const std::string& avatarURL,
                                   uint8_t avatarVersion, int32_t colour);
  // The rewrite itself: frames that grow or shrink move the index entries'
  // file offsets after them.
  void EditNarrationConstants(NarrationFile& narration, bool editAvatar, bool editColour,
                              const std::string& avatarURL, uint8_t avatarVersion, int32_t colour);
  // Rewrites in place the narrator's voice magnitudes in `recording` with
  // those of the audio file (one per voice buffer, by time; 0 after the
  // file's end). False, with an error naming the file, when no sound of the
  // file can be read (every magnitude is then 0: nothing of it plays).
  bool ReplaceVoiceMagnitudes(NQ::FileHandle recording, const std::string& audioFile);

  // --- Subtitles, audio export and video (narrationplayersubtitles.cpp) ---
  // Loads the subtitles of the presentation manager's current presentation.
  // Without the file nothing is shown (what was loaded before stays); a
  // file that is not JSON is logged and shows nothing.
  void LoadPresentationSubtitles();
  void ClearSubtitles();
  bool GetHasSubtitles() const { return m_hasSubtitles; }
  // The transcription of a presentation file, relative to ProgramData: its
  // name without folders and from its first dot on.
  static std::string SubtitleFileOf(const std::string& presentationPath);
  // Writes the library narration's audio track as folder/<name>.wav (a
  // RIFF track) or .mp3; format 4 and up. The file is written beside its
  // name and renamed there once whole: one that cannot be is logged with
  // its path and the cause, and an earlier export of that name stays.
  // False (logged) when nothing was exported: also for a narration the
  // library lacks, an older format or one without an audio track.
  bool ExportAudioTrack(const std::string& name, const std::string& folder);
  // The playing narration's audio: its duration in seconds and one
  // magnitude per 300 samples; (0, empty), with an error naming the file,
  // when its sound cannot be read.
  std::pair<float, std::vector<uint16_t>> GetFrameMagnitudesOfPlayingScene() const;
  // Mixes the file into the playing narration's audio as UserMusic
  // "overlayed.wav" (as long as the narration's audio), plays the mix from
  // the current time and answers its path. A file that cannot be mixed in
  // answers "", with an error naming it, and the audio plays on as it was.
  std::string OverlayAudioTrackOnOpenNarration(const std::string& audioFile, float narrationWeight = 1.0f,
                                               float overlayWeight = 1.0f);
  // Renders the playing narration to UserVideos/<name>.mp4 (or <name>-2,
  // -3 ... when taken) through the capture pipeline, which then steps the
  // narration frame by frame until its end. False when the video could not
  // start (VideoOutput::StartCapture).
  bool RecordVideo();

  // --- Per frame (narrationplayerupdate.cpp) ---
  void Update(float dt);
  // Applies every frame of the recording whose time is not after the clock.
  void ReplayRecordedFrames();
  // The spin of a project transform: -0.5 rad/s about +z, translation kept.
  static glm::mat4 SpunTransform(const glm::mat4& transform, float dt);

 private:
  friend class NarrationPlayerTestAccess;

  void StartSceneConstants();
  void SendProjectBlock(VoxelProject& project);
  void SendScatterplot(const VoxelProject& project);
  void SendAttachedProjectBlock();
  void SendViewer();
  NarrationFile::NarrationIndexEntry MakeIndexEntry(uint64_t fileOffset, bool withStrokes) const;
  // The strokes the "DrawingTool" of the right, then the left hand is
  // drawing now; none without a toolchain.
  NarrationServices::StrokeList StrokesInProgress() const;
  void DiscardAnswer();
  void ReinjectProjectDatabases();
  void ForgetReplayedAnnotations();
  void CountDown(float dt);
  void FollowRoom();
  void UpdatePlayback(float dt);
  bool EndIfFinished();
  float PlaybackFrameTime(float dt) const;
  bool RunFades(float t);
  void RecordingTick(float dt);
  void Spin(float dt);
  void ApplyViewerPosition();
  void PlaceViewer(glm::vec3 position, glm::vec3 direction);
  void PlaceDesktopViewer(glm::vec3 position, glm::vec3 direction);
  void FinishRestoreOnViewer();
  void ApplyFrame(double time, uint32_t size);
  void ForwardFrame(const NQ::FileHandle& frame, uint32_t size);
  void CheckRestoredProjects();
  bool StartAudioTrack(NQ::FileHandle audioTrack, const std::string& name);
  // The audio player stopped the sound (its decoding failed): the HUD says
  // so once per file the player opened, not at every frame after.
  void ShowAudioFailure();
  void StartDrawings();
  void StartReplayState();
  void SeekToIndexEntry(double seconds, int version);
  bool MeshPlacementPending() const;
  bool ConversionWaitsForScene() const;
  bool MakeRoomForConversion();
  void ReleasePausedAudio();
  void StartConversion(int formatVersion, const NQ::FileHandle& audioTrack);
  void ConvertStep();
  bool ConvertDueFrame();
  bool TakeNarratorVoice(NQ::FileHandle& frame);
  void RenderConversionStep();
  void FinishConversion();
  void FinishPresentationConversion();
  void EndConversion();
  NQ::FileHandle TakeConvertedAudio();
  bool KeepsNarratorVoice(const NQ::FileHandle& audio) const;
  void RequestSeekThumbnailAt(double key);
  void SetSeekThumbnailReceiver(std::function<double()> key);
  // The frame's items applied to the Core's world state; those `take`
  // consumes (true) are dropped, the others copied. The frame is rewound.
  NQ::FileHandle KeptItems(NQ::FileHandle frame, const std::function<bool(uint32_t, NQ::FileHandle&)>& take);
  void RedubAudioBuffer(NQ::FileHandle frame, NQ::FileHandle redub, double time);
  void StoreRedub();
  std::string SideFile(const std::string& name, const char* extension) const;
  // Deletes the UserMusic side file once nobody writes it any more.
  static void DeleteWhenWritten(const std::string& sideFile);
  // Writes `content` (from its start) as the side file, locked while it is
  // written so that DeleteWhenWritten waits for it; false when the file
  // cannot be opened, or (logged, and the part written removed) written
  // whole.
  static bool WriteSideFile(const std::string& sideFile, const NQ::FileHandle& content);
  // "<music folder>/<side file> could not be written".
  static std::string WriteFailure(const std::string& sideFile);
  NQ::FileHandle TrimmedAudio(const NarrationFile& narration, const std::string& name, float start, float end);
  NQ::FileHandle TrimmedRecording(float start, float end);
  void DeleteAudioSideFile();
  // The subtitle step of a playback frame.
  void ShowDueSubtitle();
  // Moves to the entry whose end is not before `now`; false once the
  // entries are used up.
  bool AdvanceSubtitles(float now);

  Core* m_core;
  std::unique_ptr<NarrationServices> m_services;
  std::shared_ptr<Toolchain> m_toolchain;
  int32_t m_state = Idle;
  ProjectIO::DBAccessor m_dbAccessor;
  NQ::FileHandle m_recording;
  std::map<double, NarrationFile::NarrationIndexEntry> m_narrationIndex;
  std::unique_ptr<AudioPlayer> m_audioPlayer;
  std::map<double, Raster> m_seekThumbnails;
  float m_timeMultiplier = 1.0f;
  BoolPair m_areMenusDirty;
  BoolPair m_hidePrompt;
  bool m_isRedubbingAudio = false;
  std::string m_playingNarrationName;
  std::string m_recordingName;
  std::string m_nameHighlightedInToolMenus;
  std::set<std::string> m_requiredSupplementalFiles;
  std::vector<uint8_t> m_audioBuffer;
  std::vector<char> m_packetBuffer;
  float m_elapsedSeconds = 0.0f;
  float m_fadeOutSeconds = 0.0f;
  float m_fadeInSeconds = 0.0f;
  float m_countdownSeconds = 0.0f;
  float m_thumbnailTimer = 0.0f;
  float m_indexTimer = 0.0f;
  float m_playingNarrationDuration = 0.0f;
  bool m_audioBufferReady = false;
  double m_audioBufferTime = -1.0;
  NarrationFile m_narrationFile;
  // -1: the first update finds a change and marks the menus dirty.
  int32_t m_lastMultiplayerState = -1;
  int32_t m_recordedDurationSeconds = 0;
  std::vector<std::string> m_requiredProjects;
  bool m_hasAppliedViewerPosition = false;
  bool m_hasReplayedFrame = false;
  bool m_isThirdPerson = false;
  glm::vec3 m_lastViewerPosition{0.0f};
  CSharpCallback* m_narrationPlayingCallback = nullptr;
  CSharpCallback* m_narrationPlayCallback = nullptr;
  CSharpCallback* m_narrationStopCallback = nullptr;
  CSharpCallback* m_volumeCallback = nullptr;
  CSharpCallback* m_playbackSpeedCallback = nullptr;
  int32_t m_playbackSpeedIndex = 2;
  bool m_fastForwardPressed = false;
  BoolPair m_shouldUpdateVolumeSlider;
  bool m_isRestoringState = false;
  NQ::FileHandle m_preview;
  int32_t m_hideInterfacesFrames = 0;
  bool m_isConverting = false;
  // Steps of the running conversion; every third adds an index entry.
  int32_t m_conversionSteps = 0;
  bool m_loggedLongVoiceItem = false;
  // The narrator's voice items a format-1 stream held, which the converted
  // stream leaves out; whether the recorder below encodes them.
  bool m_narratorVoiceTaken = false;
  bool m_isEncodingVoice = false;
  // The separate audio track a converted narration keeps.
  NQ::FileHandle m_convertedAudio;
  // The HUD was told that the open audio file stopped decoding.
  bool m_shownAudioFailure = false;
  NQ::FileHandle m_convertedRecording;
  NQ::FileHandle m_redubRecording;
  // The conversion's own MP3 encoder, apart from the Core's microphone.
  std::unique_ptr<AudioRecorder> m_audioRecorder;
  struct Subtitle {
    std::string text;
    float end = 0.0f;
  };
  // The transcription's entries from "0" up to the first missing one.
  std::vector<Subtitle> m_subtitles;
  float m_subtitleEndTime = 0.0f;
  // The entry after the one on screen.
  int32_t m_subtitleIndex = 0;
  bool m_hasSubtitles = false;
};
