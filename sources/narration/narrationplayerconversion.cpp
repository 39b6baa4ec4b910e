// The narration player's conversion of old narration formats: the replay
// one recorded second per step in the real scene, the new stream without
// the narrator's embedded voice, the index entries and seek thumbnails it
// gathers, the MP3 track, and the write-back into the library or the
// presentation.
#include <algorithm>
#include <cstring>

#include "audio/audioplayer.h"
#include "audio/audiorecorder.h"
#include "core.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/statepacketcopy.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "narration/narratorvoiceitem.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "projectfileio/projectfiles.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/istateprocessor.h"
#include "statesync/stateprocessorregister.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using ConversionRecord = StateSync::GlobalStateRecord;

constexpr int kConvertedFormat = 5;
// Formats 2 to 4 carry their audio track; format 1 carries the voice in
// the stream.
constexpr int kSeparateAudioFormat = 2;
// The recorder's selector for an ".mp3" file.
constexpr int kConvertedVoiceMp3 = 2;
constexpr float kConversionStartSeconds = 0.1f;
constexpr float kConversionStepSeconds = 1.0f;
constexpr int32_t kConversionIndexPeriod = 3;
constexpr float kConversionThirdPersonDistance = 0.05f;
// The texture a volume shows before its first block arrives.
const glm::ivec3 kPlaceholderBlock(4, 4, 4);

bool NamesAProject(const std::string& name) { return !name.empty() && name != "\n"; }

// Embedded voice was captured at 12 kHz; the recorder writes its samples
// as 48 kHz, so each is widened fourfold, linearly, to keep pitch and length.
constexpr int kVoiceWidening = 4;

std::vector<int16_t> VoiceAtRecorderRate(const std::vector<char>& buffer) {
  std::vector<int16_t> voice(buffer.size() / sizeof(int16_t));
  std::memcpy(voice.data(), buffer.data(), voice.size() * sizeof(int16_t));
  std::vector<int16_t> widened(voice.size() * kVoiceWidening);
  for (size_t i = 0; i < voice.size(); ++i) {
    const int32_t from = voice[i];
    const int32_t to = i + 1 < voice.size() ? voice[i + 1] : voice[i];
    for (int step = 0; step < kVoiceWidening; ++step) {
      widened[i * kVoiceWidening + step] = static_cast<int16_t>(from + (to - from) * step / kVoiceWidening);
    }
  }
  return widened;
}

// The scene is drawn from the project once its first block is in, or
// when its blocks are no bigger than the placeholder.
bool ProjectShowsBlocks(VoxelProject& project) {
  const glm::ivec3 block = project.GetProjectFile().GetBlockSize();
  if (block == glm::ivec3(0) || block == kPlaceholderBlock) return true;
  const VolumeTexture* root = project.GetOctree()->GetNodeByID(0);
  return root != nullptr && root->GetSize() != kPlaceholderBlock;
}

}  // namespace

bool NarrationPlayer::ConvertNarrationToNewFormat(const std::string& name) {
  if (m_services->GetPresentationState() == 1) {
    LOG_ERROR("Unable to play scene because a narration is playing.");
    return false;
  }
  if (!MakeRoomForConversion()) return false;
  m_narrationFile = ReadNarrationFile(name);
  m_recording = m_narrationFile.narration.recording;
  // A narration the library could not give has no format version.
  if (!m_recording.Valid() || m_narrationFile.header.formatVersion == 0) {
    LOG_ERROR("Corrupted scene file.");
    return false;
  }
  if (m_narrationFile.header.formatVersion >= kConvertedFormat) {
    LOG_WARNING("Scene '%s' is already in new format.", name.c_str());
    return false;
  }
  ReleasePausedAudio();
  m_playingNarrationName = name;
  m_playingNarrationDuration = GetTrueRecordingDuration(m_recording);
  StartConversion(m_narrationFile.header.formatVersion, m_narrationFile.audioTrack);
  return true;
}

bool NarrationPlayer::ConvertPresentationNarrationToNewFormat(const PresentationFile::Narration& narration) {
  if (!MakeRoomForConversion()) return false;
  m_preview = narration.narrationThumbnail;
  m_recording = narration.narrationRecording;
  if (!m_recording.Valid()) {
    LOG_ERROR("Corrupted scene file.");
    return false;
  }
  m_recording.Seek(0);
  m_narrationFile = NarrationFile();
  m_narrationFile.header.formatVersion = narration.narrationFormatVersion;
  m_narrationFile.narration.recording = m_recording;
  m_narrationFile.audioTrack = narration.narrationAudioTrack;
  ReleasePausedAudio();
  m_playingNarrationName = narration.narrationName;
  m_recordedDurationSeconds = narration.narrationDurationSeconds;
  m_playingNarrationDuration = GetTrueRecordingDuration(m_recording);
  StartConversion(narration.narrationFormatVersion, narration.narrationAudioTrack);
  return true;
}

