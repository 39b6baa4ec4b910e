// The receiving half of MultiplayerClient: acknowledgement bookkeeping,
// discovery replies, snapshots (full and delta, possibly fragmented),
// state records (possibly fragmented) and the TCP side channel.
//
// Every datagram is read through checked reads; one that is short, names an
// unknown type, carries a slot out of range, a fragment outside its group or
// a patch that does not apply is dropped whole and counted, never thrown out
// of Update. Bytes held for incomplete groups are bounded.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "multiplayer/bdelta.h"
#include "multiplayer/multiplayerclient.h"
#include "network/tcppacketmanager.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqworldrecords/worldstaterecord.h"
#include "statesync/istateprocessor.h"
#include "statesync/stateprocessorregister.h"

namespace W = MultiplayerWire;
using NQSerialisation::Serialiser;

namespace {

// Incomplete snapshot groups kept at once, and their bytes: the largest
// snapshot's datagrams fit, and a few more groups of ordinary size.
constexpr size_t kMaxSnapshotGroups = 8;
constexpr size_t kMaxSnapshotGroupBytes = size_t{W::kMaxSnapshotGroupSize} * W::kDatagramBytes + (4u << 20);
// Bytes held for incomplete record groups of all types and slots.
constexpr size_t kMaxRecordGroupBytes = 16u << 20;
// Servers a discovery lists: more than a network holds, few enough lines.
constexpr size_t kMaxLocalServers = 64;

NQ::FileHandle Over(const uint8_t* bytes, size_t size) {
  return NQ::FileHandle(new NQ::MemoryFileNoCopy(reinterpret_cast<const char*>(bytes), size));
}

uint32_t ReadU32(Serialiser& s) {
  uint32_t value = 0;
  NQSerialisation::ReadUInt(s, value);
  return value;
}

// The bytes of `file` from its start, as a vector.
std::vector<uint8_t> BytesOf(NQ::FileHandle file) {
  std::vector<uint8_t> bytes(file.GetSize());
  file.Seek(0);
  if (!bytes.empty() && !file.Read(reinterpret_cast<char*>(bytes.data()), bytes.size())) {
    bytes.clear();
  }
  return bytes;
}

// A patch applied to `base`; empty with false when it does not apply.
bool ApplyPatch(const uint8_t* base, size_t baseSize, const uint8_t* patch, size_t patchSize,
                std::vector<uint8_t>& out) {
  void* result = nullptr;
  uint64_t resultSize = 0;
  if (bdelta_apply(base, baseSize, patch, patchSize, &result, &resultSize) != BDeltaOk) {
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(result);
  out.assign(bytes, bytes + resultSize);
  std::free(result);
  return true;
}

// A world state whose record and state buffer are the given bytes; why
// not (the record is not a whole global record, the buffer is refused, or
// one of its sections does not read: the application reads them every
// frame), or an empty text when it is built.
std::string BuildState(const uint8_t* record, size_t recordSize, const uint8_t* buffer,
                       size_t bufferSize, StateSync::WorldState& state) {
  if (recordSize != StateSync::GlobalStateRecord::kSize) {
    return "a record of " + std::to_string(recordSize) + " bytes";
  }
  StateBuffer stateBuffer;
  Serialiser s = Serialiser::ForReading(Over(buffer, bufferSize));
  if (!NQSerialisation::ReadStateBuffer(s, stateBuffer)) return "a state buffer out of shape";
  if (const int section = stateBuffer.FindUnreadableSection(); section >= 0) {
    return "state buffer section " + std::to_string(section) + " does not read";
  }
  NQ::FileHandle stream(new NQ::MemoryFileAppenable());
  if (!stream.Write(reinterpret_cast<const char*>(record), recordSize)) return "no memory for the record";
  state.GetGlobalStream() = stream;
  state.GetStateBuffer() = stateBuffer;
  return "";
}

std::vector<uint8_t> SerialisedStateBuffer(const StateBuffer& buffer) {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  Serialiser s = Serialiser::ForWriting(file);
  NQSerialisation::WriteStateBuffer(s, buffer);
  return BytesOf(file);
}

std::vector<uint8_t> RecordBytes(StateSync::WorldState& state) {
  const auto* bytes = static_cast<const uint8_t*>(state.GlobalBytes());
  if (!bytes) return {};
  return std::vector<uint8_t>(bytes, bytes + StateSync::GlobalStateRecord::kSize);
}

}  // namespace

void MultiplayerClient::ProcessUDPPacket(Network::Packet packet) {
  const Network::DroppedInput::From from(Network::EndpointText(packet));
  UDPPacketHeader header;
  try {
    if (!W::ReadHead(packet.GetData(), packet.GetSize(), header)) {
      // Foreign traffic (other magic) goes silently; a short one of ours,
      // and one of another version of the wire, is counted.
      if (packet.GetSize() >= W::kMagicBytes &&
          std::memcmp(packet.GetData(), W::kMagic, W::kMagicBytes) == 0) {
        m_droppedInput->Drop("datagram shorter than its header");
      } else if (const std::string version = W::OtherWireVersion(packet.GetData(), packet.GetSize());
                 !version.empty()) {
        m_droppedInput->Drop("C: A server of wire version " + version + " at " +
                             Network::AddressToText(packet.GetAddress()) + " cannot be read (this engine reads " +
                             std::string(W::kMagic, W::kMagicBytes) + ")");
      }
      return;
    }
  } catch (const std::exception& error) {
    m_droppedInput->Drop(error.what());
    return;
  }
  const uint32_t savedHighest = m_highestReceived;
  if (header.type == W::kServerInfo) {
    if (!m_discovering) {
      m_droppedInput->Drop("server information while not discovering");
      return;
    }
    TakeServerInfo(packet);
    return;
  }
  if (packet.GetAddress() != m_server.address || packet.GetPort() != m_endpoints.serverUDPPort ||
      m_state == Offline) {
    return;
  }
  m_clientSlots = header.clientSlots;
  if (m_state == Connected || m_state == Paused) m_lastHeard = Now();
  if (header.type != W::kRecords) AcknowledgeFrom(header);
  try {
    switch (header.type) {
      case W::kSnapshot: TakeSnapshot(packet, header, savedHighest); break;
      case W::kRecords: TakeRecords(packet, header); break;
      case W::kKeepAlive: break;
      default:
        UndoAcknowledgement(savedHighest);
        m_droppedInput->Drop("unknown packet type");
        break;
    }
  } catch (const std::exception& error) {
    if (header.type == W::kSnapshot) UndoAcknowledgement(savedHighest);
    m_droppedInput->Drop(error.what());
  }
}

void MultiplayerClient::AcknowledgeFrom(const UDPPacketHeader& header) {
  if (header.sequence > m_highestReceived) m_highestReceived = header.sequence;
  m_received.push_back(header.sequence);
  while (m_received.size() > W::kAckWindow) m_received.pop_front();
  for (uint32_t i = 0; i <= 32; ++i) {
    if (i > 0 && (header.ackBitfield & (1u << (i - 1))) == 0) continue;
    const uint32_t acked = header.ack - i;
    std::erase_if(m_sent, [acked](const Network::Packet& sent) {
      uint32_t sequence = 0;
      if (sent.GetSize() < W::kSequenceOffset + sizeof sequence) return false;
      std::memcpy(&sequence, sent.GetData() + W::kSequenceOffset, sizeof sequence);
      return sequence == acked;
    });
  }
}

void MultiplayerClient::UndoAcknowledgement(uint32_t savedHighest) {
  m_highestReceived = savedHighest;
  if (!m_received.empty()) m_received.pop_back();
}

void MultiplayerClient::TakeServerInfo(const Network::Packet& packet) {
  ServerInfo info;
  info.address = packet.GetAddress();
  try {
    Serialiser s = Serialiser::ForReading(Over(packet.GetData(), packet.GetSize()));
    s.handle.Seek(W::kHeadBytes);
    NQSerialisation::ReadString(s, info.name);
    NQSerialisation::ReadString(s, info.accessCode);
    NQSerialisation::ReadString(s, info.procHash);
  } catch (const std::exception& error) {
    m_droppedInput->Drop(error.what());
    return;
  }
  if (m_localServers.count(info.address) != 0) return;
  // Replies may come from any address a peer makes up: the list and its
  // lines stop at a bound.
  if (m_localServers.size() >= kMaxLocalServers) {
    m_droppedInput->Drop("server information beyond the list's bound");
    return;
  }
  Log(0, "C: Discovered ServerInfo: %s (%s)", info.name.c_str(),
      Network::AddressToText(info.address).c_str());
  m_localServers[info.address] = info;
  m_userId = -1;
}

void MultiplayerClient::ChangeSlot(uint32_t slot) {
  const bool connected =
      m_tcp && m_tcp->Connect(m_server.address,
                              static_cast<uint16_t>(m_endpoints.serverTCPBasePort + slot));
  m_showTCPWarning = !connected;
  if (m_tcpMessages) m_tcpMessages->Reset();
  m_userId = static_cast<int32_t>(slot);
  UpdateAvatarEmotion(static_cast<uint8_t>(m_settings.readInt("avatarEmotion")));
}

void MultiplayerClient::TakeSnapshot(const Network::Packet& packet, const UDPPacketHeader& header,
                                     uint32_t savedHighest) {
  Serialiser s = Serialiser::ForReading(Over(packet.GetData(), packet.GetSize()));
  s.handle.Seek(W::kHeadBytes);
  const uint32_t slot = ReadU32(s);
  const uint32_t snapshotId = ReadU32(s);
  // Slot 0 belongs to a recording's local user and is never given out.
  if (slot == 0 || slot >= W::kUserSlots) {
    UndoAcknowledgement(savedHighest);
    m_droppedInput->Drop("snapshot for a slot out of range");
    return;
  }
  if (header.groupSize <= 1) {
    TakeSnapshotMessage(packet.GetData(), packet.GetSize(), header, savedHighest, slot);
    return;
  }
  // A fragment is at most one datagram of the wire: a group of larger ones
  // would hold far more than the largest snapshot.
  if (header.groupSize > W::kMaxSnapshotGroupSize || header.groupID >= header.groupSize ||
      packet.GetSize() < W::kSnapshotFragmentStart || packet.GetSize() > W::kDatagramBytes) {
    UndoAcknowledgement(savedHighest);
    m_droppedInput->Drop("snapshot fragment outside its group");
    return;
  }
  SnapshotGroup& group = m_snapshotGroups[snapshotId];
  if (group.groupSize != header.groupSize) {
    m_snapshotGroupBytes -= group.bytes;
    group = SnapshotGroup{header.groupSize, {}, 0};
  }
  if (group.fragments.count(header.groupID) != 0) {
    UndoAcknowledgement(savedHighest);
    m_droppedInput->Drop("duplicate snapshot fragment");
    return;
  }
  group.fragments[header.groupID].assign(packet.GetData(), packet.GetData() + packet.GetSize());
  group.bytes += packet.GetSize();
  m_snapshotGroupBytes += packet.GetSize();
  // The oldest incomplete groups go first when too many or too large.
  while (m_snapshotGroups.size() > 1 && (m_snapshotGroups.size() > kMaxSnapshotGroups ||
                                         m_snapshotGroupBytes > kMaxSnapshotGroupBytes)) {
    EraseSnapshotGroup(m_snapshotGroups.begin());
  }
  const auto it = m_snapshotGroups.find(snapshotId);
  if (it == m_snapshotGroups.end() || it->second.fragments.size() != header.groupSize) {
    UndoAcknowledgement(savedHighest);
    return;
  }
  size_t total = 0;
  bool first = true;
  for (const auto& [id, bytes] : it->second.fragments) {
    total += first ? bytes.size() : bytes.size() - W::kSnapshotFragmentStart;
    first = false;
  }
  if (total > W::kMaxJoinedSnapshotBytes) {
    EraseSnapshotGroup(it);
    UndoAcknowledgement(savedHighest);
    m_droppedInput->Drop("joined snapshot of " + std::to_string(total) + " bytes, more than the " +
                         std::to_string(W::kMaxJoinedSnapshotBytes) + " a client joins");
    return;
  }
  // Grown once for a room this large, then kept like the first 8 MiB.
  if (total > m_mergeBuffer.size()) m_mergeBuffer.resize(total);
  size_t at = 0;
  first = true;
  for (const auto& [id, bytes] : it->second.fragments) {
    const size_t from = first ? 0 : W::kSnapshotFragmentStart;
    std::memcpy(m_mergeBuffer.data() + at, bytes.data() + from, bytes.size() - from);
    at += bytes.size() - from;
    first = false;
  }
  EraseSnapshotGroup(it);
  TakeSnapshotMessage(m_mergeBuffer.data(), total, header, savedHighest, slot);
}

// The server acknowledges in a snapshot's header what it had received when
// it built the snapshot. The slot is taken from a snapshot that applies
// only: a refused one (cut, damaged, against a base this client does not
// hold) must not move the user to another slot and its TCP port.
void MultiplayerClient::TakeSnapshotMessage(const uint8_t* message, size_t size, const UDPPacketHeader& header,
                                            uint32_t savedHighest, uint32_t slot) {
  if (!ApplySnapshotMessage(message, size)) {
    UndoAcknowledgement(savedHighest);
    return;
  }
  m_snapshotAcknowledged = std::max<int64_t>(m_snapshotAcknowledged, header.ack);
  if (static_cast<int32_t>(slot) != m_userId) ChangeSlot(slot);
}

bool MultiplayerClient::ApplySnapshotMessage(const uint8_t* message, size_t size) {
  Serialiser s = Serialiser::ForReading(Over(message, size));
  s.handle.Seek(W::kHeadBytes + sizeof(uint32_t));
  const uint32_t snapshotId = ReadU32(s);
  const uint32_t baseId = ReadU32(s);
  const uint32_t recordLength = ReadU32(s);
  NQSerialisation::RequireRemaining(s, recordLength);
  const uint8_t* recordPart = message + s.handle.Tell();
  s.handle.Seek(s.handle.Tell() + recordLength);
  const uint32_t bufferLength = ReadU32(s);
  NQSerialisation::RequireRemaining(s, bufferLength);
  const uint8_t* bufferPart = message + s.handle.Tell();

  StateSync::WorldState next;
  if (baseId == 0) {
    if (const std::string fault = BuildState(recordPart, recordLength, bufferPart, bufferLength, next);
        !fault.empty()) {
      m_droppedInput->Drop("full snapshot refused: " + fault);
      return false;
    }
  } else {
    if (snapshotId == m_lastSnapshotId) return true;
    StateSync::WorldState* base = nullptr;
    if (baseId == m_lastSnapshotId) {
      base = &m_shadow;
    } else {
      for (auto& [id, state] : m_history) {
        if (id == baseId) base = &state;
      }
    }
    if (!base) return false;
    const std::vector<uint8_t> baseRecord = RecordBytes(*base);
    const std::vector<uint8_t> baseBuffer = SerialisedStateBuffer(base->GetStateBuffer());
    std::vector<uint8_t> newRecord;
    std::vector<uint8_t> newBuffer;
    if (!ApplyPatch(baseRecord.data(), baseRecord.size(), recordPart, recordLength, newRecord) ||
        !ApplyPatch(baseBuffer.data(), baseBuffer.size(), bufferPart, bufferLength, newBuffer)) {
      m_droppedInput->Drop("delta snapshot refused: a patch that does not apply to its base");
      return false;
    }
    if (const std::string fault =
            BuildState(newRecord.data(), newRecord.size(), newBuffer.data(), newBuffer.size(), next);
        !fault.empty()) {
      m_droppedInput->Drop("delta snapshot refused: " + fault);
      return false;
    }
  }
  // The shadow's old content is kept under its own id for later deltas:
  // its record and sections are all a delta reads (not reset to defaults
  // first, which writes 87 KB of silent audio for every snapshot and left a
  // slow frame ever further behind the server).
  StateSync::WorldState previous;
  previous.GetGlobalStream() = NQ::FileHandle(new NQ::MemoryFileAppenable());
  const std::vector<uint8_t> shadowRecord = RecordBytes(m_shadow);
  previous.GetGlobalStream().Write(reinterpret_cast<const char*>(shadowRecord.data()),
                                   shadowRecord.size());
  previous.GetStateBuffer() = m_shadow.GetStateBuffer();
  m_history.emplace_back(m_lastSnapshotId, std::move(previous));
  m_shadow.GetGlobalStream() = next.GetGlobalStream();
  m_shadow.GetStateBuffer() = next.GetStateBuffer();
  // The world state as this update left it so far, with every event of the
  // snapshots it has already taken (carried ones included).
  std::optional<StateBuffer> overtaken;
  if (m_snapshotAppliedThisFrame && m_worldState) overtaken = m_worldState->GetStateBuffer();
  ApplyShadowToWorld();
  m_lastSnapshotId = snapshotId;
  if (overtaken) CarryOvertakenEvents(*overtaken);
  m_snapshotAppliedThisFrame = true;
  return true;
}

// The server empties its event sections every step, so the events of the
// snapshots overtaken within this update would never be seen: their
// whiteboard and mask strokes are added to the newer ones, and their drawing
// event of a slot stays where the newer snapshot has none. The world state
// is read once an update, so however many snapshots arrive, each event is
// seen exactly once.
void MultiplayerClient::CarryOvertakenEvents(const StateBuffer& overtaken) {
  StateBuffer& buffer = m_worldState->GetStateBuffer();
  std::vector<StateRecords::WhiteboardStroke> carriedStrokes;
  overtaken.ReadSection(StateBuffer::WhiteboardStrokes, carriedStrokes);
  if (!carriedStrokes.empty()) {
    std::vector<StateRecords::WhiteboardStroke> strokes;
    buffer.ReadSection(StateBuffer::WhiteboardStrokes, strokes);
    strokes.insert(strokes.end(), carriedStrokes.begin(), carriedStrokes.end());
    buffer.SetWhiteboardStrokes(StateBuffer::WhiteboardStrokes, strokes);
  }
  std::vector<StateRecords::MaskStroke> carriedMask;
  overtaken.ReadSection(StateBuffer::MaskStrokes, carriedMask);
  if (!carriedMask.empty()) {
    std::vector<StateRecords::MaskStroke> mask;
    buffer.ReadSection(StateBuffer::MaskStrokes, mask);
    mask.insert(mask.begin(), carriedMask.begin(), carriedMask.end());
    buffer.SetMaskStrokes(StateBuffer::MaskStrokes, mask);
  }
  std::vector<StateRecords::DrawingNode> carriedNodes;
  std::vector<StateRecords::DrawingNode> nodes;
  overtaken.ReadDrawingSection(StateBuffer::DrawingPoints, carriedNodes);
  buffer.ReadDrawingSection(StateBuffer::DrawingPoints, nodes);
  bool carried = false;
  for (size_t slot = 0; slot < nodes.size() && slot < carriedNodes.size(); ++slot) {
    if (nodes[slot].action != 0 || carriedNodes[slot].action == 0) continue;
    nodes[slot] = carriedNodes[slot];
    carried = true;
  }
  if (carried) buffer.SetDrawingPoints(StateBuffer::DrawingPoints, nodes);
}

void MultiplayerClient::ApplyShadowToWorld() {
  if (!m_worldState) return;
  const std::vector<uint8_t> record = RecordBytes(m_shadow);
  NQ::FileHandle stream(new NQ::MemoryFileAppenable());
  stream.Write(reinterpret_cast<const char*>(record.data()), record.size());
  m_worldState->GetGlobalStream() = stream;
  m_worldState->GetStateBuffer() = m_shadow.GetStateBuffer();
  m_worldState->SetIsRemoteState(true);
}

void MultiplayerClient::DropStaleSnapshotGroups() {
  while (!m_snapshotGroups.empty() && m_snapshotGroups.begin()->first < m_lastSnapshotId) {
    EraseSnapshotGroup(m_snapshotGroups.begin());
  }
}

void MultiplayerClient::EraseSnapshotGroup(std::map<uint32_t, SnapshotGroup>::iterator group) {
  m_snapshotGroupBytes -= group->second.bytes;
  m_snapshotGroups.erase(group);
}

void MultiplayerClient::TakeRecords(const Network::Packet& packet, const UDPPacketHeader& header) {
  if (!m_worldState) return;
  NQ::FileHandle file = Over(packet.GetData(), packet.GetSize());
  if (header.groupSize <= 1) {
    file.Seek(W::kHeadBytes);
    while (file.Tell() < file.GetSize()) {
      StateProcessorRegister::ProcessState(m_worldState, file, false, m_droppedInput.get());
    }
    return;
  }
  Serialiser s = Serialiser::ForReading(file);
  s.handle.Seek(W::kHeadBytes);
  const uint32_t type = ReadU32(s);
  const bool voice = type == IStateProcessor::UserAudioBuffer;
  const uint32_t key = voice ? ReadU32(s) : 0;
  if (!W::IsStateType(type) || key >= W::kUserSlots || header.groupSize > W::kMaxGroupSize ||
      header.groupID >= header.groupSize) {
    m_droppedInput->Drop("record fragment outside its group");
    return;
  }
  RecordGroup& group = m_recordGroups[{type, key}];
  if (group.fragments.empty() || group.sequence != header.sequence ||
      group.groupSize != header.groupSize) {
    m_recordGroupBytes -= group.bytes;
    group = RecordGroup{header.sequence, header.groupSize, {}, 0};
  }
  if (group.fragments.count(header.groupID) != 0) {
    m_droppedInput->Drop("duplicate record fragment");
    return;
  }
  if (m_recordGroupBytes + packet.GetSize() > kMaxRecordGroupBytes) {
    for (auto& [k, held] : m_recordGroups) held = RecordGroup{};
    m_recordGroups.clear();
    m_recordGroupBytes = 0;
    m_droppedInput->Drop("record fragments beyond the held-bytes bound");
    return;
  }
  RecordGroup& held = m_recordGroups[{type, key}];
  held.fragments[header.groupID] = packet;
  held.bytes += packet.GetSize();
  m_recordGroupBytes += packet.GetSize();
  if (held.fragments.size() != held.groupSize) return;

  const size_t start = voice ? W::kVoiceFragmentStart : W::kRecordFragmentStart;
  NQ::FileHandle record(new NQ::MemoryFileAppenable());
  Serialiser out = Serialiser::ForWriting(record);
  NQSerialisation::WriteUInt(out, type);
  if (voice) NQSerialisation::WriteUInt(out, key);
  for (const auto& [id, fragment] : held.fragments) {
    if (fragment.GetSize() > start) {
      record.Write(reinterpret_cast<const char*>(fragment.GetData() + start),
                   fragment.GetSize() - start);
    }
  }
  m_recordGroupBytes -= held.bytes;
  m_recordGroups.erase({type, key});
  record.Seek(0);
  StateProcessorRegister::ProcessState(m_worldState, record, false, m_droppedInput.get());
}

void MultiplayerClient::ProcessTCPPacket(Network::Packet packet) {
  if (!m_tcpMessages || !m_worldState) return;
  const Network::DroppedInput::From from(Network::EndpointText(packet));
  if (packet.GetConnection() != m_tcpConnection) {
    // What the old connection left unfinished never ends.
    m_tcpMessages->Reset();
    m_tcpConnection = packet.GetConnection();
  }
  const bool whole = m_tcpMessages->Add(
      packet.GetData(), packet.GetSize(), [this](const uint8_t* record, size_t size) {
        try {
          StateProcessorRegister::ProcessState(m_worldState, Over(record, size), false,
                                               m_droppedInput.get());
        } catch (const std::exception& error) {
          m_droppedInput->Drop(error.what());
        }
      });
  if (whole) return;
  m_droppedInput->Drop("TCP message size out of range");
  // The stream cannot be resynchronised: a fresh connection to the same
  // slot port starts a clean one.
  if (m_tcp && m_userId > 0) {
    m_showTCPWarning = !m_tcp->Connect(
        m_server.address, static_cast<uint16_t>(m_endpoints.serverTCPBasePort + m_userId));
  }
}
