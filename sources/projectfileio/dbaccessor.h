#pragma once
// A handle on a project's metadata database with the name of its current
// experiment. Copies share both: a manager holding a copy of its project's
// accessor follows the project's experiment. The default accessor has no
// database (IsOpen false, reads fail with empty results, writes fail) and
// the experiment "default".
//
// Keys are byte strings in byte-wise ascending order. A full key is used as
// given; an experiment key is "<experiment>::<name>" ("%s::%s"). An
// experiment key of 1,024 bytes or more is refused with an error (the read
// gives its default, the write stores nothing), never cut short.
// Experiments are listed under "::dirs::<name>" and the project's current
// one under "currentExp". Experiment names become file and folder names, so
// only a plain single path component is accepted.
//
// Values are NQSerialisation records (little-endian; strings and lists an
// int32 count, then the items). A value shorter than the type read from it
// makes the read throw the serialisation error ("IO Error. Failed on ...");
// the typed reads do not catch it. Bytes after a complete value are ignored.
// The generic forms (GetValue, PutValue, the record forms) work for every
// type whose NQSerialisation::Serialise and Deserialise overloads are
// declared before this header or are found by argument-dependent lookup.
//
// Threads: any thread may use an accessor; the database serialises its own
// access and the experiment name has a lock. Callers that change the
// experiment while others read through a copy get one name or the other.
// The database stays open while any accessor or iterator of it lives and is
// packed beside the project when the last one goes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqrecords/meshdatarecord.h"
#include "nqframework/nqrecords/meshtexturerecord.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "nqframework/nqrecords/rasterrecord.h"
#include "nqframework/nqrecords/structurerecord.h"
#include "projectfileio/dbiterator.h"
#include "projectfileio/dbvalueserialisation.h"
#include "projectfileio/metadatastore.h"

namespace Json {
class Value;
}  // namespace Json

namespace ProjectIO {

class DBAccessor {
 public:
  // Keys are at most this many bytes minus one.
  static constexpr size_t kMaxKeyBytes = 1024;

  // No database; the experiment "default".
  DBAccessor();
  // The database of `projectFile`, shared with every other open accessor of
  // that project; the current experiment is the stored "currentExp". Not
  // open (IsOpen false) when the database cannot be had (logged).
  static DBAccessor Open(const boost::filesystem::path& projectFile,
                         const MetadataOpenOptions& options = {});
  // A new project's database (any old one beside the project is replaced)
  // with the experiment "default"; packed at once.
  static DBAccessor Create(const boost::filesystem::path& projectFile,
                           const MetadataOpenOptions& options = {});

  bool IsOpen() const;
  // The database was opened empty because the project's metadata could not
  // be read from its folder or either pack.
  bool IsMetadataLost() const;
  // Writes the packed metadata file now (after a conversion, say). False
  // without a database, for a read-only project or when writing failed.
  bool Pack();
  // The project's UUID; empty without a database.
  std::string GetProjectId() const;
  // Where a read-only project's database lives: this computer's cache
  // folder, which other computers do not see. Empty when the database is
  // the one beside the project, or there is none.
  boost::filesystem::path GetLocalCopyFolder() const;

  // Raw bytes under a full key. Get: true when the key exists, its bytes in
  // `value`; false leaves `value` empty. Put: stores or replaces; true on
  // success.
  bool Get(const std::string& key, std::string& value) const;
  bool Put(const std::string& key, const std::string& value);
  // Deletes a full key; a missing key is no error.
  bool Delete(const std::string& key);
  // Deletes the experiment key of `name`; a missing key is no error.
  bool DeleteExperimentKey(const std::string& name);
  // Deletes, in one batch, every key starting with the experiment key of
  // `prefix`.
  bool DeleteExperimentKeysWithPrefix(const std::string& prefix);
  // Compacts the whole key range.
  void Compact();
  // Atomic groups of writes. From BeginBatch on, this accessor's puts and
  // deletions (and those of copies made from it meanwhile) are collected,
  // not written, and answer true; CommitBatch writes them in one atomic
  // write and answers whether it took: all of them are stored, or none (on
  // a full disk, say). Reads meanwhile see the database as it was. A batch
  // begun while one is open (by a store given a copy) joins it: its commit
  // answers true and the outer commit writes both. A copy that outlives the
  // batch writes directly again. AbandonBatch ends a batch without writing:
  // the outermost drops its changes; an inner one makes the outer commit
  // drop them all and answer false. MetadataBatch pairs them in a scope.
  void BeginBatch();
  bool CommitBatch();
  void AbandonBatch();

