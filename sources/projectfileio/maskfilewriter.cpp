/*
 * Builds a complete mask file under a temporary name and swaps it in by rename. Create writes the
 * header, AppendBlock adds records at an end offset kept in the index, and Finish adds zero blocks
 * at odd seams, writes the index behind the last record, syncs and renames. The public calls take
 * m_mutex, and the private helpers rely on it being held. A failure that spoils the file goes
 * through Fail, which sets m_failed and discards the temporary, so appends and Finish return false
 * until Create runs again.
 */
#include "projectfileio/maskfilewriter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "projectfileio/maskfile.h"
#include "projectfileio/projectfileformat.h"
#include "projectfileio/pyramidnumbering.h"

namespace ProjectIO {

MaskFileWriter::MaskFileWriter() = default;

MaskFileWriter::~MaskFileWriter() {
  std::lock_guard<std::mutex> lock(m_mutex);
  Discard();
}

bool MaskFileWriter::Create(const boost::filesystem::path& path, int treeK,
                            const glm::ivec3& projectBlockSize, int frames, int pyramidHeight) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A second Create on the same writer first drops the unfinished temporary of the previous one,
  // while m_temporary still names it.
  Discard();
  m_path = path;
  m_temporary = path;
  // Appends to the name itself without a separator, so "a/b.vqk" becomes "a/b.vqk.converting" in
  // the same folder, and the final rename stays within that folder.
  m_temporary += ".converting";
  m_treeK = treeK;
  m_frames = frames;
  m_blockSize = projectBlockSize;
  m_maskBlockSize = MaskFile::PaddedBlockSize(projectBlockSize);
  m_failed = false;
  // Checked before the index table is created and before any file is touched.
  if (PyramidNumbering::IndexCapacity(treeK, frames, pyramidHeight) >= Format::kMaxIndexEntries) {
    return Fail("the index would be too big", "");
  }
  m_index = BlockIndexTable();
  m_index.Create(treeK, frames, pyramidHeight);
  m_file = NQ::Storage::Current().Open(m_temporary, NQ::Storage::OpenMode::kTruncate);
  const std::vector<uint8_t> header = MaskFile::EncodeHeader(m_maskBlockSize, frames, pyramidHeight);
  if (m_file == nullptr || !m_file->WriteAt(0, header.data(), header.size())) {
    return Fail("cannot write the header", NQ::Storage::LastFailureText());
  }
  // While writing, indexOffset is the end of the records: the next record goes there, and at the
  // end the index does. It starts right behind the 36-byte header.
  m_index.indexOffset = Format::kMaskHeaderSize;
  return true;
}

bool MaskFileWriter::AppendBlock(int frame, int64_t node, const Raster& block) {
  if (!block.Valid() || block.GetDataType() != Raster::R16 || block.GetSize() != m_blockSize) {
    LOG_ERROR("A mask block of frame %d does not fit the mask file %s", frame,
              m_path.string().c_str());
    return false;
  }
  // Converted before the lock is taken, so threads can pad their blocks in parallel and queue only
  // for the write.
  const Raster padded = MaskFile::ToStoredBlock(block);
  std::lock_guard<std::mutex> lock(m_mutex);
  return AppendLocked(frame, node, padded);
}

bool MaskFileWriter::AppendLocked(int frame, int64_t node, const Raster& padded) {
  if (m_failed || m_file == nullptr) return false;
  if (m_index.EntryIndex(frame, node) < 0) return Fail("a block lies outside the index", "");
  Format::RecordFrame record;
  record.size = static_cast<int32_t>(padded.GetLength());
  record.timepoint = frame;
  record.pyramidPath = static_cast<int32_t>(node);
  record.kind = Format::kKindRaw;
  // Head, voxels and end marker go out in one write. A padded block of 4 x 4 x 4 has 128 bytes of
  // ids and so takes 152: the first record stands at 36, the next at 188.
  std::vector<uint8_t> bytes(Format::kRecordOverhead + padded.GetLength());
  record.Encode(std::span<uint8_t, Format::kRecordHeaderSize>(bytes.data(), Format::kRecordHeaderSize));
  std::copy_n(padded.GetData(), padded.GetLength(), bytes.data() + Format::kRecordHeaderSize);
  LittleEndian::Store<uint32_t>(bytes.data() + bytes.size() - 4, Format::kBlockEnd);
  const uint64_t offset = m_index.indexOffset;
  if (!m_file->WriteAt(offset, bytes.data(), bytes.size())) {
    return Fail("a block record could not be written", NQ::Storage::LastFailureText());
  }
  // The entry and the end offset move only after the write succeeded, so the index never points at
  // a record that was not written.
  m_index.Set(frame, node, offset);
  m_index.indexOffset = offset + bytes.size();
  return true;
}

// A stored block's voxels on the side of child `digit` (x + 2y + 4z, the
// upper half along an axis where its bit is set): the voxels that cover
// any part of that child's cell. With an odd block size the middle voxel
// covers both halves.
bool MaskFileWriter::OverhangsChild(const Raster& parent, int treeK, int digit) const {
  // For a block 5 wide the lower half is voxels 0 to 2 and the upper 2 to 4, sharing voxel 2; for
  // 4 they are 0 to 1 and 2 to 3. With treeK 4 the z axis is not split and keeps its full range.
  glm::ivec3 low(0), high = m_blockSize;
  for (int axis = 0; axis < (treeK == 8 ? 3 : 2); ++axis) {
    const bool upper = (digit >> axis) & 1;
    low[axis] = upper ? m_blockSize[axis] / 2 : 0;
    high[axis] = upper ? m_blockSize[axis] : (m_blockSize[axis] + 1) / 2;
  }
  for (int z = low.z; z < high.z; ++z)
    for (int y = low.y; y < high.y; ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(parent.GetScanLinePtr(y, z));
      if (std::any_of(row + low.x, row + high.x, [](uint16_t id) { return id != 0; })) return true;
    }
  return false;
}

