#pragma once
// The header that follows the four-byte magic "vq01" of every multiplayer
// datagram, 30 bytes as written. What the fields mean, and reading them back,
// belong to the multiplayer protocol; this file fixes only their bytes.
// Threads: a plain value.
#include <cstdint>
#include <vector>

#include "nqframework/nqrecords/nqserialisation.h"
#include "nqframework/nqrecords/recordarchive.h"

struct UDPPacketHeader {
  uint32_t sequence = 0;
  uint32_t ack = 0;
  uint32_t ackBitfield = 0;
  uint8_t type = 0;
  uint8_t retries = 0;
  uint64_t time = 0;
  uint32_t clientSlots = 0;
  uint16_t groupID = 0;
  uint16_t groupSize = 0;
};

namespace NQSerialisation {

template <class Archive, RecordOf<UDPPacketHeader> H>
constexpr void TransferFields(Archive& archive, H& header) {
  archive(header.sequence, header.ack, header.ackBitfield, header.type, header.retries,
          header.time, header.clientSlots, header.groupID, header.groupSize);
}

constexpr size_t kUDPPacketHeaderBytes = MeasuredBytes(UDPPacketHeader{});

void Serialise(const NQ::FileHandle& handle, const UDPPacketHeader& header);

}  // namespace NQSerialisation

// Starts a datagram in `packet`, which must already be sized for the whole
// packet: stamps the header's time with the current time in whole seconds
// since 1970-01-01 UTC, writes "vq01" and the header, and returns a handle
// over the vector's bytes positioned after those 34 bytes, where the caller
// appends the state items. The vector must outlive the handle and keep its
// size. A vector too small for the header throws the write error.
NQ::FileHandle ConstructPacketBody(std::vector<uint8_t>& packet, UDPPacketHeader& header);
