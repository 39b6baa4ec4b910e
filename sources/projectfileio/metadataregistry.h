#pragma once
// The process-wide table of open metadata stores: one store per project, so
// that every accessor of a project (the project itself, its managers, a
// metadata facade opened on the same path) shares one LevelDB, which locks
// its folder against a second open.
//
// Threads: any. A store closes (and packs) when its last owner lets go; an
// open of the same project that arrives meanwhile waits for that close to
// finish, then opens afresh.
#include <memory>

#include "projectfileio/metadatastore.h"

namespace ProjectIO {

class MetadataRegistry {
 public:
  // The open store of `projectFile`, or a newly opened one; null when it
  // cannot be opened (logged). Options only matter for a new open.
  static std::shared_ptr<MetadataStore> Acquire(const boost::filesystem::path& projectFile,
                                                const MetadataOpenOptions& options);
  // A new project's store. Fails (logged) while the project is open.
  static std::shared_ptr<MetadataStore> Create(const boost::filesystem::path& projectFile,
                                               const MetadataOpenOptions& options);
  // True while some owner in this process holds the store of `projectFile`.
  static bool IsOpen(const boost::filesystem::path& projectFile);
};

}  // namespace ProjectIO
