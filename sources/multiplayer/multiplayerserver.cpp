#include "multiplayer/multiplayerserver.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <json/json.h>

#include "configsettings/configmanager.h"
#include "multiplayer/serversecretaryrelay.h"
#include "network/tcppacketmanager.h"
#include "network/udppacketmanager.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqworldrecords/worldstaterecord.h"
#include "online/urltext.h"
#include "online/webservice.h"
#include "statesync/globalstaterecord.h"
#include "statesync/istateprocessor.h"
#include "statesync/statebuffer.h"
#include "statesync/stateprocessorregister.h"

namespace W = MultiplayerWire;
using NQSerialisation::Serialiser;
using R = StateSync::GlobalStateRecord;

namespace {

constexpr double kStatusReportSeconds = 10.0;
constexpr int64_t kLagSeconds = 1;
constexpr int64_t kLostSeconds = 10;
constexpr size_t kHistoryLimit = 33;
// Bytes of incomplete record groups held for one client, and for all.
constexpr size_t kMaxFragmentBytesPerClient = 16u << 20;
constexpr size_t kMaxFragmentBytes = 64u << 20;
constexpr uint32_t kAllClientSlots = 0xFFFFFFFEu;  // slots 1-31
constexpr const char* kSlotsPerAddressSetting = "multiplayerServerSlotsPerAddress";
// Datagrams read between two looks at the clock for the step's input time.
constexpr uint32_t kDatagramsPerClockRead = 32;
// The most bytes the sections of the room's state may take: beside the
// record and the heads, what a user's client joins (so every user can
// join the room), and what bounds the server's 33 steps of history.
constexpr uint64_t kMaxRoomStateBytes = W::kMaxJoinedSnapshotBytes - R::kSize - 4096;

NQ::FileHandle ServerDatagramFile(const uint8_t* bytes, size_t size) {
  return NQ::FileHandle(new NQ::MemoryFileNoCopy(reinterpret_cast<const char*>(bytes), size));
}

uint64_t ClientKey(const Network::Packet& packet) {
  return (static_cast<uint64_t>(packet.GetPort()) << 32) | packet.GetAddress();
}

// Whose the record at the stream's position is, for a datagram from the
// user in `slot`. The stream's position is kept.
enum class RecordOwner {
  kSender,   // the room's, or the sender's own
  kJoiner,   // the sender's own, sent before the room told it its slot
  kAnother,  // in another user's name
};
RecordOwner OwnerOfRecord(NQ::FileHandle& stream, uint32_t slot) {
  // A client names itself -1 until its first snapshot gives it its slot.
  constexpr uint32_t kNoSlotYet = 0xFFFFFFFFu;
  const uint64_t at = stream.Tell();
  uint32_t head[2] = {0, 0};
  const bool whole = stream.Read(reinterpret_cast<char*>(head), sizeof head);
  stream.Seek(at);
  if (!whole || !StateProcessorRegister::StartsWithSlot(head[0]) || head[1] == slot) return RecordOwner::kSender;
  return head[1] == kNoSlotYet ? RecordOwner::kJoiner : RecordOwner::kAnother;
}

// Whether the bytes hold the type of the join record anywhere: a datagram
// without it cannot present a code, and is refused unread.
bool MayHoldJoinRecord(const uint8_t* bytes, size_t size) {
  const uint32_t type = IStateProcessor::RoomAccessCode;
  return ::memmem(bytes, size, &type, sizeof type) != nullptr;
}

// Compares without leaving the position of the first difference in the
// time taken.
bool SameCode(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

std::string LoginName() {
  if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_name) return user->pw_name;
  return "Velquor";
}

uint16_t ServerPortSetting(const char* name, uint16_t fallback) {
  const int value = ConfigManager::GetIntVariable(name);
  return value > 0 && value <= 65535 ? static_cast<uint16_t>(value) : fallback;
}

}  // namespace

MultiplayerServer::MultiplayerServer()
    : m_members(std::make_shared<Network::SenderSet>()),
      m_tcpHolders(
          std::make_shared<std::array<std::atomic<uint32_t>, MultiplayerWire::kUserSlots>>()),
      m_clock([] {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
      }) {
  for (auto& holder : *m_tcpHolders) holder = 0;
  m_world.ResetToDefaults();
}

MultiplayerServer::~MultiplayerServer() { Stop(); }

void MultiplayerServer::SetEndpoints(const Endpoints& endpoints) {
  m_endpoints = endpoints;
  m_fixedEndpoints = true;
}

void MultiplayerServer::Run() { Run(LoginName()); }

