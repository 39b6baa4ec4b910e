/*
 * Runs the client's session with a room: it opens the network managers, joins a server, and trades
 * datagrams with it once per update. Init builds the managers and clears all session state,
 * Connect names the server, and Update then drives the rest until Disconnect or a time-out. Within
 * one update, join and avatar records are queued first, arrived packets are handled next, and only
 * then does the outgoing list leave. What was sent stays in m_sent, from where it is resent or
 * replayed onto the world state. Sequence numbers tie these steps together, so every header comes
 * from NewUDPPacketHeader.
 */
#include "multiplayer/multiplayerclient.h"

#include <chrono>
#include <cstring>

#include "configsettings/configmanager.h"
#include "network/senderset.h"
#include "network/tcppacketmanager.h"
#include "network/udppacketmanager.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqbase/nqlog.h"
#include "statesync/istateprocessor.h"
#include "statesync/stateprocessorregister.h"

namespace W = MultiplayerWire;

namespace {

// Seconds without a datagram from the server after which the session ends.
constexpr int64_t kTimeoutSeconds = 5;

// Items that the local replay of unacknowledged datagrams leaves alone: the
// user's own transforms, time points, movies and frame rates, multi-tracking,
// mirror mode, the voice, shader uniforms, user geometry, counting points,
// decorations and drawing points.
bool IsExcludedFromReplay(uint32_t type) {
  // The caller passes the four bytes that follow a sent datagram's head.
  switch (type) {
    case 204: case 205: case 244: case 245: case 246: case 247: case 248: case 249: case 250:
    case 262: case 400: case 502: case 503: case 505: case 506: case 508: case 509: case 524:
    case 526:
      return true;
    default:
      return false;
  }
}

// An out-of-range setting gives the fallback instead of being cut to 16 bits: 70000 would
// otherwise become port 4464.
uint16_t PortSetting(const char* name, uint16_t fallback) {
  const int value = ConfigManager::GetIntVariable(name);
  return value > 0 && value <= 65535 ? static_cast<uint16_t>(value) : fallback;
}

}  // namespace

// Opens no socket: the managers appear in Init, and until then the methods that use them test for
// null.
MultiplayerClient::MultiplayerClient(StateSync::WorldState* worldState)
    : m_worldState(worldState),
      // Time-outs must not jump with the wall clock.
      m_clock([] {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
      }),
      m_settings{[](const char* name) { return ConfigManager::GetIntVariable(name); },
                 [](const char* name) { return ConfigManager::GetStringVariable(name); }},
      m_droppedInput(std::make_shared<Network::DroppedInput>("Multiplayer client input")) {}

MultiplayerClient::~MultiplayerClient() = default;

int64_t MultiplayerClient::Now() const { return m_clock(); }

// The local UDP port and the client's TCP port range take effect at the next Init, which builds
// the managers from them. The server port and discovery address are read whenever a datagram is
// addressed.
void MultiplayerClient::SetEndpoints(const Endpoints& endpoints) {
  m_endpoints = endpoints;
  m_fixedEndpoints = true;
}

uint16_t MultiplayerClient::GetLocalUDPPort() const { return m_udp ? m_udp->GetPort() : 0; }

