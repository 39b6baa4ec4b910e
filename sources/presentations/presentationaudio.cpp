/*
 * Gathers the voice of every valid narration recording in one WaveWriter, then has it write the
 * file. Each recording is split into timed frames and each frame into typed items; the narrator's
 * blocks go to the writer, the rest is processed only to get past it. One scratch world state
 * serves all frames of a recording, and the next recording starts with a new one.
 */
#include "presentations/presentationaudio.h"

#include <string>
#include <vector>

#include "audio/wavewriter.h"
#include "narration/narratorvoiceitem.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "presentations/subtitlejob.h"
#include "statesync/istateprocessor.h"
#include "statesync/stateprocessorregister.h"
#include "statesync/worldstate.h"

bool PresentationAudio::Write(const PresentationFile& presentation, const boost::filesystem::path& path,
                              NQ::Location::Type location) {
  WaveWriter writer;
  writer.SetSampleRate(kVoiceSampleRate);
  writer.SetOutputPath(path, location);
  for (const PresentationFile::Narration& narration : presentation.narrations) {
    if (narration.narrationRecording.Valid()) CollectVoice(narration.narrationRecording, writer);
  }
  return writer.Write();
}

bool PresentationAudio::Export(const PresentationFile& presentation) {
  return Write(presentation, SubtitleJob::InputBase(presentation.header.title), NQ::Location::ProgramData);
}

void PresentationAudio::CollectVoice(const NQ::FileHandle& recording, WaveWriter& writer) {
  StateSync::WorldState scratch;
  scratch.ResetToDefaults();
  const size_t size = recording.GetSize();
  recording.Seek(0);
  std::vector<char> bytes;
  // A frame is an 8-byte time, a 4-byte length and that many bytes. In a 100-byte recording at
  // position 84 the header still fits (96), but a length above 4 ends the loop before the buffer
  // is sized from it.
  while (recording.Tell() + sizeof(double) + sizeof(uint32_t) <= size) {
    double time = 0.0;
    uint32_t length = 0;
    if (!recording.ReadDouble(time) || !recording.ReadUInt(length) || length > size - recording.Tell()) break;
    bytes.resize(length);
    if (length > 0 && !recording.Read(bytes.data(), length)) break;
    // The frame reads from `bytes`, which the next round resizes, so it must not outlive this
    // call.
    CollectFrame(NQ::FileHandle(new NQ::MemoryFileNoCopy(bytes.data(), length)), writer, scratch);
  }
  recording.Seek(0);
}

void PresentationAudio::CollectFrame(NQ::FileHandle frame, WaveWriter& writer, StateSync::WorldState& scratch) {
  const size_t size = frame.GetSize();
  try {
    while (frame.Tell() + sizeof(uint32_t) <= size) {
      const size_t start = frame.Tell();
      uint32_t type = 0;
      frame.ReadUInt(type);
      // Both readers below need the item's start; another user's voice falls through to its state
      // processor.
      frame.Seek(start);
      if (type == IStateProcessor::UserAudioBuffer && TakeNarratorBlock(frame, writer)) continue;
      StateProcessorRegister::ProcessState(&scratch, frame, false);
    }
  } catch (const std::exception& error) {
    // Samples already appended stay in the writer, and CollectVoice goes on with the next frame.
    LOG_WARNING("A narration frame cut short ends its voice: %s", error.what());
  }
}

bool PresentationAudio::TakeNarratorBlock(NQ::FileHandle& frame, WaveWriter& writer) {
  const std::optional<NarratorVoiceItem> item = NarratorVoiceItem::Take(frame, AudioBuffer::kBytes);
  if (!item) return false;
  writer.AppendSamples(item->samples.data(), static_cast<int>(item->samples.size()));
  return true;
}
