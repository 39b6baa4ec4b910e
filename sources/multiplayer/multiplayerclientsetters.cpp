// The state-item setters of MultiplayerClient. Each builds its record once
// (u32 state type, the user's slot for per-user items, the body), writes
// the world state through the item's own processor when the state and the
// item's Local rule ask for it (so a local write lands exactly where a
// received record would), and queues the record: into the current datagram
// when it fits, otherwise, and for the items that always go that way, as a
// fragment group. No setter throws: a record that cannot be built is
// reported and dropped.
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "multiplayer/multiplayerclient.h"
#include "network/tcppacketmanager.h"
#include "nqframework/nqfilesystem/keystreamscrambler.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/rasterrecord.h"
#include "statesync/globalstaterecord.h"
#include "statesync/istateprocessor.h"
#include "statesync/stateprocessorregister.h"

namespace W = MultiplayerWire;
using namespace NQSerialisation;
using IP = IStateProcessor;
using R = StateSync::GlobalStateRecord;

namespace {

// Upper bound of one voice buffer, in samples. UpdateAudioBuffer also divides by it when it takes
// the mean, even for a shorter buffer, so changing it changes the loudness values as well as the
// accepted size.
constexpr size_t kVoiceSamples = 1354;
constexpr uint32_t kVoiceBytes = kVoiceSamples * sizeof(int16_t);  // 2708
// A cut plane record carries exactly this many planes, and a local write touches no field beyond
// them.
constexpr int kCutplanes = 10;

}  // namespace

// Guards matter only while a narration plays; otherwise each item passes. During a narration kNone
// still passes, kAlways is blocked, and kUnlessInRoom passes only when the client is Connected or
// Paused. So a kUnlessInRoom item set while Recording with a narration playing is discarded, and
// the same item set while Connected goes through.
bool MultiplayerClient::PassesGuard(Guard guard) const {
  if (!m_narrationPlaying) return true;
  switch (guard) {
    case Guard::kNone: return true;
    case Guard::kAlways: return false;
    case Guard::kUnlessInRoom: return m_state == Connected || m_state == Paused;
  }
  // Reached only by a value that is none of the enumerators; such an item counts as unguarded.
  return true;
}

// Tells whether the client itself writes the world state. kOffline covers Offline, Recording and
// Paused, not just Offline. In Idle and Connected no rule writes locally: there the world state is
// filled from received snapshots and records, and a snapshot would replace a local write anyway.
bool MultiplayerClient::WritesLocally(Local local) const {
  switch (local) {
    case Local::kOffline: return m_state == Offline || m_state == Recording || m_state == Paused;
    case Local::kRecording: return m_state == Recording;
    case Local::kNever: return false;
  }
  return false;
}

// Lays a record out as type, then slot for a per-user item, then whatever the body writes. A
// per-user item with a one-byte body comes to 4 + 4 + 1 = 9 bytes. The type has to come first,
// because SendFragmentGroup repeats the first four bytes in each fragment and the state processors
// are chosen by it. The slot is read from m_userId at the time of the call, which
// UpdateUserAvatarInfo makes use of.
std::vector<uint8_t> MultiplayerClient::BuildRecord(const Item& item,
                                                    const BodyWriter& body) const {
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  Serialiser s = Serialiser::ForWriting(file);
  WriteUInt(s, item.type);
  if (item.perUser) WriteUInt(s, static_cast<uint32_t>(m_userId));
  body(s);
  std::vector<uint8_t> record(file.GetSize());
  std::memcpy(record.data(), file.GetPointerConst(), record.size());
  return record;
}

// Runs the record through the same ProcessState call that TakeRecords uses, so the body a setter
// writes must be readable by the item's processor. Does nothing without a world state.
void MultiplayerClient::ApplyLocally(const std::vector<uint8_t>& record) {
  if (!m_worldState) return;
  // A local write is not a state from outside: the remote flag stays.
  const bool remote = m_worldState->GetIsRemoteState();
  NQ::FileHandle file(
      new NQ::MemoryFileNoCopy(reinterpret_cast<const char*>(record.data()), record.size()));
  StateProcessorRegister::ProcessState(m_worldState, file, false);
  m_worldState->SetIsRemoteState(remote);
}

// A record of exactly kPayloadBytes still goes into the current datagram; one byte more and it
// becomes a fragment group, even if the item did not ask for one. An item that may grow long
// therefore works with fragmentGroup false too.
void MultiplayerClient::QueueRecord(const std::vector<uint8_t>& record, bool fragmentGroup) {
  if (!fragmentGroup && record.size() <= W::kPayloadBytes) {
    // Room is asked for before the write, since the check may close the current datagram and start
    // another, and m_current must then point into the new one.
    CheckUpdatePacketSize(record.size());
    m_current.Write(reinterpret_cast<const char*>(record.data()), record.size());
    return;
  }
  SendFragmentGroup(record.data(), record.size());
}

// The common path of the setters: guard, build once, local write, queue. The guard comes first, so
// a blocked item costs no serialisation. Local write and queueing are decided separately, so an
// item may get both, one or neither. They share one try block: when the local processor throws,
// the record is logged and not queued either.
void MultiplayerClient::Set(const Item& item, const BodyWriter& body) {
  if (!PassesGuard(item.guard)) return;
  try {
    const std::vector<uint8_t> record = BuildRecord(item, body);
    if (WritesLocally(item.local)) ApplyLocally(record);
    if (Queues()) QueueRecord(record, item.fragmentGroup);
  } catch (const std::exception& error) {
    LOG_ERROR("State item %u not sent: %s", item.type, error.what());
  }
}

