// The server's per-step snapshots: each client gets the whole world state
// as one 'g' message, its record and serialised state buffer either whole
// (base id 0) or as binary-delta patches against the newest state it
// acknowledged, and the users' voices as 'h' messages. One task per client
// on the process-wide pool computes the patches in parallel; the server
// thread waits for all of them.
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "multiplayer/bdelta.h"
#include "multiplayer/multiplayerserver.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/staterecords.h"
#include "nqframework/nqworldrecords/worldstaterecord.h"
#include "statesync/globalstaterecord.h"
#include "statesync/istateprocessor.h"
#include "taskmanager/taskmanager.h"

namespace W = MultiplayerWire;
using R = StateSync::GlobalStateRecord;

namespace {

// A base older than this many steps is not used.
constexpr uint32_t kMaxBaseAge = 32;
// Serialised state buffers whose sizes differ by more are sent whole.
constexpr size_t kMaxBufferSizeChange = 5000;
// The shortest-edit search stops here and the rest is compared by
// position: with many users moving, a full search of every snapshot costs
// more than a step (its time grows with the square of the edits).
constexpr uint64_t kMaxEdits = 256;
constexpr uint32_t kSnapshotVoiceBytes = NQSerialisation::kUserAudioSamples * sizeof(int16_t);  // 2708
// A full snapshot of more datagrams than this is sent once and not again
// each step: the next step's copy would only bury the first under its
// datagrams (a 12 MB room sent fifty times a second fills every queue on
// the way and no copy arrives whole). Another goes out when the first
// cannot have come through: after the steps a link of this many datagrams
// a step needs for it, and never sooner than a delta base expires.
constexpr size_t kPacedFullDatagrams = 64;
constexpr uint32_t kPacedDatagramsPerStep = 40;

std::vector<uint8_t> Patch(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to) {
  void* patch = nullptr;
  uint64_t size = 0;
  if (bdelta_create_bounded(from.data(), from.size(), to.data(), to.size(), kMaxEdits, &patch, &size) !=
      BDeltaOk) {
    return {};
  }
  const auto* bytes = static_cast<const uint8_t*>(patch);
  std::vector<uint8_t> result(bytes, bytes + size);
  std::free(patch);
  return result;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

// Cuts one message into datagrams of at most 1400 bytes. Each datagram
// after the first begins its payload with the message's continuation
// prefix; the headers are stamped by the caller once the count is known.
class FragmentWriter {
 public:
  explicit FragmentWriter(std::vector<uint8_t> prefix) : m_prefix(std::move(prefix)) { Open(); }

  void Write(const uint8_t* bytes, size_t size) {
    while (size > 0) {
      if (Room() == 0) Open();
      const size_t take = std::min(size, Room());
      m_datagrams.back().insert(m_datagrams.back().end(), bytes, bytes + take);
      bytes += take;
      size -= take;
    }
  }
  void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
  void WriteU32(uint32_t value) {
    Write(reinterpret_cast<const uint8_t*>(&value), sizeof value);
  }
  // Starts the next datagram unless `size` bytes fit in this one.
  void KeepTogether(size_t size) {
    if (Room() < size) Open();
  }
  std::vector<std::vector<uint8_t>>& Datagrams() { return m_datagrams; }

 private:
  size_t Room() const { return W::kDatagramBytes - m_datagrams.back().size(); }
  void Open() {
    const bool first = m_datagrams.empty();
    m_datagrams.emplace_back(W::kHeadBytes, 0);
    m_datagrams.back().reserve(W::kDatagramBytes);
    if (!first) {
      m_datagrams.back().insert(m_datagrams.back().end(), m_prefix.begin(), m_prefix.end());
    }
  }

  std::vector<uint8_t> m_prefix;
  std::vector<std::vector<uint8_t>> m_datagrams;
};

}  // namespace

// What the server thread prepares for one step's snapshot tasks. The tasks
// only read it, but for the send lock and the completion count; each task
// writes only its own client's record.
struct MultiplayerServer::SnapshotStep {
  // The room's record and serialised state buffer; shared with the clients
  // that keep it as the content of a large full snapshot.
  std::shared_ptr<HistoryEntry> state = std::make_shared<HistoryEntry>();
  uint32_t counter = 0;
  // The audio stream's bytes: one record of kUserAudioSlotBytes per slot.
  std::vector<uint8_t> audio;
  // (key, slot) of every client and of the recording's slot 0, ascending.
  std::vector<std::pair<uint64_t, uint8_t>> voices;
  mutable std::mutex sendMutex;
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  size_t done = 0;
};

namespace {

// Counts its task as finished when the task's function is destroyed, that
// is after it ran, or when the pool dropped it unrun while stopping: the
// server thread never waits for a task that will not come.
struct CompletionToken {
  std::shared_ptr<void> step;
  std::mutex* mutex;
  std::condition_variable* changed;
  size_t* done;
  ~CompletionToken() {
    {
      std::lock_guard<std::mutex> lock(*mutex);
      ++*done;
    }
    changed->notify_all();
  }
};

}  // namespace

void MultiplayerServer::SendSnapshots() {
  m_world.SetField<uint32_t>(R::word0, m_stateCounter);
  m_world.SetField<uint32_t>(R::word1, static_cast<uint32_t>(m_clients.size()));
  if (m_clients.empty()) return;
  auto step = std::make_shared<SnapshotStep>();
  const auto* record = static_cast<const uint8_t*>(m_world.GlobalBytes());
  step->state->record.assign(record, record + R::kSize);
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(file);
  NQSerialisation::WriteStateBuffer(s, m_world.GetStateBuffer());
  const auto* buffer = reinterpret_cast<const uint8_t*>(file.GetPointerConst());
  step->state->buffer.assign(buffer, buffer + file.GetSize());
  step->counter = m_stateCounter;
  const NQ::FileHandle& audio = m_world.GetUserAudioStream();
  if (audio.Valid()) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(audio.GetPointerConst());
    step->audio.assign(bytes, bytes + audio.GetSize());
  }
  if (m_clients.count(0) == 0) step->voices.emplace_back(0, 0);
  for (const auto& [key, client] : m_clients) {
    step->voices.emplace_back(key, key == 0 ? 0 : client.slot);
  }

