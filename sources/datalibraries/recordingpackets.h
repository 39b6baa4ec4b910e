#pragma once
// The packets of a narration's recording stream, one at a time: each is a
// float64 time, a uint32 payload length and the payload, a run of state
// items (uint32 type, then a value whose extent only the item's state
// processor knows).
//
// Each payload is read whole into a buffer of its own and offered through a
// no-copy view, so that the state processors never move the recording. A
// packet whose header or payload runs past the end of the stream ends the
// walk (logged once, with the recording's path): nothing of it is
// allocated, and what came before stays usable. Items whose extent is
// wanted are applied to a scratch world state reset to the default scene.
//
// Threads: one walker per recording, on one thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "statesync/worldstate.h"

class RecordingPackets {
 public:
  // Starts at the beginning of the recording.
  explicit RecordingPackets(const NQ::FileHandle& recording);

  // Reads the next whole packet; false at the end of the stream or at a
  // packet cut short.
  bool Next();
  double Time() const { return m_time; }
  // The payload of the packet read last, positioned at its start.
  NQ::FileHandle& Payload() { return m_view; }
  const char* PayloadBytes() const { return m_payload.data(); }
  size_t PayloadSize() const { return m_payload.size(); }
  // The recording's position after the last whole packet.
  size_t WholePacketsEnd() const { return m_wholeEnd; }
  // Moves the payload past the item at its position by applying the item
  // to the scratch world state. An item the register cannot place takes the
  // rest of the payload.
  void SkipItem();
  // As SkipItem, appending the item's bytes to `destination`.
  void CopyItem(NQ::FileHandle destination);

 private:
  NQ::FileHandle m_recording;
  std::vector<char> m_payload;
  NQ::FileHandle m_view;
  StateSync::WorldState m_scratch;
  double m_time = 0.0;
  size_t m_wholeEnd = 0;
};
