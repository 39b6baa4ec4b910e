#pragma once
// MultiplayerServer: the session server any engine can run. It owns a world
// state of its own, takes the state records of up to 31 clients over UDP
// (and the TCP side channel, one port per slot), applies them, and every
// 20 ms step sends each client a snapshot of the whole world state as a
// binary delta against the newest state that client acknowledged
// (serversnapshots.cpp), relays the users' voices, answers LAN discovery,
// notices lost clients and, when asked, reports its user count to the room
// directory.
//
// Who gets in: a sender that is not yet a client is given the lowest free
// slot 1-31 only when the room has no access code or its datagram carries a
// join record (RoomAccessCode) with the room's code; in a room without a
// code one address holds at most GetSlotsPerAddress slots, so that one
// machine on many ports cannot fill the room; discovery replies say
// "code required" and never carry the code. A client's records that name
// another slot than its own are consumed and dropped, so a peer cannot
// speak for another user. The TCP port of slot s accepts connections only
// from the address that holds slot s, at most kTCPConnectionsPerSlot at a
// time, each read as a stream of its own; one whose stream breaks is ended
// alone, and one silent for the TCP idle limit is ended. A datagram or TCP message that cannot
// be read is dropped and counted (GetDroppedInputCount); nothing a peer
// sends ends the server thread. Every line a peer can make the server log
// (refused items and joins, records it cannot read) is counted and logged
// at most once a second with the count (DroppedInput).
//
// A stranger's datagram is read only in search of its join record (and not
// at all when its bytes do not hold the record's type), at most
// kRecordsBeforeCode records of a datagram and kStrangerRecordsPerStep of
// all strangers in a step, into a scratch state that holds no global record
// and no voices and whose sections are cleared after each datagram: nothing
// of it is applied or kept before the sender has a slot. The clients'
// datagrams wait apart from strangers' (the UDP manager is given the
// clients' endpoints), and a step reads every client datagram first, then
// strangers' for what is left of half a period, leaving the rest queued in
// their bounded per-address shares: a stranger's flood costs the room none
// of its snapshots and none of its clients' input, and another stranger's
// discovery request still finds room.
//
// Threads: the host's thread constructs, calls Run, Stop and the getters
// and setters; the server thread runs Update every step; the process-wide
// task pool builds the per-client snapshots while the server thread waits.
// The server mutex guards the client table, the name and the access code.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/multiplayerwire.h"
#include "multiplayer/tcpslotstreams.h"
#include "network/droppedinput.h"
#include "network/packet.h"
#include "statesync/worldstate.h"

namespace Network {
class SenderSet;
class UDPPacketManager;
class TCPPacketManager;
}  // namespace Network

// The host's view of one client (MultiplayerServer::ClientInfo); outside
// the class so that the bindings can list it.
struct MultiplayerServerClientInfo {
  uint32_t ip = 0;  // first octet in the most significant byte
  int port = 0;
  int loss = 0;  // percent
  std::string name;
};

class MultiplayerServer {
 public:
  using ClientInfo = MultiplayerServerClientInfo;

  // Where the server listens and reports. Run reads them from the settings
  // ("multiplayerServerUDPPort", "multiplayerServerTCPBasePort",
  // "roomDirectoryBase") unless a test has fixed them.
  struct Endpoints {
    uint16_t udpPort = MultiplayerWire::kServerUDPPort;
    uint16_t tcpBasePort = MultiplayerWire::kServerTCPBasePort;
    std::string directoryBase;
  };

  // Seconds on a steady clock; tests replace it.
  using Clock = std::function<int64_t()>;
  // Where the server's datagrams go: the UDP manager unless a test
  // captures them.
  using Sink = std::function<void(const Network::Packet&)>;

