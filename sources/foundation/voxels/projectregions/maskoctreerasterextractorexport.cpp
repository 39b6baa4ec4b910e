// The TIFF export of MaskOctreeRasterExtractor: a box of a project's mask
// ids and image channels as numbered stacks, written on a pool worker.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/voxels/projectregions/maskoctreerasterextractor.h"
#include "datalibraries/iprogressbar.h"
#include "foundation/voxels/filters/floatsamplemapper.h"
#include "foundation/voxels/projectregions/exportsampleform.h"
#include "foundation/voxels/pyramid/projectblockaccess.h"
#include "foundation/voxels/writers/tiffstackwriter.h"
#include "misc/memorybudget.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projectfileio/maskoctreereader.h"
#include "taskmanager/guardedcall.h"
#include "taskmanager/taskmanager.h"

namespace {

constexpr size_t kExportMaskIdBytes = 65536 / 8;

boost::filesystem::path TiffExportFile(const boost::filesystem::path& folder, const std::string& name, int channel,
                                       int index) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "_C-%d_Z-%05d.tiff", channel, index);
  return folder / (name + suffix);
}

// The folder and every missing parent.
bool MakeExportFolder(const boost::filesystem::path& folder) {
  if (folder.empty() || NQ::FileSystem::IsDirectory(folder, NQ::Location::WorkingDir)) return true;
  return MakeExportFolder(folder.parent_path()) && NQ::FileSystem::MkDir(folder);
}

// The fraction goes to the bar on the render thread and to the host's
// listener here, on the worker, so a cancel it gives is seen before the
// next file.
void ReportExportProgress(IProgressBar* bar, const MaskOctreeRasterExtractor::ExportProgress& listener,
                          float fraction) {
  if (bar != nullptr) TaskManager::GetInstance().RunOnMainThread([bar, fraction] { bar->UpdateProgressBar(fraction); });
  if (listener) listener(fraction);
}

// The log and the room both hear what the files lack.
void ReportExportProblem(IProgressBar* bar, const std::string& text) {
  LOG_ERROR("%s", text.c_str());
  if (bar != nullptr) TaskManager::GetInstance().RunOnMainThread([bar, text] { bar->ShowProgressMessage(text); });
}

void ReportFailedFiles(IProgressBar* bar, int failed, int files) {
  ReportExportProblem(bar, std::to_string(failed) + " of the " + std::to_string(files) +
                               " export files could not be written.");
}

void PostExportClose(IProgressBar* bar) {
  if (bar != nullptr) TaskManager::GetInstance().RunOnMainThread([bar] { bar->CloseProgressBar(); });
}

// Reads a box of a frame for the files into `into`, which holds zeros and
// has the box's size (offset and size in full-resolution voxels).
using ExportBoxRead =
    std::function<void(Raster& into, int frame, const glm::vec3& offset, const glm::vec3& size)>;

// The layers of the box an export holds in memory: file indices [first,
// end). One raster serves every slab of its size, so its pages are not
// cleared and mapped again for each.
struct ExportSlab {
  Raster::DataType type = Raster::R16;
  Raster voxels;
  int first = 0;
  int end = 0;

  void Read(int frame, const glm::vec3& offset, const glm::ivec3& size, const ExportBoxRead& read) {
    if (voxels.Valid() && voxels.GetSize() == size) {
      std::memset(voxels.GetData(), 0, voxels.GetLength());
    } else {
      voxels = Raster();  // the old pages go before the new ones are had
      voxels = Raster::ConstructEmpty(type, size);
    }
    if (voxels.Valid()) read(voxels, frame, offset, glm::vec3(size));
  }
};

// The voxels of one file, inside the slab that holds them.
struct ExportPages {
  const uint8_t* data = nullptr;
  glm::ivec3 size{0};
};

// Slice n of the box (offset, size) of a one-frame export. The slices are
// read a slab at a time, from n to the end of the stored blocks' layer
// holding it, so each block is read once per export rather than once for
// each of its slices; a slice is written from the slab, not copied.
ExportPages ExportSlice(ExportSlab& slab, int n, const glm::vec3& offset, const glm::ivec3& size, int blockDepth,
                        const ExportBoxRead& read) {
  if (n < slab.first || n >= slab.end || !slab.voxels.Valid()) {
    const int z = static_cast<int>(offset.z) + n;
    const int layerEnd = (z / blockDepth + 1) * blockDepth;
    slab.first = n;
    slab.end = std::min(size.z, layerEnd - static_cast<int>(offset.z));
    slab.Read(0, offset + glm::vec3(0, 0, n), glm::ivec3(size.x, size.y, slab.end - n), read);
  }
  if (!slab.voxels.Valid()) return {};
  return {slab.voxels.GetScanLinePtr(0, n - slab.first), glm::ivec3(size.x, size.y, 1)};
}

