/*
 * Keeps a tree of files and folders in memory as a flat map from comparable names to nodes; a node
 * without contents is a folder. Open hands out File objects that share a file's contents with its
 * node, so they stay usable after the entry is removed or renamed. One mutex guards the map, and
 * each file's contents have their own. Where both are needed the map's is taken first; File takes
 * only the contents' lock, so reading and writing don't hold up the map.
 */
#include "nqframework/nqfilesystem/nqmemorystorage.h"

#include <algorithm>
#include <cstring>
#include <shared_mutex>

#include "nqframework/nqfilesystem/nqstoragefile.h"

namespace NQ {

// One file's bytes, shared by its entry and the files open on it.
struct MemoryStorage::Contents {
  // Readers share it; whoever changes the bytes takes it alone, since a resize may move them in
  // memory.
  mutable std::shared_mutex mutex;
  std::string bytes;  // guarded by mutex
};

namespace {

using path = Storage::path;

std::string Key(const path& name) { return Storage::ComparableName(name); }

// "a/b" gives "a", while "a" gives "" and "/a" gives "/", both of which IsRootKey accepts.
std::string ParentKey(const std::string& key) { return path(key).parent_path().generic_string(); }

bool IsRootKey(const std::string& key) { return key.empty() || key == "/"; }

bool Missing(const path& name) { return Storage::Fail(name.string() + ": no such file or folder"); }

}  // namespace

class MemoryStorage::File : public StorageFile {
 public:
  File(std::shared_ptr<Contents> contents, bool writable, path name)
      : m_contents(std::move(contents)), m_writable(writable), m_name(std::move(name)) {}

  // A short read still copies what is there: 5 bytes asked at offset 8 of 10 give 2 bytes, a count
  // of 2 and false.
  bool ReadAt(uint64_t offset, void* destination, size_t length, size_t* count) const override {
    std::shared_lock<std::shared_mutex> lock(m_contents->mutex);
    const std::string& bytes = m_contents->bytes;
    const size_t available = offset < bytes.size() ? bytes.size() - offset : 0;
    const size_t copied = std::min(available, length);
    if (copied > 0) std::memcpy(destination, bytes.data() + offset, copied);
    if (count) *count = copied;
    return copied == length ||
           Storage::Fail("Cannot read " + m_name.string() + ": it ends before the bytes asked for");
  }

  bool WriteAt(uint64_t offset, const void* data, size_t length) override {
    if (!m_writable)
      return Storage::Fail("Cannot write " + m_name.string() + ": opened for reading");
    // Keeps offset + length below from wrapping to a small size, which would let the copy run past
    // the buffer.
    if (offset > UINT64_MAX - length)
      return Storage::Fail("Cannot write " + m_name.string() + ": offset too large");
    std::unique_lock<std::shared_mutex> lock(m_contents->mutex);
    std::string& bytes = m_contents->bytes;
    // Growing comes before copying, so running out of memory leaves the file as it was. A gap is
    // filled with zeros: 2 bytes written at offset 5 of a 3-byte file make it 7 long, with zeros
    // at 3 and 4.
    if (!Grow(bytes, offset + length)) return false;
    if (length > 0) std::memcpy(bytes.data() + offset, data, length);
    return true;
  }

  uint64_t Size() const override {
    std::shared_lock<std::shared_mutex> lock(m_contents->mutex);
    return m_contents->bytes.size();
  }

  bool Truncate(uint64_t size) override {
    if (!m_writable)
      return Storage::Fail("Cannot resize " + m_name.string() + ": opened for reading");
    std::unique_lock<std::shared_mutex> lock(m_contents->mutex);
    if (size <= m_contents->bytes.size()) {
      m_contents->bytes.resize(size);
      return true;
    }
    return Grow(m_contents->bytes, size);
  }

  // The bytes live in memory only, so there is nothing to flush.
  bool Sync() override { return true; }

 private:
  bool Grow(std::string& bytes, uint64_t size) const {
    if (size <= bytes.size()) return true;
    try {
      bytes.resize(size, '\0');
      return true;
    } catch (const std::exception&) {
      return Storage::Fail("Cannot write " + m_name.string() + ": out of memory");
    }
  }

