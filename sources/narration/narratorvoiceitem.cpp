/*
 * Lifts the narrator's voice item out of a recorded frame, leaving the read position past the item
 * or, for another slot, back at its start.
 */
#include "narration/narratorvoiceitem.h"

#include <algorithm>

#include "nqframework/nqrecords/nqserialisation.h"

std::optional<NarratorVoiceItem> NarratorVoiceItem::Take(NQ::FileHandle& frame, size_t keptBytes) {
  const size_t start = frame.Tell();
  NQSerialisation::Serialiser in = NQSerialisation::Serialiser::ForReading(frame);
  uint32_t type = 0;
  uint32_t slot = 0;
  NQSerialisation::ReadUInt(in, type);
  NQSerialisation::ReadUInt(in, slot);
  if (slot != 0) {
    frame.Seek(start);
    return std::nullopt;
  }
  NarratorVoiceItem item;
  double time = 0.0;
  NQSerialisation::ReadDouble(in, time);
  NQSerialisation::ReadUInt(in, item.claimedBytes);
  // Bounds the claim by the bytes left, so a claim of 500 with 300 left gives 300.
  const size_t stored = std::min<size_t>(item.claimedBytes, frame.GetSize() - frame.Tell());
  item.samples.assign(keptBytes, 0);
  const size_t copied = std::min(stored, keptBytes);
  if (copied > 0) frame.Read(item.samples.data(), copied);
  // Skips the samples that were not kept: 300 stored and 200 copied move on another 100.
  frame.Seek(frame.Tell() + (stored - copied));
  return item;
}