  for (auto& [key, client] : m_clients) {
    Client* target = &client;
    // Made in place: a temporary token would count itself on destruction.
    std::shared_ptr<CompletionToken> token(
        new CompletionToken{step, &step->doneMutex, &step->doneChanged, &step->done});
    TaskManager::GetInstance().AddTask([this, target, step, token] {
      BuildClientSnapshot(*target, *step);
    });
  }
  std::unique_lock<std::mutex> lock(step->doneMutex);
  while (step->done != m_clients.size()) {
    step->doneChanged.wait_for(lock, std::chrono::milliseconds(10));
  }
}

const MultiplayerServer::HistoryEntry* MultiplayerServer::DeltaBase(const Client& client,
                                                                    const SnapshotStep& step) const {
  const uint32_t acknowledged = client.acknowledgedState;
  if (acknowledged == 0) return nullptr;
  if (client.heldFull.content && acknowledged == client.heldFull.state) return client.heldFull.content.get();
  const uint32_t age = step.counter - acknowledged;
  if (age < kMaxBaseAge && age >= 1 && age <= m_history.size()) return &m_history[m_history.size() - age];
  return nullptr;
}

void MultiplayerServer::ReviewHeldFull(Client& client, uint32_t counter) {
  HeldFull& held = client.heldFull;
  if (!held.content) return;
  const uint32_t acknowledged = client.acknowledgedState;
  if (acknowledged != 0 && acknowledged == held.state && held.acknowledgedStep == 0) held.acknowledgedStep = counter;
  // A client that acknowledged it and nothing later since has lost it (a
  // restart on the same port): a full snapshot again.
  const bool expired = held.acknowledgedStep != 0 && counter - held.acknowledgedStep >= kMaxBaseAge;
  if (acknowledged > held.state || expired) held = HeldFull();
}

void MultiplayerServer::BuildClientSnapshot(Client& client, const SnapshotStep& step) {
  ReviewHeldFull(client, step.counter);
  const HistoryEntry* base = DeltaBase(client, step);
  const std::vector<uint8_t>& record = step.state->record;
  const std::vector<uint8_t>& buffer = step.state->buffer;
  const size_t sizeChange = base ? (base->buffer.size() > buffer.size() ? base->buffer.size() - buffer.size()
                                                                         : buffer.size() - base->buffer.size())
                                 : 0;
  if (base && sizeChange <= kMaxBufferSizeChange) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<uint8_t> recordPatch = Patch(base->record, record);
    std::vector<uint8_t> bufferPatch = Patch(base->buffer, buffer);
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    {
      std::lock_guard<std::mutex> lock(m_statsMutex);
      m_stats.deltaSeconds += spent;
    }
    if (!recordPatch.empty() && !bufferPatch.empty()) {
      WriteSnapshot(client, step, recordPatch, bufferPatch, client.acknowledgedState);
      RelayVoices(client, step);
      return;
    }
  }
  // A large full snapshot on its way: this client waits for it. (State 0
  // is never acknowledged: 0 means none.)
  const HeldFull& held = client.heldFull;
  const bool acknowledged = client.acknowledgedState != 0 && client.acknowledgedState >= held.state;
  const bool fullInFlight = held.content && !acknowledged && step.counter < held.resendStep;
  if (!fullInFlight) WriteSnapshot(client, step, record, buffer, 0);
  RelayVoices(client, step);
}

