// The narration player's services beside playback: the presentation's
// subtitles and their step during playback, exporting a narration's audio
// track, the waveform and overlay of the playing audio, and rendering the
// playing narration to a video.
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "audio/mp3utils.h"
#include "configsettings/configmanager.h"
#include "datalibraries/narrationlibrary.h"
#include "foundation/countingpointmanager/countingexchange.h"
#include "misc/filehelpers/commentedjson.h"
#include "narration/narrationplayer.h"
#include "narration/videooutput.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

constexpr const char* kSubtitleFolder = "whisperTranscriptions";
constexpr const char* kSubtitleSuffix = "Transcription.json";
constexpr const char* kOverlayFile = "overlayed.wav";
// Past every show: no further entry is looked up until a seek.
constexpr float kNoMoreSubtitles = 2147483648.0f;
constexpr int kSubtitleWidthPixels = 2000;
const glm::vec2 kHeadsetSubtitlePlacement(0.0f, -0.35f);
const glm::vec2 kDesktopSubtitlePlacement(-0.15f, -0.45f);
constexpr int kMagnitudeWindow = 300;
// Tracks of this format and later are MP3 or WAV files of their own.
constexpr int kAudioExportVersion = 4;

bool HoldsBytes(const NQ::FileHandle& file) { return file.Valid() && file.GetSize() > 0; }

std::string HandleBytes(const NQ::FileHandle& file) {
  std::string bytes(file.GetSize(), '\0');
  file.Seek(0);
  if (!bytes.empty() && !file.Read(bytes.data(), bytes.size())) return {};
  return bytes;
}

std::string ProgramDataBytes(const std::string& relative) {
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(relative, NQ::IFile::FILE_READ, NQ::Location::ProgramData);
  return file.Valid() ? HandleBytes(file) : std::string();
}

// The entries "0", "1" ... up to the first that is missing or holds no
// numeric end; an entry's text that is not a string shows empty.
template <class Entry>
std::vector<Entry> SubtitleEntries(const Json::Value& root) {
  std::vector<Entry> entries;
  if (!root.isObject()) return entries;
  for (int k = 0;; ++k) {
    const Json::Value& entry = root[std::to_string(k)];
    if (!entry.isObject() || !entry["end"].isNumeric()) break;
    const Json::Value& text = entry["text"];
    entries.push_back({text.isString() ? text.asString() : std::string(), entry["end"].asFloat()});
  }
  return entries;
}

}  // namespace

std::string NarrationPlayer::SubtitleFileOf(const std::string& presentationPath) {
  const std::string file = NQ::FileSystem::path(presentationPath).filename().string();
  return std::string(kSubtitleFolder) + "/" + file.substr(0, file.find('.')) + kSubtitleSuffix;
}

void NarrationPlayer::LoadPresentationSubtitles() {
  const std::string relative = SubtitleFileOf(m_services->GetCurrentPresentationFilePath());
  m_hasSubtitles = NQ::FileSystem::IsFile(relative, NQ::Location::ProgramData);
  if (!m_hasSubtitles) return;
  const std::string bytes = ProgramDataBytes(relative);
  Json::Value root;
  std::string errors;
  if (!CommentedJson::Parse(bytes, root, errors)) {
    LOG_ERROR("We failed to properly process subtitles for the narration");
    m_hasSubtitles = false;
  } else {
    m_subtitles = SubtitleEntries<Subtitle>(root);
  }
  m_subtitleEndTime = 0.0f;
  m_subtitleIndex = 0;
}

void NarrationPlayer::ClearSubtitles() {
  m_subtitleEndTime = 0.0f;
  m_subtitleIndex = 0;
  m_hasSubtitles = false;
  m_subtitles.clear();
}

bool NarrationPlayer::AdvanceSubtitles(float now) {
  while (now > m_subtitleEndTime) {
    if (static_cast<size_t>(m_subtitleIndex) >= m_subtitles.size()) {
      m_subtitleEndTime = kNoMoreSubtitles;
      return false;
    }
    m_subtitleEndTime = m_subtitles[m_subtitleIndex++].end;
  }
  return true;
}

