// NarrationFileWriter: what a recording refers to, and retargeting it.
#include "datalibraries/narrationfilewriter.h"

#include <optional>
#include <stdexcept>

#include "datalibraries/recordingpackets.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "statesync/istateprocessor.h"

namespace {

using NQSerialisation::Serialiser;

constexpr uint32_t kOpenedProjectItem = IStateProcessor::OpenedProject;
constexpr uint32_t kSupplementalImageItem = IStateProcessor::SupplementalImage;

// The string each item of `itemType` in the recording starts with.
std::set<std::string> NamesOfItems(const NQ::FileHandle& recording, uint32_t itemType) {
  std::set<std::string> names;
  RecordingPackets packets(recording);
  while (packets.Next()) {
    NQ::FileHandle& payload = packets.Payload();
    Serialiser s = Serialiser::ForReading(payload);
    while (payload.Tell() < payload.GetSize()) {
      const size_t start = payload.Tell();
      uint32_t type = 0;
      NQSerialisation::ReadUInt(s, type);
      if (type == itemType) {
        std::string name;
        NQSerialisation::ReadString(s, name);
        names.insert(name);
        // The opened-project item is the type and the name; the others go on.
        if (type == kOpenedProjectItem) continue;
      }
      payload.Seek(start);
      packets.SkipItem();
    }
  }
  return names;
}

void WriteRetargetBytes(NQ::FileHandle& output, const char* bytes, size_t size) {
  if (size > 0 && !output.Write(bytes, size)) throw std::runtime_error("Cannot grow the retargeted recording");
}

// Copies one payload to `out`, each opened-project item naming `projectName`
// instead; the growth of the payload when it held such an item.
std::optional<int32_t> RetargetPayload(RecordingPackets& packets, const std::string& projectName,
                                       NQ::FileHandle& output, std::set<std::string>& replaced) {
  NQ::FileHandle& payload = packets.Payload();
  Serialiser in = Serialiser::ForReading(payload);
  Serialiser out = Serialiser::ForWriting(output);
  std::optional<int32_t> growth;
  while (payload.Tell() < payload.GetSize()) {
    const size_t start = payload.Tell();
    uint32_t type = 0;
    NQSerialisation::ReadUInt(in, type);
    if (type == kOpenedProjectItem) {
      std::string oldName;
      NQSerialisation::ReadString(in, oldName);
      replaced.insert(oldName);
      NQSerialisation::WriteUInt(out, type);
      NQSerialisation::WriteString(out, projectName);
      growth = growth.value_or(0) + static_cast<int32_t>(projectName.size()) - static_cast<int32_t>(oldName.size());
      continue;
    }
    payload.Seek(start);
    packets.CopyItem(output);
  }
  return growth;
}

// The recording with every opened-project item retargeted; the growth of
// each retargeted packet goes under its time as float32.
NQ::FileHandle RetargetRecording(const NQ::FileHandle& recording, const std::string& projectName,
                                 std::set<std::string>& replaced, std::map<float, int64_t>& growths) {
  NQ::FileHandle output = NewEmbeddedFile();
  Serialiser out = Serialiser::ForWriting(output);
  RecordingPackets packets(recording);
  while (packets.Next()) {
    NQSerialisation::WriteDouble(out, packets.Time());
    const size_t lengthAt = output.Tell();
    const uint32_t length = static_cast<uint32_t>(packets.PayloadSize());
    NQSerialisation::WriteUInt(out, length);
    const std::optional<int32_t> growth = RetargetPayload(packets, projectName, output, replaced);
    if (!growth) continue;
    output.Seek(lengthAt);
    NQSerialisation::WriteUInt(out, static_cast<uint32_t>(static_cast<int64_t>(length) + *growth));
    output.Seek(output.GetSize());
    growths[static_cast<float>(packets.Time())] += *growth;
  }
  // A tail that is no whole packet stays as it was.
  const size_t end = packets.WholePacketsEnd();
  std::vector<char> tail(recording.GetSize() - end);
  recording.Seek(end);
  if (!tail.empty() && recording.Read(tail.data(), tail.size())) WriteRetargetBytes(output, tail.data(), tail.size());
  output.Seek(0);
  return output;
}

// Section 0 of the entry's state buffer names `projectName`; a shorter name
// leaves the stream shorter by the difference.
void RetargetIndexEntry(NarrationFile::NarrationIndexEntry& entry, const std::string& projectName) {
  StateBuffer& buffer = entry.state.GetStateBuffer();
  const uint64_t oldSize = buffer.m_data.GetSize();
  const uint64_t oldLength = buffer.GetSectionLength(StateBuffer::OpenedProject);
  buffer.SetString(StateBuffer::OpenedProject, projectName);
  const uint64_t newLength = buffer.GetSectionLength(StateBuffer::OpenedProject);
  if (newLength >= oldLength) return;
  NQ::FileHandle shrunk = NewEmbeddedFile();
  WriteRetargetBytes(shrunk, buffer.m_data.GetPointerConst(), oldSize - (oldLength - newLength));
  buffer.m_data = shrunk;
}

}  // namespace

std::set<std::string> NarrationFileWriter::GetNarrationProjects(const NQ::FileHandle& recording) {
  return NamesOfItems(recording, kOpenedProjectItem);
}

std::set<std::string> NarrationFileWriter::GetNarrationFiles(const NQ::FileHandle& recording) {
  return NamesOfItems(recording, kSupplementalImageItem);
}

void NarrationFileWriter::SwapProjectReference(NarrationFile& record, const std::string& projectName) {
  std::set<std::string> replaced;
  std::map<float, int64_t> growths;
  NQ::FileHandle recording = RetargetRecording(record.narration.recording, projectName, replaced, growths);
  for (auto& [time, entry] : record.narrationIndex) {
    RetargetIndexEntry(entry, projectName);
    int64_t growth = 0;
    for (const auto& [packetTime, packetGrowth] : growths) {
      if (static_cast<double>(packetTime) <= time) growth += packetGrowth;
    }
    entry.fileOffset = static_cast<uint64_t>(static_cast<int64_t>(entry.fileOffset) + growth);
  }
  std::vector<std::string> names{projectName};
  for (const std::string& name : record.projectNames) {
    if (replaced.count(name) == 0) names.push_back(name);
  }
  record.projectNames = names;
  record.narration.recording = recording;
}
