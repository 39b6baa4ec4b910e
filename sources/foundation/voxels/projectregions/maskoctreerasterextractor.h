#pragma once
// MaskOctreeRasterExtractor: random access to the painted mask of a project
// as 16-bit volume data (the raw mask ids of its mask file, 0 unpainted).
// It reads any box of the mask at any resolution level (GetCustomBlock),
// writes a raster back over the blocks the mask file holds
// (PutCustomBlock), presents the mask inside the current project's ROI box
// as a reader (so a conversion can take the mask as its source) and copies
// a mask file in the background (DuplicateVqkFile).
//
// Boxes are in full-resolution voxels. Level H (the pyramid height) is full
// resolution; a voxel of level L spans 2^(H-L) voxels along x and y and
// (K/4)^(H-L) along z, so a tree of arity 4 never halves z.
//
// The Core makes one (Core::GetMaskOctreeExtractor); hosts may make more,
// with a Core or without one. Without a Core the extractor reads the
// project it is given; with one, the reader, the ROI box and the progress
// bar come from the Core's current project and room.
//
// Threads: GetCustomBlock, PutCustomBlock, InitAsReader and the reader
// operations on the caller's thread; ReadBlock may run on several
// conversion workers at once (m_readerMutex serialises the mask reader).
// The copy runs on a worker of the process's task pool and posts its
// progress to the render thread. One copy (or export) at a time: a second
// one while the first runs is refused. The destructor cancels a running
// copy and waits for it. WaitForBackgroundWork tells the host whether the
// last copy or export delivered everything it was asked for.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <glm/vec3.hpp>

#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/ireader.h"
#include "projectfileio/project.h"

class Core;
class IProgressBar;
class ROIManager;
class VoxelProject;
namespace ProjectIO {
class MaskOctreeReader;
struct MaskBlock;
}  // namespace ProjectIO

class MaskOctreeRasterExtractor : public IReader {
 public:
  // `core` may be null. The progress bar is the Core's room unless one is
  // given; none without either.
  explicit MaskOctreeRasterExtractor(Core* core);
  MaskOctreeRasterExtractor(Core* core, IProgressBar* progress);
  ~MaskOctreeRasterExtractor() override;
  MaskOctreeRasterExtractor(const MaskOctreeRasterExtractor&) = delete;
  MaskOctreeRasterExtractor& operator=(const MaskOctreeRasterExtractor&) = delete;

  // Opens the mask file of the Core's current project (replacing any open
  // one) and takes that project's voxel size. True when it holds a block.
  bool InitAsReader();

  // The mask ids of the box [offset, offset + size) at `level`: a raster of
  // size / s(level) voxels. Where the file holds no block at that level the
  // nearest coarser one is read and upsampled; voxels with no block at all,
  // or past the project's dimensions, are 0. Opens a reader on `project`
  // when none is open. An invalid raster (logged) for a level or frame the
  // project lacks, a box holding no voxel of the level, reaching past 2^24
  // voxels, not finite, or larger than one raster may take (MemoryBudget).
  Raster GetCustomBlock(ProjectIO::Project project, int frame, int level, glm::vec3 offset, glm::vec3 size);
  // Writes `raster` (16-bit voxels of `level`) into the mask at `offset`,
  // over the blocks the file holds at that level, and adds the path of every
  // block rewritten to `changedPaths`. Blocks go through the project's ROI
  // manager (synchronous saves) while the project's octree edits the mask,
  // straight into the mask file otherwise. False when a block failed to
  // store, or when non-zero voxels fell where the file has no block at that
  // level (the count is logged); a block stored only coarser is reported as
  // "Level diff is not zero" and left alone. A box GetCustomBlock refuses
  // is refused (false, logged) and nothing is written.
  bool PutCustomBlock(VoxelProject* project, int frame, int level, glm::vec3 offset, const Raster& raster,
                      std::set<uint64_t>& changedPaths);
  // The same for a project file and the ROI manager editing its mask (null
  // for a project no octree edits: the blocks go into the file).
  bool PutCustomBlock(ProjectIO::Project project, ROIManager* roi, int frame, int level, glm::vec3 offset,
                      const Raster& raster, std::set<uint64_t>& changedPaths);

