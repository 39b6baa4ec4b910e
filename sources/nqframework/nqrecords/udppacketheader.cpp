/*
 * Writes the datagram header and starts a packet by stamping the time and putting the magic and
 * header into the caller's buffer.
 */
#include "nqframework/nqrecords/udppacketheader.h"

#include <chrono>

#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"

namespace NQSerialisation {

void Serialise(const NQ::FileHandle& handle, const UDPPacketHeader& header) {
  Serialiser s = Serialiser::ForWriting(handle);
  WriteFields(s, header);
}

}  // namespace NQSerialisation

NQ::FileHandle ConstructPacketBody(std::vector<uint8_t>& packet, UDPPacketHeader& header) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // Changes the caller's header too, not just the bytes sent.
  header.time =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  NQ::FileHandle handle(
      new NQ::MemoryFileNoCopy(reinterpret_cast<const char*>(packet.data()), packet.size()));
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(handle);
  for (char c : {'v', 'q', '0', '1'}) NQSerialisation::WriteByte(s, c);
  // Uses a second Serialiser on the same handle, continuing at byte 4, behind the magic.
  NQSerialisation::Serialise(handle, header);
  return handle;
}