// Frame n's whole box, held in the slab while its file is written.
ExportPages ExportFrame(ExportSlab& slab, int n, const glm::vec3& offset, const glm::ivec3& size,
                        const ExportBoxRead& read) {
  slab.Read(n, offset, size, read);
  if (!slab.voxels.Valid()) return {};
  return {slab.voxels.GetData(), slab.voxels.GetSize()};
}

// Why `channels` is no choice of a project's `count` channels; "" when it
// is one.
std::string ChannelListRefusal(const std::vector<int>& channels, int count) {
  std::vector<bool> listed(static_cast<size_t>(std::max(count, 0)), false);
  for (int channel : channels) {
    if (channel < 0 || channel >= count) {
      return "channel " + std::to_string(channel) + " is not one of the project's " + std::to_string(count);
    }
    if (listed[static_cast<size_t>(channel)]) return "channel " + std::to_string(channel) + " is listed twice";
    listed[static_cast<size_t>(channel)] = true;
  }
  return "";
}

// Why the box (full-resolution voxels) cannot be exported; "" when it can.
// One file's voxels are held at once (a slab of up to a block layer of
// slices, or a frame's whole box), for the mask and for the image alike.
std::string ExportBoxRefusal(const ProjectIO::Project& project, const glm::vec3& offset, const glm::ivec3& size) {
  constexpr float kExportRange = 16777216.0f;  // exact in the float box positions
  if (glm::any(glm::lessThan(size, glm::ivec3(0)))) return "the box's size is negative";
  if (glm::any(glm::greaterThan(glm::abs(offset) + glm::vec3(size), glm::vec3(kExportRange)))) {
    return "the box reaches past 16777216 voxels";
  }
  const bool timeSeries = project.GetFrameCount() > 1;
  const glm::ivec3 held(size.x, size.y, timeSeries ? size.z : std::min(size.z, project.GetBlockSize().z));
  const Raster::DataType image =
      ProjectIO::DataTypeAndChannelToRasterType(project.GetDataType(), project.GetChannelCount());
  const uint64_t bytes = std::max(Raster::GetLengthFor(Raster::R16, held), Raster::GetLengthFor(image, held));
  if (bytes > MemoryBudget::Bytes()) {
    return "one file's " + std::to_string(held.x) + " x " + std::to_string(held.y) + " x " + std::to_string(held.z) +
           " voxels are larger than the " + std::to_string(MemoryBudget::Bytes()) + " bytes one raster may take";
  }
  return "";
}

int ChannelMaskOf(const std::vector<int>& channels) {
  int mask = 0;
  for (int channel : channels) mask |= 1 << channel;
  return mask;
}

}  // namespace

bool MaskOctreeRasterExtractor::ExportTiffFile(ProjectIO::Project project, const std::string& destination,
                                               const std::vector<int>& channels, bool exportMask,
                                               const glm::ivec3& offset, const glm::ivec3& size) {
  const std::string refusal = project.Valid()
                                  ? ChannelListRefusal(channels, static_cast<int>(project.GetChannelCount()))
                                  : std::string("the project is not open");
  if (!refusal.empty()) {
    LOG_ERROR("The export into %s is refused: %s.", destination.c_str(), refusal.c_str());
    return false;
  }
  TiffExport work;
  work.destination = destination;
  work.size = size;
  if (size != glm::ivec3(0)) {
    work.offset = glm::vec3(offset);
  } else {
    work.size = project.GetUnpaddedImageDimensions();
    if (work.size == glm::ivec3(0)) work.size = project.GetProjectDimensionsInUnitVoxels();
  }
  const std::string boxRefusal = ExportBoxRefusal(project, work.offset, work.size);
  if (!boxRefusal.empty()) {
    LOG_ERROR("The export into %s is refused: %s.", destination.c_str(), boxRefusal.c_str());
    return false;
  }
  if (!TryStartBackgroundWork()) {
    LOG_WARNING("A mask file copy or export is running; the export into %s is refused.", destination.c_str());
    return false;
  }
  const boost::filesystem::path folder(destination);
  if (exportMask) {
    work.maskFolder = folder / "Mask";
    std::lock_guard<std::mutex> lock(m_readerMutex);
    OpenReader(project);
    // A missing mask file is an unpainted mask; a broken one is not known.
    work.maskUnreadable = !m_maskReader->IsEditable();
  }
  if (!channels.empty()) work.imageFolder = folder / "Image";
  for (const boost::filesystem::path& made : {work.maskFolder, work.imageFolder}) {
    if (!made.empty() && !MakeExportFolder(made)) LOG_ERROR("The export folder %s cannot be made.", made.string().c_str());
  }
  work.project = std::move(project);
  work.channels = channels;
  work.listener = m_exportListener;
  m_work->shouldCancel = false;
  IProgressBar* bar = ProgressBar();
  if (bar != nullptr) bar->OpenProgressBar(exportMask ? "Exporting Image and Mask Data" : "Exporting Image Data");
  TaskManager::GetInstance().AddTaskToFront(new TaskManager::Task([this, work = std::move(work), bar] {
    // Whatever the export throws, it ends: a caller waits for it, and the
    // next export waits for it to end.
    bool whole = false;
    RunGuarded("The TIFF export", [&] { whole = WriteTiffExport(work, bar); });
    PostExportClose(bar);
    {
      std::lock_guard<std::mutex> lock(m_readerMutex);
      m_maskReader.reset();
    }
    FinishBackgroundWork(*m_work, whole);
  }));
  return true;
}

