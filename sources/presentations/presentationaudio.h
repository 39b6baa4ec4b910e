#pragma once
// PresentationAudio: the narrator's voice of a whole presentation as one
// PCM wave file at 12000 Hz, for presentations whose narrations keep the
// voice inside their recordings (the voice items of user slot 0), so that
// the subtitles of such a show can be made from it.
//
// Every other item of a frame is handed to its state processor with a
// scratch world state (items carry no length of their own, so only their
// processors know where they end); the effect is thrown away. An item cut
// short ends its frame, and a frame cut short ends its recording.
//
// Threads: any; nothing is shared but the file written.
#include <cstdint>

#include <boost/filesystem/path.hpp>

#include "datalibraries/presentationfile.h"
#include "nqframework/nqfilesystem/nqlocation.h"

class WaveWriter;
namespace StateSync {
class WorldState;
}

class PresentationAudio {
 public:
  static constexpr uint32_t kVoiceSampleRate = 12000;

  // `path` without ".wav", which the file gets. False when there is no
  // voice or the file cannot be written.
  static bool Write(const PresentationFile& presentation, const boost::filesystem::path& path,
                    NQ::Location::Type location);
  // ProgramData "whisperInput/<title>.wav" (the title as one safe
  // file-name component).
  static bool Export(const PresentationFile& presentation);

 private:
  static void CollectVoice(const NQ::FileHandle& recording, WaveWriter& writer);
  static void CollectFrame(NQ::FileHandle frame, WaveWriter& writer, StateSync::WorldState& scratch);
  // At a voice item's start: takes the narrator's block (true) or leaves
  // another user's item where it starts (false).
  static bool TakeNarratorBlock(NQ::FileHandle& frame, WaveWriter& writer);
};