// A call while the managers run returns at once and leaves a current session as it is. After
// Deinit, or after Disconnect, it builds everything anew and ends in Idle.
void MultiplayerClient::Init() {
  // Stopped managers never run again: after a Disconnect without Deinit a
  // new session needs new ones.
  if (m_udp && !m_managersStopped) return;
  m_managersStopped = false;
  if (!m_fixedEndpoints) {
    Endpoints e;
    const int local = ConfigManager::GetIntVariable("localUDP");
    e.localUDPPort = local > 0 && local <= 65535 ? static_cast<uint16_t>(local) : 0;
    e.serverUDPPort = PortSetting("multiplayerServerUDPPort", e.serverUDPPort);
    e.serverTCPBasePort = PortSetting("multiplayerServerTCPBasePort", e.serverTCPBasePort);
    e.clientTCPFirstPort = PortSetting("multiplayerClientTCPFirstPort", e.clientTCPFirstPort);
    e.clientTCPLastPort = PortSetting("multiplayerClientTCPLastPort", e.clientTCPLastPort);
    const uint32_t discovery =
        W::AddressFromText(ConfigManager::GetStringVariable("multiplayerDiscoveryAddress"));
    // A result of 0 keeps the default broadcast address.
    if (discovery != 0) e.discoveryAddress = discovery;
    const std::string key = ConfigManager::GetStringVariable("multiplayerVoiceKey");
    if (!key.empty()) e.voiceKey = key;
    const int limit = ConfigManager::GetIntVariable("multiplayerMaxTCPMessageBytes");
    if (limit > 0) e.maxTCPMessageBytes = static_cast<uint64_t>(limit);
    m_endpoints = e;
  }
  // Created before the UDP manager, which is given this same set. Connect and Disconnect later
  // change whose datagrams count as the server's by editing the set, without a new manager.
  m_serverSender = std::make_shared<Network::SenderSet>();
  m_udp = std::make_shared<Network::UDPPacketManager>(m_endpoints.localUDPPort, m_serverSender,
                                                      W::kRoomQueuePackets, W::kRoomQueueBytes);
  m_udp->Start();
  m_sendBuffer.assign(W::kDatagramBytes, 0);
  m_mergeBuffer.assign(W::kMergeBufferBytes, 0);
  // Groups and their byte count are cleared together, here and for the record groups below: the
  // count has to match what the map holds.
  m_snapshotGroups.clear();
  m_snapshotGroupBytes = 0;
  m_outgoing.clear();
  m_sent.clear();
  m_tcp = std::make_shared<Network::TCPPacketManager>(m_endpoints.clientTCPFirstPort,
                                                      m_endpoints.clientTCPLastPort);
  m_tcp->Init();
  m_tcpMessages = std::make_shared<TCPMessageAssembler>(m_endpoints.maxTCPMessageBytes);
  m_received.clear();
  m_highestReceived = 0;
  m_recordGroups.clear();
  m_recordGroupBytes = 0;
  m_history.clear();
  m_state = Idle;
  m_shadow.ResetToDefaults();
  m_lastSnapshotId = 0;
  m_userId = -1;
  m_time = 0.0;
  m_current = NQ::FileHandle();
  if (m_worldState) m_worldState->ResetToDefaults();
}

// Lets go of this client's managers only; a copy of the client still holds its own references.
// m_state is not touched, so a session is ended with Disconnect first.
void MultiplayerClient::Deinit() {
  m_udp.reset();
  m_tcp.reset();
  m_current = NQ::FileHandle();
}

// Needs an Init beforehand. The refusal is worked out before any member changes, which is what
// keeps a running session intact when the join is refused.
void MultiplayerClient::Connect(ServerInfo server, const std::string& accessCode) {
  const std::string refusal = JoinRefusal(server, accessCode);
  if (!refusal.empty()) {
    Log(0, "C: Not joining %s (%s): %s", server.name.c_str(), Network::AddressToText(server.address).c_str(),
        refusal.c_str());
    return;
  }
  m_menusDirty = {true, true};
  m_muted = true;
  m_server = std::move(server);
  if (m_serverSender) {
    // Emptied first so that the set holds one endpoint, even when the client moves from one server
    // straight to another.
    m_serverSender->Clear();
    m_serverSender->Add(Network::SenderSet::Key(m_server.address, m_endpoints.serverUDPPort));
  }
  m_accessCode = accessCode;
  m_state = Connected;
  m_discovering = false;
  // Gives the new server the full time-out, counted from the join and not from the last datagram
  // of an earlier session.
  m_lastHeard = Now();
  // Records queued before the session were for nobody, and their datagram
  // carries a sequence of the old count.
  m_current = NQ::FileHandle();
  m_nextSequence = 0;
  m_highestReceived = 0;
  m_received.clear();
  // With -1, HasRoomSeen answers false even for datagram 0 until a snapshot of this session has
  // been applied.
  m_snapshotAcknowledged = -1;
  Log(0, "C: Joining %s (%s)", m_server.name.c_str(), Network::AddressToText(m_server.address).c_str());
}

