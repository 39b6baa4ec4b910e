// The narration player's playback: starting a library or presentation
// narration with its audio side file, pausing, resuming, stopping (with
// the restore check), seeking through the index and restoring a state.
#include "audio/audioplayer.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "keyframes/worldstatecopy.h"
#include "misc/csharpcallback.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "supplementalfiles/supplementalfilemanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The first format that keeps the narrator's drawings in the index, and the
// first that can seek.
constexpr int kNarrationDrawingsVersion = 5;
// Versions 3 and 4 can seek but leave the user's drawings alone; from version 5 on a seek sets the
// drawings as well.
constexpr int kNarrationSeekVersion = 3;

// A name in the world state matches an open project's name; "\n" stands
// for no project.
bool RestoredNameMatches(const std::string& recorded, const std::string& open) {
  // With nothing open, both an empty recorded name and "\n" match. A recorded "\n" does not match
  // while a project named "Heart" is open.
  return recorded == open || (open.empty() && recorded == "\n");
}

}  // namespace

// The result tells whether there was a track to play, not whether it sounds: a track that cannot
// be written or opened still returns true. False means no track or no audio player, and both
// callers then log that the audio was not found and go on silently.
bool NarrationPlayer::StartAudioTrack(NQ::FileHandle audioTrack, const std::string& name) {
  if (!audioTrack.Valid() || m_audioPlayer == nullptr) return false;
  const std::string sideFile = SideFile(name, ".audio");
  // The track is there: one that cannot be played says why, not that it is
  // missing.
  if (!WriteSideFile(sideFile, audioTrack)) {
    LOG_ERROR("The sound of narration '%s' cannot be played: %s; now playing silently", name.c_str(),
              WriteFailure(sideFile).c_str());
    return true;
  }
  m_shownAudioFailure = false;
  // The player opens a path, so the track has to be on disk first. The side file must stay there
  // for the whole playback, because RestoreOriginalPlayingAudio opens the same path again;
  // StopPlaying removes it.
  if (m_audioPlayer->Open(NQ::FileSystem::GetAbsolutePath(sideFile, NQ::Location::UserMusic).string().c_str())) {
    m_audioPlayer->Play();
  }
  return true;
}

// Only a running recording refuses the call. Unlike StartRecording, this works without a
// multiplayer client, so each use of the client is guarded.
bool NarrationPlayer::Play(const std::string& name) {
  if (m_state == Recording) {
    LOG_ERROR("NarrationPlayer is in wrong state for playing.");
    return false;
  }
  m_services->ClearPresentationState();
  m_narrationFile = ReadNarrationFile(name);
  m_recording = m_narrationFile.narration.recording;
  // A narration the library could not give has no format version.
  if (!m_recording.Valid() || m_narrationFile.header.formatVersion == 0) {
    LOG_ERROR("Recording named '%s' not found. Not playing.", name.c_str());
    return false;
  }
  if (!StartAudioTrack(m_narrationFile.audioTrack, name)) {
    LOG_ERROR("Audio recording for narration named '%s' not found. Now playing silently.", name.c_str());
  }
  m_playingNarrationName = name;
  // The length is measured on the recording itself instead of being taken from the stored whole
  // seconds. Seek compares against it to decide when the end is reached.
  m_playingNarrationDuration = GetTrueRecordingDuration(m_recording);
  m_services->SetIsMenuOpen(false, true);
  m_services->InjectCurrentProjectDB();
  MultiplayerClient* client = m_core->GetMultiplayerClient();
  if (client != nullptr) client->SetIsNarrationPlaying(true);
  m_elapsedSeconds = 0.0f;
  SetNextTimeMultiplier(1.0f);
  m_state = Playing;
  if (client != nullptr) client->UpdateNarrationState(Playing);
  // Needs m_narrationFile filled in, since the starting drawings depend on its format version and
  // index.
  StartReplayState();
  m_services->ReloadViewerPodium();
  // Comes last, so that the callback finds the player in the Playing state with the scene already
  // reset.
  if (m_narrationPlayCallback != nullptr) m_narrationPlayCallback->PerformVoidCallback();
  return true;
}