// A running playback stops; a paused one is replaced.
bool NarrationPlayer::MakeRoomForConversion() {
  if (m_state == Recording) {
    LOG_ERROR("NarrationPlayer is in wrong state for playing.");
    return false;
  }
  if (m_state == Playing) StopPlaying();
  return true;
}

// The paused playback's audio, which the conversion replaces.
void NarrationPlayer::ReleasePausedAudio() {
  if (m_audioPlayer != nullptr && m_audioPlayer->IsOpen()) DeleteAudioSideFile();
}

void NarrationPlayer::StartConversion(int formatVersion, const NQ::FileHandle& audioTrack) {
  m_convertedRecording = NQ::FileHandle(new NQ::MemoryFileAppenable(), m_playingNarrationName);
  m_narrationIndex.clear();
  m_seekThumbnails.clear();
  m_conversionSteps = 0;
  m_loggedLongVoiceItem = false;
  m_narratorVoiceTaken = false;
  // A separate track goes over as it is: a copy through the music folder
  // could only lose it. The voice inside a format-1 stream becomes an MP3
  // there.
  m_convertedAudio = formatVersion >= kSeparateAudioFormat ? audioTrack : NQ::FileHandle();
  m_isEncodingVoice = false;
  if (formatVersion < kSeparateAudioFormat) {
    const std::string base = SideFile(m_playingNarrationName, "");
    // Opening the file makes the music folder; the recorder writes it anew.
    NQ::FileSystem::OpenFile(base + ".mp3", NQ::IFile::FILE_WRITE, NQ::Location::UserMusic).Close();
    m_isEncodingVoice = m_audioRecorder->Start(
        NQ::FileSystem::GetAbsolutePath(base, NQ::Location::UserMusic).string(), kConvertedVoiceMp3);
  }
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  StateSync::WorldState* world = m_core->GetWorldState();
  if (world != nullptr && (client == nullptr || client->GetState() != MultiplayerClient::Connected)) {
    world->ResetToDefaults();
  }
  m_hasAppliedViewerPosition = false;
  m_hasReplayedFrame = false;
  m_lastViewerPosition = glm::vec3(0.0f);
  m_state = Playing;
  m_elapsedSeconds = kConversionStartSeconds;
  m_isConverting = true;
}

// A step waits while the scene is being placed, and while the project the
// replay opened is still loading its first blocks.
bool NarrationPlayer::ConversionWaitsForScene() const {
  if (m_core->GetProject() != nullptr && MeshPlacementPending()) return true;
  const StateSync::WorldState* world = m_core->GetWorldState();
  if (world == nullptr) return false;
  std::string name;
  world->GetStateBuffer().ReadSection(StateBuffer::OpenedProject, name);
  if (!NamesAProject(name)) return false;
  VoxelProject* current = m_core->GetCurrentProject();
  if (current != nullptr && ProjectShowsBlocks(*current)) return false;
  const VolumeLibrary* volumes = m_core->GetVolumeLibrary();
  return volumes != nullptr && volumes->HasEntry(name) && ProjectIO::IsAProjectFile(volumes->GetEntry(name).path);
}

void NarrationPlayer::ConvertStep() {
  ++m_conversionSteps;
  if (!ConvertDueFrame()) {
    if (m_services->GetPresentationState() == 2) {
      FinishPresentationConversion();
    } else {
      FinishConversion();
    }
    m_conversionSteps = 0;
    return;
  }
  RenderConversionStep();
}

