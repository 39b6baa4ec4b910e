#pragma once
// MaskFile: the painted mask of one experiment of a project, kept in its
// mask file (".vqk") and the index backup beside it (".mib"). All numbers
// little-endian.
//
//   .vqk  36-byte header: int32 magic 0x5EDA8A6D, version 2, padded block
//         x, y, z (the project's raised to multiples of 4), time points,
//         pyramid height, channels 1, data type 1 (16-bit);
//         then one record per (time point, node) ever painted, in the
//         order they were given (the framing of projectfileformat.h without
//         checksums: 20-byte head of kind 2, s = 2 x y z bytes of mask ids,
//         x fastest, the end marker: s + 24 bytes);
//         then the index record (projectfileformat.h), always last.
//   .mib  uint64 index offset, uint64 file size, a copy of the index record.
//
// Block layout. A record covers its image block, stretched over it: along
// an axis the padded block's texel t spans the block's voxels
// [t, t + 1) x block / padded, as the painting and drawing shaders sample
// it (normalised block coordinates). Voxel v of the image block therefore
// reads texel floor((v + 0.5) x padded / block), the texel whose centre
// lies inside it. Where the project's block is a multiple of 4 the two
// sizes agree and a record is the block voxel for voxel.
//
// Everything read from either file is checked before it is trusted: magic,
// version, header against the project, capacity and node count, the index
// offset and every record against the file size, a record's size against
// the mask block size. A file that fails and cannot be restored from a
// sound backup is reported as "Vqk file is broken." and is not editable;
// nothing is ever written into it.
//
// Crash safety. The file only grows at its end and every change of the
// index is written the same way: the table at the index offset, the file
// cut right behind it, synced, then the backup replaced (a new backup file
// renamed over the old one). So whenever a process dies, the file either
// ends with a sound index (the new one, or the old one when the change
// never got that far) or the backup describes the last sound index and
// opening restores it. Block voxels are rewritten in place and synced, one
// block at a time.
//
// The index in memory is the authority while the file is open: entries
// (bit 0 of an entry is the octree driver's stale flag) change here first
// and reach the file with the next index write.
//
// Threads: any. m_mutex guards the index, the editable flag and every
// access to the file; the voxel buffers handed out are the caller's.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"
#include "projectfileio/blockindextable.h"

namespace NQ {
class StorageFile;
}

namespace ProjectIO {

class MaskFile {
 public:
  enum class OpenResult { kMissing, kOpened, kRecovered, kBroken };

  // The project's block size raised to a multiple of 4 on each axis.
  static glm::ivec3 PaddedBlockSize(const glm::ivec3& blockSize);
  // A stored record's voxels (the padded size) as the image block of
  // `blockSize` sees them, and an image block's mask ids (16-bit) as the
  // record stores them. Either gives its input back unchanged where the
  // sizes agree; a block converted to a record and back is unchanged.
  static Raster ToImageBlock(const Raster& stored, const glm::ivec3& blockSize);
  static Raster ToStoredBlock(const Raster& imageBlock);
  // The backup of a mask file: its stem and ".mib", in its folder.
  static boost::filesystem::path BackupPath(const boost::filesystem::path& maskPath);
  // The 36-byte header of a mask file of padded block size `padded`.
  static std::vector<uint8_t> EncodeHeader(const glm::ivec3& padded, int frames, int pyramidHeight);

  MaskFile();
  ~MaskFile();
  MaskFile(const MaskFile&) = delete;
  MaskFile& operator=(const MaskFile&) = delete;

  // Binds to `path` for a project of arity `treeK` (4 or 8), block size
  // (unpadded), time points and pyramid height, with an empty index in
  // memory and no file touched. False when the index would be too big.
  bool Init(const boost::filesystem::path& path, int treeK, const glm::ivec3& blockSize,
            int frames, int pyramidHeight);

  // Creates (or replaces) the file with the header and the index held now,
  // and its backup. The file appears complete or not at all. A folder the
  // system will not write to (a read-only share) is a warning, any other
  // failure an error.
  bool Create();
  // Opens the existing file and loads its index. With `writable` a file
  // whose index is lost or unsound is restored from the backup ("The .vqk
  // file has been recovered with last backup.") and the backup is
  // refreshed; a file the system refuses to open for writing (a read-only
  // share, another user's) is opened for reading, with a warning naming it.
  // Read-only opening never writes. kBroken has been reported as the
  // assertion "Vqk file is broken.".
  OpenResult Open(bool writable);
  // Opens for reading as Open(false) does, but a broken file is only
  // answered (kBroken), not reported: for accounts that say so themselves.
  OpenResult Inspect();
  // The file was opened (or created) for writing and found sound.
  bool IsEditable() const;
  bool IsOpen() const;
  void Close();