// Builds a NarrationFile from the narration embedded in the presentation, so that seeking, pausing
// and stopping work on the same members as after Play. Nothing is read from the library here.
bool NarrationPlayer::PlayPresentation(const PresentationFile::Narration& narration) {
  if (m_state == Recording || m_state == Playing) StopPlaying();
  if (m_services->IsLearningModuleRunning()) m_services->StopLearningModule();
  m_recording = narration.narrationRecording;
  m_narrationFile = NarrationFile();
  m_narrationFile.narration.recording = narration.narrationRecording;
  m_narrationFile.narration.narrationDurationSeconds = narration.narrationDurationSeconds;
  m_narrationFile.narrationIndex = narration.narrationIndex;
  m_narrationFile.audioTrack = narration.narrationAudioTrack;
  m_narrationFile.header.formatVersion = narration.narrationFormatVersion;
  m_narrationFile.seekThumbnails = narration.seekThumbnails;
  m_narrationFile.preview = narration.narrationThumbnail;
  if (!m_recording.Valid()) {
    LOG_ERROR("Recording named '%s' not found. Not playing.", narration.narrationName.c_str());
    return false;
  }
  // Below version 2 the condition ends before StartAudioTrack is called, so no side file is
  // written. The message therefore covers both a missing track and a voice kept in the stream.
  if (narration.narrationFormatVersion < 2 || !StartAudioTrack(m_narrationFile.audioTrack, narration.narrationName)) {
    LOG_ERROR("Audio recording for narration named '%s' not found. Now playing silently or with old audio.",
              narration.narrationName.c_str());
  }
  // The replay reads on from the handle's position, so the presentation's recording is rewound to
  // its first frame.
  m_recording.Seek(0);
  m_playingNarrationName = narration.narrationName;
  m_playingNarrationDuration = GetTrueRecordingDuration(m_recording);
  // Only a presentation narration sets the fades when it starts; Play leaves them alone and
  // StopPlaying puts both back to zero.
  m_fadeOutSeconds = 2.0f;
  m_fadeInSeconds = 0.0f;
  m_services->SetIsMenuOpen(false, true);
  m_services->InjectCurrentProjectDB();
  MultiplayerClient* client = m_core->GetMultiplayerClient();
  if (client != nullptr) client->SetIsNarrationPlaying(true);
  m_elapsedSeconds = 0.0f;
  m_state = Playing;
  if (client != nullptr) client->UpdateNarrationState(Playing);
  LoadPresentationSubtitles();
  StartReplayState();
  return true;
}

// Outside a room the replay starts from the default scene, with the
// narrator's drawings of the recording's start.
void NarrationPlayer::StartReplayState() {
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  StateSync::WorldState* world = m_core->GetWorldState();
  // A missing client counts as being outside a room. In a connected room the world state keeps its
  // content.
  if (world != nullptr && (client == nullptr || client->GetState() != MultiplayerClient::Connected)) {
    world->ResetToDefaults();
  }
  StartDrawings();
  m_hasAppliedViewerPosition = false;
  m_hasReplayedFrame = false;
  m_lastViewerPosition = glm::vec3(0.0f);
}

void NarrationPlayer::StartDrawings() {
  if (m_narrationFile.header.formatVersion < kNarrationDrawingsVersion) return;
  const auto& index = m_narrationFile.narrationIndex;
  // The first key from 0 on is looked up and the entry before it taken, which is the one
  // StartRecording stores at -1. With keys -1, 0 and 5 the lookup lands on 0 and the step back
  // gives -1. A trimmed narration has no negative key, because TrimNarration clamps them to 0, so
  // the drawings then stay unchanged.
  auto first = index.lower_bound(0.0);
  if (first == index.begin() || m_core->GetCurrentProject() == nullptr) return;
  m_services->SetCurrentUserDrawings(std::prev(first)->second.drawingNodes);
}

