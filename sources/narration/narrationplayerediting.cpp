// The narration player's edits of existing narrations: trimming a library
// narration to a time range, trimming the paused one at its position,
// replacing the audio track for good or for the playback, re-dubbing the
// voice over a playback, and the clean-up of the temporary audio files.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/audioplayer.h"
#include "audio/mp3utils.h"
#include "core.h"
#include "datalibraries/narrationlibrary.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "statesync/istateprocessor.h"
#include "statesync/stateprocessorregister.h"
#include "statesync/worldstate.h"

namespace {

// The first format whose index and thumbnails can follow a cut.
constexpr int kTrimmableFormat = 4;
// Formats up to this one keep the voice in the stream or lack the index
// whose offsets the new magnitudes must not move.
constexpr int kLastOldAudioFormat = 3;
constexpr int kWriterChecks = 301;
constexpr auto kWriterCheckPause = std::chrono::milliseconds(10);
// A voice frame: the item's type, slot, time and count, then the samples.
constexpr uint32_t kVoiceFrameBytes = 4 + 4 + 8 + 4 + NarrationPlayer::kVoiceBufferBytes;

NQ::FileHandle ReadSideFileIntoMemory(const std::string& sideFile) {
  NQ::FileHandle file = NQ::FileSystem::OpenFile(sideFile, NQ::IFile::FILE_READ, NQ::Location::UserMusic);
  if (!file.Valid()) return NQ::FileHandle();
  NQ::FileHandle copy = MemoryCopyOf(file);
  file.Close();
  return copy;
}

}  // namespace

void NarrationPlayer::DeleteWhenWritten(const std::string& sideFile) {
  const NQ::FileSystem::path absolute = NQ::FileSystem::GetAbsolutePath(sideFile, NQ::Location::UserMusic);
  for (int check = 0; check < kWriterChecks; ++check) {
    if (!NQ::FileSystem::IsBeingWritten(absolute)) {
      NQ::FileSystem::Delete(sideFile, NQ::Location::UserMusic);
      return;
    }
    std::this_thread::sleep_for(kWriterCheckPause);
  }
  LOG_WARNING("%s is still being written; it stays", absolute.string().c_str());
}

void NarrationPlayer::TrimNarration(const std::string& name, float start, float end) {
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  if (m_state != Idle || (client != nullptr && client->GetState() == MultiplayerClient::Connected)) {
    LOG_ERROR("Narration can only be trimmed when Idle");
    return;
  }
  m_narrationFile = ReadNarrationFile(name);
  const NQ::FileHandle old = m_narrationFile.narration.recording;
  if (!old.Valid() || old.GetSize() == 0) {
    LOG_ERROR("Narration could not be trimmed because it doesn't exist.");
    return;
  }
  if (m_narrationFile.header.formatVersion < kTrimmableFormat) {
    LOG_ERROR("Narration must be in new format to trim");
    return;
  }
  const float duration = GetTrueRecordingDuration(old);
  m_playingNarrationDuration = duration;
  const float s = std::clamp(start, 0.0f, duration);
  const float e = std::clamp(end, 0.0f, duration);
  if (s >= e) {
    LOG_ERROR("Narration must have positive duration. Not trimming.");
    return;
  }
  NarrationFile trimmed;
  trimmed.header.formatVersion = m_narrationFile.header.formatVersion;
  trimmed.header.minBuildNumber = m_narrationFile.header.minBuildNumber;
  trimmed.preview = m_narrationFile.preview;
  trimmed.projectNames = m_narrationFile.projectNames;
  trimmed.supplementaryFilePaths = m_narrationFile.supplementaryFilePaths;
  trimmed.audioTrack = TrimmedAudio(m_narrationFile, name, s, e);
  m_recording = old;
  trimmed.narration.recording = TrimmedRecording(s, e);
  trimmed.narration.narrationDurationSeconds = static_cast<int32_t>(std::trunc(std::trunc(e) - s));
  const auto moved = [s, duration](double key) { return std::clamp(key - s, 0.0, static_cast<double>(duration)); };
  for (const auto& [key, thumbnail] : m_narrationFile.seekThumbnails) {
    // The smallest old key that lands on a new one stays.
    if (s <= key + 1.0 && key - 1.0 <= e) trimmed.seekThumbnails.emplace(moved(key), thumbnail);
  }
  for (const auto& [key, entry] : m_narrationFile.narrationIndex) {
    if (s <= key && key <= e) trimmed.narrationIndex[moved(key)] = entry;
  }
  m_recording = NQ::FileHandle();
  if (NarrationLibrary* library = m_core->GetNarrationLibrary()) library->UpdateNarrationFile(trimmed, name);
  m_narrationFile = NarrationFile();
}