  const boost::filesystem::path& GetPath() const { return m_path; }
  const glm::ivec3& GetPaddedBlockSize() const { return m_paddedBlockSize; }
  int GetTreeK() const { return m_treeK; }
  int GetFrameCount() const { return m_frames; }
  int GetPyramidHeight() const { return m_pyramidHeight; }
  int64_t GetNodesPerFrame() const;
  // Payload bytes of one record (s); a record takes s + 24 bytes.
  uint64_t GetBlockBytes() const { return m_blockBytes; }

  // Index entries: 0 outside the table.
  uint64_t GetEntry(int frame, int64_t node) const;
  // The entry is 2 or more: the node has a record.
  bool HasRecord(int frame, int64_t node) const;
  // Some node of the frame has a record.
  bool HasRecordInFrame(int frame) const;
  bool IsStale(int frame, int64_t node) const;
  // Sets or clears bit 0 of an entry; false outside the table.
  bool SetStale(int frame, int64_t node, bool stale);
  // Position of the node's voxels (record + 20). 0, with the assertion
  // "Mask block meta data is corrupted.", when it has no record.
  uint64_t GetDataOffset(int frame, int64_t node) const;
  BlockIndexTable GetIndex() const;
  uint64_t GetIndexOffset() const;

  // Gives the node a record at the index offset, zero voxels, and writes
  // the index behind it (crash-safe as above). Returns the record's
  // position; 0 when the node has one already ("Offset for block %d set
  // to %llu." is logged only for a new one), lies outside the index ("Out
  // of index."), or the file is not editable or the write failed ("Failed
  // to append to mask file"; the index in memory is then as before).
  uint64_t AppendBlock(int frame, int64_t node);
  // Writes the index at the index offset (crash-safe as above).
  bool WriteIndex();
  // Writes a raster of the padded block size (16-bit, one channel) over the
  // node's record voxels. False (logged "Failed saving mask block %d") for
  // another raster, a node without a record or a failed write.
  bool WriteBlock(int frame, int64_t node, const Raster& voxels);
  // The node's voxels; an invalid raster when it has no record, and also
  // (logged "Invalid header %d : %d at %lld" or "Invalid body %d : %d at
  // %lld") when its record is damaged.
  Raster ReadBlock(int frame, int64_t node) const;

 private:
  // REQUIRES: m_mutex held, for all below.
  bool CheckHeader(NQ::StorageFile& file) const;
  // The table in `bytes`, read as if it stood at `offset`: layout, size
  // and every record offset checked.
  bool DecodeIndex(std::span<const uint8_t> bytes, uint64_t offset, BlockIndexTable& index) const;
  bool ReadIndexAt(NQ::StorageFile& file, uint64_t offset, uint64_t fileSize, BlockIndexTable& index) const;
  bool ReadTrailingIndex(NQ::StorageFile& file, BlockIndexTable& index) const;
  bool ReadBackup(BlockIndexTable& index, uint64_t& fileSize) const;
  bool Recover(NQ::StorageFile& file);
  bool WriteIndexLocked();
  bool WriteBackup() const;
  OpenResult OpenLocked(bool writable, bool reportBroken);
  OpenResult Broken(bool report);
  uint64_t IndexBytes() const;

  boost::filesystem::path m_path;  // fixed after Init
  glm::ivec3 m_paddedBlockSize{0};  // fixed after Init
  int m_treeK = 8;                  // fixed after Init
  int m_frames = 0;                 // fixed after Init
  int m_pyramidHeight = 0;          // fixed after Init
  uint64_t m_blockBytes = 0;        // fixed after Init

  mutable std::mutex m_mutex;
  std::unique_ptr<NQ::StorageFile> m_file;  // guarded by m_mutex
  BlockIndexTable m_index;                  // guarded by m_mutex
  bool m_editable = false;                  // guarded by m_mutex
};

}  // namespace ProjectIO
