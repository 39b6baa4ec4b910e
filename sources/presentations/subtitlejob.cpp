/*
 * Transcribes a presentation's voice and leaves one subtitle file on a single timeline. Run picks
 * one of two paths by the format version: newer presentations go track by track through WriteTrack
 * and Transcribe and are merged by Join, older ones are exported as one recording whose transcript
 * is already the final file. The steps pass data through files named from the title and the
 * narration's index, so jobs for the same title must not run at the same time. Failures are logged
 * and come back as false.
 */
#include "presentations/subtitlejob.h"

#include <json/json.h>

#include <exception>
#include <memory>
#include <utility>

#include "datalibraries/libraryfile.h"
#include "datalibraries/narrationlibrary.h"
#include "foundation/voxels/autoannotation/voicetotext/whisperrunner.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "presentations/presentationaudio.h"

namespace {

constexpr const char* kInputFolder = "whisperInput";
constexpr const char* kTranscriptFolder = "whisperTranscriptions";
// For a title "Intro", the first narration's transcript is "Intro0Transcription.json" and the
// joined file "IntroTranscription.json".
constexpr const char* kTranscriptSuffix = "Transcription.json";
// Narrations of this format and later carry their audio as a track.
constexpr uint16_t kTrackVersion = 4;
constexpr auto kJobLocation = NQ::Location::ProgramData;

std::string ProgramDataPath(const std::string& relative) {
  return NQ::FileSystem::GetAbsolutePath(relative, kJobLocation).string();
}

// A file that cannot be opened or read gives an empty string, which ParseTranscript then rejects,
// so Join needs no separate check for it.
std::string TranscriptText(const std::string& relative) {
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(relative, NQ::IFile::FILE_READ, kJobLocation);
  if (!file.Valid()) return {};
  std::string bytes(file.GetSize(), '\0');
  if (!bytes.empty() && !file.Read(bytes.data(), bytes.size())) return {};
  return bytes;
}

bool ParseTranscript(const std::string& bytes, Json::Value& root) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &errors);
}

}  // namespace

// The title is read from m_presentation, since the parameter has been moved from by then. This
// relies on m_presentation being declared before m_title.
SubtitleJob::SubtitleJob(PresentationFile presentation, std::shared_ptr<WhisperRunner> runner)
    : m_presentation(std::move(presentation)),
      m_runner(std::move(runner)),
      m_title(SanitisedFileName(m_presentation.header.title)) {}

std::string SubtitleJob::InputBase(const std::string& title) {
  return std::string(kInputFolder) + "/" + SanitisedFileName(title);
}

std::string SubtitleJob::JoinedFile(const std::string& title) {
  return std::string(kTranscriptFolder) + "/" + SanitisedFileName(title) + kTranscriptSuffix;
}

// The whole field, so that a scrambled presentation counts as new.
bool SubtitleJob::IsNew() const { return m_presentation.header.formatVersion >= kTrackVersion; }

std::string SubtitleJob::InputFile() const { return InputBase(m_title) + (IsNew() ? ".mp3" : ".wav"); }

void SubtitleJob::Prepare() const {
  NQ::Storage::Current().CreateFolders(ProgramDataPath(kInputFolder));
  // Checked first, so that a first run does not try to delete a file that is not there.
  if (NQ::FileSystem::IsFile(InputFile(), kJobLocation)) NQ::FileSystem::Delete(InputFile(), kJobLocation);
}

bool SubtitleJob::Run() const {
  NQ::Storage::Current().CreateFolders(ProgramDataPath(kTranscriptFolder));
  if (!IsNew()) return TranscribeWholeVoice();
  std::vector<std::string> transcripts;
  if (!TranscribeNarrations(transcripts)) {
    LOG_ERROR("Whisper didn't generate subtitles from an mp3 for some reason");
    return false;
  }
  return Join(transcripts);
}

bool SubtitleJob::TranscribeNarrations(std::vector<std::string>& transcripts) const {
  bool ok = true;
  for (size_t i = 0; i < m_presentation.narrations.size(); ++i) {
    const std::string audio = InputBase(m_title) + std::to_string(i) + ".mp3";
    // WriteTrack stands before the && so that it runs for every narration, even after an earlier
    // one has failed; every missing track is then logged.
    ok = WriteTrack(m_presentation.narrations[i], audio) && ok;
    const std::string transcript = std::string(kTranscriptFolder) + "/" + m_title + std::to_string(i) + kTranscriptSuffix;
    // Added whether or not the transcription succeeds, so that entry i belongs to narration i;
    // Join looks up the durations by this index.
    transcripts.push_back(transcript);
    // Attempted without the track too: the runner reports its own failure.
    const bool transcribed = Transcribe(ProgramDataPath(audio), transcript);
    ok = ok && transcribed;
    // The track is only a work file for the runner and goes after a failure too.
    NQ::FileSystem::Delete(audio, kJobLocation);
  }
  return ok;
}