  // What one step cost; the load benchmark reads it.
  struct StepStats {
    uint64_t steps = 0;
    uint64_t datagramsSent = 0;
    uint64_t voiceDatagramsSent = 0;
    uint64_t snapshotBytes = 0;     // payload of 'g' messages
    uint64_t fullSnapshots = 0;
    uint64_t deltaSnapshots = 0;
    double deltaSeconds = 0.0;      // spent in bdelta_create, all tasks
    uint64_t overruns = 0;          // steps that took longer than the period
    uint64_t tcpBufferedBytes = 0;  // unfinished TCP messages held, all slots
    std::vector<float> recentStepMs;  // the last kRecentSteps step times
  };
  static constexpr size_t kRecentSteps = 4096;
  // A reconnect beside a stale connection, and one more.
  static constexpr size_t kTCPConnectionsPerSlot = 3;
  // A client that holds its connection speaks at least every second (its
  // keep-alive), so ten seconds of silence is a connection left behind or
  // a peer that drips and stops.
  static constexpr int64_t kDefaultTCPIdleLimitMs = 10000;

  MultiplayerServer();
  ~MultiplayerServer();
  MultiplayerServer(const MultiplayerServer&) = delete;
  MultiplayerServer& operator=(const MultiplayerServer&) = delete;

  // Starts the server under `name` (its first characters when it is longer
  // than a discovery reply carries: MultiplayerWire::ClipServerName);
  // nothing when it already runs. A server run again after Stop keeps its
  // users and the room they shared while one of them was heard within the
  // 10 s that keep a slot; otherwise it starts an empty room.
  void Run(const std::string& name);
  // The same under the user's login name.
  void Run();
  void Stop();
  bool IsRunning() const { return !m_stop.load(); }
  std::string GetServerName() const;
  std::string GetAccessCode() const;
  void SetAccessCode(const std::string& code);
  std::vector<ClientInfo> GetClientInfo() const;
  void SetUpdateSecretary(bool update) { m_updateSecretary = update; }

  // Diagnostics and tests.
  void SetEndpoints(const Endpoints& endpoints);
  void SetClock(Clock clock) { m_clock = std::move(clock); }
  // Relay every slot's voice every step (true, the wire's original form),
  // or a slot only when its capture time changed since it was last
  // relayed to that client (false, the default; same datagrams).
  void SetRelayUnchangedVoice(bool relay) { m_relayUnchangedVoice = relay; }
  uint64_t GetDroppedInputCount() const { return m_droppedInput.GetCount(); }
  StepStats GetStepStats() const;
  uint32_t GetSlotBits() const { return m_slotBits.load(); }
  // Milliseconds of silence that end a connection on a slot's TCP port.
  void SetTCPIdleLimit(int64_t milliseconds);
  // Slots one address may hold in a room without a code (0: no limit). Run
  // takes "multiplayerServerSlotsPerAddress" when the settings hold it;
  // a later call overrides it.
  void SetSlotsPerAddress(int slots) { m_slotsPerAddress = slots; }
  int GetSlotsPerAddress() const { return m_slotsPerAddress.load(); }
  static constexpr int kDefaultSlotsPerAddress = 4;

 private:
  friend class MultiplayerServerTestAccess;

  // Records of a stranger's datagram read in search of its join record,
  // which a client puts first, behind at most the few items queued before.
  static constexpr int kRecordsBeforeCode = 32;
  // Records of all strangers read in one step: a flood of datagrams that
  // hold the join record's type somewhere costs a step no more than these.
  static constexpr int kStrangerRecordsPerStep = 4 * kRecordsBeforeCode;