// Splits a record over datagrams that share one sequence number and each repeat the record's type.
// TakeRecords shows the matching read: it groups by type and sequence, then joins the parts behind
// a single type. A per-user slot is part of the split body here, so it is not repeated. While
// recording nothing is split. On return m_current is a fresh records datagram, ready for the next
// QueueRecord.
void MultiplayerClient::SendFragmentGroup(const uint8_t* record, size_t size) {
  // A record without a whole type cannot be split, and the subtraction for the body size below
  // would wrap around.
  if (size < sizeof(uint32_t)) return;
  if (m_state == Recording) {
    // Earlier records first, then this one as one whole entry.
    RecordOutgoing();
    AppendRecordingEntry(record, size);
    return;
  }
  const size_t room = W::kDatagramBytes - W::kRecordFragmentStart;
  const size_t body = size - sizeof(uint32_t);
  // Rounds up. With a room of 1000 bytes, a body of 2500 gives (2500 + 999) / 1000 = 3 fragments
  // and a body of 1000 gives 1. An empty body is covered by the first case: the division alone
  // would give 0, and a record that is only a type would never leave.
  const size_t fragments = body <= room ? 1 : (body + room - 1) / room;
  // Checked before the send buffer is touched, so a refused record leaves the current datagram as
  // it was. TakeRecords holds incoming groups to the same bound.
  if (fragments > W::kMaxGroupSize) {
    LOG_ERROR("State item of %zu bytes is too large to send", size);
    return;
  }
  // One byte more than a datagram can hold, so the current one can never count as having room.
  // Earlier records are closed off first, and the first fragment can rely on m_sendBuffer holding
  // a header and nothing else.
  CheckUpdatePacketSize(W::kDatagramBytes + 1);
  std::vector<Network::Packet> group;
  uint32_t sequence = 0;
  // The first fragment uses the header already in the buffer, so its sequence is read back from
  // there and given to the others. It must be the same in all of them: a fragment with another
  // sequence makes the receiver start the group anew.
  std::memcpy(&sequence, m_sendBuffer.data() + W::kSequenceOffset, sizeof sequence);
  // Starts behind the type, which is written separately into each fragment.
  size_t at = sizeof(uint32_t);
  for (size_t id = 0; id < fragments; ++id) {
    if (id > 0) {
      UDPPacketHeader header;
      header.sequence = sequence;
      header.ack = m_highestReceived;
      header.ackBitfield = W::AckBitfield(m_highestReceived, m_received);
      header.type = W::kRecords;
      header.groupID = static_cast<uint16_t>(id);
      // A placeholder. The real count is patched into each fragment of a larger group below,
      // including the first, whose header was built before the group was known.
      header.groupSize = 1;
      m_current = ConstructPacketBody(m_sendBuffer, header);
    }
    m_current.Write(reinterpret_cast<const char*>(record), sizeof(uint32_t));
    // The last fragment takes what is left. For a record of 2504 bytes and a room of 1000, the
    // offset runs 4, 1004, 2004 and the parts are 1000, 1000 and 500 bytes.
    const size_t take = std::min(room, size - at);
    m_current.Write(reinterpret_cast<const char*>(record + at), take);
    at += take;
    // Taken before the next round, which builds its header and body in the same m_sendBuffer.
    group.push_back(ToServer(m_sendBuffer.data(), m_current.Tell()));
  }
  // Opens a new datagram only after the last fragment has been taken from the buffer. Without it
  // the next queued record would be appended behind that fragment.
  BeginDatagram(W::kRecords);
  for (Network::Packet& fragment : group) {
    // A lone fragment keeps its header as built and is read like an ordinary datagram of records.
    // In a larger group the count is written at its fixed header offset; the packet is rebuilt
    // from the patched bytes, so its endpoint has to be set again.
    if (fragments > 1) {
      std::vector<uint8_t> bytes(fragment.GetData(), fragment.GetData() + fragment.GetSize());
      const auto count = static_cast<uint16_t>(fragments);
      std::memcpy(bytes.data() + W::kGroupSizeOffset, &count, sizeof count);
      Network::Packet numbered(bytes.data(), bytes.size());
      numbered.SetEndpoint(fragment.GetPort(), fragment.GetAddress());
      fragment = numbered;
    }
    m_outgoing.push_back(fragment);
  }
}

// Sends the single record held in a file as a fragment group, leaving out the datagram head unless
// the caller says there is none. An invalid, too short or unreadable file is ignored without a
// message; an exception is logged.
void MultiplayerClient::WritePendingPacketFragments(NQ::FileHandle& file, bool headerless) {
  try {
    const size_t skip = headerless ? 0 : W::kHeadBytes;
    // Requires a whole type behind the head, which also keeps the size subtraction below from
    // wrapping around.
    if (!file.Valid() || file.GetSize() < skip + sizeof(uint32_t)) return;
    std::vector<uint8_t> bytes(file.GetSize() - skip);
    file.Seek(skip);
    if (!file.Read(reinterpret_cast<char*>(bytes.data()), bytes.size())) return;
    SendFragmentGroup(bytes.data(), bytes.size());
  } catch (const std::exception& error) {
    LOG_ERROR("Fragment group not sent: %s", error.what());
  }
}

// One item's rules, in the order type, narration guard, local write, whether
// the body starts with the slot, whether it always goes as a fragment group.
#define ITEM(type, guard, local, perUser, fragment) \
  Item { IP::type, Guard::guard, Local::local, perUser, fragment }