void MultiplayerServer::Run(const std::string& name) {
  if (m_thread) return;
  if (!m_fixedEndpoints) {
    m_endpoints.udpPort = ServerPortSetting("multiplayerServerUDPPort", W::kServerUDPPort);
    m_endpoints.tcpBasePort = ServerPortSetting("multiplayerServerTCPBasePort", W::kServerTCPBasePort);
  }
  if (ConfigManager::HoldsVariable(kSlotsPerAddressSetting)) {
    m_slotsPerAddress = std::max(0, ConfigManager::GetIntVariable(kSlotsPerAddressSetting));
  }
  m_udp = std::make_shared<Network::UDPPacketManager>(m_endpoints.udpPort, m_members, W::kRoomQueuePackets,
                                                      W::kRoomQueueBytes);
  m_udp->Start();
  for (uint32_t slot = 0; slot < W::kUserSlots; ++slot) {
    auto tcp = std::make_shared<Network::TCPPacketManager>(
        static_cast<uint16_t>(m_endpoints.tcpBasePort + slot), 0);
    // Only the holder of the slot: nobody else may feed records into the
    // room under that user's name. A few connections at a time, so that a
    // reconnect gets in while the connection it replaces still lingers.
    auto holders = m_tcpHolders;
    tcp->SetAcceptFilter([holders, slot](uint32_t address, size_t held) {
      const uint32_t holder = (*holders)[slot].load();
      return held < kTCPConnectionsPerSlot && holder != 0 && holder == address;
    });
    tcp->SetIdleLimit(m_tcpIdleLimitMs);
    tcp->Init();
    if (!tcp->Listen()) {
      LOG_WARNING("S: Could not listen on TCP port %u", m_endpoints.tcpBasePort + slot);
    }
    m_tcp[slot] = tcp;
  }
  TakeName(name);
  Log(0, "Starting server: %s", GetServerName().c_str());
  m_stateCounter = 0;
  // The users kept through a restart come back to the room they left: an
  // emptied one would take their project and annotations from every
  // engine's lists with its first snapshot. A room whose users are gone
  // starts afresh, as no later joiner is owed the last session's work.
  if (!HoldsUsersHeardLately()) m_world.ResetToDefaults();
  ForgetAcknowledgements();
  ForgetTCPStreams();
  m_stop = false;
  m_thread = std::make_unique<std::thread>(&MultiplayerServer::ServerThread, this);
}

// The clients stay through a restart, but the steps count from 0 again:
// the states they acknowledged, and the snapshots still waiting for an
// acknowledgement, belong to the last run and name nothing of this one (a
// base of the old count would stand above every new state, and the client
// would get a full snapshot every step until the count caught up).
void MultiplayerServer::ForgetAcknowledgements() {
  for (auto& [key, client] : m_clients) {
    client.acknowledgedState = 0;
    client.pending.clear();
    client.heldFull = HeldFull();
  }
}

bool MultiplayerServer::HoldsUsersHeardLately() const {
  const int64_t now = Now();
  return std::any_of(m_clients.begin(), m_clients.end(), [now](const auto& entry) {
    return static_cast<uint64_t>(now - entry.second.lastHeard) <= static_cast<uint64_t>(kLostSeconds);
  });
}

// The new TCP managers number their connections from 1 again: a message
// the last run's connections left unfinished is let go, and is no start
// for the stream of a new connection that takes its number.
void MultiplayerServer::ForgetTCPStreams() {
  for (TCPSlotStreams& streams : m_tcpMessages) streams.Reset();
}

void MultiplayerServer::Stop() {
  m_stop = true;
  if (m_thread) {
    if (m_thread->get_id() == std::this_thread::get_id()) {
      LOG_ERROR("S: Stop called from the server thread");
      return;
    }
    m_thread->join();
    m_thread.reset();
  }
  m_udp.reset();
  for (auto& tcp : m_tcp) tcp.reset();
}

void MultiplayerServer::TakeName(const std::string& name) {
  const std::string clipped = W::ClipServerName(name);
  if (clipped.size() < name.size()) {
    LOG_WARNING("S: The room's name is %zu bytes; discovery replies carry its first %zu", name.size(),
                clipped.size());
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_name = clipped;
}

std::string MultiplayerServer::GetServerName() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_name;
}

std::string MultiplayerServer::GetAccessCode() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_accessCode;
}

void MultiplayerServer::SetAccessCode(const std::string& code) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_accessCode = code;
}

std::vector<MultiplayerServer::ClientInfo> MultiplayerServer::GetClientInfo() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<ClientInfo> list;
  for (const auto& [key, client] : m_clients) {
    list.push_back({static_cast<uint32_t>(key), static_cast<int>(key >> 32),
                    static_cast<int>(client.loss), client.addressText});
  }
  return list;
}

