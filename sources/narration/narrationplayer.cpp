/*
 * Sets up and tears down the player and holds the helpers that its recording, playback and editing
 * share: the speed table, the library reader and the side-file writer. Questions about one library
 * narration go through ReadNarrationFile, which turns a missing or unreadable file into an empty
 * narration, so callers must allow for empty lists and a duration of 0 or -1. Speed changes pass
 * through SetNextTimeMultiplier, which keeps the multiplier, table index, open audio, menu and
 * host callback in step.
 */
#include "narration/narrationplayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "audio/audioplayer.h"
#include "audio/audiorecorder.h"
#include "capture/capturemanager.h"
#include "core.h"
#include "datalibraries/narrationfileio.h"
#include "datalibraries/narrationlibrary.h"
#include "misc/csharpcallback.h"
#include "narration/corenarrationservices.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqfilewritelock.h"

namespace {

// The speeds ChangePlaybackSpeed steps through; entry 2 is a new player's.
constexpr float kNarrationPlaybackSpeeds[] = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
// Must equal the table's length, since it bounds both the clamp in ChangePlaybackSpeed and the
// search in SetNextTimeMultiplier.
constexpr int32_t kNarrationSpeedCount = 6;

}  // namespace

NarrationPlayer::NarrationPlayer(Core* core) : NarrationPlayer(core, CoreNarrationServices(core)) {}

// Null services are replaced by the base NarrationServices, which is why m_services is used
// without null checks; m_core may stay null and is tested before use.
NarrationPlayer::NarrationPlayer(Core* core, std::unique_ptr<NarrationServices> services)
    : m_core(core),
      m_services(services != nullptr ? std::move(services) : std::make_unique<NarrationServices>()),
      m_audioBuffer(kVoiceBufferBytes, 0),
      m_audioRecorder(std::make_unique<AudioRecorder>()) {
  // Videos being captured hear the narration through the capture manager.
  CaptureManager* capture = m_core != nullptr ? m_core->GetCaptureManager() : nullptr;
  m_audioPlayer = std::make_unique<AudioPlayer>(capture);
}

NarrationPlayer::~NarrationPlayer() {
  if (m_state == Playing && m_audioPlayer != nullptr && m_audioPlayer->IsOpen()) DeleteAudioSideFile();
  // A conversion cut short leaves no half-made track behind.
  if (m_isConverting) {
    // The encoder is stopped first because DeleteWhenWritten removes the file only once nobody
    // writes it.
    if (m_audioRecorder->GetState() == AudioRecorder::Recording) m_audioRecorder->Stop();
    DeleteWhenWritten(SideFile(m_playingNarrationName, ".mp3"));
  }
}

int NarrationPlayer::GetNarrationFormatVersion() const {
  if (m_state == Playing || m_state == Paused) return m_narrationFile.header.formatVersion;
  return -1;
}

void NarrationPlayer::UpdateAudioBuffer(const int16_t* samples, int bytes, double time) {
  if (samples == nullptr || bytes <= 0) return;
  // The size is in bytes: 2708 bytes hold 1354 samples. A longer block is cut, and a shorter one
  // leaves the end of the previous block in the buffer.
  const size_t count = std::min(static_cast<size_t>(bytes), m_audioBuffer.size());
  std::memcpy(m_audioBuffer.data(), samples, count);
  // A block with an unchanged time refreshes the samples but does not raise the ready flag, so it
  // is not announced as a new one.
  if (time != m_audioBufferTime) {
    m_audioBufferTime = time;
    m_audioBufferReady = true;
  }
}

void NarrationPlayer::ResetAudioSource() {
  if (m_audioPlayer != nullptr) m_audioPlayer->ResetSource();
}

std::vector<float> NarrationPlayer::GetPlaybackSpeeds() {
  return std::vector<float>(std::begin(kNarrationPlaybackSpeeds), std::end(kNarrationPlaybackSpeeds));
}

void NarrationPlayer::ChangePlaybackSpeed(bool faster) {
  // From index 2 a slower step gives 1, speed 0.75; from index 5 a faster step clamps back to 5
  // and nothing is announced.
  const int32_t target = std::clamp(m_playbackSpeedIndex + (faster ? 1 : -1), 0, kNarrationSpeedCount - 1);
  if (target == m_playbackSpeedIndex) return;
  SetNextTimeMultiplier(kNarrationPlaybackSpeeds[target]);
  m_playbackSpeedIndex = target;
}