// A typical shared item: blocked while a narration plays, written locally when offline, recording
// or paused, and sent as the complete list rather than a change to it. The last flag makes it a
// fragment group even when the list is short.
void MultiplayerClient::UpdateAngleMeasurements(const std::vector<StateRecords::AngleAnchor>& v) {
  Set(ITEM(AngleMeasurements, kAlways, kOffline, false, true),
      [&](Serialiser& s) { WriteAngleMeasurements(s, v); });
}
// Passes even during a narration, because the item describes this user and not the shared scene.
// The slot goes ahead of the byte, and only a recording writes it to the world state directly.
void MultiplayerClient::UpdateAreLeftRadialMenusOpen(bool& open) {
  Set(ITEM(AreLeftRadialMenusOpen, kNone, kRecording, true, false),
      [&](Serialiser& s) { WriteByte(s, static_cast<uint8_t>(open)); });
}
// The record holds the mask of all users, so the caller's mask must be current: only this user's
// bit is changed in it. For slot 3 and a mask of 0001, opening gives 1001 and closing gives 0001
// again.
void MultiplayerClient::UpdateAreMenusOpen(uint32_t mask, bool open) {
  // Without a slot the user's bit is unknown: nothing to say yet.
  if (m_userId < 0) return;
  // The remainder keeps the shift below 32, since shifting a 32-bit value by its width or more is
  // undefined.
  const uint32_t bit = 1u << (static_cast<uint32_t>(m_userId) % 32);
  const uint32_t value = open ? (mask | bit) : (mask & ~bit);
  Set(ITEM(AreMenusOpen, kUnlessInRoom, kRecording, false, false),
      [&](Serialiser& s) { WriteUInt(s, value); });
}
void MultiplayerClient::UpdateAreRightRadialMenusOpen(bool& open) {
  Set(ITEM(AreRightRadialMenusOpen, kNone, kRecording, true, false),
      [&](Serialiser& s) { WriteByte(s, static_cast<uint8_t>(open)); });
}
void MultiplayerClient::UpdateArrowDecorations(const std::vector<StateRecords::Arrow>& v) {
  Set(ITEM(ArrowDecorations, kAlways, kOffline, false, true),
      [&](Serialiser& s) { WriteArrowDecorations(s, v); });
}
void MultiplayerClient::UpdateAttachedColorMatrix(const glm::ivec4& v) {
  Set(ITEM(AttachedColorMatrix, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteIVec4(s, v); });
}
void MultiplayerClient::UpdateAttachedColorPalette(int32_t v) {
  Set(ITEM(AttachedColorPalette, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteInt(s, v); });
}
void MultiplayerClient::UpdateAttachedFrameHz(uint8_t v) {
  Set(ITEM(AttachedFrameHz, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteByte(s, v); });
}
void MultiplayerClient::UpdateAttachedMeshTransform(const glm::mat4& v) {
  Set(ITEM(AttachedMeshTransformation, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteMat4(s, v); });
}
void MultiplayerClient::UpdateAttachedProject(const std::string& name) {
  // Collects the names of the projects a recording uses. The narration test repeats the kAlways
  // guard of the item, so a name that Set would discard is not collected either. The name "\n" is
  // still sent but not counted as a project.
  if (m_state == Recording && !m_narrationPlaying && name != "\n") m_recordedProjects.insert(name);
  Set(ITEM(AttachedProject, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteString(s, name); });
}
void MultiplayerClient::UpdateAttachedProjectTransform(const glm::mat4& v) {
  Set(ITEM(AttachedProjectTransformation, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteMat4(s, v); });
}
void MultiplayerClient::UpdateAttachedRasterPalette(Raster v) {
  Set(ITEM(AttachedPaletteRaster, kAlways, kOffline, false, true), [&](Serialiser& s) { WriteRaster(s, v); });
}
void MultiplayerClient::UpdateAttachedShaderRenderID(int32_t v) {
  Set(ITEM(AttachedShaderRenderID, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteInt(s, v); });
}
void MultiplayerClient::UpdateAttachedShaderUniforms(const std::string& v) {
  Set(ITEM(AttachedShaderUniforms, kAlways, kOffline, false, true), [&](Serialiser& s) { WriteString(s, v); });
}
void MultiplayerClient::UpdateAttachedShaderVariant(int32_t v) {
  Set(ITEM(AttachedShaderVariant, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteInt(s, v); });
}
void MultiplayerClient::UpdateAttachedTimepointID(uint32_t v) {
  Set(ITEM(AttachedTimepointID, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteUInt(s, v); });
}