// Returns the reason as text for the log, or an empty string when the join may go on. The length
// limit is tested first and holds even for a room that asks for no code.
std::string MultiplayerClient::JoinRefusal(const ServerInfo& server, const std::string& accessCode) {
  if (accessCode.size() > W::kMaxAccessCodeBytes) {
    return "an access code is at most " + std::to_string(W::kMaxAccessCodeBytes) + " bytes";
  }
  // A server that announces only that a code is required checks it itself
  // (QueueJoinRecord); one that sent its code is checked here.
  if (server.accessCode == W::kAccessCodeRequired) {
    return accessCode.empty() ? "the room needs an access code" : "";
  }
  if (!server.accessCode.empty() && server.accessCode != accessCode) return "the access code is not the room's";
  return "";
}

// The managers are stopped but kept, and m_managersStopped makes the next Init replace them. A new
// session therefore takes Init and then Connect.
void MultiplayerClient::Disconnect() {
  m_server = ServerInfo();
  if (m_serverSender) m_serverSender->Clear();
  m_accessCode.clear();
  m_state = Offline;
  m_userId = -1;
  m_discovering = false;
  if (m_udp) m_udp->Stop();
  if (m_tcp) m_tcp->Stop();
  m_managersStopped = true;
  m_menusDirty = {true, true};
  m_muted = false;
}

// Neither this nor Unpause looks at the former state, so both belong inside a session that Connect
// began.
void MultiplayerClient::Pause() { m_state = Paused; }

void MultiplayerClient::Unpause() { m_state = Connected; }

void MultiplayerClient::DiscoverLocalServers() {
  m_localServers.clear();
  if (!m_udp) return;
  m_discovering = true;
  // A buffer of its own: the send buffer may hold a datagram being filled.
  UDPPacketHeader header = NewUDPPacketHeader(W::kDiscover);
  std::vector<uint8_t> bytes(W::kHeadBytes);
  ConstructPacketBody(bytes, header);
  Network::Packet packet(bytes.data(), bytes.size());
  packet.SetEndpoint(m_endpoints.serverUDPPort, m_endpoints.discoveryAddress);
  packet.SetBroadcast();
  // Handed straight to the manager: in Idle, Update empties m_outgoing, so a discovery datagram
  // queued there would never leave.
  m_udp->PushPacket(packet);
}

std::vector<ServerInfo> MultiplayerClient::GetLocalServerList() const {
  std::vector<ServerInfo> list;
  for (const auto& [address, info] : m_localServers) list.push_back(info);
  return list;
}

// Each call uses up one sequence number. The acknowledgement is fixed at this moment: a datagram
// opened at the end of one update and sent in the next acknowledges only what had arrived when it
// was opened.
UDPPacketHeader MultiplayerClient::NewUDPPacketHeader(W::PacketType type) {
  UDPPacketHeader header;
  header.sequence = m_nextSequence++;
  header.ack = m_highestReceived;
  header.ackBitfield = W::AckBitfield(m_highestReceived, m_received);
  header.type = type;
  header.groupID = 0;
  header.groupSize = 1;
  return header;
}

// An open datagram took its number when it began. If it took 7, m_nextSequence is 8 and the answer
// is 7; with none open, the next record starts datagram 8 and the answer is 8.
uint32_t MultiplayerClient::GetOutgoingSequence() const {
  return m_current.Valid() && m_nextSequence > 0 ? m_nextSequence - 1 : m_nextSequence;
}