MultiplayerServer::StepStats MultiplayerServer::GetStepStats() const {
  std::lock_guard<std::mutex> lock(m_statsMutex);
  return m_stats;
}

void MultiplayerServer::ServerThread() {
  // Steps keep a fixed rate: the next one is due a period after the last
  // one was due, not a period after the last one ended; a server that fell
  // more than a period behind starts counting again from now.
  const auto period = std::chrono::milliseconds(m_periodMs);
  auto due = std::chrono::steady_clock::now() + period;
  while (!m_stop) {
    std::this_thread::sleep_until(due);
    due += period;
    if (std::chrono::steady_clock::now() > due) due = std::chrono::steady_clock::now() + period;
    if (m_stop) break;
    const auto started = std::chrono::steady_clock::now();
    Update(static_cast<double>(m_periodMs) * 0.001);
    const float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::lock_guard<std::mutex> lock(m_statsMutex);
    if (ms > static_cast<float>(m_periodMs)) ++m_stats.overruns;
    if (m_stats.recentStepMs.size() == kRecentSteps) m_stats.recentStepMs.erase(m_stats.recentStepMs.begin());
    m_stats.recentStepMs.push_back(ms);
  }
}

void MultiplayerServer::Send(const Network::Packet& packet) {
  if (m_sink) {
    m_sink(packet);
  } else if (m_udp) {
    m_udp->PushPacket(packet);
  }
}

void MultiplayerServer::Update(double seconds) {
  ReportStatus(seconds);
  const uint32_t oldBits = m_slotBits;
  const uint8_t holder = m_world.GetField<uint8_t>(R::NarrationMenuState + 1);
  if (holder != 0 && (holder >= W::kUserSlots || (oldBits & (1u << holder)) == 0)) {
    m_world.SetField<uint16_t>(R::NarrationMenuState, 0);
  }
  m_strangerRecordsLeft = kStrangerRecordsPerStep;
  if (!ReadUDPInput() || !ReadTCPInput()) return;
  DropSilentClients();
  Spin(seconds);
  SendSnapshots();
  const uint32_t newBits = m_slotBits;
  SendSupplementalImage(oldBits);
  if (newBits != oldBits && newBits != 0) {
    for (uint32_t slot = 0; slot < W::kUserSlots; ++slot) {
      const uint32_t bit = 1u << slot;
      if ((oldBits & bit) != 0 && (newBits & bit) == 0 && m_tcp[slot]) {
        m_tcp[slot]->ClearSendQueue();
      }
    }
  }
  if (newBits != oldBits && newBits == 0) ResetSharedState();
  EndStep();
}

void MultiplayerServer::ReportStatus(double seconds) {
  if (!m_updateSecretary) return;
  m_statusTimer += seconds;
  if (m_statusTimer <= kStatusReportSeconds) return;
  m_statusTimer = 0.0;
  // Read when a report is due: a server that never reports needs no directory.
  const std::string base =
      m_fixedEndpoints ? m_endpoints.directoryBase : ServerSecretaryRelay::GetDirectoryBase();
  if (base.empty()) return;
  Json::Value status(Json::objectValue);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    status["User count"] = static_cast<Json::Int>(m_clients.size());
  }
  status["Processor hash"] = StateProcessorRegister::GetProcessorHash();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  WebUtils::UrlRequest request;
  request.SetMethod(WebUtils::UrlRequest::kPost);
  request.SetUrl(JoinUrl(base, "serverApp", "acceptServerStatus"));
  request.SetData(Json::writeString(writer, status) + "\n");
  WebUtils::Service::GetInstance().AddRequest(request);
}

bool MultiplayerServer::ReadUDPInput() {
  if (!m_udp) return true;
  // Every client datagram: their queue holds only the room's own few a step
  // (and its bound). Strangers' for half a period at most: datagrams that
  // come faster than they can be read (a flood) must not cost the room its
  // snapshots. What is left waits for the next step; each address's share
  // of the strangers' queue drops what finds it full.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(m_periodMs / 2);
  return ReadDatagrams(false, m_udp->GetReceivedCount(), std::chrono::steady_clock::time_point::max()) &&
         ReadDatagrams(true, m_udp->GetStrangerCount(), deadline);
}

