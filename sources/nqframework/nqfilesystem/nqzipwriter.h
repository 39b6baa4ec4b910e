#pragma once
// Writes zip archives in the engine's variant (zipformat.h), the form that
// ZipReader reads: every file entry carries ZIP64 sizes, every central entry a
// ZIP64 offset, and the archive ends with the ZIP64 end records, so entry
// sizes, offsets and the entry count have no 32-bit or 16-bit limit. Entries
// are stored (method 0), deflated (8) or LZ4-compressed (30), and optionally
// scrambled with the password's keystream (keystreamscrambler.h).
//
// Threads: one at a time; the writer holds no lock. It must start on an empty
// output at offset 0, and nothing else may write to the output while it
// lives. The archive is complete only once Close has run (the destructor
// calls it when the caller did not); Close reports whether every write
// succeeded. Entries are refused (false, nothing listed) when their method or
// size is unsupported; a failed write of the output fails the whole archive.
// Every entry carries the local date and time the writer was made.
#include <atomic>
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqfilesystem/zipformat.h"

namespace NQ {

class ZipWriter {
 public:
  using ProgressCallback = std::function<void(float)>;

  explicit ZipWriter(FileHandle out, const char* password = "");
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // A folder entry; callers end `name` with a slash.
  bool AddDirectory(const char* name, bool scramble = false);
  // Adds the whole of `source`, read into memory. Methods: 0 stored,
  // 8 deflate, 30 LZ4. Names are engine text (UTF-8), at most 1023 bytes.
  bool AddFile(const char* name, FileHandle source, int method, bool scramble = false);
  bool AddFile(const std::string& name, FileHandle source, int method, bool scramble = false);
  bool AddFile(const boost::filesystem::path& name, FileHandle source, int method,
               bool scramble = false);
  // Adds a large file in 1 MiB pieces (methods 0 and 8 only), keeping memory
  // use at two pieces. `progress` receives the share of the source read;
  // setting `*cancel` abandons this entry (its bytes stay in the output as
  // dead space, it is not listed) and leaves the archive usable.
  bool AddFileInParts(const std::string& name, FileHandle source, int method, bool scramble,
                      ProgressCallback progress = {}, const std::atomic<bool>* cancel = nullptr);

  // Writes the central directory and the end records, then releases the
  // output. True when every write of the archive succeeded.
  bool Close();

 private:
  class EntrySink;

  bool Emit(const void* data, size_t size);
  // Hands what the output buffers to its storage, where a full disk shows;
  // false (logged) when it cannot.
  bool FlushOutput();
  template <class Record> bool EmitRecord(const Record& record);
  bool EmitLocalHeader(const ZIPFileHeader& header, const std::string& storedName,
                       const ZIPFileExtendedInformationExtraField* sizes);
  bool RewriteLocalHeader(uint64_t at, const ZIPFileHeader& header, const std::string& storedName,
                          const ZIPFileExtendedInformationExtraField& sizes);
  std::string StoredName(const std::string& name, bool scramble) const;
  void RecordEntry(const ZIPFileHeader& local, const std::string& storedName, uint64_t offset,
                   uint64_t uncompressedSize, uint64_t compressedSize);
  bool Compress(const std::string& name, int method, std::vector<char>& data);

  FileHandle m_file;
  // Bytes written to the output so far: the offset of the next local header.
  uint64_t m_offset = 0;
  uint64_t m_centralSize = 0;
  std::vector<ZIPCDFileHeader> m_centralHeaders;
  std::vector<ZIPFileCDExtendedInformationExtraField> m_centralZip64;
  std::vector<std::string> m_storedNames;
  std::string m_password;
  bool m_failed = false;
  bool m_closed = false;
  // The writer's creation, local time, on every entry: what unzip gives
  // the files it extracts.
  uint16_t m_dosTime = 0;
  uint16_t m_dosDate = 0;
};

}  // namespace NQ