  const std::shared_ptr<Contents> m_contents;
  const bool m_writable;
  const path m_name;
};

MemoryStorage::MemoryStorage() = default;

MemoryStorage::~MemoryStorage() = default;

// Call with m_mutex held, as for the two helpers below; the pointer is good only while the entry
// stays in the map.
const MemoryStorage::Node* MemoryStorage::Find(const std::string& key) const {
  const auto found = m_nodes.find(key);
  return found == m_nodes.end() ? nullptr : &found->second;
}

// The root is a folder without needing a node, so an empty storage can already take entries.
bool MemoryStorage::IsFolderKey(const std::string& key) const {
  if (IsRootKey(key)) return true;
  const Node* node = Find(key);
  return node && !node->contents;
}

// Looks through the whole map, as nodes keep no list of children. The key itself is skipped
// because the parent of "/" is "/" again.
bool MemoryStorage::HasChildren(const std::string& key) const {
  for (const auto& [candidate, node] : m_nodes) {
    if (candidate != key && ParentKey(candidate) == key) return true;
  }
  return false;
}

std::unique_ptr<StorageFile> MemoryStorage::Open(const path& file, OpenMode mode) {
  const std::string key = Key(file);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (IsFolderKey(key)) {
    Fail("Cannot open " + file.string() + ": it is a folder");
    return nullptr;
  }
  const Node* node = Find(key);
  const bool creates = mode == OpenMode::kCreate || mode == OpenMode::kTruncate;
  // A new file needs an existing parent folder; missing levels are not made here.
  if (!node && (!creates || !IsFolderKey(ParentKey(key)))) {
    Missing(file);
    return nullptr;
  }
  if (!node) node = &(m_nodes[key] = Node{std::make_shared<Contents>()});
  // Files already open on this entry share the contents and see them emptied too.
  if (mode == OpenMode::kTruncate) {
    std::unique_lock<std::shared_mutex> contentsLock(node->contents->mutex);
    node->contents->bytes.clear();
  }
  return std::make_unique<File>(node->contents, mode != OpenMode::kRead, file);
}

Storage::Entry MemoryStorage::Stat(const path& name) const {
  const std::string key = Key(name);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (IsFolderKey(key)) return {EntryType::kFolder, 0};
  const Node* node = Find(key);
  if (!node) return {};
  std::shared_lock<std::shared_mutex> contentsLock(node->contents->mutex);
  return {EntryType::kFile, node->contents->bytes.size()};
}

// Appends to `names` without clearing it, and only direct children: for "a", "a/b" is listed and
// "a/b/c" is not. The names come from the keys, so they have the comparable form.
bool MemoryStorage::List(const path& folder, std::vector<std::string>& names) const {
  const std::string key = Key(folder);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!IsFolderKey(key)) return Fail("Cannot list " + folder.string() + ": not a folder");
  for (const auto& [candidate, node] : m_nodes) {
    if (candidate != key && ParentKey(candidate) == key) {
      names.push_back(path(candidate).filename().string());
    }
  }
  return true;
}

// Makes one level only; a folder that already exists counts as success.
bool MemoryStorage::CreateFolder(const path& folder) {
  const std::string key = Key(folder);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (IsFolderKey(key)) return true;
  if (Find(key))
    return Fail("Cannot create the folder " + folder.string() + ": a file has its name");
  if (!IsFolderKey(ParentKey(key))) return Missing(folder.parent_path());
  m_nodes[key] = Node{};
  return true;
}

// Only the map's share of the contents goes; a File still open keeps reading and writing them.
bool MemoryStorage::Remove(const path& name) {
  const std::string key = Key(name);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (IsRootKey(key) || !Find(key)) return Missing(name);
  if (HasChildren(key)) return Fail("Cannot remove " + name.string() + ": the folder is not empty");
  m_nodes.erase(key);
  return true;
}

bool MemoryStorage::Rename(const path& from, const path& to) {
  const std::string source = Key(from);
  const std::string target = Key(to);
  std::lock_guard<std::mutex> lock(m_mutex);
  const Node* moved = Find(source);
  if (IsRootKey(source) || !moved) return Missing(from);
  if (!IsFolderKey(ParentKey(target))) return Missing(to.parent_path());
  // Must come before the move: a file renamed to itself would be assigned to its own node and then
  // erased.
  if (source == target) return true;
  const Node* replaced = Find(target);
  const std::string failure = "Cannot rename " + from.string() + " to " + to.string();
  if (moved->contents) {
    if (IsFolderKey(target)) return Fail(failure + ": the target is a folder");
    // Copied before the erase, since `moved` points into the source's entry. The copy shares the
    // contents, so open files follow the rename, while those open on a replaced file keep its old
    // contents.
    m_nodes[target] = *moved;
    m_nodes.erase(source);
    return true;
  }
  // The slash keeps a sibling apart: with source "a", the target "a/b" is refused but "ab" is not.
  if (target.starts_with(source + "/")) return Fail(failure + ": the target is inside the folder");
  if (replaced && (replaced->contents || HasChildren(target))) {
    return Fail(failure + ": the target is not an empty folder");
  }
  // The folder and everything below it change their keys.
  std::map<std::string, Node> renamed;
  // Entries are set aside first so that the loop can't meet a key it has just renamed. Moving "a"
  // to "b" turns "a" into "b" and "a/x" into "b/x".
  for (auto it = m_nodes.begin(); it != m_nodes.end();) {
    if (it->first == source || it->first.starts_with(source + "/")) {
      renamed[target + it->first.substr(source.size())] = it->second;
      it = m_nodes.erase(it);
    } else {
      ++it;
    }
  }
  // An empty folder at the target is overwritten here by the moved one.
  for (auto& [key, node] : renamed) m_nodes[key] = node;
  return true;
}

// Nothing is flushed; the call only tells whether the folder exists.
bool MemoryStorage::SyncFolder(const path& folder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return IsFolderKey(Key(folder)) || Missing(folder);
}

}  // namespace NQ