// Bypasses Set because the route depends on the state. Offline and Paused put the samples into the
// local audio stream and send nothing. Idle and Connected send the scrambled samples as a fragment
// group, followed by their mean. In the remaining states, Recording among them, only the mean is
// queued. A buffer above kVoiceBytes is refused whole, not cut.
void MultiplayerClient::UpdateAudioBuffer(const int16_t* samples, uint32_t bytes, double time) {
  if (!PassesGuard(Guard::kUnlessInRoom) || !samples) return;
  if (bytes > kVoiceBytes) {
    LOG_WARNING("Voice buffer of %u bytes refused; at most %u expected", bytes, kVoiceBytes);
    return;
  }
  // Rounds down to whole samples, so an odd last byte does not enter the mean.
  const size_t count = std::min<size_t>(kVoiceSamples, bytes / sizeof(int16_t));
  int64_t sum = 0;
  // Widened before abs, because the positive counterpart of -32768 does not fit in 16 bits.
  for (size_t i = 0; i < count; ++i) sum += std::abs(static_cast<int32_t>(samples[i]));
  // Divides by the full buffer length and not by the samples given, so a short buffer counts as
  // padded with silence: 677 samples of magnitude 1000 give 677000 / 1354 = 500. An empty buffer
  // gives 0 without a division by zero.
  const auto mean = static_cast<int32_t>(sum / static_cast<int64_t>(kVoiceSamples));
  // When muted the zeros stay, so a record of the usual length and time still goes out, holding
  // silence. The copy is needed in any case: scrambling works in place and must not alter the
  // caller's samples.
  std::vector<uint8_t> buffer(bytes, 0);
  if (!m_muted) std::memcpy(buffer.data(), samples, bytes);
  try {
    if (m_state == Offline || m_state == Recording || m_state == Paused) {
      if (m_worldState) m_worldState->SetField(R::UserAudioBufferMeans, mean);
    }
    if (m_state == Offline || m_state == Paused) {
      // The local user's voice record is the first of the audio stream.
      if (!m_worldState) return;
      NQ::FileHandle& audio = m_worldState->GetUserAudioStream();
      // Written only when the stream holds at least one whole slot; otherwise the samples or the
      // time could land beyond its end.
      if (audio.Valid() && audio.GetSize() >= kUserAudioSlotBytes) {
        std::memcpy(audio.GetPointer(), buffer.data(), buffer.size());
        std::memcpy(audio.GetPointer() + kUserAudioTimeOffset, &time, sizeof time);
      }
      return;
    }
    if (m_state == Idle || m_state == Connected) {
      // Comes after the offline branch has returned, so the local stream gets the plain samples
      // and only the record that is sent gets scrambled ones.
      NQ::ScrambleBuffer(buffer.data(), buffer.size(), m_endpoints.voiceKey.c_str());
      const std::vector<uint8_t> record =
          BuildRecord(ITEM(UserAudioBuffer, kNone, kNever, true, true), [&](Serialiser& s) {
            WriteDouble(s, time);
            WriteUInt(s, bytes);
            if (!buffer.empty()) s.handle.Write(reinterpret_cast<const char*>(buffer.data()), buffer.size());
          });
      SendFragmentGroup(record.data(), record.size());
    }
    const std::vector<uint8_t> means = BuildRecord(
        ITEM(UserAudioBufferMeans, kNone, kNever, true, false), [&](Serialiser& s) { WriteInt(s, mean); });
    // The mean is a small record of its own and shares a datagram with other items, apart from the
    // voice group.
    QueueRecord(means, false);
  } catch (const std::exception& error) {
    LOG_ERROR("Voice buffer not sent: %s", error.what());
  }
}

void MultiplayerClient::UpdateAutoBrightness(bool& on) {
  Set(ITEM(UseAutoBrightness, kAlways, kOffline, false, false),
      [&](Serialiser& s) { WriteByte(s, static_cast<uint8_t>(on)); });
}
// ChangeSlot calls this right after it sets m_userId, because the record carries the slot and the
// emotion has to be announced again under the new one.
void MultiplayerClient::UpdateAvatarEmotion(uint8_t v) {
  Set(ITEM(UserEmotions, kUnlessInRoom, kOffline, true, false), [&](Serialiser& s) { WriteByte(s, v); });
}
void MultiplayerClient::UpdateBoxDecorations(const std::vector<StateRecords::Box>& v) {
  Set(ITEM(BoxDecorations, kAlways, kOffline, false, true), [&](Serialiser& s) { WriteBoxDecorations(s, v); });
}
// Under kRecording, being offline or paused leaves the world state as it is; only an ongoing
// recording writes it here.
void MultiplayerClient::UpdateChairCount(uint8_t v) {
  Set(ITEM(ChairCount, kAlways, kRecording, false, false), [&](Serialiser& s) { WriteByte(s, v); });
}
void MultiplayerClient::UpdateColorMatrix(const glm::ivec4& v) {
  Set(ITEM(ColorMatrix, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteIVec4(s, v); });
}
void MultiplayerClient::UpdateColorPalette(int32_t v) {
  Set(ITEM(ColorPalette, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteInt(s, v); });
}
void MultiplayerClient::UpdateConferenceTableID(uint8_t v) {
  Set(ITEM(FurnitureSettingID, kAlways, kRecording, false, false), [&](Serialiser& s) { WriteByte(s, v); });
}
void MultiplayerClient::UpdateConfetti(std::pair<double, bool> v) {
  Set(ITEM(ConfettiBuffer, kUnlessInRoom, kOffline, true, false), [&](Serialiser& s) {
    WriteDouble(s, v.first);
    WriteBool(s, v.second);
  });
}
void MultiplayerClient::UpdateCountingPointColorMap(const std::map<int32_t, int32_t>& v) {
  Set(ITEM(CountingPointColorMap, kAlways, kOffline, false, false),
      [&](Serialiser& s) { WriteCountingPointColorMap(s, v); });
}
void MultiplayerClient::UpdateCountingPointUniqueID(int32_t v) {
  Set(ITEM(CountingPointUniqueID, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteInt(s, v); });
}
void MultiplayerClient::UpdateCountingPoints(const std::vector<StateRecords::ColorPoint>& v) {
  Set(ITEM(CountingPoints, kAlways, kOffline, false, true), [&](Serialiser& s) { WriteCountingPoints(s, v); });
}
void MultiplayerClient::UpdateCutMeshes(bool v) {
  Set(ITEM(CutMeshes, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteBool(s, v); });
}
void MultiplayerClient::UpdateCutplaneAngleOffset(float v) {
  Set(ITEM(CutplaneAngleOffset, kNone, kOffline, true, false), [&](Serialiser& s) { WriteFloat(s, v); });
}