bool MultiplayerServer::ReadDatagrams(bool strangers, uint32_t count,
                                      std::chrono::steady_clock::time_point deadline) {
  for (uint32_t i = 0; i < count; ++i) {
    if (m_stop) return false;
    if (i % kDatagramsPerClockRead == 0 && i > 0 && std::chrono::steady_clock::now() > deadline) {
      break;
    }
    const Network::Packet packet = strangers ? m_udp->PopStrangerPacket() : m_udp->PopPacket();
    if (!packet.GetData()) break;
    ProcessUDPPacket(packet);
  }
  return true;
}

bool MultiplayerServer::ReadTCPInput() {
  for (uint32_t slot = 0; slot < W::kUserSlots; ++slot) {
    if (m_tcp[slot] && !ReadTCPSlot(slot)) return false;
  }
  uint64_t buffered = 0;
  for (const TCPSlotStreams& streams : m_tcpMessages) buffered += streams.BufferedBytes();
  std::lock_guard<std::mutex> lock(m_statsMutex);
  m_stats.tcpBufferedBytes = buffered;
  return true;
}

bool MultiplayerServer::ReadTCPSlot(uint32_t slot) {
  // Read before the count: every chunk of a connection that ended by now
  // is among the counted ones.
  const Network::TCPSocket::HeldConnections held = m_tcp[slot]->GetHeldConnections();
  const uint32_t count = m_tcp[slot]->GetReceivedCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (m_stop) return false;
    const Network::Packet packet = m_tcp[slot]->PopPacket();
    if (!packet.GetData()) break;
    ProcessTCPPacket(packet, static_cast<int>(slot));
  }
  for (size_t cut = m_tcpMessages[slot].Forget(held); cut > 0; --cut) {
    m_droppedInput.Drop("TCP message left unfinished by the end of its connection");
  }
  return true;
}

void MultiplayerServer::SetTCPIdleLimit(int64_t milliseconds) {
  m_tcpIdleLimitMs = milliseconds;
  for (const auto& tcp : m_tcp) {
    if (tcp) tcp->SetIdleLimit(milliseconds);
  }
}

void MultiplayerServer::DropSilentClients() {
  const int64_t now = Now();
  std::vector<uint64_t> lost;
  for (const auto& [key, client] : m_clients) {
    // Unsigned: a clock set back makes every client silent, never negative.
    const uint64_t silence = static_cast<uint64_t>(now - client.lastHeard);
    m_world.SetField<uint8_t>(R::InactiveUsers + client.slot,
                              silence > static_cast<uint64_t>(kLagSeconds) ? 1 : 0);
    if (silence > static_cast<uint64_t>(kLostSeconds)) lost.push_back(key);
  }
  for (uint64_t key : lost) {
    const Client client = m_clients.at(key);
    Log(0, "S: Lost connection with client: IP: %s Port: %d Slot: %u", client.addressText.c_str(),
        static_cast<int>(key >> 32), static_cast<unsigned>(client.slot));
    FreeSlot(client);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_clients.erase(key);
    }
    m_members->Remove(key);
    m_fragments.erase(key);
    Log(3, "Bit field: %u", m_slotBits.load());
  }
}

void MultiplayerServer::FreeSlot(const Client& client) {
  m_slotBits &= ~(1u << client.slot);
  (*m_tcpHolders)[client.slot] = 0;
  m_tcpMessages[client.slot].Reset();
  if (m_tcp[client.slot]) m_tcp[client.slot]->DropConnections();
  ClearSlotSections(client.slot);
}

void MultiplayerServer::ClearSlotSections(uint32_t slot) {
  StateBuffer& sections = m_world.GetStateBuffer();
  for (int section : {StateBuffer::FirstToolNames, StateBuffer::SecondToolNames, StateBuffer::UserGeometry,
                      StateBuffer::UserNames, StateBuffer::UserAffiliations, StateBuffer::UserAvatarURLs}) {
    std::vector<std::string> values;
    sections.ReadSection(section, values);
    if (slot >= values.size() || values[slot].empty()) continue;
    values[slot].clear();
    sections.SetStringList(section, values);
  }
}

void MultiplayerServer::Spin(double seconds) {
  if (m_world.GetField<uint8_t>(R::SpinData) == 0) return;
  glm::mat4 world = m_world.GetField<glm::mat4>(R::ProjectTransformation);
  const glm::vec4 translation = world[3];
  glm::mat4 origin = world;
  origin[3] = glm::vec4(0.0f, 0.0f, 0.0f, translation.w);
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), static_cast<float>(seconds * -0.5),
                                     glm::vec3(0.0f, 0.0f, 1.0f));
  const glm::mat4 move = glm::translate(glm::mat4(1.0f), glm::vec3(translation));
  m_world.SetField(R::ProjectTransformation, move * turn * origin);
}

