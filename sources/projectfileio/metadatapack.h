#pragma once
// Writes and reads the packed metadata file (layout in
// metadatapackformat.h) and replaces it safely: a new pack is written to
// "<stem>.vqm.tmp" and synced, the old "<stem>.vqm" becomes "<stem>.bak",
// the new file takes its name and the folder is synced. A crash at any
// point leaves a complete pack under one of the three names. Files go
// through the current storage (nqstorage.h).
//
// Stateless; any thread may call, but two packs of one project must not be
// written at the same time (the metadata store serialises its packs).
// Failures are false results with an error in the engine log; nothing
// throws.
#include <cstdint>
#include <functional>
#include <string_view>

#include <boost/filesystem/path.hpp>

namespace ProjectIO {

// The three file names of one project's pack.
struct MetadataPackPaths {
  boost::filesystem::path pack;
  boost::filesystem::path temporary;
  boost::filesystem::path backup;

  // The names beside a project file: its folder, its stem and the
  // extensions of metadatapackformat.h.
  static MetadataPackPaths Beside(const boost::filesystem::path& projectFile);
};

class MetadataPack {
 public:
  // Receives one entry; the views are valid during the call only.
  using EntryVisitor = std::function<void(std::string_view key, std::string_view value)>;
  // Calls the visitor once per entry, in ascending key order.
  using EntrySource = std::function<void(const EntryVisitor&)>;
  // Takes one decoded entry; false stops the read, which then fails.
  using EntrySink = std::function<bool(std::string_view key, std::string_view value)>;

  // Writes `count` entries from `source` into a new file at `path`
  // (replacing it) and flushes it to the disk. Fails when the file cannot
  // be written or the source yields another number of entries.
  static bool Write(const boost::filesystem::path& path, uint64_t count,
                    const EntrySource& source);
  // Verifies the checksum, then hands every entry to `sink` in stored
  // order. A missing, short, corrupt or unfinished file fails before or
  // while entries are handed on; the caller discards what it received.
  static bool Read(const boost::filesystem::path& path, const EntrySink& sink);
  // True when the file exists, is long enough and its checksum matches.
  static bool Verify(const boost::filesystem::path& path);

  // Writes the temporary file, sets a pack or backup that fails its
  // checksum aside as "<name>.damaged" (then ".damaged2", ...), then
  // rotates: pack to backup, temporary to pack, and syncs the folder. False, logged, when any step fails. Until
  // the second rename the pack stays as it was (when that rename fails the
  // pack is moved back from the backup name); a failed folder sync leaves
  // the new pack in place, the old one as the backup. A crash between the
  // renames leaves a complete temporary file that
  // CompleteInterruptedReplace picks up.
  static bool Replace(const MetadataPackPaths& paths, uint64_t count, const EntrySource& source);
  // Finishes a rotation that a crash interrupted: when the pack is missing
  // and a complete temporary file is there, it becomes the pack. True when
  // a pack exists afterwards.
  static bool CompleteInterruptedReplace(const MetadataPackPaths& paths);
};

}  // namespace ProjectIO
