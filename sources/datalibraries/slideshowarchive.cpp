/*
 * Packs chosen files of a folder and an index text into one zip archive, and unpacks such an
 * archive into a new folder. Both directions build the result under a temporary path and rename it
 * as the last step, so a failure midway leaves nothing half-made under the final name. Unpack
 * judges names, total size and index from the archive's directory before it writes anything, then
 * extracts each entry through a BoundedFile. Exceptions while writing or extracting are caught in
 * Write and Unpack and end in the same cleanup as a false result.
 */
#include "datalibraries/slideshowarchive.h"

#include <exception>
#include <limits>

#include <boost/filesystem/operations.hpp>

#include "datalibraries/libraryfile.h"
#include "datalibraries/librarypaths.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqfilesystem/nqzipwriter.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

using NQ::FileSystem;
using boost::filesystem::path;
constexpr NQ::Location::Type kHere = NQ::Location::WorkingDir;
constexpr int kStored = 0;

// Anything at all, a dangling link included.
bool ArchiveFileExists(const path& file) {
  boost::system::error_code ignored;
  return boost::filesystem::exists(boost::filesystem::symlink_status(file, ignored));
}

// Writes of an entry beyond the size its header claims fail, so a damaged
// or hostile deflate stream cannot fill the disk.
class BoundedFile : public NQ::IFile {
 public:
  BoundedFile(NQ::FileHandle target, uint64_t limit) : m_target(std::move(target)), m_limit(limit) {}
  uint64_t Written() const { return m_written; }

  // Direct memory access, reading, opening and wide-character writes are all refused, so data gets
  // in only through the byte Write below and its count covers everything.
  const char* GetPointer() const override { return nullptr; }
  char* GetPointer() override { return nullptr; }
  bool Open(const path&, MODE) override { return false; }
  bool Valid() const override { return m_target.Valid(); }
  void Seek(size_t position) const override { m_target.Seek(position); }
  size_t Tell() const override { return m_target.Tell(); }
  size_t GetSize() const override { return m_target.GetSize(); }
  bool Read(char*, size_t, size_t* countRead) const override {
    if (countRead != nullptr) *countRead = 0;
    return false;
  }
  bool Write(const wchar_t*, size_t) override { return false; }
  bool Write(const char* data, size_t size) override {
    // m_written never passes m_limit, so this subtraction cannot wrap, while adding size to
    // m_written could. With a limit of 100 and 90 written, 10 more bytes pass, but 11 are refused
    // whole.
    if (size > m_limit - m_written || !m_target.Write(data, size)) return false;
    m_written += size;
    return true;
  }

 private:
  NQ::FileHandle m_target;
  uint64_t m_limit;
  uint64_t m_written = 0;
};

// Entry names as this machine's relative paths; a peer on another platform
// may separate with backslashes.
path EntryPath(const std::string& name) { return LibraryFile::PathFromStored(name); }

// Lists a folder before those inside it, as paths relative to the archive's root: "a", then "a/b".
void CollectFolders(const NQ::ZipReader::Directory& node, const path& prefix, std::vector<path>& folders) {
  for (const auto& [name, child] : node.m_subdirectories) {
    folders.push_back(prefix / name);
    CollectFolders(child, prefix / name, folders);
  }
}

// A single name that IsContained refuses rejects the whole archive. Folders and entries are both
// tested, since UnpackEntries creates paths from both.
bool HasSafeNames(const NQ::ZipReader& reader, const std::vector<path>& folders, const path& archive) {
  std::vector<path> names = folders;
  for (const NQ::ZipFileEntry& entry : reader.GetEntries()) names.push_back(EntryPath(entry.filename));
  for (const path& name : names) {
    if (!LibraryPaths::IsContained(EntryPath(name.string()))) {
      LOG_ERROR("The slide show %s names an entry outside itself: %s", archive.string().c_str(),
                name.string().c_str());
      return false;
    }
  }
  return true;
}

bool FitsOnDisk(const NQ::ZipReader& reader, const path& archive, const path& folder) {
  uint64_t total = 0;
  for (const NQ::ZipFileEntry& entry : reader.GetEntries()) {
    // Stops at the largest value instead of wrapping round to a small total that would seem to
    // fit: with 5 left up to the maximum, an entry of 10 ends the sum there.
    if (entry.uncompressedSize > std::numeric_limits<uint64_t>::max() - total) {
      total = std::numeric_limits<uint64_t>::max();
      break;
    }
    total += entry.uncompressedSize;
  }
  boost::system::error_code error;
  const boost::filesystem::space_info space = boost::filesystem::space(folder, error);
  // Free space that cannot be determined counts as too little, so `folder` has to exist already.
  if (!error && total <= space.available) return true;
  LOG_ERROR("The slide show %s needs %llu bytes, more than its folder's disk has free", archive.string().c_str(),
            static_cast<unsigned long long>(total));
  return false;
}

