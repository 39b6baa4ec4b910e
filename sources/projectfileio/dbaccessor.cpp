/*
 * Turns typed reads and writes into byte strings under keys and passes them to the project's
 * MetadataStore. Typed values are encoded or decoded here and end in Get and Put; experiment names
 * first become full keys in MakeExperimentKey. Put and the deletions offer their change to
 * Collects, which keeps it while a batch is open, and otherwise go straight to the store;
 * CommitBatch later hands the kept changes over in one Apply. Copies share the store, the
 * experiment name and any batch they were copied with through shared pointers. Neither mutex is
 * held during a store call.
 */
#include "projectfileio/dbaccessor.h"

#include <mutex>
#include <stdexcept>

#include <json/json.h>

#include "foundation/voxels/raster/raster.h"
#include "misc/littleendian.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/metadataregistry.h"

namespace ProjectIO {

namespace {

const std::string kDirectoryPrefix = MetadataStore::kDirectoryPrefix;

}  // namespace

// What copies of one accessor share.
struct DBAccessor::Shared {
  Shared(std::shared_ptr<MetadataStore> db, std::string name)
      : store(std::move(db)), experiment(std::move(name)) {}

  // Fixed at construction.
  const std::shared_ptr<MetadataStore> store;
  mutable std::mutex mutex;
  std::string experiment;  // GUARDED_BY(mutex)
};

// The changes of one BeginBatch, shared by the copies made meanwhile.
struct DBAccessor::Batch {
  std::mutex mutex;
  bool open = true;                              // GUARDED_BY(mutex)
  // BeginBatch calls not yet matched by a commit or an abandon; 1 is the outermost batch alone.
  int depth = 1;                                 // GUARDED_BY(mutex)
  // Set when an inner batch gives up; the outermost commit then drops the collected changes.
  bool abandoned = false;                        // GUARDED_BY(mutex)
  std::vector<MetadataStore::Change> changes;  // GUARDED_BY(mutex)
};

DBAccessor::DBAccessor()
    : m_shared(std::make_shared<Shared>(nullptr, MetadataStore::kDefaultExperiment)) {}

DBAccessor::DBAccessor(std::shared_ptr<MetadataStore> store)
    : m_shared(std::make_shared<Shared>(std::move(store), MetadataStore::kDefaultExperiment)) {
  // A damaged string record makes the read throw. Catching it here lets the accessor open all the
  // same, with the default experiment set by the initialiser. Without a store the read finds
  // nothing and gives the same default.
  try {
    m_shared->experiment = ReadCurrentExperiment();
  } catch (const std::runtime_error& error) {
    LOG_ERROR("The stored current experiment does not read (%s); using \"%s\"", error.what(),
              MetadataStore::kDefaultExperiment);
  }
}

DBAccessor DBAccessor::Open(const boost::filesystem::path& projectFile,
                            const MetadataOpenOptions& options) {
  return DBAccessor(MetadataRegistry::Acquire(projectFile, options));
}

DBAccessor DBAccessor::Create(const boost::filesystem::path& projectFile,
                              const MetadataOpenOptions& options) {
  return DBAccessor(MetadataRegistry::Create(projectFile, options));
}

std::shared_ptr<MetadataStore> DBAccessor::GetStore() const { return m_shared->store; }

bool DBAccessor::IsOpen() const { return m_shared->store != nullptr; }

bool DBAccessor::IsMetadataLost() const { return IsOpen() && m_shared->store->WasLost(); }

bool DBAccessor::Pack() { return IsOpen() && m_shared->store->Pack(); }

std::string DBAccessor::GetProjectId() const {
  return IsOpen() ? m_shared->store->GetProjectId() : std::string();
}

boost::filesystem::path DBAccessor::GetLocalCopyFolder() const {
  return IsOpen() && m_shared->store->IsReadOnly() ? m_shared->store->GetFolder() : boost::filesystem::path();
}

bool DBAccessor::Get(const std::string& key, std::string& value) const {
  if (IsOpen()) return m_shared->store->Get(key, value);
  value.clear();
  return false;
}

// Takes the change and answers true while a batch is open. False means the caller has to write to
// the store itself, which the callers do through the right side of their ||.
bool DBAccessor::Collects(MetadataStore::Change change) {
  if (m_batch == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_batch->mutex);
  // A copy may still point to a batch that another copy has ended. Adding to it would lose the
  // change, as nobody commits it any more.
  if (!m_batch->open) return false;
  m_batch->changes.push_back(std::move(change));
  return true;
}

bool DBAccessor::Put(const std::string& key, const std::string& value) {
  if (!IsOpen()) return false;
  return Collects({key, value}) || m_shared->store->Put(key, value);
}

bool DBAccessor::Delete(const std::string& key) {
  // A change without a value stands for a deletion, which keeps it apart from storing an empty
  // string.
  return IsOpen() && (Collects({key, std::nullopt}) || m_shared->store->Delete(key));
}

bool DBAccessor::DeleteExperimentKey(const std::string& name) {
  std::string key;
  return IsOpen() && MakeExperimentKey(name, key) && Delete(key);
}

bool DBAccessor::DeleteExperimentKeysWithPrefix(const std::string& prefix) {
  std::string key;
  if (!IsOpen() || !MakeExperimentKey(prefix, key)) return false;
  // The third field marks the key as a prefix. With experiment "default" and prefix "mesh", both
  // "default::mesh" and "default::mesh2" go; an empty prefix matches the experiment's whole key
  // range.
  return Collects({key, std::nullopt, true}) || m_shared->store->DeleteWithPrefix(key);
}

void DBAccessor::BeginBatch() {
  if (m_batch != nullptr) {
    std::lock_guard<std::mutex> lock(m_batch->mutex);
    if (m_batch->open) {
      ++m_batch->depth;
      return;
    }
  }
  // Reached with no batch or with one already ended, which is replaced and not reopened. Copies
  // made before this point do not see the new batch and keep writing directly. If the last
  // accessor holding it goes without a commit, its changes are lost.
  m_batch = std::make_shared<Batch>();
}

// Two BeginBatch calls give depth 2: the first commit lowers it to 1 and answers true with nothing
// written, the second reaches 0 and writes. Without a batch there is nothing to do, and that
// counts as success.
bool DBAccessor::CommitBatch() {
  if (m_batch == nullptr) return true;
  std::vector<MetadataStore::Change> changes;
  bool abandoned = false;
  {
    std::lock_guard<std::mutex> lock(m_batch->mutex);
    // An inner batch's changes are the outer one's to write.
    if (m_batch->open && --m_batch->depth > 0) return true;
    m_batch->open = false;
    abandoned = m_batch->abandoned;
    // Moves the changes out, so that the store can write them after the lock is released.
    changes.swap(m_batch->changes);
  }
  // Must come after the block above: this may destroy the Batch, and its mutex must not be locked
  // then.
  m_batch = nullptr;
  if (abandoned) return false;
  return changes.empty() || (IsOpen() && m_shared->store->Apply(changes));
}

void DBAccessor::AbandonBatch() {
  if (m_batch == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(m_batch->mutex);
    if (m_batch->open && --m_batch->depth > 0) {
      // The inner batch's changes cannot be told apart from the outer one's in the shared list, so
      // the whole batch is marked. m_batch stays set, because the outer level still has to end it.
      m_batch->abandoned = true;
      return;
    }
    m_batch->open = false;
    m_batch->changes.clear();
  }
  m_batch = nullptr;
}

void DBAccessor::Compact() {
  if (IsOpen()) m_shared->store->Compact();
}

std::string DBAccessor::GetCurrentExperiment() const {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  return m_shared->experiment;
}

// Packs travel with projects (zipped, downloaded), so stored names are not
// trusted to be plain folder names.
std::string DBAccessor::ReadCurrentExperiment() const {
  const std::string name =
      GetString(MetadataStore::kCurrentExperimentKey, MetadataStore::kDefaultExperiment);
  if (IsValidExperimentName(name)) return name;
  LOG_ERROR("The stored current experiment \"%s\" is not a plain folder name; using \"%s\"",
            name.c_str(), MetadataStore::kDefaultExperiment);
  return MetadataStore::kDefaultExperiment;
}

bool DBAccessor::SetCurrentExperiment(const std::string& name) {
  if (!IsValidExperimentName(name)) {
    LOG_ERROR("\"%s\" cannot be an experiment name", name.c_str());
    return false;
  }
  // This looks in the store and not in an open batch, so an experiment created within a batch can
  // be made current only after the commit.
  if (!DoesDirectoryExist(name)) {
    LOG_ERROR("Experiment \"%s\" does not exist", name.c_str());
    return false;
  }
  PutValue(MetadataStore::kCurrentExperimentKey, name);
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  m_shared->experiment = name;
  return true;
}

std::vector<std::string> DBAccessor::GetDirectories() const {
  std::vector<std::string> names;
  for (DBIterator it(*this, kDirectoryPrefix.c_str()); it.IsValid(); it.Next()) {
    // The name comes from the key, not from the value: "::dirs::brain" gives "brain". A bare
    // prefix gives an empty name, which the check below leaves out.
    std::string name = it.GetKey().substr(kDirectoryPrefix.size());
    if (IsValidExperimentName(name)) {
      names.push_back(std::move(name));
    } else {
      LOG_ERROR("Skipping the stored experiment \"%s\": not a plain folder name", name.c_str());
    }
  }
  return names;
}

bool DBAccessor::DoesDirectoryExist(const std::string& name) const {
  std::string ignored;
  return IsValidExperimentName(name) && Get(kDirectoryPrefix + name, ignored);
}

bool DBAccessor::CreateDirectory(const std::string& name) {
  if (!IsValidExperimentName(name)) {
    LOG_ERROR("\"%s\" cannot be an experiment name", name.c_str());
    return false;
  }
  if (DoesDirectoryExist(name)) return true;
  return Put(kDirectoryPrefix + name, Encode(name));
}

bool DBAccessor::IsValidExperimentName(const std::string& name) {
  // The length 3 is needed to get the NUL into the set; built from the literal alone, the string
  // would end before it. Names that merely contain dots, such as "a..b", pass.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool DBAccessor::MakeExperimentKey(const std::string& name, std::string& key) const {
  key = GetCurrentExperiment() + "::" + name;
  // With experiment "default" the "default::" part takes 9 bytes, so a name may have up to 1,014
  // bytes: 1,023 passes, 1,024 is refused.
  if (key.size() < kMaxKeyBytes) return true;
  LOG_ERROR("Database key \"%.64s...\" is %zu bytes long; keys must stay under %zu bytes",
            key.c_str(), key.size(), kMaxKeyBytes);
  key.clear();
  return false;
}

std::string DBAccessor::GetString(const std::string& key, const std::string& defaultValue) const {
  return GetValue(key, defaultValue);
}

int32_t DBAccessor::GetExperimentInt(const std::string& name, int32_t defaultValue) const {
  std::string key, bytes;
  // The size is checked before loading because Load reads straight from the buffer, without the
  // decoder that would throw on a short value.
  if (!MakeExperimentKey(name, key) || !Get(key, bytes) || bytes.size() < sizeof(int32_t)) {
    return defaultValue;
  }
  return LittleEndian::Load<int32_t>(bytes.data());
}

void DBAccessor::PutExperimentInt(const std::string& name, int32_t value) {
  std::string key;
  if (!MakeExperimentKey(name, key)) return;
  // Store writes into existing bytes, so the string needs its full size first.
  std::string bytes(sizeof(value), '\0');
  LittleEndian::Store(bytes.data(), value);
  Put(key, bytes);
}

bool DBAccessor::GetUInt64(const std::string& key, uint64_t& value) const {
  std::string bytes;
  if (!Get(key, bytes)) return false;
  // Throws when the record is shorter than a uint64. For a missing key the function has already
  // returned, leaving the caller's value as it was.
  value = DecodeBytes<uint64_t>(bytes);
  return true;
}

void DBAccessor::PutUInt64(const std::string& key, uint64_t value) { PutValue(key, value); }

glm::vec3 DBAccessor::GetVec3OrDefault(const std::string& key,
                                       const glm::vec3& defaultValue) const {
  return GetValue(key, defaultValue);
}

glm::vec3 DBAccessor::GetExperimentVec3OrDefault(const std::string& name,
                                                 const glm::vec3& defaultValue) const {
  return GetExperimentValue(name, defaultValue);
}

void DBAccessor::PutVec3(const std::string& key, const glm::vec3& value) { PutValue(key, value); }

void DBAccessor::PutIVec4(const std::string& key, const glm::ivec4& value) {
  PutValue(key, value);
}

std::vector<int32_t> DBAccessor::GetIntList(const std::string& key,
                                            const std::vector<int32_t>& defaultValue) const {
  return GetValue(key, defaultValue);
}

void DBAccessor::PutIntList(const std::string& key, const std::vector<int32_t>& value) {
  PutValue(key, value);
}

std::vector<glm::vec4> DBAccessor::GetVec4ListOrDefault(
    const std::string& key, const std::vector<glm::vec4>& defaultValue) const {
  return GetValue(key, defaultValue);
}

std::vector<glm::vec4> DBAccessor::GetVec4List(const std::string& key,
                                               const std::vector<glm::vec4>& defaultValue) const {
  return GetVec4ListOrDefault(key, defaultValue);
}

void DBAccessor::PutVec4List(const std::string& key, const std::vector<glm::vec4>& value) {
  PutValue(key, value);
}

Json::Value DBAccessor::GetJSON(const std::string& key, const Json::Value& defaultValue) const {
  std::string bytes;
  if (!Get(key, bytes)) return defaultValue;
  std::string text;
  // Two failures are kept apart: a record that does not decode as a string is caught here, while
  // text that decodes but is not JSON is reported by the parser below.
  try {
    text = DecodeBytes<std::string>(bytes);
  } catch (const std::runtime_error& error) {
    WarnDamagedRecord("JSON record", key, error.what());
    return defaultValue;
  }
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return value;
  LOG_WARNING("The JSON under \"%s\" does not parse: %s", key.c_str(), errors.c_str());
  return defaultValue;
}

void DBAccessor::PutJSON(const std::string& key, const Json::Value& value, bool endWithNewline) {
  Json::StreamWriterBuilder builder;
  // An empty indentation makes the writer put the document on one line.
  builder["indentation"] = "";
  std::string text = Json::writeString(builder, value);
  if (endWithNewline) text += '\n';
  PutValue(key, text);
}

Raster DBAccessor::GetRaster(const std::string& key, const Raster& defaultValue) const {
  return GetValue(key, defaultValue);
}

void DBAccessor::WarnDamagedRecord(const char* what, const std::string& key, const char* why) {
  LOG_WARNING("Skipping the damaged %s \"%s\": %s", what, key.c_str(), why);
}

}  // namespace ProjectIO