// The caller's vector is changed: once the guard passes it leaves with exactly kCutplanes entries,
// cut or filled with zero planes, whether or not anything is queued. Set is not used because the
// local write covers only the planes given, while the record carries the full number. With 3
// planes, the fields at offsets 0, 16 and 32 are written locally and the record holds those 3 and
// 7 zero planes.
void MultiplayerClient::UpdateCutplanes(std::vector<glm::vec4>& planes) {
  if (!PassesGuard(Guard::kAlways)) return;
  if (WritesLocally(Local::kOffline) && m_worldState) {
    const size_t count = std::min<size_t>(planes.size(), kCutplanes);
    for (size_t i = 0; i < count; ++i) {
      m_worldState->SetField(R::Cutplanes + i * sizeof(glm::vec4), planes[i]);
    }
  }
  // Has to follow the local write, which would otherwise see the padded size and write the filler
  // planes as well.
  planes.resize(kCutplanes, glm::vec4(0.0f));
  if (!Queues()) return;
  try {
    QueueRecord(BuildRecord(ITEM(Cutplanes, kAlways, kNever, false, false),
                            [&](Serialiser& s) { WriteList(s, planes, WriteVec4); }),
                false);
  } catch (const std::exception& error) {
    LOG_ERROR("Cut planes not sent: %s", error.what());
  }
}