// Copies every frame due by the clock; false once the old stream is used up.
bool NarrationPlayer::ConvertDueFrame() {
  const size_t size = m_recording.GetSize();
  while (m_recording.Tell() < size) {
    const size_t start = m_recording.Tell();
    double time = 0.0;
    uint32_t length = 0;
    if (!m_recording.ReadDouble(time) || !m_recording.ReadUInt(length) ||
        length > size - m_recording.Tell()) {
      LOG_WARNING("The narration %s ends in a frame cut short at byte %zu", m_playingNarrationName.c_str(), start);
      m_recording.Seek(size);
      return false;
    }
    if (time > static_cast<double>(m_elapsedSeconds)) {
      m_recording.Seek(start);
      return true;
    }
    m_packetBuffer.resize(length);
    if (length > 0) m_recording.Read(m_packetBuffer.data(), length);
    const NQ::FileHandle frame(new NQ::MemoryFileNoCopy(m_packetBuffer.data(), length));
    const NQ::FileHandle kept =
        KeptItems(frame, [this](uint32_t type, NQ::FileHandle& item) {
          return type == IStateProcessor::UserAudioBuffer && TakeNarratorVoice(item);
        });
    // A frame that held nothing but the narrator's voice is left out.
    if (kept.GetSize() == 0) continue;
    NQSerialisation::Serialiser out = NQSerialisation::Serialiser::ForWriting(m_convertedRecording);
    NQSerialisation::WriteDouble(out, time);
    NQSerialisation::WriteUInt(out, static_cast<uint32_t>(kept.GetSize()));
    m_convertedRecording.Write(kept.GetPointerConst(), kept.GetSize());
  }
  return false;
}

// At a voice item's start: the narrator's voice (slot 0) goes to the MP3
// encoder and is consumed; another user's voice is left to be copied.
bool NarrationPlayer::TakeNarratorVoice(NQ::FileHandle& frame) {
  const std::optional<NarratorVoiceItem> item = NarratorVoiceItem::Take(frame, kVoiceBufferBytes);
  if (!item) return false;
  if (item->claimedBytes > static_cast<uint32_t>(kVoiceBufferBytes) && !m_loggedLongVoiceItem) {
    LOG_WARNING("A voice item of %u bytes in narration %s is cut to %d bytes", item->claimedBytes,
                m_playingNarrationName.c_str(), kVoiceBufferBytes);
    m_loggedLongVoiceItem = true;
  }
  m_narratorVoiceTaken = true;
  if (m_isEncodingVoice) {
    const std::vector<int16_t> voice = VoiceAtRecorderRate(item->samples);
    m_audioRecorder->EncodeSamples(voice.data(), static_cast<int>(voice.size() * sizeof(int16_t)));
  }
  return true;
}

NQ::FileHandle NarrationPlayer::KeptItems(NQ::FileHandle frame,
                                          const std::function<bool(uint32_t, NQ::FileHandle&)>& take) {
  NQ::FileHandle kept(new NQ::MemoryFileAppenable());
  StateSync::WorldState* world = m_core->GetWorldState();
  StateSync::WorldState scratch;
  if (world == nullptr) {
    scratch.ResetToDefaults();
    world = &scratch;
  }
  frame.Seek(0);
  const size_t size = frame.GetSize();
  while (frame.Tell() + sizeof(uint32_t) <= size) {
    const size_t offset = frame.Tell();
    uint32_t type = 0;
    std::memcpy(&type, frame.GetPointerConst() + offset, sizeof type);
    try {
      if (take(type, frame)) continue;
      CopyStatePacket(frame, kept, offset, world);
    } catch (const std::exception& error) {
      LOG_ERROR("Narration frame cut short: %s", error.what());
      break;
    }
    if (type == IStateProcessor::DrawingPoints && m_core->GetCurrentProject() != nullptr) {
      m_services->ReceiveWorldStateDrawings();
    }
  }
  world->SetIsRemoteState(true);
  frame.Seek(0);
  kept.Seek(0);
  return kept;
}

// Puts the camera where the narrator looked from, then records the moment
// in the index (every third step) and as a seek thumbnail.
void NarrationPlayer::RenderConversionStep() {
  if (const StateSync::WorldState* world = m_core->GetWorldState()) {
    const glm::vec3 viewer = world->GetField<glm::vec3>(ConversionRecord::NarrationViewerPosition);
    const glm::mat4 head = world->GetField<glm::mat4>(ConversionRecord::HeadTransform);
    if (!m_hasAppliedViewerPosition || viewer != m_lastViewerPosition) {
      m_isThirdPerson = glm::length(glm::vec3(head[3]) - viewer) > kConversionThirdPersonDistance;
      m_lastViewerPosition = viewer;
      m_hasAppliedViewerPosition = true;
    }
    glm::vec3 position = glm::vec3(head[3]);
    glm::vec3 direction = -glm::vec3(head[2]);
    if (m_isThirdPerson) {
      position = viewer;
      direction = world->GetField<glm::vec3>(ConversionRecord::NarrationViewerLookDirection);
    }
    if (direction == glm::vec3(0.0f) && m_core->GetCamera() != nullptr) direction = m_core->GetCamera()->GetDirection();
    PlaceDesktopViewer(position, direction);
    if (VirtualDisplay* display = m_core->GetVirtualDisplay()) display->ResetPosition(false, true);
  }
  if (m_conversionSteps % kConversionIndexPeriod == 0) {
    m_narrationIndex[static_cast<double>(m_elapsedSeconds)] = MakeIndexEntry(m_convertedRecording.Tell(), false);
  }
  RequestSeekThumbnailAt(static_cast<double>(m_elapsedSeconds));
  m_elapsedSeconds += kConversionStepSeconds;
}