uint64_t MaskOctreeRasterExtractor::UnreadMaskBlocks() {
  std::lock_guard<std::mutex> lock(m_readerMutex);
  return m_unreadBlocks;
}

std::vector<uint8_t> MaskOctreeRasterExtractor::GatherLowerFaceIds(const TiffExport& work, int frame) {
  std::vector<uint8_t> excluded(kExportMaskIdBytes, 0);
  const int height = work.project.GetPyramidHeight();
  const glm::vec3 box(work.size);
  for (const glm::vec3& face : {glm::vec3(1.0f, box.y, box.z), glm::vec3(box.x, 1.0f, box.z), glm::vec3(box.x, box.y, 1.0f)}) {
    const Raster ids = GetCustomBlock(work.project, frame, height, work.offset, face);
    if (!ids.Valid()) continue;
    const auto* voxels = reinterpret_cast<const uint16_t*>(ids.GetData());
    for (uint64_t i = 0; i < ids.GetLength() / 2; ++i) {
      if (voxels[i] != 0) excluded[voxels[i] / 8] |= static_cast<uint8_t>(1u << (voxels[i] % 8));
    }
  }
  return excluded;
}

bool MaskOctreeRasterExtractor::WriteTiffExport(const TiffExport& work, IProgressBar* bar) {
  const bool timeSeries = work.project.GetFrameCount() > 1;
  const int count = timeSeries ? work.project.GetFrameCount() : work.size.z;
  const int height = work.project.GetPyramidHeight();
  const bool both = !work.maskFolder.empty() && !work.imageFolder.empty();
  const std::string name = work.project.GetProjectName();
  const auto frameOf = [&](int n) { return timeSeries ? n : 0; };
  const int blockDepth = std::max(1, work.project.GetBlockSize().z);
  // Every file says the project's voxel size, so that a program opening it
  // measures as the engine does.
  const TIFFCalibration calibration{work.project.GetVoxelSize(), work.project.GetVoxelUnit()};
  // File n's voxels: frame n's whole box, or slice n of the one frame.
  const auto filePages = [&](ExportSlab& slab, int n, const ExportBoxRead& read) {
    return timeSeries ? ExportFrame(slab, n, work.offset, work.size, read)
                      : ExportSlice(slab, n, work.offset, work.size, blockDepth, read);
  };
  int failed = 0;
  int files = 0;
  const auto write = [&](const ExportPages& pages, const boost::filesystem::path& file, auto&& writer) {
    ++files;
    if (pages.data == nullptr || writer(pages.data, pages.size) != 0) {
      LOG_ERROR("The export file %s could not be written.", file.string().c_str());
      ++failed;
    }
  };
  const auto cancelled = [&] { return m_work->shouldCancel.exchange(false); };
  bool finished = true;
  if (count <= 0) {
    ReportExportProblem(bar, "The export into " + work.destination + " writes no files: its box holds no voxels.");
    return false;
  }
  const uint64_t unreadBefore = UnreadMaskBlocks();
  if (!work.maskFolder.empty() && work.maskUnreadable) {
    // Zeros would pass for an unpainted mask.
    ReportExportProblem(bar, "The mask file " + work.project.GetPathToVqkFile().string() +
                                 " cannot be read: no mask files are written.");
    files += count;
    failed += count;
  } else if (!work.maskFolder.empty()) {
    std::vector<uint8_t> excluded;
    ExportSlab maskSlab{Raster::R16, Raster()};
    for (int n = 0; n < count && finished; ++n) {
      if (cancelled()) {
        finished = false;
        break;
      }
      if (m_isStereology && (n == 0 || timeSeries)) excluded = GatherLowerFaceIds(work, frameOf(n));
      const ExportPages ids =
          filePages(maskSlab, n, [&](Raster& into, int frame, const glm::vec3& offset, const glm::vec3& size) {
            FillCustomBlock(into, work.project, frame, height, offset, size);
          });
      const boost::filesystem::path file = TiffExportFile(work.maskFolder, name, 0, n);
      write(ids, file, [&](const uint8_t* data, const glm::ivec3& voxels) {
        return WriteTIFFStack16(reinterpret_cast<const uint16_t*>(data), voxels.x, voxels.y, voxels.z, excluded,
                                file.string(), calibration);
      });
      const float fraction = static_cast<float>(n) / static_cast<float>(count);
      ReportExportProgress(bar, work.listener, both ? fraction / 2.0f : fraction);
    }
  }
  const int channelCount = static_cast<int>(work.project.GetChannelCount());
  const bool allChannels = static_cast<int>(work.channels.size()) == channelCount;
  const ProjectIO::FloatSampleMapping floatMapping = work.project.GetFloatSampleMapping();
  // Integer samples stored in other units than the source's go out in the
  // source's (signed ones as signed integers).
  const ExportSampleForm sourceForm(work.project.GetDataType(), channelCount, work.project.GetSampleMapping());
  std::vector<uint8_t> written;
  bool imageUnread = false;
  ExportSlab imageSlab{
      ProjectIO::DataTypeAndChannelToRasterType(work.project.GetDataType(), work.project.GetChannelCount()), Raster()};
  for (int n = 0; n < count && finished && !work.imageFolder.empty(); ++n) {
    if (cancelled()) {
      finished = false;
      break;
    }
    const ExportPages image =
        filePages(imageSlab, n, [&](Raster& into, int frame, const glm::vec3& offset, const glm::vec3& size) {
          if (!::FillCustomBlock(into, work.project, frame, height, offset, size, true)) imageUnread = true;
          // Float samples stored mapped onto 0 to 1 go out in the source's
          // units, the values a program opening the files measures.
          if (!floatMapping.IsIdentity()) {
            into = FloatSampleMapper::MapSamples(into, [&floatMapping](float stored, int channel) {
              return static_cast<float>(floatMapping.ToSource(stored, channel));
            });
          }
        });
    const boost::filesystem::path file = TiffExportFile(work.imageFolder, name, 1, n);
    const bool converted = sourceForm.Format() != TIFFSampleFormat::kUnsigned;
    const int bytes = converted ? sourceForm.VoxelBytes() : static_cast<int>(imageSlab.voxels.GetBytesPerVoxel());
    const TIFFSampleFormat format = converted ? sourceForm.Format() : TIFFSampleFormatOf(imageSlab.type);
    write(image, file, [&](const uint8_t* stored, const glm::ivec3& voxels) {
      const uint8_t* data = sourceForm.Convert(stored, voxels, written);
      return allChannels
                 ? WriteTIFFStack(data, voxels.x, voxels.y, voxels.z, bytes, channelCount, file.string(), format,
                                  calibration)
                 : WriteTIFFStackWidePath(data, voxels.x, voxels.y, voxels.z, bytes, channelCount,
                                          ChannelMaskOf(work.channels), file.string(), format, calibration);
    });
    const float fraction = static_cast<float>(n) / static_cast<float>(count);
    ReportExportProgress(bar, work.listener, both ? (fraction + 1.0f) / 2.0f : fraction);
  }
  if (failed > 0) ReportFailedFiles(bar, failed, files);
  const bool unread = UnreadMaskBlocks() != unreadBefore;
  if (unread) {
    ReportExportProblem(bar, "Blocks of the mask file " + work.project.GetPathToVqkFile().string() +
                                 " could not be read: the mask files hold 0 where they lie.");
  }
  if (imageUnread) {
    ReportExportProblem(bar, "Blocks of the project file " + work.project.GetPathToVqgFile().string() +
                                 " could not be read: the image files hold 0 where they lie.");
  }
  return finished && failed == 0 && !unread && !imageUnread;
}
