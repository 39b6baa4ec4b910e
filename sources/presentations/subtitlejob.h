#pragma once
// SubtitleJob: turns the recorded voice of a presentation into one subtitle
// file for the whole show, ProgramData "whisperTranscriptions/<title>
// Transcription.json": entries "0", "1" ... each with the "text" of a
// subtitle and the "end" of its time on the show's timeline.
//
// Presentations of format 4 and up: each narration's audio track goes to
// "whisperInput/<title><i>.mp3", is transcribed to
// "whisperTranscriptions/<title><i>Transcription.json" and deleted; the
// transcripts are then joined, each moved by the stored durations of the
// narrations before it, and deleted; the joined file is written beside the
// one an earlier run left and renamed over it once whole, so a job that
// cannot write it (logged with the file and the cause) fails and keeps the
// earlier subtitles. Older presentations keep the voice in
// their recordings: it is gathered into "whisperInput/<title>.wav"
// (PresentationAudio), which is transcribed whole and kept.
//
// A narration without audio, a failed transcription or an unreadable
// transcript is logged and makes the job fail; a failed transcription skips
// the join, so the transcripts made so far stay for a look. The title is
// reduced to one safe file-name component.
//
// Threads: Prepare on the calling thread, Run on a task-manager worker; the
// job owns its copy of the presentation and shares only files.
#include <memory>
#include <string>
#include <vector>

#include "datalibraries/presentationfile.h"

class WhisperRunner;

class SubtitleJob {
 public:
  // Without a runner every transcription fails.
  SubtitleJob(PresentationFile presentation, std::shared_ptr<WhisperRunner> runner);

  // Relative to ProgramData.
  static std::string InputBase(const std::string& title);
  static std::string JoinedFile(const std::string& title);

  // Makes the input folder and removes an earlier run's input file.
  void Prepare() const;
  // True when every step succeeded.
  bool Run() const;

 private:
  bool IsNew() const;
  std::string InputFile() const;
  // Writes the narrations' tracks and transcribes them; the transcripts'
  // paths go to `transcripts`.
  bool TranscribeNarrations(std::vector<std::string>& transcripts) const;
  bool WriteTrack(const PresentationFile::Narration& narration, const std::string& file) const;
  bool Join(const std::vector<std::string>& transcripts) const;
  bool TranscribeWholeVoice() const;
  bool Transcribe(const std::string& input, const std::string& transcript) const;

  PresentationFile m_presentation;
  std::shared_ptr<WhisperRunner> m_runner;
  std::string m_title;
};