bool MultiplayerClient::HasRoomSeen(uint32_t sequence) const {
  // A later session counts its datagrams from 0 again.
  if (sequence > GetOutgoingSequence()) return true;
  // Compared as signed 64-bit values, since -1 would turn into a huge number in an unsigned
  // comparison and count as seen.
  return m_snapshotAcknowledged >= static_cast<int64_t>(sequence);
}

// Writes over the one send buffer, so a datagram still open there has to go through
// PushUpdatePacket first.
void MultiplayerClient::BeginDatagram(W::PacketType type) {
  if (m_sendBuffer.size() != W::kDatagramBytes) m_sendBuffer.assign(W::kDatagramBytes, 0);
  UDPPacketHeader header = NewUDPPacketHeader(type);
  m_current = ConstructPacketBody(m_sendBuffer, header);
}

// Makes room for a record of `size` bytes. With 1300 of 1400 bytes used, a record of 100 still
// fits, while one of 101 closes the datagram and opens another. It does not split a record, so one
// too large for an empty datagram must go as a fragment group.
void MultiplayerClient::CheckUpdatePacketSize(size_t size) {
  if (m_current.Valid() && size + m_current.Tell() <= W::kDatagramBytes) return;
  if (m_current.Valid()) PushUpdatePacket(m_current);
  BeginDatagram(W::kRecords);
}

Network::Packet MultiplayerClient::ToServer(const uint8_t* bytes, size_t size) const {
  Network::Packet packet(bytes, size);
  packet.SetEndpoint(m_endpoints.serverUDPPort, m_server.address);
  return packet;
}

void MultiplayerClient::PushUpdatePacket(NQ::FileHandle datagram) {
  // The write position is the datagram's length; bytes beyond it may be left from an earlier,
  // longer one.
  m_outgoing.push_back(ToServer(m_sendBuffer.data(), datagram.Tell()));
}

// The caller's datagram goes to this client's server, like its own.
void MultiplayerClient::PushUpdatePacket(Network::Packet& packet) {
  packet.SetEndpoint(m_endpoints.serverUDPPort, m_server.address);
  m_outgoing.push_back(packet);
}

// Queued whether or not a value changed, so a lost record is made good by the next frame's.
void MultiplayerClient::QueueAvatarRecords() {
  UpdateUserName(m_settings.readString("avatarName"));
  UpdateUserAffiliation(m_settings.readString("avatarAffiliation"));
  UpdateUserColor(m_settings.readInt("avatarColorARGB"));
  UpdateIsMuted();
  UpdateUserAvatarInfo(m_settings.readString("avatarGlbURL"),
                       static_cast<uint8_t>(m_settings.readInt("avatarGlbVersion")), false);
}

// Repeated each update until a slot above 0 arrives, so one lost datagram does not cost the join.
// It calls QueueRecord directly and not Set, which skips the guard and the local write: the access
// code stays out of the world state.
void MultiplayerClient::QueueJoinRecord() {
  if (m_userId > 0 || m_accessCode.empty()) return;
  try {
    QueueRecord(BuildRecord(Item{IStateProcessor::RoomAccessCode, Guard::kNone, Local::kNever,
                                 false, false},
                            [this](NQSerialisation::Serialiser& s) {
                              NQSerialisation::WriteString(s, m_accessCode);
                            }),
                false);
  } catch (const std::exception& error) {
    LOG_ERROR("Join record not sent: %s", error.what());
  }
}