void NarrationPlayer::SetNextTimeMultiplier(float speed) {
  if (speed != m_timeMultiplier) {
    // An off-table speed such as 3.0 keeps this last index, 5, so a slower step from there goes to
    // 1.5 and a faster one does nothing. The match is exact, so 1.2499 is off the table too.
    m_playbackSpeedIndex = kNarrationSpeedCount - 1;
    for (int32_t i = 0; i < kNarrationSpeedCount; ++i) {
      if (kNarrationPlaybackSpeeds[i] == speed) {
        m_playbackSpeedIndex = i;
        break;
      }
    }
  }
  m_timeMultiplier = speed;
  if (m_audioPlayer != nullptr && m_audioPlayer->IsOpen()) m_audioPlayer->SetSpeed(speed);
  // The menu and the host are told even if the speed is unchanged, and only after the multiplier
  // is stored, so a callback that reads it gets the new value.
  m_services->UpdatePlaybackSpeed();
  PerformPlaybackSpeedCallback();
}

float NarrationPlayer::GetPlaybackPercentage() const {
  // An empty stream would divide by zero. The fraction counts bytes rather than seconds, so large
  // frames advance it faster than the clock.
  if (!m_recording.Valid() || m_recording.GetSize() == 0) return 0.0f;
  return static_cast<float>(m_recording.Tell()) / static_cast<float>(m_recording.GetSize());
}

std::string NarrationPlayer::GetCurrentRecordingName() const { return m_recording.GetPath().string(); }

int32_t NarrationPlayer::GetAudioSampleRate() const {
  return m_audioPlayer != nullptr ? m_audioPlayer->GetSampleRate() : 12000;
}

void NarrationPlayer::SetVolume(float gain) {
  if (m_audioPlayer != nullptr) m_audioPlayer->SetVolume(gain);
}

Raster NarrationPlayer::GetSeekThumbnail(float seconds) const {
  // With thumbnails at 1, 2 and 3 s, a request for 1.4 gives the one at 2; a request past 3 gives
  // an empty raster.
  const auto found = m_narrationFile.seekThumbnails.lower_bound(static_cast<double>(seconds));
  return found != m_narrationFile.seekThumbnails.end() ? found->second : Raster();
}

std::string NarrationPlayer::GetTimeStampFilename() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[100] = {};
  std::strftime(text, sizeof text - 1, "%Y-%m-%d_%H-%M-%S", &local);
  return text;
}

int32_t NarrationPlayer::GetSerializedSize(const std::string& text) { return static_cast<int32_t>(text.size()) + 4; }

int32_t NarrationPlayer::GetSerializedSize(const std::vector<std::string>& texts) {
  // The list has 4 bytes of its own besides the 4 of each text: {"ab", "c"} gives 4 + 6 + 5 = 15.
  int32_t size = 4;
  for (const std::string& text : texts) size += GetSerializedSize(text);
  return size;
}

void NarrationPlayer::PerformPlaybackSpeedCallback() {
  if (m_playbackSpeedCallback != nullptr) m_playbackSpeedCallback->PerformVoidCallback();
}

void NarrationPlayer::PerformVolumeCallback() {
  if (m_volumeCallback != nullptr) m_volumeCallback->PerformVoidCallback();
  m_services->RefreshConfigMenu();
  m_shouldUpdateVolumeSlider = {true, true};
}

std::vector<std::string> NarrationPlayer::GetRecordingNames() const {
  std::vector<std::string> names;
  const NarrationLibrary* library = m_core != nullptr ? m_core->GetNarrationLibrary() : nullptr;
  if (library == nullptr) return names;
  // The extension is dropped because ReadNarrationFile appends ".vqn" to the name it is given.
  for (const NarrationLibrary::path& file : library->GetFiles()) names.push_back(file.stem().string());
  return names;
}

std::vector<std::string> NarrationPlayer::GetRecordingRequiredProjects(const std::string& name) const {
  return ReadNarrationFile(name).projectNames;
}

std::vector<std::string> NarrationPlayer::GetRecordingRequiredSupplementalFiles(const std::string& name) const {
  return ReadNarrationFile(name).supplementaryFilePaths;
}

int32_t NarrationPlayer::GetRecordingDurationInt(const std::string& name) const {
  return ReadNarrationFile(name).narration.narrationDurationSeconds;
}

