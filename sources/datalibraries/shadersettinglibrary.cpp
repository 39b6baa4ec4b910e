/*
 * Copies a project's rendering values from its database into a named record, and from a record
 * into another project's database. AddShaderSetting gathers and LoadShaderSetting applies, both
 * forming keys from the project's current experiment. WriteRecord and ReadRecord must mirror each
 * other field for field, as the file carries no field names. Each change to the list rewrites the
 * whole record file, so ReloadLibrary has to come before the first change or the stored records
 * are lost.
 */
#include "datalibraries/shadersettinglibrary.h"

#include "datalibraries/recordfile.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/project.h"

namespace {

using NQSerialisation::Serialiser;
using Record = ShaderSettingRecord;

// Version, name, renderer, palette and the pair count.
constexpr uint64_t kMinRecordBytes = 20;
// Keys are formed in a buffer of this size and cut to fit with its NUL.
constexpr size_t kKeyBuffer = 1024;
constexpr const char* kRenders = "renders";

// Experiment "A" and part "palette" give "A::palette". At most 1023 bytes are kept, the buffer
// size less its NUL.
std::string Key(const std::string& experiment, const std::string& part) {
  std::string key = experiment + "::" + part;
  if (key.size() > kKeyBuffer - 1) key.resize(kKeyBuffer - 1);
  return key;
}

// The part every version has takes at least 20 bytes: five 4-byte fields, with both strings empty
// and no pairs.
void WriteRecord(Serialiser& s, const Record& record) {
  NQSerialisation::WriteUInt(s, record.version);
  NQSerialisation::WriteString(s, record.name);
  NQSerialisation::WriteString(s, record.activeRenderer);
  NQSerialisation::WriteInt(s, record.palette);
  RecordFile::WriteCount(s, record.renders.size());
  for (const auto& [key, value] : record.renders) {
    NQSerialisation::WriteString(s, key);
    NQSerialisation::WriteString(s, value);
  }
  // An older record is written back in its own layout, so its version number stays true to the
  // bytes that follow.
  if (record.version < 2) return;
  RecordFile::WriteCount(s, record.colorSwitch.size());
  for (int32_t value : record.colorSwitch) NQSerialisation::WriteInt(s, value);
}

Record ReadRecord(Serialiser& s) {
  Record record;
  NQSerialisation::ReadUInt(s, record.version);
  NQSerialisation::ReadString(s, record.name);
  NQSerialisation::ReadString(s, record.activeRenderer);
  NQSerialisation::ReadInt(s, record.palette);
  // The smallest pair is two empty strings, each a 4-byte length, hence 8. The count is checked
  // against the bytes left before the resize: with 80 bytes left, more than 10 pairs are refused.
  record.renders.resize(static_cast<size_t>(NQSerialisation::ReadCount(s, 8)));
  for (auto& [key, value] : record.renders) {
    NQSerialisation::ReadString(s, key);
    NQSerialisation::ReadString(s, value);
  }
  // Reading a list that is not there would take the start of the next record as its count.
  if (record.version < 2) return record;
  record.colorSwitch.resize(static_cast<size_t>(NQSerialisation::ReadCount(s, 4)));
  for (int32_t& value : record.colorSwitch) NQSerialisation::ReadInt(s, value);
  return record;
}

// The little-endian int32 at the start of the value; 0 when it is missing
// or shorter than four bytes.
int32_t Palette(const std::string& bytes) {
  if (bytes.size() < 4) return 0;
  uint32_t value = 0;
  // Starts at the highest byte, so the bytes 1, 2, 0, 0 give 2 * 256 + 1 = 513 on any machine. The
  // cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the others.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[i]);
  return static_cast<int32_t>(value);
}

std::string PaletteBytes(int32_t palette) {
  const auto value = static_cast<uint32_t>(palette);
  std::string bytes(4, '\0');
  // The reverse of Palette: 513 gives the bytes 1, 2, 0, 0.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

}  // namespace

void ShaderSettingLibrary::ReloadLibrary() {
  m_records.clear();
  if (!RecordFile::EnsureFolder(kFolder) || !RecordFile::Exists(kRecordFile)) return;
  RecordFile::ReadAll(kRecordFile, kMinRecordBytes, [this](Serialiser& s) { m_records.push_back(ReadRecord(s)); });
}

void ShaderSettingLibrary::Save() { RecordFile::WriteAll(kRecordFile, m_records, WriteRecord); }

bool ShaderSettingLibrary::AddShaderSetting(const std::string& name, const ProjectIO::Project& project) {
  const ProjectIO::DBAccessor db = project.GetDBAccessor();
  const std::string experiment = db.GetCurrentExperiment();
  Record record;
  record.name = name;
  record.activeRenderer = db.GetString(Key(experiment, "activeRenderer"));
  std::string palette;
  db.Get(Key(experiment, "palette"), palette);
  record.palette = Palette(palette);
  db.GetRecordsWithPrefix(Key(experiment, "renders::"), record.renders);
  record.colorSwitch = db.GetIntList(Key(experiment, "colorSwitch::"));
  // A record of the same name is not replaced. The new one goes to the end, and LoadShaderSetting
  // keeps finding the older until that is removed or moved behind it.
  m_records.push_back(std::move(record));
  Save();
  return true;
}

void ShaderSettingLibrary::LoadShaderSetting(const std::string& name, const ProjectIO::Project& project) const {
  const auto found = RecordFile::Find(m_records, name);
  if (found == m_records.end()) return;
  ProjectIO::DBAccessor db = project.GetDBAccessor();
  const std::string experiment = db.GetCurrentExperiment();
  db.PutRecord(Key(experiment, "activeRenderer"), found->activeRenderer);
  db.Put(Key(experiment, "palette"), PaletteBytes(found->palette));
  for (const auto& [key, value] : found->renders) {
    // The stored key names the source's experiment: keep "renders..." and
    // put it under the target's.
    const size_t at = key.find(kRenders);
    if (at == std::string::npos) {
      LOG_WARNING("The shader setting %s holds the key %s outside \"renders\"", name.c_str(), key.c_str());
      continue;
    }
    // A stored "A::renders::x" applied while the target's experiment is "B" is written as
    // "B::renders::x".
    db.PutRecord(experiment + "::" + key.substr(at), value);
  }
  // An older record says nothing about colour switches, so the target keeps its own list instead
  // of getting an empty one.
  if (found->version >= 2) db.PutIntList(Key(experiment, "colorSwitch::"), found->colorSwitch);
}

void ShaderSettingLibrary::RemoveShaderSetting(const std::string& name) {
  const auto found = RecordFile::Find(m_records, name);
  if (found == m_records.end()) return;
  // Only the first match goes; with a repeated name HasShaderSetting still answers true
  // afterwards.
  m_records.erase(found);
  Save();
}

bool ShaderSettingLibrary::HasShaderSetting(const std::string& name) const { return RecordFile::Has(m_records, name); }

std::vector<std::string> ShaderSettingLibrary::GetShaderSettingNames() const {
  std::vector<std::string> names;
  for (const Record& record : m_records) names.push_back(record.name);
  return names;
}

void ShaderSettingLibrary::Move(const std::string& name, int step) {
  if (!RecordFile::Move(m_records, name, step)) return;
  Save();
  // The list is refilled from the file just written, so references from GetRecords end here.
  ReloadLibrary();
}

void ShaderSettingLibrary::IncreasePosition(const std::string& name) { Move(name, +1); }
void ShaderSettingLibrary::DecreasePosition(const std::string& name) { Move(name, -1); }