bool ReadIndex(NQ::ZipReader& reader, const path& archive, std::string& indexText) {
  const NQ::ZipFileEntry* index = reader.GetEntry(SlideShowArchive::kIndexName);
  // An archive without an index is accepted; indexText then stays as the caller left it, which in
  // Unpack is empty.
  if (index == nullptr) return true;
  // Tested on the size the directory states, before the index is read whole into memory.
  if (index->uncompressedSize > SlideShowArchive::kMaxIndexBytes) {
    LOG_ERROR("The slide show %s has an index of %llu bytes, too large to be one", archive.string().c_str(),
              static_cast<unsigned long long>(index->uncompressedSize));
    return false;
  }
  const NQ::FileHandle text = reader.OpenFile(SlideShowArchive::kIndexName);
  if (!text.Valid()) {
    LOG_ERROR("The index of the slide show %s cannot be read", archive.string().c_str());
    return false;
  }
  indexText = ReadFileToString(text);
  return true;
}

// Every missing level from `base` down to `folder`, which lies below it.
void MakeFolders(const path& base, const path& relative) {
  path level = base;
  FileSystem::MkDir(level);
  // The path grows by one part per turn: base "w" with "a/b" makes "w/a", then "w/a/b". An empty
  // relative path makes only the base.
  for (const path& part : relative) FileSystem::MkDir(level /= part);
}

// The result is false in every case, so a caller can log and fail in one return statement.
bool NotWritten(const NQ::ZipFileEntry& entry, const path& file) {
  LOG_ERROR("The slide show entry %s could not be written to %s: %s", entry.filename.c_str(), file.string().c_str(),
            NQ::Storage::LastFailureText().c_str());
  return false;
}

bool UnpackEntries(NQ::ZipReader& reader, const std::vector<path>& folders, const path& work) {
  // Makes the work folder itself, so that even an archive without entries leaves something to
  // rename.
  MakeFolders(work, path());
  // Done apart from the entries, so that folders holding no files appear as well.
  for (const path& folder : folders) MakeFolders(work, EntryPath(folder.string()));
  const std::vector<NQ::ZipFileEntry>& entries = reader.GetEntries();
  // The id is the entry's position in GetEntries, and ExtractEntryToFile takes that same number,
  // so the loop must not run over a sorted or filtered copy.
  for (size_t id = 0; id < entries.size(); ++id) {
    // The index reaches the caller as text through ReadIndex and does not become a file in the
    // folder.
    if (entries[id].filename == SlideShowArchive::kIndexName) continue;
    const path relative = EntryPath(entries[id].filename);
    // An entry may lie in a folder the archive does not list separately, so its parents are made
    // here.
    MakeFolders(work, relative.parent_path());
    NQ::FileHandle disk = FileSystem::OpenFile(work / relative, NQ::IFile::FILE_WRITE, kHere);
    if (!disk.Valid()) return NotWritten(entries[id], work / relative);
    // The plain pointer is kept because the handle does not show Written, which is needed after
    // the extraction.
    auto* bounded = new BoundedFile(disk, entries[id].uncompressedSize);
    NQ::FileHandle out(bounded);
    const bool extracted = reader.ExtractEntryToFile(id, out, nullptr);
    // The disk file buffers: a full disk shows at the latest in its flush.
    if (!disk.Flush()) return NotWritten(entries[id], work / relative);
    // BoundedFile stops an entry that is too long; this comparison catches one that is too short,
    // such as 60 bytes where 100 were stated. The flush is tested earlier so that a full disk is
    // reported as a failed write and not as damage.
    if (!extracted || bounded->Written() != entries[id].uncompressedSize) {
      LOG_ERROR("The slide show entry %s is damaged", entries[id].filename.c_str());
      return false;
    }
  }
  return true;
}