// The audio track cut to [start, end]; the old one when the cut fails, none
// without one.
NQ::FileHandle NarrationPlayer::TrimmedAudio(const NarrationFile& narration, const std::string& name, float start,
                                             float end) {
  const NQ::FileHandle& audio = narration.audioTrack;
  if (!audio.Valid() || audio.GetSize() == 0) return NewEmbeddedFile();
  const std::string whole = SideFile(name, ".audio");
  const std::string cut = SideFile(name, ".wav");
  WriteSideFile(whole, audio);
  const std::string input = NQ::FileSystem::GetAbsolutePath(whole, NQ::Location::UserMusic).string();
  const std::string output = NQ::FileSystem::GetAbsolutePath(cut, NQ::Location::UserMusic).string();
  NQ::FileHandle result = audio;
  NQ::FileHandle trimmed;
  if (MP3Utils::TrimAudioFile(input, start, end, output)) trimmed = ReadSideFileIntoMemory(cut);
  if (trimmed.Valid()) {
    result = trimmed;
  } else {
    LOG_ERROR("Failed to trim audio file. Including untrimmed audio file.");
  }
  DeleteWhenWritten(whole);
  DeleteWhenWritten(cut);
  return result;
}

// Frames up to `end`; those before `start` at time 0 so that replaying
// them rebuilds the scene at the cut. Sizes and order stay, so every offset
// up to the cut stays valid.
NQ::FileHandle NarrationPlayer::TrimmedRecording(float start, float end) {
  m_convertedRecording = NQ::FileHandle(new NQ::MemoryFileAppenable());
  NQSerialisation::Serialiser out = NQSerialisation::Serialiser::ForWriting(m_convertedRecording);
  const size_t size = m_recording.GetSize();
  m_recording.Seek(0);
  double time = 0.0;
  uint32_t length = 0;
  while (m_recording.Tell() < size && m_recording.ReadDouble(time) && m_recording.ReadUInt(length) &&
         length <= size - m_recording.Tell() && time <= static_cast<double>(end)) {
    m_packetBuffer.resize(length);
    if (length > 0) m_recording.Read(m_packetBuffer.data(), length);
    NQSerialisation::WriteDouble(out, std::max(time - static_cast<double>(start), 0.0));
    NQSerialisation::WriteUInt(out, length);
    if (length > 0) m_convertedRecording.Write(m_packetBuffer.data(), length);
  }
  m_convertedRecording.Seek(0);
  return m_convertedRecording;
}

bool NarrationPlayer::TrimRemaining() {
  if (m_state != Paused) {
    LOG_ERROR("Must be paused to trim narration. Not trimming.");
    return false;
  }
  const size_t kept = m_recording.Tell();
  NQ::FileHandle cut(new NQ::MemoryFileAppenable(), m_playingNarrationName);
  std::vector<char> bytes(kept);
  m_recording.Seek(0);
  if (kept > 0 && (!m_recording.Read(bytes.data(), kept) || !cut.Write(bytes.data(), kept))) {
    LOG_ERROR("The narration %s could not be cut", m_playingNarrationName.c_str());
    m_recording.Seek(kept);
    return false;
  }
  cut.Seek(0);
  m_recording = cut;
  m_narrationFile.narration.recording = cut;
  m_narrationFile.narration.narrationDurationSeconds = static_cast<int32_t>(m_elapsedSeconds);
  if (NarrationLibrary* library = m_core->GetNarrationLibrary()) {
    library->UpdateNarrationFile(m_narrationFile, m_playingNarrationName);
  }
  StopPlaying();
  m_areMenusDirty = {true, true};
  return true;
}