  // Copies the mask file `source` to `destination` (paths as given, in the
  // working folder) in the background, 32 KiB at a time, with the room's
  // progress bar "Duplicating the Mask File". Nothing happens (false,
  // logged) when the source is missing, the destination exists or a copy or
  // export runs. A cancelled or failed copy leaves no destination behind.
  bool DuplicateVqkFile(const std::string& source, const std::string& destination);
  // Writes a box of `project` (by default its whole unpadded image) as
  // numbered TIFF files in the background: the mask ids (16-bit) in
  // destination/Mask/<name>_C-0_Z-<n>.tiff and, when channels are listed,
  // those image channels in destination/Image/<name>_C-1_Z-<n>.tiff. One
  // file per z slice, or per frame (the whole box) for a time series. With
  // stereology, ids on the box's three lower faces (of that frame) are
  // written as 0. Progress runs through [0, 0.5) for the mask files and
  // [0.5, 1) for the image files when both are written. A cancel keeps the
  // files written and writes no more; a file that cannot be written is
  // logged and counted. A mask file that cannot be read (broken) gives no
  // mask files, and blocks of it that cannot be read are 0 in them, as are
  // blocks of the project file that cannot be read (a damaged time point)
  // in the image files; each is logged, and the export then counts as
  // incomplete, as does one whose box holds no voxels and so writes no
  // file. Refused (false, logged) for a project not open, a channel the
  // project lacks or one listed twice, a box of negative size, reaching past 2^24 voxels or
  // whose one file would not fit one raster (MemoryBudget), and while a
  // copy or export runs; true once started. The mask reader is released
  // at the end: read again after InitAsReader.
  bool ExportTiffFile(ProjectIO::Project project, const std::string& destination, const std::vector<int>& channels,
                      bool exportMask = true, const glm::ivec3& offset = glm::ivec3(0),
                      const glm::ivec3& size = glm::ivec3(0));
  // Waits until no copy or export runs (tests and hosts that must read
  // the files). True when the last one started wrote everything it was to:
  // not cancelled, every file written, every mask block read; false too
  // when none was ever started.
  bool WaitForBackgroundWork();
  // Called on the export's worker after each file, with the fraction the
  // bar is given, before the next file's cancel check: a host without a
  // room follows the files as they land, and a cancel given here ends the
  // export at that file boundary. Taken when an export starts.
  using ExportProgress = std::function<void(float fraction)>;
  void SetExportProgressListener(ExportProgress listener) { m_exportListener = std::move(listener); }

  void SetShouldCancel(bool cancel) { m_work->shouldCancel = cancel; }
  void SetIsStereology(bool stereology) { m_isStereology = stereology; }
  bool GetIsStereology() const { return m_isStereology; }