  // A snapshot's datagrams carry the sequences first .. first + count - 1.
  // A client acknowledges a fragmented snapshot by whichever datagram
  // completed it, so any of them acknowledges the snapshot.
  struct PendingSnapshot {
    uint32_t first = 0;
    uint32_t count = 1;
    uint32_t state = 0;
  };
  // One world state of the history, as the snapshots compare it.
  struct HistoryEntry {
    std::vector<uint8_t> record;
    std::vector<uint8_t> buffer;  // the serialised state buffer
  };
  // The last large full snapshot sent to a client (a late joiner's first,
  // the room's whole state in thousands of datagrams). Its content stays
  // the client's delta base once acknowledged, however long it took to
  // arrive, and is let go once a later state is acknowledged or it has
  // served as the base for as long as any base may.
  struct HeldFull {
    std::shared_ptr<const HistoryEntry> content;  // null: none held
    uint32_t state = 0;
    // The step from which another may be sent in its place.
    uint32_t resendStep = 0;
    // The step in which its acknowledgement was first seen; 0 until then.
    uint32_t acknowledgedStep = 0;
  };
  struct Client {
    uint64_t key = 0;
    std::string addressText;
    int64_t lastHeard = 0;
    uint32_t nextSequence = 0;
    uint32_t highestReceived = 0;
    std::deque<uint32_t> received;
    uint32_t acknowledgedState = 0;
    // Written and read under m_mutex: the host's client list reads it.
    uint32_t loss = 0;
    uint8_t slot = 0;
    // Snapshots sent and not yet acknowledged, at most 33. Kept per client:
    // one list for the whole room would forget a client's snapshot before
    // its acknowledgement comes back once a room holds more than a few users.
    std::deque<PendingSnapshot> pending;
    HeldFull heldFull;
    // Capture times of the voices last relayed to this client, per slot.
    std::array<double, MultiplayerWire::kUserSlots> relayedVoice{};
    std::array<bool, MultiplayerWire::kUserSlots> voiceRelayed{};
  };
  struct FragmentGroup {
    uint32_t sequence = 0;
    std::map<uint16_t, Network::Packet> fragments;
  };
  struct ClientFragments {
    std::map<uint32_t, FragmentGroup> byType;
    size_t bytes = 0;
  };
  struct SnapshotStep;

  int64_t Now() const { return m_clock(); }
  // The name discovery replies carry, cut to what one reply holds.
  void TakeName(const std::string& name);
  // REQUIRES (these three): the server thread not running.
  void ForgetAcknowledgements();
  bool HoldsUsersHeardLately() const;
  void ForgetTCPStreams();
  void ServerThread();
  void Update(double seconds);
  void ReportStatus(double seconds);
  // False when the server was stopped meanwhile: the step ends there.
  bool ReadUDPInput();
  // Pops and takes at most `count` datagrams of one queue, until `deadline`.
  bool ReadDatagrams(bool strangers, uint32_t count, std::chrono::steady_clock::time_point deadline);
  bool ReadTCPInput();
  // One slot's chunks; its ended connections' streams are let go.
  bool ReadTCPSlot(uint32_t slot);
  void DropSilentClients();
  void Spin(double seconds);
  void SendSnapshots();
  void SendSupplementalImage(uint32_t oldBits);
  void EndStep();

  // One datagram, whatever it holds; the scratch state is cleared after it.
  void ProcessUDPPacket(const Network::Packet& packet);
  // The datagram's work; throws the serialisation error of a record cut short.
  void TakeDatagram(const Network::Packet& packet);
  void ProcessTCPPacket(const Network::Packet& packet, int slot);
  void ResetSharedState();
  void ReplyToDiscovery(const Network::Packet& packet);
  // The sender's client record, or a new one when it may join; null when
  // it is refused.
  Client* AdmitSender(const Network::Packet& packet, const UDPPacketHeader& header);
  bool PresentsAccessCode(const Network::Packet& packet, const UDPPacketHeader& header);
  // Whether an open room's address already holds its share of the slots.
  bool AddressHoldsItsShare(uint32_t address) const;
  // Reads the record at the stream's position into the scratch state, to
  // find its end.
  void ReadIntoScratch(NQ::FileHandle& stream);
  // Clears what a datagram or TCP message left in the scratch state.
  void ForgetScratch();
  void NoteDatagram(Client& client, const UDPPacketHeader& header);
  void TakeAcknowledgements(const UDPPacketHeader& header, Client& client);
  void ReplyKeepAlive(Client& sender);
  void TakeRecords(const Network::Packet& packet, const UDPPacketHeader& header, Client& client);
  void TakeRecordFragment(const Network::Packet& packet, const UDPPacketHeader& header,
                          Client& client);
  size_t HeldFragmentBytes() const;
  // Applies the records of `stream` up to its end as sent by `slot`.
  void ApplyRecords(NQ::FileHandle stream, uint32_t slot);
  // Whether the record at the stream's position is one of a section that
  // could grow the room's state past what a user can join (the position is
  // kept).
  bool OutgrowsRoom(NQ::FileHandle& stream) const;
  bool IsRestricted(uint32_t slot) const;
  void FreeSlot(const Client& client);
  // Empties the slot's entries of the per-user sections (tools, drawn
  // geometry, name, affiliation, avatar): the slot's next user is not
  // shown with what the last one left.
  void ClearSlotSections(uint32_t slot);

