#pragma once
// Read access to zip archives in the engine's variant (zipformat.h): the
// packed data archive mounted into the file system, zipped projects and
// archives that hosts open. The constructor reads the central directory once
// and builds a folder tree of the entries; single entries come out whole as
// memory files, and UnzipTo extracts everything to disk in pieces.
//
// Threads: any. One mutex serialises every seek and read on the archive file,
// so loader threads and the render thread may open entries at once; decoding
// and unscrambling run outside the lock on private buffers. The tree and the
// entry list are fixed after construction and read without the lock.
//
// Every size, count and name length read from the archive is checked against
// the bytes the archive holds before anything is read or allocated; a damaged
// archive gives error log lines, an invalid reader or empty handles.
#include <atomic>
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/zipformat.h"

namespace NQ {

class MemoryFile;

// One entry of the archive, as its local header describes it.
struct ZipFileEntry {
  // Name without a trailing slash: UTF-8 when the entry says so, else
  // converted from code page 437 to Latin-1.
  std::string filename;
  ZIPFileHeader header;
  // Position of the stored bytes in the archive.
  uint64_t offset = 0;
  // Sizes after resolving the ZIP64 field.
  uint64_t uncompressedSize = 0;
  uint64_t compressedSize = 0;
};

class ZipReader;
using ZipReaderPtr = std::shared_ptr<ZipReader>;

class ZipReader {
 public:
  // A folder of the archive. Names compare bytewise; files map to entry ids.
  struct Directory {
    std::map<std::string, Directory> m_subdirectories;
    std::map<std::string, size_t> m_files;
  };
  using ProgressCallback = std::function<void(float)>;

  // Reads the directory at once. Scrambled entries are unscrambled with
  // `password`. The reader keeps `file` open until it is destroyed.
  explicit ZipReader(FileHandle file, const char* password = "");
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // False when the archive does not start with a local header or any part of
  // its directory was damaged; the entries read before the damage stay usable.
  bool IsValid() const { return m_valid; }
  bool FileExists(const boost::filesystem::path& path) const;
  bool DirExists(const boost::filesystem::path& path) const;
  // The folder node of `path` (the root for the empty path), or null.
  const Directory* GetDirectory(const boost::filesystem::path& path) const;
  boost::filesystem::path GetFilePath() const;
  const std::vector<ZipFileEntry>& GetEntries() const { return m_entries; }
  // The entry of the file at `path` in the tree, or null.
  const ZipFileEntry* GetEntry(const boost::filesystem::path& path) const;

  // The entry's whole uncompressed, unscrambled contents in a memory file
  // whose path is the entry name; the empty handle when the entry is missing
  // or cannot be decoded.
  FileHandle OpenFile(const boost::filesystem::path& path);
  FileHandle OpenFile(const char* path);
  FileHandle OpenFileById(size_t id);

  // Extracts every file under `destination`, creating folders as needed.
  // `progress` receives the share of archive bytes handled so far; setting
  // `*cancel` (from any thread) stops after the piece being written. Entry
  // names that would land outside `destination` are refused and logged.
  // True when every entry went out whole; otherwise false, and
  // GetExtractionFailure names the first entry that did not and why.
  bool UnzipTo(const boost::filesystem::path& destination, ProgressCallback progress = {},
               const std::atomic<bool>* cancel = nullptr);
  // "<entry>: <cause>" of the last UnzipTo; empty when it extracted all.
  const std::string& GetExtractionFailure() const { return m_failure; }
  void ExtractTree(const Directory& node, const boost::filesystem::path& destination,
                   const std::atomic<bool>* cancel);
  // Streams a stored or deflated entry into `out` in 1 MiB pieces; false for
  // other methods, damage, a failed write or cancellation.
  bool ExtractEntryToFile(size_t id, FileHandle& out, const std::atomic<bool>* cancel);

 private:
  void ReadCentralDirectory();
  bool FindCentralDirectory(uint64_t& start, uint64_t& count);
  // Reads the entry at `position` and moves `position` past it.
  bool ReadCentralDirectoryEntry(uint64_t& position);
  void ReadLocalHeader(uint64_t headerOffset);
  bool ResolveZip64Sizes(ZipFileEntry& entry, std::span<const uint8_t> extra) const;
  void AddDirectoryEntry(const std::string& path);
  void AddFileEntry(ZipFileEntry entry);
  Directory* FindDirectory(const boost::filesystem::path& path);
  bool FindFile(const boost::filesystem::path& path, size_t& id) const;
  void FailDirectory(const char* what);

  // REQUIRES: m_mutex held, or construction (no other user yet).
  bool ReadAt(uint64_t offset, void* destination, size_t size);
  bool ReadBytes(void* destination, size_t size);
  template <class Record> bool ReadRecord(uint64_t offset, Record& record);
  bool FitsInArchive(uint64_t offset, uint64_t size) const;

  bool ReadStoredBytes(const ZipFileEntry& entry, std::vector<char>& bytes);
  // Each fills `contents` with the entry's bytes; false when they cannot be
  // decoded.
  bool DecodeStored(const ZipFileEntry& entry, std::unique_ptr<MemoryFile>& contents);
  bool DecodeDeflated(const ZipFileEntry& entry, std::unique_ptr<MemoryFile>& contents);
  bool DecodeLZ4(const ZipFileEntry& entry, std::unique_ptr<MemoryFile>& contents);
  FileHandle DecodeEntry(const ZipFileEntry& entry);
  bool StreamEntry(const ZipFileEntry& entry, FileHandle& out, const std::atomic<bool>* cancel);
  void ExtractFile(const std::string& name, size_t id, const boost::filesystem::path& destination,
                   const std::atomic<bool>* cancel);
  // Why entry `id` could not be extracted to a file that could (or could
  // not) be opened for writing.
  std::string CauseOfFailure(size_t id, bool writable) const;
  // Logs the failure and keeps the first one.
  void NoteFailure(size_t id, const std::string& cause);
  void ReportProgress(size_t bytes);
  // Logs the entries that extraction skips because of their names.
  void RefuseEntry(size_t id);
  void RefuseTree(const Directory& node);

  // Fixed at construction.
  Directory m_root;
  std::vector<ZipFileEntry> m_entries;
  std::string m_password;
  uint64_t m_archiveSize = 0;
  bool m_valid = false;

  std::mutex m_mutex;
  // Guarded by m_mutex.
  FileHandle m_file;

  // Used by UnzipTo on the extracting thread only.
  uint64_t m_bytesExtracted = 0;
  ProgressCallback m_progress;
  std::string m_failure;
};

}  // namespace NQ
