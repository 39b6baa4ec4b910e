#pragma once
// Slide-show archives (".vqSlides"): a zip archive without a password whose
// entries are stored uncompressed: one folder entry ("<path>/") per
// subfolder of the exported folder, one entry per file, both by their path
// relative to that folder, then "indices.json" with the order of every
// entry. The supplemental library decides what goes in and what the index
// says; this file only moves bytes between folders and archives.
//
// Archives come from other machines: reading refuses an archive with an
// entry whose name is absolute or climbs with "..", one whose sizes do not
// fit the disk, and stops an entry that inflates past the size it claims.
// Both directions write beside their target and move the result in place
// only when it is complete, so a failure leaves nothing half-written and
// the folder an import makes never replaces anything.
//
// Stateless; the caller's thread. Failures are logged (the two the export
// reports as assertions: "Can not create zip file!" and "Can not create
// zip file!.") and answered with false.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace SlideShowArchive {

constexpr const char* kExtension = ".vqSlides";
constexpr const char* kIndexName = "indices.json";
// An index of more than this is not one the export made.
constexpr uint64_t kMaxIndexBytes = 16u << 20;

// Writes `archive` (absolute) from `folder` (absolute): the folder entries
// of `subfolders`, then the files of `files` (both relative to `folder`,
// in that order), then `indexText` as "indices.json". An existing archive
// of that name is replaced once the new one is complete.
bool Write(const boost::filesystem::path& archive, const boost::filesystem::path& folder,
           const std::vector<boost::filesystem::path>& subfolders, const std::vector<boost::filesystem::path>& files,
           const std::string& indexText);

// Unpacks `archive` (absolute) into the new folder `target` (absolute;
// refused when anything exists there) and hands back the text of its
// "indices.json" (empty when it has none), which is not unpacked. `work`
// is a folder the unpacking may use and remove; it must lie on the same
// disk as `target`.
bool Unpack(const boost::filesystem::path& archive, const boost::filesystem::path& target,
            const boost::filesystem::path& work, std::string& indexText);

}  // namespace SlideShowArchive
