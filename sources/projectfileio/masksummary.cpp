/*
 * Inspects the mask file once, in the constructor, and keeps only counts and a state, from which
 * Line and Missing build their text later without touching the file. Blocks are counted only when
 * Inspect answers kOpened, so in the other states both counts stay zero.
 */
#include "projectfileio/masksummary.h"

#include "nqframework/nqfilesystem/nqstorage.h"
#include "projectfileio/project.h"

namespace ProjectIO {

namespace {

std::string Blocks(uint64_t count) { return std::to_string(count) + (count == 1 ? " block" : " blocks"); }

}  // namespace

MaskSummary::MaskSummary(const Project& project) {
  const boost::filesystem::path path = project.GetPathToVqkFile();
  m_file = path.filename().string();
  MaskFile mask;
  if (!mask.Init(path, project.GetTreeK(), project.GetBlockSize(), project.GetFrameCount(),
                 project.GetPyramidHeight())) {
    // A geometry no mask file can have: whatever is there is not this
    // project's.
    if (!path.empty() && NQ::Storage::Current().IsFile(path)) m_state = MaskFile::OpenResult::kBroken;
    return;
  }
  m_state = mask.Inspect();
  if (m_state != MaskFile::OpenResult::kOpened) return;
  // The index is one flat array, frame after frame. With 10 nodes per frame, position 23 is frame
  // 2, node 3. Entries below 2 are not counted as stored blocks, and a nodes value of zero skips
  // the loop, which keeps the division defined.
  const BlockIndexTable index = mask.GetIndex();
  const int64_t nodes = index.nodesPerFrame;
  for (size_t at = 0; nodes > 0 && at < index.entries.size(); ++at) {
    if (index.entries[at] < 2) continue;
    ++m_blocks;
    const int frame = static_cast<int>(static_cast<int64_t>(at) / nodes);
    if (!mask.ReadBlock(frame, static_cast<int64_t>(at) % nodes).Valid()) ++m_failing;
  }
}

std::string MaskSummary::Line() const {
  switch (m_state) {
    case MaskFile::OpenResult::kMissing:
      return "Mask: none painted";
    case MaskFile::OpenResult::kBroken:
      return "Mask: " + m_file + " cannot be read (damaged, or not this project's)";
    default:
      return "Mask: " + Blocks(m_blocks) + " stored in " + m_file + " (" + std::to_string(m_failing) +
             (m_failing == 1 ? " failing its checks)" : " failing their checks)");
  }
}

std::string MaskSummary::Missing() const {
  if (m_state == MaskFile::OpenResult::kBroken) return "the mask (" + m_file + " cannot be read)";
  // A mask that was never painted also ends here, since its failing count is zero, and so reports
  // nothing missing.
  if (m_failing == 0) return "";
  return Blocks(m_failing) + " of the mask " + (m_failing == 1 ? "failing its checks" : "failing their checks");
}

}  // namespace ProjectIO