bool WriteArchive(const path& temporary, const path& folder, const std::vector<path>& subfolders,
                  const std::vector<path>& files, const std::string& indexText) {
  NQ::FileHandle zipfile = FileSystem::OpenFile(temporary, NQ::IFile::FILE_WRITE, kHere);
  VQASSERT(zipfile.Valid(), "Can not create zip file!");
  if (!zipfile.Valid()) return false;
  NQ::ZipWriter writer(zipfile);
  zipfile.Close();
  bool ok = true;
  // The call stands left of && so that it runs even after an earlier failure, while ok, once
  // false, stays false. The trailing slash is what marks a zip entry as a folder.
  for (const path& subfolder : subfolders) ok = writer.AddDirectory((subfolder.string() + "/").c_str()) && ok;
  for (const path& relative : files) {
    const NQ::FileHandle file = FileSystem::OpenFile(folder / relative, NQ::IFile::FILE_READ, kHere);
    VQASSERT(file.Valid(), "Can not create zip file!.");
    if (!file.Valid()) return false;
    ok = writer.AddFileInParts(relative.string(), file, kStored, false) && ok;
  }
  NQ::FileHandle index(new NQ::MemoryFileAppenable());
  ok = index.Write(indexText.data(), indexText.size()) && ok;
  // Writing the text left the position at its end.
  index.Seek(0);
  ok = writer.AddFile(SlideShowArchive::kIndexName, index, kStored) && ok;
  // Close is called even when an entry failed, and its own failure makes the result false too.
  return writer.Close() && ok;
}

}  // namespace

namespace SlideShowArchive {

bool Write(const path& archive, const path& folder, const std::vector<path>& subfolders,
           const std::vector<path>& files, const std::string& indexText) {
  // Lies beside the archive, so the final rename stays within one folder: "show.zip" is built as
  // "show.zip.tmp".
  const path temporary = archive.string() + ".tmp";
  bool written = false;
  try {
    written = WriteArchive(temporary, folder, subfolders, files, indexText);
  } catch (const std::exception& error) {
    LOG_ERROR("The slide show %s cannot be written: %s", archive.string().c_str(), error.what());
  }
  if (!written) {
    LOG_ERROR("The slide show %s could not be written", archive.string().c_str());
    // The handles opened in WriteArchive are gone by now, which matters where an open file cannot
    // be deleted.
    FileSystem::Delete(temporary, kHere);
    return false;
  }
  // Only a log line: the old archive is untouched until the rename, so any failure before that
  // keeps it.
  if (ArchiveFileExists(archive)) Log(0, "The slide show %s replaces the one that was there", archive.string().c_str());
  if (!FileSystem::Rename(temporary, archive, kHere)) {
    LOG_ERROR("The slide show %s could not be put in place", archive.string().c_str());
    FileSystem::Delete(temporary, kHere);
    return false;
  }
  return true;
}

bool Unpack(const path& archive, const path& target, const path& work, std::string& indexText) {
  // Cleared first, and again after a failed extraction, so the text is empty whenever the result
  // is false.
  indexText.clear();
  // An existing target is never merged into or replaced; even a dangling link counts as taken.
  if (ArchiveFileExists(target)) {
    LOG_ERROR("The slide show %s cannot be unpacked into %s: the name is taken", archive.string().c_str(),
              target.string().c_str());
    return false;
  }
  const NQ::FileHandle file = FileSystem::OpenFile(archive, NQ::IFile::FILE_READ, kHere);
  if (!file.Valid()) {
    LOG_ERROR("The slide show %s cannot be opened", archive.string().c_str());
    return false;
  }
  NQ::ZipReader reader(file);
  if (!reader.IsValid()) {
    LOG_ERROR("The slide show %s is not a readable archive", archive.string().c_str());
    return false;
  }
  std::vector<path> folders;
  CollectFolders(*reader.GetDirectory(path()), path(), folders);
  // The disk is asked about through the parent, because the target itself does not exist yet.
  if (!HasSafeNames(reader, folders, archive) || !FitsOnDisk(reader, archive, target.parent_path()) ||
      !ReadIndex(reader, archive, indexText)) {
    return false;
  }
  // Remains of an interrupted run would otherwise be renamed into the target with the new files.
  // Whatever is at `work` is lost, so the caller must pass a path used for nothing else.
  FileSystem::Delete(work, kHere);
  bool unpacked = false;
  try {
    // The rename runs only after every entry came out whole, so the target appears complete or not
    // at all.
    unpacked = UnpackEntries(reader, folders, work) && FileSystem::Rename(work, target, kHere);
  } catch (const std::exception& error) {
    LOG_ERROR("The slide show %s cannot be unpacked: %s", archive.string().c_str(), error.what());
  }
  if (!unpacked) {
    LOG_ERROR("The slide show %s could not be unpacked into %s", archive.string().c_str(), target.string().c_str());
    FileSystem::Delete(work, kHere);
    indexText.clear();
  }
  return unpacked;
}

}  // namespace SlideShowArchive