void NarrationPlayer::ShowDueSubtitle() {
  if (!m_hasSubtitles || !ConfigManager::GetBoolVariable("enableSubtitles")) return;
  // Subtitles belong to the show: its time, not the narration's.
  const float now = m_services->GetPresentationElapsedSeconds();
  // Once the entries are used up the last one is not shown again.
  if (!AdvanceSubtitles(now) || m_subtitleEndTime >= kNoMoreSubtitles) return;
  if (m_services->IsMessageShowing() || m_subtitleIndex < 1) return;
  const Subtitle& shown = m_subtitles[m_subtitleIndex - 1];
  // An end ages away shows as long as the HUD can count.
  const double durationMs = (static_cast<double>(m_subtitleEndTime) - now + 1.0) * 1000.0;
  const int shownMs = static_cast<int>(std::min(durationMs, static_cast<double>(std::numeric_limits<int>::max())));
  const glm::vec2 placement = m_services->IsHeadsetActive() ? kHeadsetSubtitlePlacement : kDesktopSubtitlePlacement;
  m_services->ShowPlacedText(m_services->WordWrap(shown.text, kSubtitleWidthPixels), shownMs, placement);
}

bool NarrationPlayer::ExportAudioTrack(const std::string& name, const std::string& folder) {
  const NarrationFile narration = ReadNarrationFile(name);
  // A narration the library does not have reads as an empty one.
  if (!HoldsBytes(narration.narration.recording)) {
    LOG_ERROR("Invalid narration file");
    return false;
  }
  if (narration.header.formatVersion < kAudioExportVersion) {
    LOG_ERROR("Exporting audio is not supported for old scenes");
    return false;
  }
  if (!HoldsBytes(narration.audioTrack)) {
    LOG_ERROR("The narration %s has no audio track to export", name.c_str());
    return false;
  }
  const std::string bytes = HandleBytes(narration.audioTrack);
  const char* extension = bytes.compare(0, 4, "RIFF") == 0 ? ".wav" : ".mp3";
  const NQ::FileSystem::path target = NQ::FileSystem::path(folder) / (SanitisedFileName(name) + extension);
  // Beside the target, renamed there once whole; a failure is logged.
  return CountingExchange::ExportTextFile(target.string(), bytes);
}

std::pair<float, std::vector<uint16_t>> NarrationPlayer::GetFrameMagnitudesOfPlayingScene() const {
  const std::string audio = SideFile(m_playingNarrationName, ".audio");
  return MP3Utils::GetAudioMagnitudes(NQ::FileSystem::GetAbsolutePath(audio, NQ::Location::UserMusic).string(),
                                      kMagnitudeWindow);
}

std::string NarrationPlayer::OverlayAudioTrackOnOpenNarration(const std::string& audioFile, float narrationWeight,
                                                              float overlayWeight) {
  const std::string output = NQ::FileSystem::GetAbsolutePath(kOverlayFile, NQ::Location::UserMusic).string();
  const std::string base =
      NQ::FileSystem::GetAbsolutePath(SideFile(m_playingNarrationName, ".audio"), NQ::Location::UserMusic).string();
  // A failed mix leaves whatever was at the output (an earlier mix, or
  // nothing): the audio playing now plays on.
  if (!MP3Utils::CombineAudioFiles(base, audioFile, output, narrationWeight, overlayWeight)) {
    LOG_ERROR("%s could not be mixed into the narration's audio; it plays on as it was", audioFile.c_str());
    return "";
  }
  TemporarilyReplacePlayingAudio(output);
  return output;
}

bool NarrationPlayer::RecordVideo() {
  const std::string base =
      NQ::FileSystem::GetAbsolutePath(SanitisedFileName(m_playingNarrationName), NQ::Location::UserVideos).string();
  return VideoOutput::StartCapture(m_core, VideoOutput::FreePath(base, "-"), GetAudioSampleRate());
}