  UDPPacketHeader NewHeader(Client& client, MultiplayerWire::PacketType type, bool takeSequence);
  void Send(const Network::Packet& packet);

  // Snapshots (serversnapshots.cpp).
  void BuildClientSnapshot(Client& client, const SnapshotStep& step);
  // The state `client` acknowledged, when it can serve as a delta base.
  const HistoryEntry* DeltaBase(const Client& client, const SnapshotStep& step) const;
  // Notes the acknowledgement of the client's held full snapshot and lets
  // it go when its time is over.
  static void ReviewHeldFull(Client& client, uint32_t counter);
  void WriteSnapshot(Client& client, const SnapshotStep& step, const std::vector<uint8_t>& record,
                     const std::vector<uint8_t>& buffer, uint32_t baseId);
  void RelayVoices(Client& client, const SnapshotStep& step);
  // Sends the ready datagrams of one client, unless the server is stopping.
  void SendToClient(const Client& client, const SnapshotStep& step,
                    const std::vector<std::vector<uint8_t>>& datagrams);

  std::shared_ptr<Network::UDPPacketManager> m_udp;
  // The keys of m_clients, kept beside it, for the UDP manager's receive
  // worker.
  std::shared_ptr<Network::SenderSet> m_members;
  std::array<std::shared_ptr<Network::TCPPacketManager>, MultiplayerWire::kUserSlots> m_tcp;
  // The address each TCP port accepts (0: none), read by the accept workers.
  std::shared_ptr<std::array<std::atomic<uint32_t>, MultiplayerWire::kUserSlots>> m_tcpHolders;
  double m_statusTimer = 0.0;
  std::string m_name;
  std::string m_accessCode;
  std::map<uint64_t, Client> m_clients;
  std::atomic<uint32_t> m_slotBits{0};
  std::deque<HistoryEntry> m_history;
  StateSync::WorldState m_world;
  // Takes the records that are read but must not reach the room. Never
  // reset: without a global record and voices, an item read into it fills
  // only its sections, which ForgetScratch clears.
  StateSync::WorldState m_scratch;
  bool m_scratchWritten = false;
  // What strangers' datagrams may still have read in this step.
  int m_strangerRecordsLeft = kStrangerRecordsPerStep;
  uint32_t m_stateCounter = 0;
  int64_t m_periodMs = 20;
  std::atomic<bool> m_stop{true};
  std::unique_ptr<std::thread> m_thread;
  std::map<uint64_t, ClientFragments> m_fragments;
  std::array<TCPSlotStreams, MultiplayerWire::kUserSlots> m_tcpMessages;
  std::atomic<int64_t> m_tcpIdleLimitMs{kDefaultTCPIdleLimitMs};
  std::atomic<int> m_slotsPerAddress{kDefaultSlotsPerAddress};
  mutable std::mutex m_mutex;
  std::string m_lastImageName;
  std::atomic<bool> m_updateSecretary{false};
  bool m_relayUnchangedVoice = false;

  bool m_fixedEndpoints = false;
  Endpoints m_endpoints;
  Clock m_clock;
  Sink m_sink;
  Network::DroppedInput m_droppedInput{"Multiplayer server input"};
  // Joins refused for want of a free slot: a peer may ask for ever.
  Network::DroppedInput m_refusedJoins{"Multiplayer server joins refused"};
  mutable std::mutex m_statsMutex;
  StepStats m_stats;  // guarded by m_statsMutex
};