// The new audio track: a separate one as it was, or the MP3 made of the
// narrator's voice, in memory (its side file goes). Empty when that MP3
// could not be made whole.
NQ::FileHandle NarrationPlayer::TakeConvertedAudio() {
  if (m_convertedAudio.Valid()) return m_convertedAudio;
  NQ::FileHandle audio = NewEmbeddedFile();
  if (!m_isEncodingVoice) return audio;
  m_isEncodingVoice = false;
  const bool whole = m_audioRecorder->Stop();
  const std::string sideFile = SideFile(m_playingNarrationName, ".mp3");
  NQ::FileHandle file = NQ::FileSystem::OpenFile(sideFile, NQ::IFile::FILE_READ, NQ::Location::UserMusic);
  if (whole && file.Valid()) {
    try {
      audio = MemoryCopyOf(file);
    } catch (const std::exception& error) {
      LOG_ERROR("The converted audio of %s is lost: %s", m_playingNarrationName.c_str(), error.what());
    }
    file.Close();
  }
  DeleteWhenWritten(sideFile);
  return audio;
}

// A converted narration replaces the old one, whose stream alone holds a
// format-1 narrator's voice: without a track made of it, it would be gone.
bool NarrationPlayer::KeepsNarratorVoice(const NQ::FileHandle& audio) const {
  if (!m_narratorVoiceTaken || (audio.Valid() && audio.GetSize() > 0)) return true;
  LOG_ERROR("The narration %s was not converted: its narrator's voice could not be made an audio track; it stays as "
            "it was",
            m_playingNarrationName.c_str());
  return false;
}

void NarrationPlayer::FinishConversion() {
  NarrationFile converted;
  converted.header.formatVersion = kConvertedFormat;
  converted.header.minBuildNumber = m_narrationFile.header.minBuildNumber;
  converted.preview = m_narrationFile.preview;
  converted.projectNames = m_narrationFile.projectNames;
  converted.supplementaryFilePaths = m_narrationFile.supplementaryFilePaths;
  converted.narration.narrationDurationSeconds = m_narrationFile.narration.narrationDurationSeconds;
  converted.audioTrack = TakeConvertedAudio();
  if (!KeepsNarratorVoice(converted.audioTrack)) {
    EndConversion();
    return;
  }
  m_convertedRecording.Seek(0);
  converted.narration.recording = m_convertedRecording;
  converted.narrationIndex = m_narrationIndex;
  converted.seekThumbnails = m_seekThumbnails;
  if (NarrationLibrary* library = m_core->GetNarrationLibrary()) {
    library->UpdateNarrationFile(converted, m_playingNarrationName);
  }
  EndConversion();
}

void NarrationPlayer::FinishPresentationConversion() {
  PresentationFile::Narration converted;
  converted.narrationName = m_playingNarrationName;
  converted.narrationDurationSeconds = m_recordedDurationSeconds;
  converted.narrationAudioTrack = TakeConvertedAudio();
  if (!KeepsNarratorVoice(converted.narrationAudioTrack)) {
    EndConversion();
    return;
  }
  converted.narrationIndex = m_narrationIndex;
  converted.narrationFormatVersion = kConvertedFormat;
  converted.seekThumbnails = m_seekThumbnails;
  m_convertedRecording.Seek(0);
  converted.narrationRecording = m_convertedRecording;
  converted.narrationThumbnail = m_preview;
  m_services->UpdateCurrentPresentationNarration(converted);
  EndConversion();
}

void NarrationPlayer::EndConversion() {
  m_state = Idle;
  ForgetReplayedAnnotations();
  m_isConverting = false;
  m_recording = NQ::FileHandle();
  m_convertedAudio = NQ::FileHandle();
  m_narrationFile = NarrationFile();
  m_playingNarrationName.clear();
  m_playingNarrationDuration = 0.0f;
  m_elapsedSeconds = 0.0f;
  m_areMenusDirty = {true, true};
}
