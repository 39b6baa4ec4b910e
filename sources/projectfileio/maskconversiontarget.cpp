#include "projectfileio/maskconversiontarget.h"

#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/standardproject.h"

namespace ProjectIO {

MaskConversionTarget::MaskConversionTarget(const boost::filesystem::path& path) : m_path(path) {
  m_reserver.SetLimit(StandardProject::DefaultCacheSize());
}

bool MaskConversionTarget::BeginConversion(const ProjectLayout& layout) {
  m_layout = layout;
  return m_writer.Create(m_path, layout.treeK, layout.blockSize, layout.frames,
                         layout.pyramidHeight);
}

bool MaskConversionTarget::FinishConversion() {
  const bool finished = m_writer.Finish();
  m_state = finished ? kFinished : kClosed;
  return finished;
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
  if (bytes == 0) return;
  m_reserver.SetLimit(bytes);
}

}  // namespace ProjectIO