void MultiplayerServer::SendSupplementalImage(uint32_t oldBits) {
  const uint32_t newBits = m_slotBits;
  const std::string& name = m_world.GetSupplementalImageName();
  const bool changed = name != m_lastImageName;
  const bool joined = newBits != oldBits && newBits != 0;
  NQ::FileHandle& image = m_world.GetSupplementalImage();
  if ((changed || joined) && image.Valid()) {
    NQ::FileHandle head(new NQ::MemoryFileAppenable());
    Serialiser s = Serialiser::ForWriting(head);
    const uint64_t imageSize = image.GetSize();
    NQSerialisation::WriteUInt64(s, name.size() + imageSize + 24);
    NQSerialisation::WriteUInt(s, IStateProcessor::SupplementalImage);
    NQSerialisation::WriteString(s, name);
    NQSerialisation::WriteUInt64(s, imageSize);
    const auto* headBytes = reinterpret_cast<const uint8_t*>(head.GetPointerConst());
    const auto* pixels = reinterpret_cast<const uint8_t*>(image.GetPointerConst());
    // The chunks are cut from the image itself and shared by every
    // receiver's queue: one copy of the image however many users. (The
    // room's image is always held in memory.)
    const std::vector<Network::Packet> chunks =
        pixels || imageSize == 0
            ? W::CutTCPMessage(std::vector<uint8_t>(headBytes, headBytes + head.GetSize()), pixels,
                               imageSize)
            : std::vector<Network::Packet>();
    const uint32_t receivers = changed ? kAllClientSlots : (newBits & ~oldBits);
    for (const auto& [key, client] : m_clients) {
      if ((receivers & (1u << client.slot)) == 0 || !m_tcp[client.slot]) continue;
      for (const Network::Packet& chunk : chunks) m_tcp[client.slot]->PushPacket(chunk);
    }
  }
  m_lastImageName = name;
}

void MultiplayerServer::EndStep() {
  ++m_stateCounter;
  HistoryEntry entry;
  const auto* record = static_cast<const uint8_t*>(m_world.GlobalBytes());
  entry.record.assign(record, record + R::kSize);
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  Serialiser s = Serialiser::ForWriting(file);
  NQSerialisation::WriteStateBuffer(s, m_world.GetStateBuffer());
  const auto* buffer = reinterpret_cast<const uint8_t*>(file.GetPointerConst());
  entry.buffer.assign(buffer, buffer + file.GetSize());
  m_history.push_back(std::move(entry));
  while (m_history.size() > kHistoryLimit) m_history.pop_front();
  StateBuffer& sections = m_world.GetStateBuffer();
  sections.SetWhiteboardStrokes(StateBuffer::WhiteboardStrokes, {});
  sections.SetDrawingPoints(StateBuffer::DrawingPoints,
                            std::vector<StateRecords::DrawingNode>(StateBuffer::kUserSlots));
  sections.SetMaskStrokes(StateBuffer::MaskStrokes, {});
  std::lock_guard<std::mutex> lock(m_statsMutex);
  ++m_stats.steps;
}

void MultiplayerServer::ResetSharedState() {
  StateBuffer& sections = m_world.GetStateBuffer();
  for (int section : {StateBuffer::OpenedProject, StateBuffer::AttachedProject,
                      StateBuffer::ShaderUniforms, StateBuffer::AttachedShaderUniforms}) {
    sections.SetString(section, "");
  }
  auto* record = static_cast<uint8_t*>(m_world.MutableGlobalBytes());
  if (record) std::memset(record + R::ShaderVariant, 0xFF, R::CountingPointUniqueID - R::ShaderVariant);
  m_world.SetSupplementalImageName("");
  m_world.GetSupplementalImage() = NQ::FileHandle();
}

UDPPacketHeader MultiplayerServer::NewHeader(Client& client, W::PacketType type,
                                             bool takeSequence) {
  UDPPacketHeader header;
  header.sequence = takeSequence ? client.nextSequence++ : client.nextSequence;
  header.ack = client.highestReceived;
  header.ackBitfield = W::AckBitfield(client.highestReceived, client.received);
  header.type = type;
  header.clientSlots = m_slotBits;
  header.groupID = 0;
  header.groupSize = 1;
  return header;
}

void MultiplayerServer::ProcessUDPPacket(const Network::Packet& packet) {
  const Network::DroppedInput::From from(Network::EndpointText(packet));
  try {
    TakeDatagram(packet);
  } catch (const std::exception& error) {
    // One bad datagram costs only itself.
    m_droppedInput.Drop(error.what());
  }
  ForgetScratch();
}