// The recording's position and the elapsed time stay where they are. ResumePlaying continues from
// them, and TrimRemaining cuts the narration exactly there.
bool NarrationPlayer::PausePlaying() {
  if (m_state != Playing) {
    LOG_ERROR("Must be playing to pause. Not pausing.");
    return false;
  }
  if (m_audioPlayer != nullptr && m_audioPlayer->IsPlaying()) m_audioPlayer->Pause();
  m_state = Paused;
  if (MultiplayerClient* client = m_core->GetMultiplayerClient()) client->UpdateNarrationState(Paused);
  return true;
}

bool NarrationPlayer::ResumePlaying() {
  if (m_state != Paused) {
    LOG_ERROR("Must be paused to resume. Not resuming.");
    return false;
  }
  // A narration playing silently has no open track, and resuming it must still succeed.
  if (m_audioPlayer != nullptr && m_audioPlayer->IsOpen() && !m_audioPlayer->IsPlaying()) m_audioPlayer->Play();
  m_state = Playing;
  if (MultiplayerClient* client = m_core->GetMultiplayerClient()) client->UpdateNarrationState(Playing);
  return true;
}

// Also reached from Seek past the end and from TrimRemaining. The menu state is reset even when
// nothing is playing, before the state check.
bool NarrationPlayer::StopPlaying() {
  MultiplayerClient* client = m_core->GetMultiplayerClient();
  m_services->UpdateNarrationMenuState(0);
  if (client != nullptr) client->UpdateNarrationMenuState(0);
  if (m_state != Playing && m_state != Paused) {
    LOG_ERROR("NarrationPlayer is in wrong state to stop playing.");
    return false;
  }
  // Has to run before the clearing below: StoreRedub writes m_narrationFile to the library under
  // m_playingNarrationName.
  if (m_isRedubbingAudio) StoreRedub();
  if (m_audioPlayer != nullptr && m_audioPlayer->IsOpen()) DeleteAudioSideFile();
  m_playingNarrationName.clear();
  m_fadeOutSeconds = 0.0f;
  m_fadeInSeconds = 0.0f;
  m_narrationFile = NarrationFile();
  m_playingNarrationDuration = 0.0f;
  m_recording = NQ::FileHandle();
  m_hasAppliedViewerPosition = false;
  m_hasReplayedFrame = false;
  m_isThirdPerson = false;
  m_state = Idle;
  ForgetReplayedAnnotations();
  if (client != nullptr) {
    client->UpdateNarrationState(0);
    client->SetIsNarrationPlaying(false);
    client->UpdateUserAvatarInfo("", 0, true);
  }
  SupplementalFileManager* slides = m_core->GetSupplementalFileManager();
  // The slide is reset only after an ordinary playback. After a restore the scene that was reached
  // is meant to stay, and in presentation state 1 the slide stays as well.
  if (!m_isRestoringState) {
    if (slides != nullptr && m_services->GetPresentationState() != 1) slides->SetSlideIndex(-1, true);
  } else {
    CheckRestoredProjects();
  }
  if (VirtualDisplay* display = m_core->GetVirtualDisplay()) display->ResetPosition(false, true);
  // The state is Idle and the narration's data is gone by now, so the callback sees a player that
  // has finished.
  if (m_narrationStopCallback != nullptr) m_narrationStopCallback->PerformVoidCallback();
  return true;
}

// The managers held the narration's annotations; the world state it
// applied last is not to be taken over again, and each manager shows the
// user's stored ones.
void NarrationPlayer::ForgetReplayedAnnotations() {
  if (StateSync::WorldState* world = m_core->GetWorldState()) world->SetIsRemoteState(false);
  ReinjectProjectDatabases();
}