  // Experiments.
  std::string GetCurrentExperiment() const;
  // The string stored under "currentExp"; "default" when missing or when
  // the stored name is not a plain folder name (logged).
  std::string ReadCurrentExperiment() const;
  // Makes an existing experiment current, here and in "currentExp". False
  // (logged) for a name that is not a plain folder name or that has no
  // experiment.
  bool SetCurrentExperiment(const std::string& name);
  // Names of every experiment, in key order; stored names that are not
  // plain folder names are left out (logged).
  std::vector<std::string> GetDirectories() const;
  bool DoesDirectoryExist(const std::string& name) const;
  // Adds an experiment; true when it exists afterwards. Refuses (logged)
  // names that are not a plain single path component.
  bool CreateDirectory(const std::string& name);
  // Not empty, not "." or "..", no "/", "\\" or NUL.
  static bool IsValidExperimentName(const std::string& name);
  // "<current experiment>::<name>"; false (logged) when that would be
  // kMaxKeyBytes or longer.
  bool MakeExperimentKey(const std::string& name, std::string& key) const;

  // Strings and numbers.
  // The value read as one string record; `defaultValue` when missing.
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  // The first four bytes of the experiment key's value as an int32; the
  // default when missing or shorter than four bytes. Never throws.
  int32_t GetExperimentInt(const std::string& name, int32_t defaultValue) const;
  // Exactly the four bytes of the value.
  void PutExperimentInt(const std::string& name, int32_t value);
  // True when the key exists; `value` then holds its uint64.
  bool GetUInt64(const std::string& key, uint64_t& value) const;
  void PutUInt64(const std::string& key, uint64_t value);

  // Vectors and lists under full keys.
  glm::vec3 GetVec3OrDefault(const std::string& key, const glm::vec3& defaultValue) const;
  glm::vec3 GetExperimentVec3OrDefault(const std::string& name,
                                       const glm::vec3& defaultValue) const;
  void PutVec3(const std::string& key, const glm::vec3& value);
  void PutIVec4(const std::string& key, const glm::ivec4& value);
  std::vector<int32_t> GetIntList(const std::string& key,
                                  const std::vector<int32_t>& defaultValue = {}) const;
  void PutIntList(const std::string& key, const std::vector<int32_t>& value);
  std::vector<glm::vec4> GetVec4ListOrDefault(const std::string& key,
                                              const std::vector<glm::vec4>& defaultValue) const;
  std::vector<glm::vec4> GetVec4List(const std::string& key,
                                     const std::vector<glm::vec4>& defaultValue = {}) const;
  void PutVec4List(const std::string& key, const std::vector<glm::vec4>& value);

  // JSON documents stored as one string record of compact JSON text, ended
  // by one newline when asked (readers take either). Text that does not
  // parse, or a record that holds no text, gives the default (logged).
  Json::Value GetJSON(const std::string& key, const Json::Value& defaultValue) const;
  void PutJSON(const std::string& key, const Json::Value& value, bool endWithNewline = false);

  // A stored raster record; an empty raster (Valid false) when missing.
  Raster GetRaster(const std::string& key, const Raster& defaultValue) const;

  // Typed values and records through their NQSerialisation overloads.
  template <typename T>
  T GetValue(const std::string& key, const T& defaultValue) const;
  // The write's result is not reported: the value is as good as the
  // database.
  template <typename T>
  void PutValue(const std::string& key, const T& value);
  template <typename T>
  T GetExperimentValue(const std::string& name, const T& defaultValue) const;
  template <typename T>
  void PutExperimentValue(const std::string& name, const T& value);
  // Empties `values`, then appends (full key, value) for every key starting
  // with `prefix` whose value is not empty, in key order. Always true.
  template <typename T>
  bool GetValuesWithPrefix(const std::string& prefix,
                           std::vector<std::pair<std::string, T>>& values) const;

  // The record names of the annotation code for the same operations.
  template <typename T>
  void PutRecord(const std::string& key, const T& record) { PutValue(key, record); }
  template <typename T>
  void PutExperimentRecord(const std::string& name, const T& record) {
    PutExperimentValue(name, record);
  }
  template <typename T>
  T GetOrDefaultRecord(const std::string& key, const T& defaultRecord) const {
    return GetValue(key, defaultRecord);
  }
  template <typename T>
  T GetRecord(const std::string& key, const T& defaultRecord) const {
    return GetValue(key, defaultRecord);
  }
  template <typename T>
  bool GetRecordsWithPrefix(const std::string& prefix,
                            std::vector<std::pair<std::string, T>>& records) const {
    return GetValuesWithPrefix(prefix, records);
  }
  template <typename T>
  bool GetExperimentRecordsWithPrefix(const std::string& prefix,
                                      std::vector<std::pair<std::string, T>>& records) const;
  // The same for records an older version, a crash or a peer may have left
  // damaged: a value that does not decode is left out with a warning
  // "Skipping the damaged <what> "<key>": <why>", the others are read.
  // Empty when the store is closed or no experiment is chosen.
  template <typename T>
  std::vector<std::pair<std::string, T>> GetDecodableExperimentRecords(const std::string& prefix,
                                                                       const char* what) const;
  // GetExperimentValue for one such value: a value that does not decode
  // gives `defaultValue` with the same warning, an empty one gives it
  // without.
  template <typename T>
  T GetDecodableExperimentValue(const std::string& name, const T& defaultValue, const char* what) const;