void MultiplayerClient::Update(float seconds) {
  m_time += seconds;
  if (m_state == Offline) return;
  if (m_state == Connected) {
    // Goes before the avatar records, so the code is queued ahead of them.
    QueueJoinRecord();
    QueueAvatarRecords();
  }

  // Only what had arrived when the update began: what keeps arriving while
  // that is handled waits for the next update. A client slower than its
  // server would otherwise never leave this loop, send nothing, and be
  // dropped as silent.
  m_snapshotAppliedThisFrame = false;
  for (uint32_t count = m_udp ? m_udp->GetReceivedCount() : 0; count > 0 && m_udp; --count) {
    const Network::Packet packet = m_udp->PopPacket();
    if (!packet.GetData()) break;
    ProcessUDPPacket(packet);
  }
  for (uint32_t count = m_udp ? m_udp->GetStrangerCount() : 0; count > 0 && m_udp; --count) {
    const Network::Packet packet = m_udp->PopStrangerPacket();
    if (!packet.GetData()) break;
    ProcessUDPPacket(packet);
  }
  for (uint32_t count = m_tcp ? m_tcp->GetReceivedCount() : 0; count > 0 && m_tcp; --count) {
    const Network::Packet packet = m_tcp->PopPacket();
    if (!packet.GetData()) break;
    ProcessTCPPacket(packet);
  }
  DropStaleSnapshotGroups();

  switch (m_state) {
    case Idle:
      m_outgoing.clear();
      m_sent.clear();
      break;
    case Connected:
    case Paused:
      // Times are whole seconds and the limit itself is still allowed: last heard at 100, the
      // session lives at 105 and ends at 106. The unsigned casts make a clock that runs backwards
      // count as a time-out too.
      if (static_cast<uint64_t>(Now() - m_lastHeard) > static_cast<uint64_t>(kTimeoutSeconds)) {
        LoseConnection();
        return;
      }
      SendOutgoing();
      break;
    case Recording:
      RecordOutgoing();
      break;
    // Offline was turned away at the top, so this is reached only if handling a packet ended the
    // session.
    case Offline:
      return;
  }
  // Runs after the sending step, so the copies it queues leave with the next update.
  ResendUnacknowledged();
  while (m_history.size() > W::kAckWindow) m_history.pop_front();
  if (m_state == Paused) {
    // While paused the setters write the world state themselves, so there is nothing to replay on
    // top of it.
    m_sent.clear();
    return;
  }
  // Comes after reception: a snapshot may show the room from before this user's latest changes,
  // and replaying the unacknowledged ones puts them back.
  ReplaySentRecords();
}

void MultiplayerClient::LoseConnection() {
  // The server and the slot are read before Disconnect, which resets both.
  const ServerInfo server = m_server;
  // A server that never gave a slot never let this user in: the silence
  // is its refusal (it tells a stranger nothing), or there is no server.
  const bool joined = m_userId > 0;
  Disconnect();
  Deinit();
  const std::string room = server.name + " (" + Network::AddressToText(server.address) + ")";
  if (joined) {
    Log(0, "C: Lost connection with %s", room.c_str());
  } else {
    Log(0, "C: %s gave this user no slot in %d s, not joined: a wrong access code, a full room or no server there",
        room.c_str(), static_cast<int>(kTimeoutSeconds));
  }
}

// An open datagram goes out every update, even if it holds only its head, and a fresh one is
// opened at once. The keep-alive is for the case with no open datagram and an empty list; it is
// not kept in m_sent, so it is never resent.
void MultiplayerClient::SendOutgoing() {
  if (!m_udp) return;
  if (m_current.Valid()) {
    PushUpdatePacket(m_current);
    BeginDatagram(W::kRecords);
  }
  if (m_outgoing.empty()) {
    UDPPacketHeader header = NewUDPPacketHeader(W::kKeepAlive);
    std::vector<uint8_t> bytes(W::kHeadBytes);
    ConstructPacketBody(bytes, header);
    m_udp->PushPacket(ToServer(bytes.data(), bytes.size()));
    return;
  }
  while (!m_outgoing.empty()) {
    m_udp->PushPacket(m_outgoing.front());
    m_sent.push_back(m_outgoing.front());
    m_outgoing.pop_front();
  }
}