// The restore ends once the projects the restored state names are the open
// ones; until then the flag stays, and opening them goes on with it.
void NarrationPlayer::CheckRestoredProjects() {
  // Without a world state both names stay empty, which matches only when no project is open.
  std::string opened;
  std::string attached;
  if (const StateSync::WorldState* world = m_core->GetWorldState()) {
    world->GetStateBuffer().ReadSection(StateBuffer::OpenedProject, opened);
    world->GetStateBuffer().ReadSection(StateBuffer::AttachedProject, attached);
    if (SupplementalFileManager* slides = m_core->GetSupplementalFileManager()) {
      if (!world->GetSupplementalImageName().empty()) {
        slides->SetDisplayImage("supplemental/" + world->GetSupplementalImageName());
      }
    }
  }
  const BaseProject* main = m_core->GetProject();
  const VoxelProject* other = m_core->GetAttachedProject();
  const std::string mainName = main != nullptr ? main->GetProjectName() : std::string();
  const std::string otherName = other != nullptr ? other->GetProjectName() : std::string();
  // Both names must match. With "Heart" recorded as opened and "\n" as attached, the restore ends
  // once Heart is open and nothing is attached.
  if (RestoredNameMatches(opened, mainName) && RestoredNameMatches(attached, otherName)) m_isRestoringState = false;
}

bool NarrationPlayer::RestoreState(const std::string& name) {
  // Set before Play because StopPlaying reads it to choose between resetting the slide and
  // checking the projects.
  m_isRestoringState = true;
  return Play(name);
}

bool NarrationPlayer::Seek(double seconds) {
  if (m_state != Playing && m_state != Paused) {
    LOG_ERROR("Narration is not in correct state for seeking.");
    return false;
  }
  if (seconds < 0.0) {
    seconds = 0.0;
  } else if (seconds >= m_playingNarrationDuration) {
    // The end itself counts as past the end: with a length of 60 seconds, seeking to 60 stops and
    // 59.9 still seeks. This comes before the version check, so a narration too old to seek can be
    // ended this way too.
    StopPlaying();
    Log(0, "Seeking to end of narration. Stopping narration.");
    return true;
  }
  const int version = m_narrationFile.header.formatVersion;
  if (version < kNarrationSeekVersion) {
    LOG_ERROR("Narration file with version %d does not support seeking.", version);
    return false;
  }
  // Jumps to the nearest earlier index entry, then replays the frames from there. With entries at
  // 0, 10 and 20, a seek to 17 restores the state of 10 and replays from its offset. The elapsed
  // time must hold the target before ReplayRecordedFrames runs.
  SeekToIndexEntry(seconds, version);
  m_elapsedSeconds = static_cast<float>(seconds);
  ReplayRecordedFrames();
  if (m_audioPlayer != nullptr && m_audioPlayer->IsOpen()) m_audioPlayer->Seek(seconds);
  if (m_hasSubtitles && ConfigManager::GetBoolVariable("enableSubtitles")) {
    // The target may lie before the current subtitle, so the search starts again from the first
    // one.
    m_subtitleEndTime = 0.0f;
    m_subtitleIndex = 0;
    AdvanceSubtitles(m_services->GetPresentationElapsedSeconds());
  }
  return true;
}

// The world state of the last index entry not after the time, or the
// recording's start when there is none.
void NarrationPlayer::SeekToIndexEntry(double seconds, int version) {
  const auto& index = m_narrationFile.narrationIndex;
  // An entry exactly at the requested time is used, since upper_bound finds the first key after
  // it.
  const auto after = index.upper_bound(seconds);
  const bool drawings = m_core->GetCurrentProject() != nullptr && version >= kNarrationDrawingsVersion;
  if (after == index.begin()) {
    if (drawings) {
      m_services->SetCurrentUserDrawings({});
      m_services->ClearMasks();
    }
    // Reached for a trimmed narration or one without an index. The frames before a cut were moved
    // to time 0, so reading from the beginning rebuilds the scene.
    m_recording.Seek(0);
    return;
  }
  const NarrationFile::NarrationIndexEntry& entry = std::prev(after)->second;
  if (StateSync::WorldState* world = m_core->GetWorldState()) {
    // The content is copied into the live world state and the entry stays as it was, so the same
    // entry can be used by later seeks.
    CopyWorldStateContent(entry.state, *world);
    world->SetIsRemoteState(true);
  }
  if (drawings) {
    m_services->SetCurrentUserDrawings(entry.drawingNodes);
    m_services->ClearMasks();
  }
  // The offset counts bytes in the recording and must fall on the start of a frame.
  // TrimmedRecording keeps frame sizes and order for this reason.
  m_recording.Seek(static_cast<size_t>(entry.fileOffset));
}