void MultiplayerClient::UpdateDrawingPoints(const StateRecords::DrawingNode& v) {
  Set(ITEM(DrawingPoints, kAlways, kRecording, true, false), [&](Serialiser& s) { WriteDrawingNode(s, v); });
}
void MultiplayerClient::UpdateDroneCameraTransform(const glm::mat4& v) {
  Set(ITEM(DroneCameraTransform, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteMat4(s, v); });
}
void MultiplayerClient::UpdateFrameHz(uint8_t v) {
  Set(ITEM(FrameHz, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteByte(s, v); });
}
// Both matrices go into one record, so the two handles are queued together and cannot come from
// different updates.
void MultiplayerClient::UpdateHandleTransforms(const glm::mat4& first, const glm::mat4& second) {
  Set(ITEM(HandleTransforms, kUnlessInRoom, kOffline, true, false), [&](Serialiser& s) {
    WriteMat4(s, first);
    WriteMat4(s, second);
  });
}
void MultiplayerClient::UpdateHardwareType(uint8_t v) {
  Set(ITEM(HardwareType, kNone, kOffline, true, false), [&](Serialiser& s) { WriteByte(s, v); });
}
void MultiplayerClient::UpdateHeadTransform(const glm::mat4& v) {
  Set(ITEM(HeadTransform, kUnlessInRoom, kOffline, true, false), [&](Serialiser& s) { WriteMat4(s, v); });
}
void MultiplayerClient::UpdateIsAttachedMoviePlaying(bool v) {
  Set(ITEM(IsAttachedMoviePlaying, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteBool(s, v); });
}
void MultiplayerClient::UpdateIsMirrorModeEnabled(bool v) {
  Set(ITEM(IsMirrorModeEnabled, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteBool(s, v); });
}
void MultiplayerClient::UpdateIsMoviePlaying(bool v) {
  Set(ITEM(IsMoviePlaying, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteBool(s, v); });
}
// Reads m_muted instead of taking a value, so the flag must be set before the call. Without a slot
// there is no user to mark. Nothing is written locally in any state.
void MultiplayerClient::UpdateIsMuted() {
  if (m_userId < 0) return;
  Set(ITEM(MutedUsers, kUnlessInRoom, kNever, true, false),
      [&](Serialiser& s) { WriteByte(s, static_cast<uint8_t>(m_muted)); });
}
void MultiplayerClient::UpdateIsPassthroughModeEnabled(bool v) {
  Set(ITEM(IsPassthroughModeEnabled, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteBool(s, v); });
}
void MultiplayerClient::UpdateIsRayCasterSaved(bool v) {
  Set(ITEM(IsRayCasterSaved, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteBool(s, v); });
}
void MultiplayerClient::UpdateIsRoomOn(bool v) {
  Set(ITEM(IsRoomOn, kAlways, kRecording, false, false), [&](Serialiser& s) { WriteBool(s, v); });
}
void MultiplayerClient::UpdateLabels(const std::vector<StateRecords::PlacedLeaderLabelInfo>& v) {
  Set(ITEM(LeaderLabels, kAlways, kOffline, false, true), [&](Serialiser& s) { WriteLeaderLabels(s, v); });
}
void MultiplayerClient::UpdateLeftRadialSelection(uint8_t v) {
  Set(ITEM(LeftRadialMenuSelection, kNone, kOffline, true, false), [&](Serialiser& s) { WriteByte(s, v); });
}
void MultiplayerClient::UpdateLengthMeasurements(
    const std::vector<StateRecords::LengthMeasurement>& v) {
  Set(ITEM(LengthMeasurements, kAlways, kOffline, false, true),
      [&](Serialiser& s) { WriteLengthMeasurements(s, v); });
}
void MultiplayerClient::UpdateMVDAxisIndex(const glm::ivec4& v) {
  Set(ITEM(MVDAxisIndex, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteIVec4(s, v); });
}
void MultiplayerClient::UpdateMVDSource(uint8_t v) {
  Set(ITEM(MVDSource, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteByte(s, v); });
}
void MultiplayerClient::UpdateMVDTransform(const glm::mat4& v) {
  Set(ITEM(MVDTransformation, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteMat4(s, v); });
}
// Not forced into a fragment group: a short list shares the current datagram, and QueueRecord
// switches to a group by itself once the record exceeds the payload.
void MultiplayerClient::UpdateMaskTexelByID(const std::vector<StateRecords::MaskTexel>& v) {
  Set(ITEM(MaskIdTexelPairs, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteMaskTexelByID(s, v); });
}
void MultiplayerClient::UpdateMenuPanelVisibility(uint32_t v) {
  Set(ITEM(MenuPanelVisibility, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteUInt(s, v); });
}
void MultiplayerClient::UpdateMeshCutDistance(float v) {
  Set(ITEM(MeshCutDistance, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteFloat(s, v); });
}
void MultiplayerClient::UpdateMeshTransform(const glm::mat4& v) {
  Set(ITEM(MeshTransformation, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteMat4(s, v); });
}
// Carries one mesh per call; the name in front of the matrix says which.
void MultiplayerClient::UpdateMeshTransforms(const std::string& name, const glm::mat4& v) {
  Set(ITEM(IndependentMeshTransforms, kUnlessInRoom, kOffline, false, true), [&](Serialiser& s) {
    WriteString(s, name);
    WriteMat4(s, v);
  });
}
// Sent as a field of fixed length without a length in front, unlike the items that use
// WriteString. A shorter hash is padded with zeros and a longer one is cut to one byte less than
// the field, so the last byte is always zero and the text stays terminated.
void MultiplayerClient::UpdateMultiTrackingHash(const std::string& hash) {
  char field[R::kMultiTrackingHashBytes] = {};
  std::memcpy(field, hash.data(), std::min(hash.size(), R::kMultiTrackingHashBytes - 1));
  Set(ITEM(MultiTrackingHash, kAlways, kOffline, false, false), [&](Serialiser& s) {
    for (char c : field) WriteByte(s, c);
  });
}
void MultiplayerClient::UpdateMultiTrackingSeries(
    const std::map<int32_t, StateRecords::OnionPointSeries>& v) {
  Set(ITEM(MultiTrackingSeries, kAlways, kOffline, false, true),
      [&](Serialiser& s) { WriteMultiTrackingSeries(s, v); });
}
void MultiplayerClient::UpdateNarrationMenuState(uint16_t v) {
  Set(ITEM(NarrationMenuState, kUnlessInRoom, kRecording, false, false), [&](Serialiser& s) { WriteUInt16(s, v); });
}
void MultiplayerClient::UpdateNarrationMenuTransform(const glm::mat4& v) {
  Set(ITEM(NarrationMenuTransform, kAlways, kRecording, false, false), [&](Serialiser& s) { WriteMat4(s, v); });
}
void MultiplayerClient::UpdateNarrationState(uint8_t v) {
  Set(ITEM(NarrationState, kUnlessInRoom, kRecording, false, false), [&](Serialiser& s) { WriteByte(s, v); });
}
void MultiplayerClient::UpdateNarrationViewerLookDirection(const glm::vec3& v) {
  Set(ITEM(NarrationViewerLookDirection, kAlways, kRecording, false, false), [&](Serialiser& s) { WriteVec3(s, v); });
}
void MultiplayerClient::UpdateNarrationViewerPosition(const glm::vec3& v) {
  Set(ITEM(NarrationViewerPosition, kAlways, kRecording, false, false), [&](Serialiser& s) { WriteVec3(s, v); });
}
void MultiplayerClient::UpdateNewAttachedColorPalette(const std::string& v) {
  Set(ITEM(AttachedPaletteHash, kAlways, kOffline, false, true), [&](Serialiser& s) { WriteString(s, v); });
}
void MultiplayerClient::UpdateNewColorPalette(const std::string& v) {
  Set(ITEM(PaletteHash, kAlways, kOffline, false, true), [&](Serialiser& s) { WriteString(s, v); });
}
void MultiplayerClient::UpdateOpenedProject(const std::string& name) {
  // The same collection, under the same conditions, as in UpdateAttachedProject; both add to
  // m_recordedProjects.
  if (m_state == Recording && !m_narrationPlaying && name != "\n") m_recordedProjects.insert(name);
  Set(ITEM(OpenedProject, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteString(s, name); });
}
void MultiplayerClient::UpdatePartyMode(double v) {
  Set(ITEM(PartyMode, kUnlessInRoom, kOffline, false, false), [&](Serialiser& s) { WriteDouble(s, v); });
}
void MultiplayerClient::UpdateProjectTransform(const glm::mat4& v) {
  Set(ITEM(ProjectTransformation, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteMat4(s, v); });
}
// Makes three independent records. They may end up in different datagrams, so a receiver can see
// new corners before the matching lock or overlap flag.
void MultiplayerClient::UpdateROI(const std::pair<glm::vec3, glm::vec3>& corners, bool locked,
                                  bool overlap) {
  Set(ITEM(ROI, kAlways, kOffline, false, false), [&](Serialiser& s) {
    WriteVec3(s, corners.first);
    WriteVec3(s, corners.second);
  });
  Set(ITEM(RoiLocked, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteBool(s, locked); });
  Set(ITEM(OverlapMasks, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteBool(s, overlap); });
}
void MultiplayerClient::UpdateRasterPalette(Raster v) {
  Set(ITEM(PaletteRaster, kAlways, kOffline, false, true), [&](Serialiser& s) { WriteRaster(s, v); });
}
void MultiplayerClient::UpdateRayCasterTransform(const glm::mat4& v) {
  Set(ITEM(RayCasterTransform, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteMat4(s, v); });
}
void MultiplayerClient::UpdateRightRadialSelection(uint8_t v) {
  Set(ITEM(RightRadialMenuSelection, kNone, kOffline, true, false), [&](Serialiser& s) { WriteByte(s, v); });
}
// Carries a single stroke, not the whole mask. Strokes are events that add up:
// CarryOvertakenEvents joins those of several snapshots taken in one update, so each one has to be
// sent once.
void MultiplayerClient::UpdateRoiMask(const StateRecords::MaskStroke& v) {
  Set(ITEM(MaskStrokes, kUnlessInRoom, kRecording, false, false), [&](Serialiser& s) { WriteMaskStroke(s, v); });
}
void MultiplayerClient::UpdateRoomBrightnessValue(float& v) {
  Set(ITEM(RoomBrightness, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteFloat(s, v); });
}

