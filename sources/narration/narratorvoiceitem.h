#pragma once
// The narrator's voice items inside a recorded frame: an item of type
// UserAudioBuffer whose slot is 0 (the narrator), then its time, the byte
// count it claims and that many sample bytes. Old narration formats keep
// the voice this way; conversions and subtitle exports take it out.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "nqframework/nqfilesystem/nqfilehandle.h"

struct NarratorVoiceItem {
  // What the item says it holds.
  uint32_t claimedBytes = 0;
  // `keptBytes` bytes: the item's samples, zero-filled or cut to that size.
  std::vector<char> samples;

  // At a voice item's start: the narrator's item, consumed whole (a count
  // past the frame's end stops at the end); another user's item is left
  // where it starts and gives nothing.
  static std::optional<NarratorVoiceItem> Take(NQ::FileHandle& frame, size_t keptBytes);
};