 private:
  friend class DBIterator;
  struct Shared;
  struct Batch;

  explicit DBAccessor(std::shared_ptr<MetadataStore> store);
  static void WarnDamagedRecord(const char* what, const std::string& key, const char* why);
  std::shared_ptr<MetadataStore> GetStore() const;

  template <typename T>
  static std::string Encode(const T& value) {
    NQ::FileHandle handle(new NQ::MemoryFileAppenable());
    using NQSerialisation::Serialise;
    Serialise(handle, value);
    return std::string(handle.GetPointerConst(), handle.GetSize());
  }
  template <typename T>
  static void Decode(const NQ::FileHandle& handle, T& value) {
    using NQSerialisation::Deserialise;
    Deserialise(handle, value);
  }
  // Reads the value in place, without copying the bytes.
  template <typename T>
  static T DecodeBytes(const std::string& bytes) {
    T value{};
    Decode(NQ::FileHandle(new NQ::MemoryFileNoCopy(bytes.data(), bytes.size())), value);
    return value;
  }

  // Whether writes go to the open batch; adds `change` to it when they do.
  bool Collects(MetadataStore::Change change);

  std::shared_ptr<Shared> m_shared;
  std::shared_ptr<Batch> m_batch;
};

template <typename T>
T DBAccessor::GetValue(const std::string& key, const T& defaultValue) const {
  std::string bytes;
  return Get(key, bytes) ? DecodeBytes<T>(bytes) : defaultValue;
}

template <typename T>
void DBAccessor::PutValue(const std::string& key, const T& value) {
  Put(key, Encode(value));
}

template <typename T>
T DBAccessor::GetExperimentValue(const std::string& name, const T& defaultValue) const {
  std::string key;
  return MakeExperimentKey(name, key) ? GetValue(key, defaultValue) : defaultValue;
}

template <typename T>
void DBAccessor::PutExperimentValue(const std::string& name, const T& value) {
  std::string key;
  if (MakeExperimentKey(name, key)) PutValue(key, value);
}

template <typename T>
bool DBAccessor::GetValuesWithPrefix(const std::string& prefix,
                                     std::vector<std::pair<std::string, T>>& values) const {
  values.clear();
  for (DBIterator it(*this, prefix.c_str()); it.IsValid(); it.Next()) {
    if (it.IsValueEmpty()) continue;
    T value{};
    Decode(it.GetValueAsFile(), value);
    values.emplace_back(it.GetKey(), std::move(value));
  }
  return true;
}

template <typename T>
bool DBAccessor::GetExperimentRecordsWithPrefix(
    const std::string& prefix, std::vector<std::pair<std::string, T>>& records) const {
  std::string key;
  if (!MakeExperimentKey(prefix, key)) {
    records.clear();
    return true;
  }
  return GetValuesWithPrefix(key, records);
}

template <typename T>
std::vector<std::pair<std::string, T>> DBAccessor::GetDecodableExperimentRecords(const std::string& prefix,
                                                                                 const char* what) const {
  std::vector<std::pair<std::string, T>> records;
  std::string fullPrefix;
  if (!IsOpen() || !MakeExperimentKey(prefix, fullPrefix)) return records;
  for (DBIterator it(*this, fullPrefix.c_str()); it.IsValid(); it.Next()) {
    if (it.IsValueEmpty()) continue;
    T record{};
    try {
      Decode(it.GetValueAsFile(), record);
    } catch (const std::runtime_error& error) {
      WarnDamagedRecord(what, it.GetKey(), error.what());
      continue;
    }
    records.emplace_back(it.GetKey(), std::move(record));
  }
  return records;
}

template <typename T>
T DBAccessor::GetDecodableExperimentValue(const std::string& name, const T& defaultValue, const char* what) const {
  std::string key;
  std::string bytes;
  if (!MakeExperimentKey(name, key) || !Get(key, bytes) || bytes.empty()) return defaultValue;
  try {
    return DecodeBytes<T>(bytes);
  } catch (const std::runtime_error& error) {
    WarnDamagedRecord(what, key, error.what());
    return defaultValue;
  }
}

}  // namespace ProjectIO