// Like the rotation direction and point below, this exists only in the local world state: no
// record is built, so nothing is sent or recorded, and in Idle or Connected the call has no
// effect.
void MultiplayerClient::UpdateRotationCount(int32_t count) {
  if (PassesGuard(Guard::kAlways) && WritesLocally(Local::kOffline) && m_worldState) {
    m_worldState->SetField(R::RotationCount, count);
  }
}
void MultiplayerClient::UpdateRotationDirection(const glm::vec3& direction) {
  if (PassesGuard(Guard::kAlways) && WritesLocally(Local::kOffline) && m_worldState) {
    m_worldState->SetField(R::RotationDirection, direction);
  }
}
void MultiplayerClient::UpdateRotationPoint(const glm::vec3& point) {
  if (PassesGuard(Guard::kAlways) && WritesLocally(Local::kOffline) && m_worldState) {
    m_worldState->SetField(R::RotationPoint, point);
  }
}

void MultiplayerClient::UpdateSelectedMesh(const std::string& v) {
  Set(ITEM(SelectedMesh, kAlways, kRecording, false, false), [&](Serialiser& s) { WriteString(s, v); });
}
void MultiplayerClient::UpdateShaderRenderID(int32_t v) {
  Set(ITEM(ShaderRenderID, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteInt(s, v); });
}
void MultiplayerClient::UpdateShaderUniforms(const std::string& v) {
  Set(ITEM(ShaderUniforms, kAlways, kOffline, false, true), [&](Serialiser& s) { WriteString(s, v); });
}
void MultiplayerClient::UpdateShaderVariant(int32_t v) {
  Set(ITEM(ShaderVariant, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteInt(s, v); });
}
void MultiplayerClient::UpdateShouldClearWhiteboard(bool v) {
  Set(ITEM(ShouldClearWhiteboard, kUnlessInRoom, kRecording, false, false), [&](Serialiser& s) { WriteBool(s, v); });
}
void MultiplayerClient::UpdateShowHideMasks(int32_t v) {
  Set(ITEM(IsShowingMasks, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteInt(s, v); });
}
void MultiplayerClient::UpdateSkyboxID(int32_t v) {
  Set(ITEM(SkyboxID, kAlways, kRecording, false, false), [&](Serialiser& s) { WriteInt(s, v); });
}
void MultiplayerClient::UpdateSpinData(bool v) {
  Set(ITEM(SpinData, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteBool(s, v); });
}

// The image travels over TCP instead of in datagrams. The guard, the local write, the recording
// and the sending each end or pass on in turn: Offline and Paused stop after the local write,
// Recording stores only the head, and the rest needs a TCP connection object. An invalid image
// still sends its name, with an image size of 0.
void MultiplayerClient::UpdateSupplementalImage(const std::string& name, NQ::FileHandle image) {
  if (!PassesGuard(Guard::kAlways)) return;
  try {
    const bool sendImage = m_state != Recording && image.Valid();
    // While recording, the empty file stands in for the image everywhere below, so the world state
    // gets the name with no image content, just as the recorded entry does.
    NQ::FileHandle content = sendImage ? image : NQ::FileHandle(new NQ::MemoryFileAppenable());
    if (WritesLocally(Local::kOffline) && m_worldState) {
      m_worldState->SetSupplementalImageName(name);
      m_worldState->GetSupplementalImage() = content;
    }
    if (m_state == Offline || m_state == Paused) return;
    // The message's head; the image follows it.
    NQ::FileHandle message(new NQ::MemoryFileAppenable());
    Serialiser s = Serialiser::ForWriting(message);
    const uint64_t imageSize = content.GetSize();
    // The size has to lead, because the TCP stream is cut into messages by it.
    WriteUInt64(s, NewTCPPacketHeader(name.size() + imageSize + 24).dataSize);
    WriteUInt(s, IP::SupplementalImage);
    WriteString(s, name);
    WriteUInt64(s, imageSize);
    // Taken only once the head is complete; a further write to the message could move its memory.
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.GetPointerConst());
    if (m_state == Recording) {
      // A recording never holds the image: the head is the whole message.
      RecordOutgoing();
      // Leaves out the leading TCP size, so the entry begins with the state type like the other
      // recorded entries.
      AppendRecordingEntry(bytes + W::kTCPSizeBytes, message.GetSize() - W::kTCPSizeBytes);
      return;
    }
    if (!m_tcp) return;
    // The chunks are cut from the image itself, never from a copy of the
    // whole message; an image on disk is read once.
    std::vector<char> read;
    // A null pointer means the image is not held in memory and has to be read. The vector is
    // declared outside the branch because pixels may point into it until the chunks have been cut.
    // An empty image skips the read and passes a size of 0.
    const char* pixels = content.GetPointerConst();
    if (!pixels && imageSize > 0) {
      read.resize(imageSize);
      content.Seek(0);
      if (!content.Read(read.data(), imageSize)) throw std::runtime_error("image not readable");
      pixels = read.data();
    }
    const std::vector<Network::Packet> chunks = W::CutTCPMessage(
        std::vector<uint8_t>(bytes, bytes + message.GetSize()),
        reinterpret_cast<const uint8_t*>(pixels), imageSize);
    // A keep-alive pushed between two chunks would land in the middle of the message. Reading and
    // cutting are finished by now, so a failure there is logged without leaving the keep-alive
    // paused.
    m_tcp->SetKeepAlivePaused(true);
    for (const Network::Packet& chunk : chunks) m_tcp->PushPacket(chunk);
    m_tcp->SetKeepAlivePaused(false);
  } catch (const std::exception& error) {
    LOG_ERROR("Supplemental image not sent: %s", error.what());
  }
}

