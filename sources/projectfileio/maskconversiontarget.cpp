/*
 * Stands in as a project while a mask file is being written: the layout is checked against the
 * project file of the same name, the writer is set up, and the outcome is kept as a state.
 * BeginConversion comes first, then the blocks go through the writer, then FinishConversion or
 * Close ends the work. The validity getters read only the atomic state, so they need no lock.
 * Block reads fail with a log entry whatever the state.
 */
#include "projectfileio/maskconversiontarget.h"

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/projectfilereader.h"
#include "projectfileio/standardproject.h"

namespace ProjectIO {

MaskConversionTarget::MaskConversionTarget(const boost::filesystem::path& path) : m_path(path) {
  m_reserver.SetLimit(StandardProject::DefaultCacheSize());
}

namespace {

std::string DescribeVolume(const glm::ivec3& size, int frames) {
  return std::to_string(size.x) + " x " + std::to_string(size.y) + " x " + std::to_string(size.z) + ", " +
         std::to_string(frames) + " time points";
}

// Why a mask of `layout` does not fit the project file `project`; "" when
// it does.
std::string MismatchWithProject(const boost::filesystem::path& project, const ProjectLayout& layout) {
  ProjectFileReader reader;
  if (!reader.Open(project)) {
    return "its project " + project.string() + " does not open (" + reader.GetError() + ")";
  }
  const Format::FileHeader& header = reader.GetHeader();
  // Every part of the block geometry has to agree. The unpadded size is compared only if the
  // project's header has one, as a size of zero there says nothing to compare with.
  const bool fits = header.TreeK() == layout.treeK && header.blockSize == layout.blockSize &&
                    header.pyramidHeight == layout.pyramidHeight && header.frames == layout.frames &&
                    (header.unpaddedSize == glm::ivec3(0) || header.unpaddedSize == layout.unpaddedSize);
  if (fits) return "";
  return "the labels (" + DescribeVolume(layout.unpaddedSize, layout.frames) + ") do not fit the project " +
         project.string() + " (" + DescribeVolume(header.unpaddedSize, header.frames) + ")";
}

}  // namespace

bool MaskConversionTarget::BeginConversion(const ProjectLayout& layout) {
  m_layout = layout;
  m_error.clear();
  // For "data/scan.vqk" this looks for "data/scan.vqg". Without such a file the mask is created
  // with no comparison.
  const boost::filesystem::path project = m_path.parent_path() / (m_path.stem().string() + ".vqg");
  if (NQ::Storage::Current().IsFile(project)) {
    // The check comes before Create, so a refused layout leaves an existing mask file untouched.
    const std::string mismatch = MismatchWithProject(project, layout);
    if (!mismatch.empty()) {
      m_error = "The mask " + m_path.string() + " is not replaced: " + mismatch;
      LOG_ERROR("%s", m_error.c_str());
      return false;
    }
  }
  return m_writer.Create(m_path, layout.treeK, layout.blockSize, layout.frames,
                         layout.pyramidHeight);
}

bool MaskConversionTarget::FinishConversion() {
  const bool finished = m_writer.Finish();
  // The converting state ends either way, but IsValid turns true only if the writer finished.
  m_state = finished ? kFinished : kClosed;
  return finished;
}

void MaskConversionTarget::Close() {
  // Only an unfinished file is abandoned; closing after a successful finish keeps the mask.
  if (m_state == kConverting) m_writer.Abandon();
  m_state = kClosed;
}

Raster MaskConversionTarget::GetBlock(int frame, int64_t node, bool, std::function<bool()>) {
  LOG_ERROR("A mask file being converted serves no blocks (block %lld of frame %d)",
            static_cast<long long>(node), frame);
  return Raster();
}

Raster MaskConversionTarget::GetBlockSynchronous(int frame, int64_t node, MemoryReservation,
                                                 bool) {
  return GetBlock(frame, node, false, nullptr);
}

void MaskConversionTarget::SetCacheSize(uint64_t bytes) {
  // Zero is ignored and the former limit stays.
  if (bytes == 0) return;
  m_reserver.SetLimit(bytes);
}

}  // namespace ProjectIO
