/*
 * Opens the file with the reader and, when the reader had to rebuild the index, writes that index
 * behind the existing bytes.
 */
#include "projectfileio/projectrepair.h"

#include <vector>

#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/projectfilereader.h"

namespace ProjectIO {

namespace {

// Padding to the record alignment, then the index record.
std::vector<uint8_t> AppendedBytes(const ProjectFileReader& reader) {
  const BlockIndexTable& index = reader.GetIndex();
  // Requires an index offset at or past the file size. With a size of 1001 and an offset of 1008,
  // 7 zero bytes precede the record.
  std::vector<uint8_t> bytes(index.indexOffset - reader.GetFileSize(), 0);
  const std::vector<uint8_t> record =
      Format::EncodeIndexRecord(reader.GetHeader().version, index);
  bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

}  // namespace

bool RepairProjectFile(const boost::filesystem::path& path, std::string& error,
                       NQ::Storage& storage) {
  ProjectFileReader reader(storage);
  if (!reader.Open(path)) {
    error = reader.GetError();
    return false;
  }
  if (!reader.WasRecovered()) return true;
  // Size and bytes are taken while the reader is open; it is closed before the file is opened for
  // writing.
  const uint64_t size = reader.GetFileSize();
  const std::vector<uint8_t> bytes = AppendedBytes(reader);
  reader.Close();
  const std::unique_ptr<NQ::StorageFile> file = storage.Open(path, NQ::Storage::OpenMode::kReadWrite);
  if (file && file->WriteAt(size, bytes.data(), bytes.size()) && file->Sync()) {
    Log(1, "Project file \"%s\" repaired: its rebuilt index is appended at offset %llu.",
        path.string().c_str(), static_cast<unsigned long long>(size));
    return true;
  }
  error = "the rebuilt index of \"" + path.string() + "\" could not be written: " +
          NQ::Storage::LastError();
  LOG_ERROR("Repairing project file failed: %s", error.c_str());
  // The old size is the undo point, since the write began there. The result stays false even when
  // this succeeds.
  if (file && file->Truncate(size)) file->Sync();
  return false;
}

}  // namespace ProjectIO