bool SubtitleJob::WriteTrack(const PresentationFile::Narration& narration, const std::string& file) const {
  const NQ::FileHandle& track = narration.narrationAudioTrack;
  // A stored narration without audio reads back with an empty track.
  if (!track.Valid() || track.GetSize() == 0) {
    LOG_ERROR("Audio recording for presentation named '%s' not found. Now playing silently.",
              m_presentation.header.title.c_str());
    return false;
  }
  std::string bytes(track.GetSize(), '\0');
  // The presentation's own handle is read here, and its position may not be at the start.
  track.Seek(0);
  if (!bytes.empty() && !track.Read(bytes.data(), bytes.size())) {
    LOG_ERROR("Failed to write the audio of narration '%s' for its subtitles: its track cannot be read",
              narration.narrationName.c_str());
    return false;
  }
  // A cut track would be transcribed as the whole narration.
  if (NQ::Storage::Current().WriteWholeFile(ProgramDataPath(file), bytes)) return true;
  LOG_ERROR("Failed to write the audio of narration '%s' for its subtitles: %s", narration.narrationName.c_str(),
            NQ::Storage::LastFailureText().c_str());
  return false;
}

// Merges the transcripts in narration order. An unreadable one adds no entries but does not stop
// the merge: the others are still written, and the result is false.
bool SubtitleJob::Join(const std::vector<std::string>& transcripts) const {
  bool ok = true;
  Json::Value root;
  int n = 0;
  float offset = 0.0f;
  for (size_t i = 0; i < transcripts.size(); ++i) {
    Json::Value transcript;
    if (!ParseTranscript(TranscriptText(transcripts[i]), transcript)) {
      LOG_ERROR("We failed to properly process subtitles for the narration");
      ok = false;
    }
    // The walk stops at the first missing entry.
    for (int k = 0; transcript.isObject() && transcript.isMember(std::to_string(k)); ++k) {
      // Read through a const reference, so that looking up a missing "end" gives a null value,
      // which ends the walk, instead of adding a member.
      const Json::Value& entry = transcript[std::to_string(k)];
      if (!entry.isObject() || !entry["end"].isNumeric()) break;
      // The numbering runs on across narrations: after three entries from the first, the second
      // one's "0" becomes "3".
      Json::Value& joined = root[std::to_string(n++)];
      joined["text"] = entry["text"];
      joined["end"] = entry["end"].asFloat() + offset;
    }
    NQ::FileSystem::Delete(transcripts[i], kJobLocation);
    // Added for a narration without subtitles too, so that later ones keep their place. With
    // durations of 10 and 5 seconds, an end of 2.5 in the second narration becomes 12.5, and the
    // third starts from 15.
    offset += static_cast<float>(m_presentation.narrations[i].narrationDurationSeconds);
  }
  const std::string text = Json::StyledWriter().write(root);
  // Written beside the subtitles an earlier run left and renamed over them
  // once whole: a failed write keeps those.
  const boost::filesystem::path joined = ProgramDataPath(JoinedFile(m_title));
  NQ::Storage::Current().CreateFolders(joined.parent_path());
  try {
    LibraryFile::WriteThroughTemporary(joined, NQ::Location::WorkingDir, [&text](const NQ::FileHandle& handle) {
      NQ::FileHandle out = handle;
      out.Write(text.data(), text.size());
    });
  } catch (const std::exception& error) {
    LOG_ERROR("Failed to write the subtitles of presentation '%s': %s", m_presentation.header.title.c_str(),
              error.what());
    return false;
  }
  return ok;
}

// The exported voice already covers the whole show, so its transcript needs no time offsets and
// goes straight to the joined file's place.
bool SubtitleJob::TranscribeWholeVoice() const {
  if (!PresentationAudio::Export(m_presentation)) {
    LOG_ERROR("Failed to export presentation audio");
    return false;
  }
  return Transcribe(ProgramDataPath(InputFile()), JoinedFile(m_title));
}

// The input path is absolute, while the transcript's is relative to ProgramData and is made
// absolute here.
bool SubtitleJob::Transcribe(const std::string& input, const std::string& transcript) const {
  return m_runner != nullptr && m_runner->TranscribeWithMediumModel(input, ProgramDataPath(transcript));
}