void MultiplayerServer::TakeDatagram(const Network::Packet& packet) {
  UDPPacketHeader header;
  if (!W::ReadHead(packet.GetData(), packet.GetSize(), header)) {
    if (packet.GetSize() >= W::kMagicBytes &&
        std::memcmp(packet.GetData(), W::kMagic, W::kMagicBytes) == 0) {
      m_droppedInput.Drop("datagram shorter than its header");
    } else if (const std::string version = W::OtherWireVersion(packet.GetData(), packet.GetSize());
               !version.empty()) {
      m_droppedInput.Drop("S: Refused a peer of wire version " + version + " (this server reads " +
                          std::string(W::kMagic, W::kMagicBytes) + "): IP: " +
                          Network::AddressToText(packet.GetAddress()) + " Port: " + std::to_string(packet.GetPort()));
    }
    return;
  }
  if (header.type == W::kDiscover) {
    ReplyToDiscovery(packet);
    return;
  }
  Client* client = AdmitSender(packet, header);
  if (!client) return;
  NoteDatagram(*client, header);
  TakeAcknowledgements(header, *client);
  switch (header.type) {
    case W::kKeepAlive: ReplyKeepAlive(*client); break;
    case W::kRecords: TakeRecords(packet, header, *client); break;
    default: break;
  }
}

void MultiplayerServer::ReplyToDiscovery(const Network::Packet& packet) {
  std::vector<uint8_t> bytes(W::kDatagramBytes);
  UDPPacketHeader header;
  header.type = W::kServerInfo;
  NQ::FileHandle body = ConstructPacketBody(bytes, header);
  Serialiser s = Serialiser::ForWriting(body);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    NQSerialisation::WriteString(s, m_name);
    NQSerialisation::WriteString(s, m_accessCode.empty() ? "" : W::kAccessCodeRequired);
  }
  NQSerialisation::WriteString(s, StateProcessorRegister::GetProcessorHash());
  Network::Packet reply(bytes.data(), body.Tell());
  reply.SetEndpoint(packet.GetPort(), packet.GetAddress());
  Send(reply);
}

MultiplayerServer::Client* MultiplayerServer::AdmitSender(const Network::Packet& packet,
                                                          const UDPPacketHeader& header) {
  const uint64_t key = ClientKey(packet);
  if (const auto it = m_clients.find(key); it != m_clients.end()) return &it->second;
  const std::string address = Network::AddressToText(packet.GetAddress());
  if (!PresentsAccessCode(packet, header)) {
    m_droppedInput.Drop("S: Refused client without the room's access code: IP: " + address +
                        " Port: " + std::to_string(packet.GetPort()));
    return nullptr;
  }
  if (GetAccessCode().empty() && AddressHoldsItsShare(packet.GetAddress())) {
    m_refusedJoins.Drop("S: Could not connect client, its address holds its share of the slots: IP: " +
                        address + " Port: " + std::to_string(packet.GetPort()));
    return nullptr;
  }
  const uint32_t bits = m_slotBits;
  uint32_t slot = 1;
  while (slot < W::kUserSlots && (bits & (1u << slot)) != 0) ++slot;
  if (slot == W::kUserSlots) {
    m_refusedJoins.Drop("S: Could not connect client, all slots full: IP: " + address +
                        " Port: " + std::to_string(packet.GetPort()));
    return nullptr;
  }
  m_slotBits |= 1u << slot;
  (*m_tcpHolders)[slot] = packet.GetAddress();
  m_tcpMessages[slot].Reset();
  Log(0, "S: Connected client: IP: %s Port: %d Slot: %u", address.c_str(),
      static_cast<int>(packet.GetPort()), slot);
  Log(3, "Bit field: %u", m_slotBits.load());
  Client client;
  client.key = key;
  client.addressText = address;
  client.lastHeard = Now();
  client.slot = static_cast<uint8_t>(slot);
  m_members->Add(key);
  std::lock_guard<std::mutex> lock(m_mutex);
  return &m_clients.emplace(key, std::move(client)).first->second;
}

bool MultiplayerServer::AddressHoldsItsShare(uint32_t address) const {
  const int share = m_slotsPerAddress.load();
  if (share <= 0) return false;
  int held = 0;
  for (const auto& [key, client] : m_clients) held += static_cast<uint32_t>(key) == address ? 1 : 0;
  return held >= share;
}