  // The reader: the mask ids of the current project's ROI box, full
  // resolution, one 16-bit channel.
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  using IReader::ReadBlock;
  glm::ivec3 GetSize() const override;
  int GetFrameCount() const override;
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }
  ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
  bool HasSupportOfArbitraryReads() const override { return true; }
  uint64_t GetBytesPerVoxel() const override { return 2; }
  int GetResolutionLayersCount() const override { return 1; }
  int GetVolumeCount() const override { return 1; }
  void SetSelectedVolume(int /*volume*/) override {}
  std::string GetWindowString() const override { return std::string(); }
  std::string GetContrastString() const override { return std::string(); }
  HDF5Reader* GetNativeHDF5Reader() override { return nullptr; }
  std::string GetVoxelUnit() const override { return std::string(); }
  OpticalModel GetDefaultOpticalModel() const override { return DEFAULT; }

  // Full-resolution voxels one voxel of `level` spans in a tree of arity
  // `treeK` and height `pyramidHeight`.
  static glm::vec3 LevelVoxelSpan(int treeK, int pyramidHeight, int level);

 private:
  // What the background copy shares with the extractor: it outlives the
  // extractor only until the destructor's wait ends.
  struct BackgroundWork {
    std::atomic<bool> shouldCancel{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool running = false;    // guarded by mutex
    bool succeeded = false;  // guarded by mutex: the last one's result
  };
  // One stored block's part inside a box: the block as read, its voxels
  // inside the box (cropped at `start`, block voxels), how many levels
  // coarser than asked it was found, and where the part's first voxel lies
  // (full-resolution voxels).
  struct MaskBlockPart {
    ProjectIO::MaskBlock& block;
    const Raster& part;
    int levelDiff;
    glm::ivec3 start;
    glm::vec3 origin;
    // The probed block's cell (full-resolution voxels), which a coarser
    // block's voxels may overhang where the block size is no multiple of
    // their span.
    glm::vec3 cellLow;
    glm::vec3 cellHigh;
  };
  using BlockVisitor = std::function<bool(const MaskBlockPart& visited)>;

  // Visits every stored block part inside the box (the walk both reads and
  // writes use). REQUIRES: m_readerMutex held.
  bool ForEachMaskBlock(const ProjectIO::Project& project, int frame, int level, const glm::vec3& offset,
                        const glm::vec3& size, const BlockVisitor& visit);
  // GetCustomBlock into `result` (16-bit, the box's voxels at `level`): the
  // voxels stored blocks cover are written, the others keep what they held.
  void FillCustomBlock(Raster& result, const ProjectIO::Project& project, int frame, int level,
                       const glm::vec3& offset, const glm::vec3& size);
  // REQUIRES: m_readerMutex held.
  bool OpenReader(const ProjectIO::Project& project);
  // Why a box of the mask cannot be read or written; "" when it can.
  static std::string MaskBoxRefusal(const ProjectIO::Project& project, int frame, int level,
                                    const glm::vec3& offset, const glm::vec3& size);
  // What an export works on, fixed when it starts.
  struct TiffExport {
    ProjectIO::Project project;
    std::string destination;
    glm::vec3 offset{0.0f};
    glm::ivec3 size{0};
    boost::filesystem::path maskFolder;   // empty: no mask files
    bool maskUnreadable = false;          // the mask file is broken
    boost::filesystem::path imageFolder;  // empty: no image files
    std::vector<int> channels;
    ExportProgress listener;
  };
  // The export task, on a pool worker. False when it was cancelled or
  // left out anything it was to write.
  bool WriteTiffExport(const TiffExport& work, IProgressBar* bar);
  // How many stored blocks the walks have met whose records did not read.
  uint64_t UnreadMaskBlocks();
  // Mask ids on the box's three lower faces in `frame`, one bit per id.
  std::vector<uint8_t> GatherLowerFaceIds(const TiffExport& work, int frame);
  bool TryStartBackgroundWork();
  static void FinishBackgroundWork(BackgroundWork& work, bool succeeded);
  // The copy task: on a pool worker, progress and the bar's closing posted
  // to the render thread.
  // True when the whole file was copied.
  static bool CopyMaskFile(BackgroundWork& work, const std::string& source, const std::string& destination,
                           IProgressBar* bar);
  IProgressBar* ProgressBar() const;
  const VoxelProject* CurrentProject() const;

  Core* m_core = nullptr;
  IProgressBar* m_progress = nullptr;
  glm::vec3 m_voxelSize{1.0f};
  std::atomic<bool> m_isStereology{false};
  ExportProgress m_exportListener;  // the caller's thread only
  std::shared_ptr<BackgroundWork> m_work = std::make_shared<BackgroundWork>();
  std::mutex m_readerMutex;
  std::unique_ptr<ProjectIO::MaskOctreeReader> m_maskReader;  // guarded by m_readerMutex
  // Stored blocks the walks met whose records did not read; guarded by
  // m_readerMutex.
  uint64_t m_unreadBlocks = 0;
};

// A data provider over a new extractor of the Core's current project; one
// without a reader when that project's mask holds no block.
DataProvider GetMaskOctreeDataProvider(Core* core);