float NarrationPlayer::GetTrueRecordingDuration(const std::string& name) const {
  if (name == m_playingNarrationName) return m_playingNarrationDuration;
  return GetTrueRecordingDuration(ReadNarrationFile(name).narration.recording);
}

float NarrationPlayer::GetTrueRecordingDuration(const NQ::FileHandle& recording) {
  if (!recording.Valid()) {
    LOG_ERROR("Invalid narration file");
    return -1.0f;
  }
  const size_t kept = recording.Tell();
  const size_t size = recording.GetSize();
  double last = 0.0;
  size_t position = 0;
  // A frame is an 8-byte time, a 4-byte payload length and the payload, which is skipped unread: a
  // first frame with a length of 100 puts the next at 112. A tail shorter than 12 bytes ends the
  // scan.
  while (position + 12 <= size) {
    recording.Seek(position);
    double time = 0.0;
    uint32_t length = 0;
    if (!recording.ReadDouble(time) || !recording.ReadUInt(length)) break;
    // A frame cut short still counts: its time was recorded.
    last = time;
    position += 12 + static_cast<size_t>(length);
  }
  recording.Seek(kept);
  return static_cast<float>(last);
}

NarrationFile NarrationPlayer::ReadNarrationFile(const std::string& name) const {
  const std::string fileName = name + ".vqn";
  const NarrationLibrary* library = m_core != nullptr ? m_core->GetNarrationLibrary() : nullptr;
  if (library == nullptr || !library->HasFile(fileName)) {
    LOG_ERROR("Narration Library does not contain file '%s'", fileName.c_str());
    return NarrationFile();
  }
  NQ::FileHandle file = NQ::FileSystem::OpenFile(library->GetPathFromFilename(fileName), NQ::IFile::FILE_READ,
                                                 NQ::Location::ProgramData);
  if (!file.Valid()) {
    LOG_ERROR("Failed to open selected vqn file");
    return NarrationFile();
  }
  NarrationFile narration;
  try {
    NQSerialisation::ReadNarrationFile(file, narration);
  } catch (const std::exception& error) {
    // What was read before the exception is discarded, so callers get either a whole narration or
    // an empty one.
    LOG_ERROR("Narration '%s' could not be read: %s", name.c_str(), error.what());
    return NarrationFile();
  }
  if (narration.narration.recording.Valid()) narration.narration.recording.Seek(0);
  return narration;
}

std::string NarrationPlayer::SideFile(const std::string& name, const char* extension) const {
  return SanitisedFileName(name) + extension;
}

std::string NarrationPlayer::WriteFailure(const std::string& sideFile) {
  return NQ::FileSystem::GetAbsolutePath(sideFile, NQ::Location::UserMusic).string() + " could not be written";
}

bool NarrationPlayer::WriteSideFile(const std::string& sideFile, const NQ::FileHandle& content) {
  // The lock is taken before the file is opened and held until return, past the deletion of a
  // failed write, so whoever waits for it does not meet a half-written file.
  const NQ::FileWriteLock writing(NQ::FileSystem::GetAbsolutePath(sideFile, NQ::Location::UserMusic));
  NQ::FileHandle out = NQ::FileSystem::OpenFile(sideFile, NQ::IFile::FILE_WRITE, NQ::Location::UserMusic);
  if (!out.Valid()) return false;
  bool written = true;
  // Invalid or empty content leaves an empty file and counts as success.
  if (content.Valid() && content.GetSize() > 0) {
    std::vector<char> bytes(content.GetSize());
    const size_t position = content.Tell();
    content.Seek(0);
    written = content.Read(bytes.data(), bytes.size()) && out.Write(bytes.data(), bytes.size());
    // The source's read position is put back even when the copy failed, since the handle may be in
    // use elsewhere.
    content.Seek(position);
  }
  // Flush stands first so that it runs even after a failed write; buffered data may be refused by
  // the disk only at this point.
  written = out.Flush() && written;
  out.Close();
  if (written) return true;
  // Part of a sound would play as if it were all of it.
  NQ::FileSystem::Delete(sideFile, NQ::Location::UserMusic);
  LOG_ERROR("%s", WriteFailure(sideFile).c_str());
  return false;
}

void NarrationPlayer::DeleteAudioSideFile() {
  // The player lets go of the file before it is deleted. It is not tested for null here, so the
  // caller must have done so, as the destructor does.
  m_audioPlayer->Close();
  NQ::FileSystem::Delete(SideFile(m_playingNarrationName, ".audio"), NQ::Location::UserMusic);
}