// A reader takes a block that is not stored from its nearest stored
// ancestor. Where the ancestor's voxels span a seam between two children
// (odd block sizes), the ids of one child would show in the empty other:
// such an empty child is stored, all zero.
bool MaskFileWriter::StoreEmptyChildrenUnderOverhangs() {
  const int treeK = m_treeK;
  // With even sizes the halves share no voxel, so nothing can reach across a seam and the whole
  // pass is skipped.
  const bool oddSplit = m_blockSize.x % 2 != 0 || m_blockSize.y % 2 != 0 || (treeK == 8 && m_blockSize.z % 2 != 0);
  if (!oddSplit) return true;
  const Raster zeros = Raster::ConstructEmpty(Raster::R16, m_maskBlockSize);
  for (int frame = 0; frame < m_frames; ++frame) {
    // Stops at the first node whose children would lie outside the table. A zero block stored by
    // this loop triggers no further ones, since OverhangsChild finds no id in it.
    for (int64_t node = 0; PyramidNumbering::FirstChild(treeK, node) < m_index.nodesPerFrame; ++node) {
      const uint64_t offset = m_index.RecordOffset(frame, node);
      // 0 can stand for "no record" because records start behind the header.
      if (offset == 0) continue;
      Raster stored = Raster::ConstructEmpty(Raster::R16, m_maskBlockSize);
      if (!m_file->ReadAt(offset + Format::kRecordHeaderSize, stored.GetData(), stored.GetLength())) {
        return Fail("a block record could not be read back", NQ::Storage::LastFailureText());
      }
      // The halves are measured in project voxels, so the padded record is first brought back to
      // the project block size.
      const Raster parent = MaskFile::ToImageBlock(stored, m_blockSize);
      for (int digit = 0; digit < treeK; ++digit) {
        const int64_t child = PyramidNumbering::FirstChild(treeK, node) + digit;
        if (m_index.RecordOffset(frame, child) != 0 || !OverhangsChild(parent, treeK, digit)) continue;
        // AppendLocked, because Finish already holds m_mutex and AppendBlock would lock it again.
        // The zeros have the mask block size already.
        if (!AppendLocked(frame, child, zeros)) return false;
      }
    }
  }
  return true;
}

bool MaskFileWriter::Finish() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The zero blocks must come before the index is encoded: they add entries and move indexOffset.
  if (m_failed || m_file == nullptr || !StoreEmptyChildrenUnderOverhangs()) return false;
  const std::vector<uint8_t> bytes = m_index.Encode();
  // Synced before the rename, so that the mask file's name never passes to contents that may not
  // have reached the disk.
  if (!m_file->WriteAt(m_index.indexOffset, bytes.data(), bytes.size()) || !m_file->Sync()) {
    return Fail("the index could not be written", NQ::Storage::LastFailureText());
  }
  // Closed first, since some systems refuse to rename an open file. It also makes any later append
  // return false.
  m_file.reset();
  NQ::Storage& storage = NQ::Storage::Current();
  if (!storage.Rename(m_temporary, m_path)) {
    return Fail("it could not replace the mask file", NQ::Storage::LastFailureText());
  }
  m_temporary.clear();
  // From here on the new mask is in place, so the remaining failures are only warnings and Finish
  // still returns true.
  if (!storage.SyncFolder(NQ::Storage::FolderOf(m_path))) {
    LOG_WARNING("The new mask file %s is in place, but may not survive a crash: %s", m_path.string().c_str(),
                NQ::Storage::LastFailureText().c_str());
  }
  const boost::filesystem::path backup = MaskFile::BackupPath(m_path);
  if (storage.IsFile(backup) && !storage.Remove(backup)) {
    // Harmless while the new file's index is sound, which it is: opening
    // it for painting writes its own backup.
    LOG_WARNING("The backup %s of the replaced mask file could not be removed: %s", backup.string().c_str(),
                NQ::Storage::LastError().c_str());
  }
  return true;
}

void MaskFileWriter::Abandon() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failed = true;
  Discard();
}

// Logs before Discard, whose own storage calls may fail too. It always returns false, so callers
// can return its result directly.
bool MaskFileWriter::Fail(const char* what, const std::string& cause) {
  m_failed = true;
  if (cause.empty()) {
    LOG_ERROR("Writing mask file \"%s\" failed: %s.", m_path.string().c_str(), what);
  } else {
    LOG_ERROR("Writing mask file \"%s\" failed: %s (%s).", m_path.string().c_str(), what, cause.c_str());
  }
  Discard();
  return false;
}

// Closes the file before removing it. Clearing the name makes repeated calls harmless, and after a
// successful Finish the name is empty, so the destructor removes nothing.
void MaskFileWriter::Discard() {
  m_file.reset();
  if (m_temporary.empty()) return;
  NQ::Storage& storage = NQ::Storage::Current();
  if (storage.IsFile(m_temporary)) storage.Remove(m_temporary);
  m_temporary.clear();
}

}  // namespace ProjectIO
