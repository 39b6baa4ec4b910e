#pragma once
// ShaderSettingLibrary: named snapshots of how a project is rendered, so a
// look prepared on one project can be applied to another. A snapshot holds
// the rendering keys of the project's current experiment E in its metadata
// database: "E::activeRenderer", "E::palette", every "E::renders::..." key
// and "E::colorSwitch::". Applying writes them under the target project's
// current experiment; its renderer takes them at its next read of the
// database. Nothing the snapshot does not name is deleted.
//
// Kept with the record-file scheme in "shaderSettings/ShaderSettingRecords.bin":
// per record uint32 version, name, active renderer, int32 palette, the
// renders pairs (int32 count, key and value strings) and, from version 2,
// the colour-switch list (int32 count, int32 values).
//
// Names are compared exactly; the first match wins; a name may repeat.
// Ownership: Core owns one. Threads: the caller's, no lock, with the
// project's database on the same thread.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ProjectIO {
class Project;
}

struct ShaderSettingRecord {
  // 2 for every record this library makes; version 0 and 1 records have no
  // colour-switch list.
  uint32_t version = 2;
  std::string name;
  std::string activeRenderer;
  int32_t palette = 0;
  // Full database keys with their text values, in key order.
  std::vector<std::pair<std::string, std::string>> renders;
  std::vector<int32_t> colorSwitch;
};

class ShaderSettingLibrary {
 public:
  static constexpr const char* kFolder = "shaderSettings";
  static constexpr const char* kRecordFile = "shaderSettings/ShaderSettingRecords.bin";

  // Empty; reads nothing until ReloadLibrary.
  ShaderSettingLibrary() = default;

  // Makes a missing folder; reads the record file when there is one (no
  // folder scan). A damaged record file is logged and set aside.
  void ReloadLibrary();
  // Captures the project's current experiment under the name, appends and
  // saves; always true. Throws the serialisation error when a stored value
  // is damaged (nothing is appended) or the record file cannot be written.
  bool AddShaderSetting(const std::string& name, const ProjectIO::Project& project);
  // Writes the first record with the name into the project's database.
  void LoadShaderSetting(const std::string& name, const ProjectIO::Project& project) const;
  void RemoveShaderSetting(const std::string& name);
  bool HasShaderSetting(const std::string& name) const;
  std::vector<std::string> GetShaderSettingNames() const;
  void IncreasePosition(const std::string& name);
  void DecreasePosition(const std::string& name);

  const std::vector<ShaderSettingRecord>& GetRecords() const { return m_records; }

 private:
  void Save();
  void Move(const std::string& name, int step);

  std::vector<ShaderSettingRecord> m_records;
};
