#pragma once
// The bytes that the multiplayer client and the session server exchange.
//
// Datagram (at most 1400 bytes): "vq01", the 30-byte UDPPacketHeader
// (nqframework/nqrecords/udppacketheader.h), then the payload of its type:
//   'd' keep-alive and 'e' discovery request: nothing (34 bytes in all);
//   'f' server information: name, access code, processor hash (strings);
//   'g' snapshot: slot, snapshot id, base id (0 = full copies), record
//       length and record part, buffer length and buffer part (the world
//       state's record and serialised state buffer, whole or as binary
//       delta patches against snapshot `base id`);
//   'h' state records laid end to end: u32 state type and the body its
//       processor reads.
// A message too large for one datagram goes as a fragment group: groupID
// 0..n-1, each with groupSize n; every fragment repeats the head of the
// message (a 'g' fragment its slot and snapshot id, so its bytes go on at
// offset 42; an 'h' fragment the state type, offset 38, and from the server
// for type 400 also the slot, offset 42). All fragments of an 'h' group share
// one sequence; 'g' fragments have their own.
//
// TCP message: u64 dataSize (the whole message, these 8 bytes included),
// u32 state type, body. dataSize 0 is the 8-byte keep-alive.
//
// Recording entry: f64 session time, u32 length, that many bytes of state
// records (a datagram without its 34 head bytes, or a TCP message without
// its 8-byte size).
//
// Little-endian, no padding. Pure values and functions: any thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "multiplayer/serverinfo.h"
#include "network/packet.h"
#include "nqframework/nqrecords/udppacketheader.h"

namespace MultiplayerWire {

constexpr char kMagic[4] = {'v', 'q', '0', '1'};
constexpr size_t kMagicBytes = 4;
constexpr size_t kHeadBytes = kMagicBytes + NQSerialisation::kUDPPacketHeaderBytes;  // 34
constexpr size_t kDatagramBytes = 1400;
constexpr size_t kPayloadBytes = kDatagramBytes - kHeadBytes;  // 1366
// Byte offsets inside a datagram.
constexpr size_t kSequenceOffset = 4;
constexpr size_t kRetriesOffset = 17;
constexpr size_t kGroupSizeOffset = 32;
// Where a fragment's own bytes begin.
constexpr size_t kSnapshotFragmentStart = 42;
constexpr size_t kRecordFragmentStart = 38;
constexpr size_t kVoiceFragmentStart = 42;
// The merge buffer a client starts with; the most fragments a record group
// may have is what fills it (a record of about 8 MiB).
constexpr size_t kMergeBufferBytes = 8388608;
constexpr uint16_t kMaxGroupSize =
    static_cast<uint16_t>(kMergeBufferBytes / (kDatagramBytes - kSnapshotFragmentStart));
// The largest joined snapshot, and so the most fragments a snapshot group
// may have: a room's state is the sum of its sections, several of which
// may hold a record near the largest, so a client grows its merge buffer
// up to this for a late join to such a room.
constexpr size_t kMaxJoinedSnapshotBytes = size_t{32} << 20;
constexpr uint16_t kMaxSnapshotGroupSize =
    static_cast<uint16_t>(kMaxJoinedSnapshotBytes / (kDatagramBytes - kSnapshotFragmentStart));
// The bounds of the room's UDP queues: one largest snapshot group twice
// over (one being read while the next arrives) beside the usual traffic.
constexpr size_t kRoomQueuePackets = 2 * size_t{kMaxSnapshotGroupSize} + 4096;
constexpr size_t kRoomQueueBytes = kRoomQueuePackets * kDatagramBytes;
// How many received sequences the acknowledgement window remembers.
constexpr size_t kAckWindow = 33;
constexpr size_t kTCPSizeBytes = 8;
constexpr size_t kTCPChunkBytes = 32768;

enum PacketType : uint8_t {
  kKeepAlive = 'd',
  kDiscover = 'e',
  kServerInfo = 'f',
  kSnapshot = 'g',
  kRecords = 'h',
};

// Default endpoints; the settings of the same meaning override them.
constexpr uint16_t kServerUDPPort = 80;
constexpr uint16_t kServerTCPBasePort = 27028;
constexpr uint16_t kClientTCPFirstPort = 27017;
constexpr uint16_t kClientTCPLastPort = 27027;
constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFFu;
constexpr uint32_t kUserSlots = 32;

// What a discovery reply carries in place of the access code of a room
// that has one: the code itself is never sent.
constexpr const char* kAccessCodeRequired = "*";
// The longest access code: its join record (type, length, code) goes in
// one datagram, the only place a server looks for it.
constexpr size_t kMaxAccessCodeBytes = kPayloadBytes - 2 * sizeof(uint32_t);  // 1358
// The longest room name a discovery reply carries: with the code's marker
// and the processor hash it fits one datagram.
constexpr size_t kMaxServerNameBytes = 1024;

// `name` as a room may carry it: whole when it is at most
// kMaxServerNameBytes long, otherwise its first characters up to that
// bound (a UTF-8 sequence is never cut).
std::string ClipServerName(const std::string& name);

// The state types the register knows: 201-268, 400, 500-531, 700.
bool IsStateType(uint32_t type);

struct TCPPacketHeader {
  uint64_t dataSize = 0;
};

// The ackBitfield for `ack`: bit (ack - r - 1) for every received r with
// that value in 0..31 (unsigned).
uint32_t AckBitfield(uint32_t ack, const std::deque<uint32_t>& received);

// Reads magic and header from a datagram. False for a datagram shorter than
// 34 bytes or with other magic.
bool ReadHead(const uint8_t* bytes, size_t size, UDPPacketHeader& header);

// The magic of a datagram of another version of this wire ("vq" and two
// digits other than ours), which cannot be read; empty for ours and for
// foreign traffic.
std::string OtherWireVersion(const uint8_t* bytes, size_t size);

// "%d.%d.%d.%d" of an IPv4 address, first octet high; 0 for text that is
// not four numbers 0-255.
uint32_t AddressFromText(const std::string& text);

// The TCP message `head` followed by `tailSize` bytes at `tail`, cut into
// consecutive chunks of kTCPChunkBytes, each made straight from its bytes:
// a large body (an image) is never first copied into a whole message.
std::vector<Network::Packet> CutTCPMessage(const std::vector<uint8_t>& head, const uint8_t* tail,
                                           uint64_t tailSize);

}  // namespace MultiplayerWire