void MultiplayerServer::WriteSnapshot(Client& client, const SnapshotStep& step,
                                      const std::vector<uint8_t>& record,
                                      const std::vector<uint8_t>& buffer, uint32_t baseId) {
  std::vector<uint8_t> prefix;
  PutU32(prefix, client.slot);
  PutU32(prefix, step.counter);
  FragmentWriter writer(prefix);
  writer.Write(prefix);
  writer.WriteU32(baseId);
  writer.WriteU32(static_cast<uint32_t>(record.size()));
  writer.Write(record);
  writer.KeepTogether(sizeof(uint32_t));
  writer.WriteU32(static_cast<uint32_t>(buffer.size()));
  writer.Write(buffer);

  std::vector<std::vector<uint8_t>>& datagrams = writer.Datagrams();
  const uint16_t count = static_cast<uint16_t>(datagrams.size());
  uint32_t firstSequence = 0;
  for (uint16_t i = 0; i < count; ++i) {
    UDPPacketHeader header = NewHeader(client, W::kSnapshot, true);
    if (i == 0) firstSequence = header.sequence;
    header.groupID = i;
    header.groupSize = count;
    ConstructPacketBody(datagrams[i], header);
  }
  SendToClient(client, step, datagrams);
  if (baseId == 0 && count > kPacedFullDatagrams) {
    const uint32_t resendStep = step.counter + std::max(kMaxBaseAge, count / kPacedDatagramsPerStep);
    client.heldFull = {step.state, step.counter, resendStep, 0};
  }
  client.pending.push_back({firstSequence, count, step.counter});
  while (client.pending.size() > W::kAckWindow) client.pending.pop_front();
  std::lock_guard<std::mutex> lock(m_statsMutex);
  m_stats.datagramsSent += count;
  m_stats.snapshotBytes += record.size() + buffer.size() + 4 * sizeof(uint32_t) + sizeof(uint32_t);
  ++(baseId == 0 ? m_stats.fullSnapshots : m_stats.deltaSnapshots);
}

void MultiplayerServer::SendToClient(const Client& client, const SnapshotStep& step,
                                     const std::vector<std::vector<uint8_t>>& datagrams) {
  const uint16_t port = static_cast<uint16_t>(client.key >> 32);
  const uint32_t address = static_cast<uint32_t>(client.key);
  // Clients' tasks share the socket: one client's datagrams go out together.
  std::lock_guard<std::mutex> lock(step.sendMutex);
  for (const std::vector<uint8_t>& bytes : datagrams) {
    if (m_stop) break;
    Network::Packet packet(bytes.data(), bytes.size());
    packet.SetEndpoint(port, address);
    Send(packet);
  }
}

void MultiplayerServer::RelayVoices(Client& client, const SnapshotStep& step) {
  uint64_t sent = 0;
  for (const auto& [key, slot] : step.voices) {
    const size_t start = static_cast<size_t>(slot) * NQSerialisation::kUserAudioSlotBytes;
    if (step.audio.size() < start + NQSerialisation::kUserAudioSlotBytes) continue;
    const uint8_t* voice = step.audio.data() + start;
    double captured = 0.0;
    std::memcpy(&captured, voice + NQSerialisation::kUserAudioTimeOffset, sizeof captured);
    if (!m_relayUnchangedVoice && client.voiceRelayed[slot] &&
        client.relayedVoice[slot] == captured) {
      continue;
    }
    client.voiceRelayed[slot] = true;
    client.relayedVoice[slot] = captured;

    std::vector<uint8_t> prefix;
    PutU32(prefix, IStateProcessor::UserAudioBuffer);
    PutU32(prefix, slot);
    FragmentWriter writer(prefix);
    writer.Write(prefix);
    writer.Write(voice + NQSerialisation::kUserAudioTimeOffset, sizeof captured);
    writer.WriteU32(kSnapshotVoiceBytes);
    writer.Write(voice, kSnapshotVoiceBytes);
    std::vector<std::vector<uint8_t>>& datagrams = writer.Datagrams();
    const uint16_t count = static_cast<uint16_t>(datagrams.size());
    for (uint16_t i = 0; i < count; ++i) {
      UDPPacketHeader header = NewHeader(client, W::kRecords, false);
      header.groupID = i;
      header.groupSize = count;
      ConstructPacketBody(datagrams[i], header);
    }
    SendToClient(client, step, datagrams);
    sent += count;
  }
  std::lock_guard<std::mutex> lock(m_statsMutex);
  m_stats.datagramsSent += sent;
  m_stats.voiceDatagramsSent += sent;
}
