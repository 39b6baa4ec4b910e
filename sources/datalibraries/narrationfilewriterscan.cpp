// NarrationFileWriter: what a recording refers to, and retargeting it.
#include "datalibraries/narrationfilewriter.h"

#include <functional>
#include <optional>
#include <stdexcept>

#include "datalibraries/recordingpackets.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "nqframework/nqworldrecords/stateprojectnames.h"
#include "statesync/istateprocessor.h"

namespace {

using NQSerialisation::Serialiser;

constexpr uint32_t kOpenedProjectItem = IStateProcessor::OpenedProject;
constexpr uint32_t kAttachedProjectItem = IStateProcessor::AttachedProject;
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

// What a retarget makes of the project that an opened-project or
// attached-project item names: the new name, or none to keep it.
using NameChange = std::function<std::optional<std::string>(uint32_t itemType, const std::string& name)>;

// Copies one payload to `output`, each project item renamed as `change`
// says; the growth of the payload when an item was renamed.
std::optional<int32_t> RetargetPayload(RecordingPackets& packets, const NameChange& change, NQ::FileHandle& output,
                                       std::set<std::string>& replaced) {
  NQ::FileHandle& payload = packets.Payload();
  Serialiser in = Serialiser::ForReading(payload);
  Serialiser out = Serialiser::ForWriting(output);
  std::optional<int32_t> growth;
  while (payload.Tell() < payload.GetSize()) {
    const size_t start = payload.Tell();
    uint32_t type = 0;
    NQSerialisation::ReadUInt(in, type);
    if (type == kOpenedProjectItem || type == kAttachedProjectItem) {
      std::string oldName;
      NQSerialisation::ReadString(in, oldName);
      const std::optional<std::string> newName = change(type, oldName);
      NQSerialisation::WriteUInt(out, type);
      NQSerialisation::WriteString(out, newName.value_or(oldName));
      if (!newName) continue;
      replaced.insert(oldName);
      growth = growth.value_or(0) + static_cast<int32_t>(newName->size()) - static_cast<int32_t>(oldName.size());
      continue;
    }
    payload.Seek(start);
    packets.CopyItem(output);
  }
  return growth;
}

// The recording with its project items renamed; the growth of each renamed
// packet goes under its time as float32.
NQ::FileHandle RetargetRecording(const NQ::FileHandle& recording, const NameChange& change,
                                 std::set<std::string>& replaced, std::map<float, int64_t>& growths) {
  NQ::FileHandle output = NewEmbeddedFile();
  Serialiser out = Serialiser::ForWriting(output);
  RecordingPackets packets(recording);
  while (packets.Next()) {
    NQSerialisation::WriteDouble(out, packets.Time());
    const size_t lengthAt = output.Tell();
    const uint32_t length = static_cast<uint32_t>(packets.PayloadSize());
    NQSerialisation::WriteUInt(out, length);
    const std::optional<int32_t> growth = RetargetPayload(packets, change, output, replaced);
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

// The section of the entry's state buffer that names the project of
// `itemType` takes the name `change` gives. True when the name changed.
bool RetargetIndexSection(NarrationFile::NarrationIndexEntry& entry, uint32_t itemType, const NameChange& change) {
  const int section = itemType == kOpenedProjectItem ? StateBuffer::OpenedProject : StateBuffer::AttachedProject;
  std::string oldName;
  entry.state.GetStateBuffer().ReadSection(section, oldName);
  const std::optional<std::string> newName = change(itemType, oldName);
  if (newName) StateProjectNames::SetProjectSection(entry, section, *newName);
  return newName.has_value();
}

// Renames the projects of the recording and the index as `change` says,
// the index entries' file offsets following the growth of the packets
// before them. The names the recording's items gave up; `indexChanged`
// tells whether an index entry changed.
std::set<std::string> RetargetNarration(NarrationFile& record, const NameChange& change, bool& indexChanged) {
  std::set<std::string> replaced;
  std::map<float, int64_t> growths;
  NQ::FileHandle recording = RetargetRecording(record.narration.recording, change, replaced, growths);
  indexChanged = false;
  for (auto& [time, entry] : record.narrationIndex) {
    for (const uint32_t itemType : {kOpenedProjectItem, kAttachedProjectItem}) {
      indexChanged = RetargetIndexSection(entry, itemType, change) || indexChanged;
    }
    int64_t growth = 0;
    for (const auto& [packetTime, packetGrowth] : growths) {
      if (static_cast<double>(packetTime) <= time) growth += packetGrowth;
    }
    entry.fileOffset = static_cast<uint64_t>(static_cast<int64_t>(entry.fileOffset) + growth);
  }
  if (!replaced.empty()) record.narration.recording = recording;
  return replaced;
}

}  // namespace

std::set<std::string> NarrationFileWriter::GetNarrationProjects(const NQ::FileHandle& recording) {
  return NamesOfItems(recording, kOpenedProjectItem);
}

std::set<std::string> NarrationFileWriter::GetNarrationFiles(const NQ::FileHandle& recording) {
  return NamesOfItems(recording, kSupplementalImageItem);
}

void NarrationFileWriter::SwapProjectReference(NarrationFile& record, const std::string& projectName) {
  const NameChange toProject = [&projectName](uint32_t itemType, const std::string&) {
    return itemType == kOpenedProjectItem ? std::optional<std::string>(projectName) : std::nullopt;
  };
  bool indexChanged = false;
  const std::set<std::string> replaced = RetargetNarration(record, toProject, indexChanged);
  std::vector<std::string> names{projectName};
  for (const std::string& name : record.projectNames) {
    if (replaced.count(name) == 0) names.push_back(name);
  }
  record.projectNames = names;
}

bool NarrationFileWriter::RenameProjectReference(NarrationFile& record, const std::string& oldName,
                                                 const std::string& newName) {
  if (oldName == newName) return false;
  const NameChange rename = [&](uint32_t, const std::string& name) {
    return name == oldName ? std::optional<std::string>(newName) : std::nullopt;
  };
  bool indexChanged = false;
  const bool recordingChanged = !RetargetNarration(record, rename, indexChanged).empty();
  bool changed = recordingChanged || indexChanged;
  for (std::string& name : record.projectNames) {
    if (name != oldName) continue;
    name = newName;
    changed = true;
  }
  return changed;
}