bool MultiplayerServer::PresentsAccessCode(const Network::Packet& packet,
                                           const UDPPacketHeader& header) {
  const std::string code = GetAccessCode();
  if (code.empty()) return true;
  // The join record travels in an ordinary records datagram, among others.
  if (header.type != W::kRecords || header.groupSize > 1 ||
      !MayHoldJoinRecord(packet.GetData() + W::kHeadBytes, packet.GetSize() - W::kHeadBytes)) {
    return false;
  }
  NQ::FileHandle stream = ServerDatagramFile(packet.GetData(), packet.GetSize());
  stream.Seek(W::kHeadBytes);
  for (int record = 0; stream.Tell() < stream.GetSize(); ++record) {
    Serialiser s = Serialiser::ForReading(stream);
    const uint64_t at = stream.Tell();
    uint32_t type = 0;
    NQSerialisation::ReadUInt(s, type);
    if (type == IStateProcessor::RoomAccessCode) {
      std::string presented;
      NQSerialisation::ReadString(s, presented);
      return SameCode(presented, code);
    }
    if (record == kRecordsBeforeCode || m_strangerRecordsLeft == 0) return false;
    --m_strangerRecordsLeft;
    // Nothing of a stranger reaches the room: its records are only read
    // to find where the next one begins.
    stream.Seek(at);
    ReadIntoScratch(stream);
  }
  return false;
}

void MultiplayerServer::ReadIntoScratch(NQ::FileHandle& stream) {
  m_scratchWritten = true;
  StateProcessorRegister::ProcessState(&m_scratch, stream, false, &m_droppedInput);
}

void MultiplayerServer::ForgetScratch() {
  if (!m_scratchWritten) return;
  m_scratch.ClearSections();
  m_scratchWritten = false;
}

void MultiplayerServer::NoteDatagram(Client& client, const UDPPacketHeader& header) {
  client.lastHeard = Now();
  const uint32_t loss =
      (3200u - 100u * static_cast<uint32_t>(__builtin_popcount(header.ackBitfield))) >> 5;
  {
    // The host's client list reads it.
    std::lock_guard<std::mutex> lock(m_mutex);
    client.loss = loss;
  }
  if (header.sequence > client.highestReceived) client.highestReceived = header.sequence;
  client.received.push_back(header.sequence);
  while (client.received.size() > W::kAckWindow) client.received.pop_front();
}

void MultiplayerServer::TakeAcknowledgements(const UDPPacketHeader& header, Client& client) {
  // An acknowledgement speaks only for the client that sent it: a peer
  // cannot move another client's delta base.
  for (uint32_t i = 0; i <= 32; ++i) {
    if (i > 0 && (header.ackBitfield & (1u << (i - 1))) == 0) continue;
    const uint32_t acked = header.ack - i;
    std::erase_if(client.pending, [&](const PendingSnapshot& entry) {
      if (acked - entry.first >= entry.count) return false;
      // Acknowledgements may come out of order: the base only moves on.
      if (header.type != W::kKeepAlive && entry.state > client.acknowledgedState) {
        client.acknowledgedState = entry.state;
      }
      return true;
    });
  }
}

void MultiplayerServer::ReplyKeepAlive(Client& sender) {
  std::vector<uint8_t> bytes(W::kHeadBytes);
  UDPPacketHeader header = NewHeader(sender, W::kKeepAlive, true);
  ConstructPacketBody(bytes, header);
  Network::Packet reply(bytes.data(), bytes.size());
  reply.SetEndpoint(static_cast<uint16_t>(sender.key >> 32), static_cast<uint32_t>(sender.key));
  Send(reply);
}

bool MultiplayerServer::IsRestricted(uint32_t slot) const {
  const uint8_t holder = m_world.GetField<uint8_t>(R::NarrationMenuState + 1);
  return holder != 0 && holder != slot;
}

void MultiplayerServer::ApplyRecords(NQ::FileHandle stream, uint32_t slot) {
  const bool restricted = IsRestricted(slot);
  while (stream.Tell() < stream.GetSize()) {
    const RecordOwner owner = OwnerOfRecord(stream, slot);
    if (owner != RecordOwner::kSender) {
      // Read to find its end, applied nowhere that matters. A joiner sends
      // its own again once it knows its slot: nothing is lost.
      ReadIntoScratch(stream);
      if (owner == RecordOwner::kAnother) m_droppedInput.Drop("record for another user's slot");
      continue;
    }
    if (OutgrowsRoom(stream)) {
      ReadIntoScratch(stream);
      m_droppedInput.Drop("section record refused: the room's state would pass the " +
                          std::to_string(W::kMaxJoinedSnapshotBytes >> 20) + " MiB a user can join");
      continue;
    }
    StateProcessorRegister::ProcessState(&m_world, stream, restricted, &m_droppedInput);
  }
}