// Gives up waiting for a datagram once more than kAckWindow are in m_sent, oldest first. One with
// 2 retries left is queued again with 1, later with 0, and is then dropped. The copy keeps its old
// sequence number, because only the retry byte changes.
void MultiplayerClient::ResendUnacknowledged() {
  while (m_sent.size() > W::kAckWindow) {
    const Network::Packet oldest = m_sent.front();
    m_sent.pop_front();
    if (oldest.GetSize() <= W::kRetriesOffset) continue;
    // Read as signed, so a byte of 0xFF is -1 and ends the retries instead of allowing 255 more.
    const auto retries = static_cast<int8_t>(oldest.GetData()[W::kRetriesOffset]);
    if (retries <= 0) continue;
    // A copy with one retry fewer: the packet's bytes are shared.
    std::vector<uint8_t> bytes(oldest.GetData(), oldest.GetData() + oldest.GetSize());
    bytes[W::kRetriesOffset] = static_cast<uint8_t>(retries - 1);
    Network::Packet again(bytes.data(), bytes.size());
    again.SetEndpoint(oldest.GetPort(), oldest.GetAddress());
    m_outgoing.push_back(again);
  }
}

void MultiplayerClient::ReplaySentRecords() {
  if (!m_worldState) return;
  for (const Network::Packet& packet : m_sent) {
    UDPPacketHeader header;
    if (packet.GetSize() < W::kHeadBytes + 2 ||
        !W::ReadHead(packet.GetData(), packet.GetSize(), header)) {
      return;
    }
    // A fragment holds only part of its record.
    if (header.groupSize > 1 || packet.GetSize() < W::kHeadBytes + sizeof(uint32_t)) continue;
    uint32_t type = 0;
    // Copied out because the bytes after the head need not be aligned for a 32-bit read.
    std::memcpy(&type, packet.GetData() + W::kHeadBytes, sizeof type);
    if (IsExcludedFromReplay(type)) continue;
    // Reads the packet's own bytes without a copy, so the packet must outlive the file; it does,
    // as it stays in m_sent throughout the loop.
    NQ::FileHandle file(new NQ::MemoryFileNoCopy(reinterpret_cast<const char*>(packet.GetData()),
                                                 packet.GetSize()));
    file.Seek(W::kHeadBytes);
    try {
      StateProcessorRegister::ProcessState(m_worldState, file, false);
    } catch (const std::exception& error) {
      // A record that cannot be applied is counted, and the loop goes on with the next datagram.
      m_droppedInput->Drop(error.what());
    }
  }
}

// m_time is not reset, so the entries carry the client's running time and need not start at zero.
void MultiplayerClient::Record(NQ::FileHandle file) {
  m_state = Recording;
  m_recordingFile = std::move(file);
  m_userId = 0;
  m_recordedProjects.clear();
}

// An entry is the time, the length and then the bytes. A length of 0 still writes the first two.
// Failures are logged here and do not reach the frame loop.
void MultiplayerClient::AppendRecordingEntry(const uint8_t* bytes, size_t size) {
  if (!m_recordingFile.Valid()) return;
  try {
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(m_recordingFile);
    NQSerialisation::WriteDouble(s, m_time);
    NQSerialisation::WriteUInt(s, static_cast<uint32_t>(size));
    if (size > 0 && !m_recordingFile.Write(reinterpret_cast<const char*>(bytes), size)) {
      NQSerialisation::ThrowIOError("Write", __LINE__);
    }
  } catch (const std::exception& error) {
    LOG_ERROR("Recording entry not written: %s", error.what());
  }
}

// Takes the place of SendOutgoing while recording. Nothing is added to m_sent, so recorded
// datagrams are neither resent nor replayed.
void MultiplayerClient::RecordOutgoing() {
  if (m_current.Valid()) {
    PushUpdatePacket(m_current);
    BeginDatagram(W::kRecords);
  }
  while (!m_outgoing.empty()) {
    const Network::Packet& datagram = m_outgoing.front();
    // The head is left out of the file. Without this test, a shorter datagram would make the
    // unsigned subtraction wrap to a huge size.
    if (datagram.GetSize() >= W::kHeadBytes) {
      AppendRecordingEntry(datagram.GetData() + W::kHeadBytes, datagram.GetSize() - W::kHeadBytes);
    }
    m_outgoing.pop_front();
  }
}
