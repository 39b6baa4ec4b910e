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
  RecordingBuilder& Skybox(int32_t id, bool roomOn) {
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(m_payload);
    NQSerialisation::WriteUInt(s, IStateProcessor::SkyboxID);
    NQSerialisation::WriteInt(s, id);
    NQSerialisation::WriteUInt(s, IStateProcessor::IsRoomOn);
    NQSerialisation::WriteBool(s, roomOn);
    return *this;
  }
  RecordingBuilder& Project(const std::string& name) {
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(m_payload);
    NQSerialisation::WriteUInt(s, IStateProcessor::OpenedProject);
    NQSerialisation::WriteString(s, name);
    return *this;
  }
  RecordingBuilder& Image(const std::string& name) {
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(m_payload);
    NQSerialisation::WriteUInt(s, IStateProcessor::SupplementalImage);
    NQSerialisation::WriteString(s, name);
    NQ::FileHandle bytes(new NQ::MemoryFileAppenable());
    bytes.Write("pixels", 6);
    NQSerialisation::WriteNestedFile(s, bytes);
    return *this;
  }
  // Raw bytes after the last packet.
  RecordingBuilder& Tail(const std::string& bytes) {
    Close();
    m_file.Write(bytes.data(), bytes.size());
    return *this;
  }
  NQ::FileHandle Build() {
    Close();
    m_file.Seek(0);
    return m_file;
  }

 private:
  void Close() {
    if (!m_payload.Valid()) return;
    NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(m_file);
    NQSerialisation::WriteDouble(s, m_time);
    NQSerialisation::WriteUInt(s, static_cast<uint32_t>(m_payload.GetSize()));
    m_file.Write(m_payload.GetPointerConst(), m_payload.GetSize());
    m_payload = NQ::FileHandle();
  }

  NQ::FileHandle m_file;
  NQ::FileHandle m_payload;
  double m_time = 0.0;
};

}  // namespace testing_support
