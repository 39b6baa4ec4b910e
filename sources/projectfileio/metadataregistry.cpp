/*
 * Hands out shared owners of a project's metadata store while the table itself keeps only weak
 * pointers, so a store closes when its last owner goes. Acquire and Create both run through
 * AcquireWith, which shares, refuses, or waits for a close and then opens. The deleter attached
 * there closes the store, erases its entry and wakes the waiters. One mutex guards the table and
 * stays held during opens and closes, which therefore run one at a time across projects.
 */
#include "projectfileio/metadataregistry.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqbase/nqlog.h"

namespace ProjectIO {

namespace fs = boost::filesystem;

namespace {

// Entries are erased only by the deleter of their store, after the store
// has closed; an expired entry therefore means a close is under way.
struct Registry {
  std::mutex mutex;
  std::condition_variable closed;
  std::map<std::string, std::weak_ptr<MetadataStore>> stores;  // GUARDED_BY(mutex)
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // never destroyed: stores may outlive statics
  return *registry;
}

// Different spellings of one path must give one key, such as "/p/x/../a" and "/p/a". The weak form
// accepts a file that does not exist yet, which Create may need.
std::string CanonicalKey(const fs::path& projectFile) {
  boost::system::error_code error;
  const fs::path canonical = fs::weakly_canonical(fs::absolute(projectFile), error);
  return (error ? fs::absolute(projectFile) : canonical).lexically_normal().string();
}

template <typename OpenStore>
std::shared_ptr<MetadataStore> AcquireWith(const fs::path& projectFile, bool mayShare,
                                           OpenStore openStore) {
  Registry& registry = TheRegistry();
  const std::string key = CanonicalKey(projectFile);
  std::unique_lock<std::mutex> lock(registry.mutex);
  // The entry is looked up anew after each wait: the mutex was free meanwhile, and another waiter
  // may have opened the project first.
  for (auto found = registry.stores.find(key); found != registry.stores.end();
       found = registry.stores.find(key)) {
    // Never let a shared pointer go while the lock is held: the last one
    // runs the deleter, which takes the lock.
    if (!mayShare && !found->second.expired()) {
      LOG_ERROR("The metadata of %s is open; it cannot be created anew", key.c_str());
      return nullptr;
    }
    if (mayShare) {
      // A null result means that the last owner has gone but the deleter has not erased the entry
      // yet.
      if (std::shared_ptr<MetadataStore> shared = found->second.lock()) return shared;
    }
    registry.closed.wait(lock);
  }
  // Runs under the mutex, so no second thread can open the same folder; openStore must not call
  // the registry.
  std::unique_ptr<MetadataStore> opened = openStore();
  if (!opened) return nullptr;
  std::shared_ptr<MetadataStore> store(opened.release(), [key](MetadataStore* closing) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    // Closing comes before erasing, so a waiter finds the folder's lock released. The store's
    // destructor may write a pack here, still under the mutex.
    delete closing;
    registry.stores.erase(key);
    registry.closed.notify_all();
  });
  registry.stores[key] = store;
  return store;
}

}  // namespace

std::shared_ptr<MetadataStore> MetadataRegistry::Acquire(const fs::path& projectFile,
                                                         const MetadataOpenOptions& options) {
  return AcquireWith(projectFile, true,
                     [&] { return MetadataStore::Open(projectFile, options); });
}

std::shared_ptr<MetadataStore> MetadataRegistry::Create(const fs::path& projectFile,
                                                        const MetadataOpenOptions& options) {
  return AcquireWith(projectFile, false,
                     [&] { return MetadataStore::Create(projectFile, options); });
}

// False already while a close is under way, though the folder may still be locked then.
bool MetadataRegistry::IsOpen(const fs::path& projectFile) {
  Registry& registry = TheRegistry();
  const std::string key = CanonicalKey(projectFile);
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto found = registry.stores.find(key);
  return found != registry.stores.end() && !found->second.expired();
}

}  // namespace ProjectIO