// The bytes of the stream from the record on bound what its section will
// take; the sections' stream never shrinks, so what it holds now is kept.
bool MultiplayerServer::OutgrowsRoom(NQ::FileHandle& stream) const {
  const uint64_t at = stream.Tell();
  uint32_t type = 0;
  const bool whole = stream.Read(reinterpret_cast<char*>(&type), sizeof type);
  stream.Seek(at);
  if (!whole || type < IStateProcessor::OpenedProject || type > IStateProcessor::LeaderLabels) return false;
  const uint64_t held = m_world.GetStateBuffer().m_data.GetSize();
  return held + (stream.GetSize() - at) > kMaxRoomStateBytes;
}

void MultiplayerServer::TakeRecords(const Network::Packet& packet, const UDPPacketHeader& header,
                                    Client& client) {
  if (header.groupSize <= 1) {
    NQ::FileHandle stream = ServerDatagramFile(packet.GetData(), packet.GetSize());
    stream.Seek(W::kHeadBytes);
    ApplyRecords(stream, client.slot);
    return;
  }
  TakeRecordFragment(packet, header, client);
}

size_t MultiplayerServer::HeldFragmentBytes() const {
  size_t bytes = 0;
  for (const auto& [key, held] : m_fragments) bytes += held.bytes;
  return bytes;
}

void MultiplayerServer::TakeRecordFragment(const Network::Packet& packet,
                                           const UDPPacketHeader& header, Client& client) {
  uint32_t type = 0;
  if (packet.GetSize() < W::kRecordFragmentStart) {
    m_droppedInput.Drop("record fragment shorter than its head");
    return;
  }
  std::memcpy(&type, packet.GetData() + W::kHeadBytes, sizeof type);
  if (!W::IsStateType(type) || header.groupSize > W::kMaxGroupSize ||
      header.groupID >= header.groupSize) {
    m_droppedInput.Drop("record fragment outside its group");
    return;
  }
  ClientFragments& held = m_fragments[client.key];
  FragmentGroup& group = held.byType[type];
  if (group.fragments.empty() || group.sequence != header.sequence) {
    for (const auto& [id, fragment] : group.fragments) held.bytes -= fragment.GetSize();
    group = FragmentGroup{header.sequence, {}};
  }
  if (group.fragments.count(header.groupID) == 0) {
    if (held.bytes + packet.GetSize() > kMaxFragmentBytesPerClient ||
        HeldFragmentBytes() + packet.GetSize() > kMaxFragmentBytes) {
      m_fragments.erase(client.key);
      m_droppedInput.Drop("record fragments beyond the held-bytes bound");
      return;
    }
    group.fragments[header.groupID] = packet;
    held.bytes += packet.GetSize();
  }
  if (group.fragments.size() != header.groupSize) return;
  NQ::FileHandle record(new NQ::MemoryFileAppenable());
  Serialiser out = Serialiser::ForWriting(record);
  NQSerialisation::WriteUInt(out, type);
  for (const auto& [id, fragment] : group.fragments) {
    if (fragment.GetSize() > W::kRecordFragmentStart) {
      record.Write(reinterpret_cast<const char*>(fragment.GetData() + W::kRecordFragmentStart),
                   fragment.GetSize() - W::kRecordFragmentStart);
    }
    held.bytes -= fragment.GetSize();
  }
  held.byType.erase(type);
  record.Seek(0);
  ApplyRecords(record, client.slot);
}

void MultiplayerServer::ProcessTCPPacket(const Network::Packet& packet, int slot) {
  if (slot <= 0 || slot >= static_cast<int>(W::kUserSlots)) return;
  const Network::DroppedInput::From from(Network::EndpointText(packet));
  const uint32_t holder = (*m_tcpHolders)[slot];
  if (holder == 0 || packet.GetAddress() != holder) {
    m_droppedInput.Drop("TCP chunk from an address that holds no slot on its port");
    return;
  }
  const bool whole =
      m_tcpMessages[slot].Add(packet, [this, slot](const uint8_t* record, size_t size) {
        try {
          ApplyRecords(ServerDatagramFile(record, size), static_cast<uint32_t>(slot));
        } catch (const std::exception& error) {
          m_droppedInput.Drop(error.what());
        }
        ForgetScratch();
      });
  if (whole) return;
  m_droppedInput.Drop("TCP message size out of range");
  // That stream cannot be resynchronised: its connection ends (the client
  // connects afresh); the slot's other connections go on.
  if (m_tcp[slot]) m_tcp[slot]->DropConnection(packet.GetConnection());
}
