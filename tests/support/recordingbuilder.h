/*
 * Builds a recording in memory through chained calls. Packet opens a payload buffer, the item
 * methods append to it, and Close copies it to the recording behind its time and length. The
 * buffer is needed because the length comes before the items but is known only after the last one.
 * Call Packet before any item, and finish with Build, which closes the last packet.
 */
#pragma once
// Narration recordings written item by item for tests: packets of a float64
// time, a uint32 payload length and the payload's state items.
#include <cstdint>
#include <string>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "statesync/istateprocessor.h"

namespace testing_support {

// A recording written item by item, packet by packet.
class RecordingBuilder {
 public:
  RecordingBuilder() : m_file(new NQ::MemoryFileAppenable()) {}

  RecordingBuilder& Packet(double time) {
    // Must come before the new time is stored: Close stamps the previous packet with m_time, so in
    // Packet(1.0) followed by Packet(2.0) the first would otherwise be written as 2.0.
    Close();
    m_time = time;
    m_payload = NQ::FileHandle(new NQ::MemoryFileAppenable());
    return *this;
  }
  RecordingBuilder& Masks(int32_t value) {
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(m_payload);
    NQSerialisation::WriteUInt(s, IStateProcessor::IsShowingMasks);
    NQSerialisation::WriteInt(s, value);
    return *this;
  }
  // Writes two items in a row, the skybox and the room switch, each with its own type.
  RecordingBuilder& Skybox(int32_t id, bool roomOn) {
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(m_payload);
    NQSerialisation::WriteUInt(s, IStateProcessor::SkyboxID);
    NQSerialisation::WriteInt(s, id);
    NQSerialisation::WriteUInt(s, IStateProcessor::IsRoomOn);
    NQSerialisation::WriteBool(s, roomOn);
    return *this;
  }
  RecordingBuilder& Project(const std::string& name) { return NamedItem(IStateProcessor::OpenedProject, name); }
  RecordingBuilder& Attached(const std::string& name) { return NamedItem(IStateProcessor::AttachedProject, name); }
  RecordingBuilder& Image(const std::string& name) {
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(m_payload);
    NQSerialisation::WriteUInt(s, IStateProcessor::SupplementalImage);
    NQSerialisation::WriteString(s, name);
    // The image's content is the six bytes "pixels", a placeholder and not a decodable picture,
    // nested as a file after the name.
    NQ::FileHandle bytes(new NQ::MemoryFileAppenable());
    bytes.Write("pixels", 6);
    NQSerialisation::WriteNestedFile(s, bytes);
    return *this;
  }
  // A voice item: slot, time, the byte count it claims, then `bytes`.
  RecordingBuilder& Voice(uint32_t slot, double time, const std::string& bytes, uint32_t claimed = 0) {
    NQSerialisation::Serialiser s = UserItem(IStateProcessor::UserAudioBuffer, slot);
    NQSerialisation::WriteDouble(s, time);
    // A claimed count of 0 means the true size. Any other value is written as it stands, so 4
    // bytes with a claim of 100 give an item that promises more than it holds.
    NQSerialisation::WriteUInt(s, claimed != 0 ? claimed : static_cast<uint32_t>(bytes.size()));
    // Written raw, since the count before it already serves as the length.
    m_payload.Write(bytes.data(), bytes.size());
    return *this;
  }
  RecordingBuilder& AvatarURL(uint32_t slot, const std::string& url) {
    NQSerialisation::Serialiser s = UserItem(IStateProcessor::UserAvatarURLs, slot);
    NQSerialisation::WriteString(s, url);
    return *this;
  }
  RecordingBuilder& AvatarVersion(uint32_t slot, uint8_t version) {
    NQSerialisation::Serialiser s = UserItem(IStateProcessor::UserAvatarVersions, slot);
    NQSerialisation::WriteByte(s, version);
    return *this;
  }
  RecordingBuilder& Colour(uint32_t slot, int32_t argb) {
    NQSerialisation::Serialiser s = UserItem(IStateProcessor::UserColors, slot);
    NQSerialisation::WriteInt(s, argb);
    return *this;
  }
  RecordingBuilder& VoiceMean(uint32_t slot, int32_t mean) {
    NQSerialisation::Serialiser s = UserItem(IStateProcessor::UserAudioBufferMeans, slot);
    NQSerialisation::WriteInt(s, mean);
    return *this;
  }
  // Raw bytes after the last packet.
  RecordingBuilder& Tail(const std::string& bytes) {
    // Closes the open packet first, so the bytes land behind it, with no time or length of their
    // own.
    Close();
    m_file.Write(bytes.data(), bytes.size());
    return *this;
  }
  NQ::FileHandle Build() {
    Close();
    // Writing leaves the position at the end; rewinding lets a reader start at the first packet.
    m_file.Seek(0);
    return m_file;
  }

 private:
  // An item that is its type and one string.
  RecordingBuilder& NamedItem(uint32_t type, const std::string& name) {
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(m_payload);
    NQSerialisation::WriteUInt(s, type);
    NQSerialisation::WriteString(s, name);
    return *this;
  }
  // The start of a per-user item: its type and the user's slot.
  NQSerialisation::Serialiser UserItem(uint32_t type, uint32_t slot) {
    // The serialiser is returned still writing to the open payload, so the caller's value follows
    // directly after type and slot.
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(m_payload);
    NQSerialisation::WriteUInt(s, type);
    NQSerialisation::WriteUInt(s, slot);
    return s;
  }
  void Close() {
    // No packet is open before the first Packet call or after an earlier Close, so Packet, Tail
    // and Build can all call this unconditionally.
    if (!m_payload.Valid()) return;
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(m_file);
    NQSerialisation::WriteDouble(s, m_time);
    NQSerialisation::WriteUInt(s, static_cast<uint32_t>(m_payload.GetSize()));
    m_file.Write(m_payload.GetPointerConst(), m_payload.GetSize());
    // Marks the packet as written; without the reset the next Close would append it a second time.
    m_payload = NQ::FileHandle();
  }

  NQ::FileHandle m_file;
  // The open packet's items; an invalid handle means that no packet is open.
  NQ::FileHandle m_payload;
  // The open packet's time, held until Close writes it.
  double m_time = 0.0;
};

}  // namespace testing_support