void MultiplayerClient::UpdateSurfaceGlobalOpacity(float v) {
  Set(ITEM(SurfaceGlobalOpacity, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteFloat(s, v); });
}
void MultiplayerClient::UpdateSurfaceTagOpacities(const std::map<std::string, float>& v) {
  Set(ITEM(SurfaceTagOpacities, kAlways, kOffline, false, true),
      [&](Serialiser& s) { WriteSurfaceTagOpacities(s, v); });
}
void MultiplayerClient::UpdateTimepointID(uint32_t v) {
  Set(ITEM(TimepointID, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteUInt(s, v); });
}

// Locally the text becomes the first of 32 entries; the record carries it
// under the user's slot.
void MultiplayerClient::UpdateToolNames(const std::string& left, const std::string& right) {
  // Set cannot serve here: its local write goes through the processor and uses the slot in the
  // record, while the local lists want the names in entry 0. So guard, local write and queueing
  // are done by hand, in the same order.
  if (!PassesGuard(Guard::kUnlessInRoom)) return;
  if (WritesLocally(Local::kOffline) && m_worldState) {
    // The whole list is replaced, which leaves the entries after the first empty. The second list
    // reuses the vector, as only entry 0 differs.
    std::vector<std::string> list(StateBuffer::kUserSlots);
    list[0] = left;
    m_worldState->GetStateBuffer().SetStringList(StateBuffer::FirstToolNames, list);
    list[0] = right;
    m_worldState->GetStateBuffer().SetStringList(StateBuffer::SecondToolNames, list);
  }
  if (!Queues()) return;
  try {
    // kNone and kNever carry no decision here, since both were taken above.
    QueueRecord(BuildRecord(ITEM(ToolNames, kNone, kNever, true, false),
                            [&](Serialiser& s) {
                              WriteString(s, left);
                              WriteString(s, right);
                            }),
                false);
  } catch (const std::exception& error) {
    LOG_ERROR("Tool names not sent: %s", error.what());
  }
}

void MultiplayerClient::UpdateTransferFunctionColors(
    const std::vector<StateRecords::TransferFunctionColor>& v) {
  Set(ITEM(TransferFunctionColors, kAlways, kOffline, false, true),
      [&](Serialiser& s) { WriteTransferFunctionColors(s, v); });
}
void MultiplayerClient::UpdateTransferFunctionOpacity(
    const std::vector<StateRecords::TransferFunctionOpacity>& v) {
  Set(ITEM(TransferFunctionOpacity, kAlways, kOffline, false, true),
      [&](Serialiser& s) { WriteTransferFunctionOpacity(s, v); });
}
void MultiplayerClient::UpdateUseHighestTagOpacity(bool v) {
  Set(ITEM(UseHighestTagOpacity, kAlways, kOffline, false, false), [&](Serialiser& s) { WriteBool(s, v); });
}
void MultiplayerClient::UpdateUserAffiliation(const std::string& v) {
  Set(ITEM(UserAffiliations, kUnlessInRoom, kRecording, true, false), [&](Serialiser& s) { WriteString(s, v); });
}
void MultiplayerClient::UpdateUserAvatarInfo(std::string url, uint8_t version, bool narrator) {
  // A narrator's avatar belongs to the recording's local user, slot 0.
  const int32_t userId = m_userId;
  // BuildRecord takes the slot from m_userId, so the member is switched for the duration of the
  // two calls.
  if (narrator) m_userId = 0;
  Set(ITEM(UserAvatarURLs, kUnlessInRoom, kRecording, true, false), [&](Serialiser& s) { WriteString(s, url); });
  Set(ITEM(UserAvatarVersions, kUnlessInRoom, kRecording, true, false), [&](Serialiser& s) { WriteByte(s, version); });
  // Always reached after an ordinary failure, because Set logs standard exceptions instead of
  // passing them on; otherwise the client would go on sending its items under slot 0.
  m_userId = userId;
}
void MultiplayerClient::UpdateUserColor(int32_t v) {
  Set(ITEM(UserColors, kUnlessInRoom, kRecording, true, false), [&](Serialiser& s) { WriteInt(s, v); });
}

// Follows UpdateToolNames: the text is entry 0 of the local list, but the record names the user's
// slot. The record always goes as a fragment group, however short the text.
void MultiplayerClient::UpdateUserGeometry(const std::string& text) {
  if (!PassesGuard(Guard::kUnlessInRoom)) return;
  if (WritesLocally(Local::kOffline) && m_worldState) {
    std::vector<std::string> list(StateBuffer::kUserSlots);
    list[0] = text;
    m_worldState->GetStateBuffer().SetStringList(StateBuffer::UserGeometry, list);
  }
  if (!Queues()) return;
  try {
    QueueRecord(BuildRecord(ITEM(UserGeometry, kNone, kNever, true, true),
                            [&](Serialiser& s) { WriteString(s, text); }),
                true);
  } catch (const std::exception& error) {
    LOG_ERROR("User geometry not sent: %s", error.what());
  }
}

// Only queued, never written locally: offline, a changed name does not show up in the world state
// through this call.
void MultiplayerClient::UpdateUserName(const std::string& v) {
  Set(ITEM(UserNames, kUnlessInRoom, kNever, true, false), [&](Serialiser& s) { WriteString(s, v); });
}
// Sends one new stroke per call, not the board. The receiving half appends strokes of overtaken
// snapshots to the newer ones, so sending a stroke twice would list it twice.
void MultiplayerClient::UpdateWhiteboardStrokes(const StateRecords::WhiteboardStroke& v) {
  Set(ITEM(WhiteboardStrokes, kUnlessInRoom, kRecording, false, false),
      [&](Serialiser& s) { WriteWhiteboardStroke(s, v); });
}

#undef ITEM
