/*
 * Walks a recording packet by packet: Next copies one payload into a buffer and lays a memory view
 * over it, and SkipItem or CopyItem then step through the items in that view. The scratch world
 * state is carried from item to item, because applying an item is how its length is found.
 */
#include "datalibraries/recordingpackets.h"

#include "datalibraries/statepacketcopy.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "statesync/stateprocessorregister.h"

namespace {

constexpr size_t kRecordingPacketHeaderBytes = sizeof(double) + sizeof(uint32_t);

}  // namespace

RecordingPackets::RecordingPackets(const NQ::FileHandle& recording) : m_recording(recording) {
  m_scratch.ResetToDefaults();
  m_recording.Seek(0);
}

bool RecordingPackets::Next() {
  const size_t size = m_recording.GetSize();
  const size_t start = m_recording.Tell();
  if (start >= size) return false;
  double time = 0.0;
  uint32_t length = 0;
  // The header test comes first so that the subtraction in the length test cannot wrap. With 100
  // bytes left and a 12-byte header, a length of up to 88 passes.
  const bool whole = size - start >= kRecordingPacketHeaderBytes && m_recording.ReadDouble(time) &&
                     m_recording.ReadUInt(length) && length <= size - start - kRecordingPacketHeaderBytes;
  std::vector<char> payload(whole ? length : 0);
  if (!whole || !m_recording.Read(payload.data(), payload.size())) {
    LOG_WARNING("The recording %s ends in a packet cut short at byte %zu; the rest is not read",
                m_recording.GetPath().string().c_str(), start);
    m_recording.Seek(start);
    return false;
  }
  // Members change only once the packet is whole, so a failed Next leaves the previous packet in
  // place.
  m_time = time;
  m_payload = std::move(payload);
  // The view points into m_payload, so it is made after the move and is good only until the next
  // successful Next.
  m_view = NQ::FileHandle(new NQ::MemoryFileNoCopy(m_payload.data(), m_payload.size()));
  m_wholeEnd = m_recording.Tell();
  return true;
}

void RecordingPackets::SkipItem() {
  const size_t start = m_view.Tell();
  StateProcessorRegister::ProcessState(&m_scratch, m_view, false);
  // A processor that consumed nothing would hold the walk in place.
  if (m_view.Tell() == start) m_view.Seek(m_view.GetSize());
}

void RecordingPackets::CopyItem(NQ::FileHandle destination) {
  CopyStatePacket(m_view, std::move(destination), m_view.Tell(), &m_scratch);
}