void NarrationPlayer::ReplaceAudioTrack(const std::string& name, const std::string& path) {
  NarrationFile narration = ReadNarrationFile(name);
  if (!narration.narration.recording.Valid() || narration.narration.recording.GetSize() == 0) {
    LOG_ERROR("Invalid narration file");
    return;
  }
  if (narration.header.formatVersion <= kLastOldAudioFormat) {
    LOG_ERROR("Replacing audio is not supported for old scenes");
    return;
  }
  NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) {
    LOG_ERROR("The audio file %s cannot be read", path.c_str());
    return;
  }
  narration.audioTrack = MemoryCopyOf(file);
  file.Close();
  // A track no sound can be read from would play silent under a silent
  // waveform.
  if (!ReplaceVoiceMagnitudes(narration.narration.recording, path)) {
    LOG_ERROR("The audio file %s holds no sound that can be read; the narration's track is left as it was",
              path.c_str());
    return;
  }
  if (NarrationLibrary* library = m_core->GetNarrationLibrary()) library->UpdateNarrationFile(narration, name);
}

void NarrationPlayer::TemporarilyReplacePlayingAudio(const std::string& path) {
  m_audioPlayer->Close();
  m_shownAudioFailure = false;
  m_audioPlayer->Open(path.c_str());
  m_audioPlayer->Seek(static_cast<double>(m_elapsedSeconds));
  ReplaceVoiceMagnitudes(m_narrationFile.narration.recording, path);
  if (m_state == Playing) m_audioPlayer->Play();
}

void NarrationPlayer::RestoreOriginalPlayingAudio() {
  const std::string sideFile = SideFile(m_playingNarrationName, ".audio");
  TemporarilyReplacePlayingAudio(NQ::FileSystem::GetAbsolutePath(sideFile, NQ::Location::UserMusic).string());
}

void NarrationPlayer::SetIsRedubbingAudio(bool redubbing) {
  if (redubbing) m_redubRecording = NQ::FileHandle(new NQ::MemoryFileAppenable(), m_recordingName);
  m_isRedubbingAudio = redubbing;
}

// The frame goes to the re-dub stream without its voice items; a new
// microphone block follows as a voice frame of its own.
void NarrationPlayer::RedubAudioBuffer(NQ::FileHandle frame, NQ::FileHandle redub, double time) {
  if (!redub.Valid()) return;
  StateSync::WorldState* world = m_core->GetWorldState();
  const NQ::FileHandle kept = KeptItems(frame, [world](uint32_t type, NQ::FileHandle& item) {
    if (type != IStateProcessor::UserAudioBuffer) return false;
    if (world != nullptr) {
      StateProcessorRegister::ProcessState(world, item, false);
    } else {
      item.Seek(item.GetSize());
    }
    return true;
  });
  NQSerialisation::Serialiser out = NQSerialisation::Serialiser::ForWriting(redub);
  // A frame that held only voice items is left out; one that mixed them
  // with others is written with its new size.
  if (kept.GetSize() > 0) {
    NQSerialisation::WriteDouble(out, time);
    NQSerialisation::WriteUInt(out, static_cast<uint32_t>(kept.GetSize()));
    redub.Write(kept.GetPointerConst(), kept.GetSize());
  }
  if (!m_audioBufferReady) return;
  NQSerialisation::WriteDouble(out, time);
  NQSerialisation::WriteUInt(out, kVoiceFrameBytes);
  NQSerialisation::WriteUInt(out, IStateProcessor::UserAudioBuffer);
  NQSerialisation::WriteUInt(out, 0);
  NQSerialisation::WriteDouble(out, time);
  NQSerialisation::WriteUInt(out, static_cast<uint32_t>(kVoiceBufferBytes));
  redub.Write(reinterpret_cast<const char*>(m_audioBuffer.data()), kVoiceBufferBytes);
  m_audioBufferReady = false;
}

// The re-dubbed stream becomes the narration's recording, in the library too.
void NarrationPlayer::StoreRedub() {
  m_redubRecording.Seek(0);
  m_recording = m_redubRecording;
  m_narrationFile.narration.recording = m_redubRecording;
  if (NarrationLibrary* library = m_core->GetNarrationLibrary()) {
    library->UpdateNarrationFile(m_narrationFile, m_playingNarrationName);
  }
  m_isRedubbingAudio = false;
}
