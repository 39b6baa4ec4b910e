// OctreeDriver's mask dilation: one layer of growth per step over the mask
// blocks of the drawn blocks the mask ROI reaches.
#include <epoxy/gl.h>

#include <array>
#include <map>
#include <string>

#include <glm/common.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/octreedriver/counterbuffer.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/shaderuniforms.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqshader/nqshader.h"
#include "projectfileio/maskfile.h"

using ShaderUniforms::Set;
using ShaderUniforms::SetUnsigned;

namespace {

// The storage-buffer binding of the change counters. The buffer holds one counter per block of the
// pass, and u_listItem tells the program which block a dispatch is for.
constexpr GLuint kChangedBinding = 6;
constexpr int kVoxelUnit = 0;
// The block's copy, then its six face neighbours' copies.
constexpr int kBeforeUnit = 1;
constexpr int kFaceCount = 6;
// 1 + 6 = 7, so the pass uses units 0 to 7 and its clean-up loop must run to this one inclusive.
constexpr int kLastUnit = kBeforeUnit + kFaceCount;
constexpr int kDilationGroupSide = 4;

using Faces = std::array<int, kFaceCount>;
// Level and grid position of a block among the blocks of its level.
using GridKey = std::array<int64_t, 4>;

// Boxes of one level share an extent, so the distance from the root's corner divided by that
// extent is a whole number up to rounding error, which glm::round removes: with an extent of 0.25,
// a corner 0.5 from the root's gives cell 2. The level is part of the key because blocks of
// different sizes can have the same cell numbers. The floor of 1e-20 keeps a flat box from
// dividing by zero.
GridKey KeyOf(const OctreeBox& box, int level, const glm::vec3& rootMin) {
  const glm::vec3 extent = glm::max(box.Extent(), glm::vec3(1e-20f));
  const glm::vec3 cell = glm::round((box.min - rootMin) / extent);
  return {level, static_cast<int64_t>(cell.x), static_cast<int64_t>(cell.y), static_cast<int64_t>(cell.z)};
}

// For each block, the index of the block beside each of its faces (-x, +x,
// -y, +y, -z, +z) at the same level; -1 where the pass has none.
std::vector<Faces> FaceNeighbours(const std::vector<GridKey>& keys) {
  std::map<GridKey, int> index;
  for (size_t i = 0; i < keys.size(); ++i) index.emplace(keys[i], static_cast<int>(i));
  std::vector<Faces> faces(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    for (int face = 0; face < kFaceCount; ++face) {
      GridKey beside = keys[i];
      // The first key element is the level, hence the 1 +. face / 2 picks the axis and the parity
      // picks the side: face 3 gives element 2 and +1, which is the +y neighbour.
      beside[1 + face / 2] += (face % 2 == 0) ? -1 : 1;
      const auto found = index.find(beside);
      faces[i][face] = found != index.end() ? found->second : -1;
    }
  }
  return faces;
}

}  // namespace

// Runs one growth step after the picture is drawn. The index of a block in the list ties
// everything together: its copy, its key, its neighbours, its counter and its changed flag all use
// the same index, so the list must not be reordered between these stages.
void OctreeDriver::RunDilationPass() {
  const bool requested = m_renderer != nullptr && m_maskFile && !m_ignoreMaskOctree &&
                         m_renderer->GetMaskPreviewFlag() && m_renderer->GetMaskEdit().IsDilationRequested();
  if (!requested) {
    // The copies are kept while steps follow one another and released on the first Draw without a
    // request.
    m_dilationCopies.clear();
    return;
  }
  MaskEditState& edit = m_renderer->GetMaskEdit();
  NQ::Shader* program = m_renderer->GetComputeProgram(DenseVoxelRenderer::ComputeProgram::kDilate);
  if (program == nullptr || !program->IsLinked()) {
    LOG_ERROR("The mask dilation did not run: its compute program is not available");
    // A request that cannot be carried out is cancelled here, and again below when the counters
    // cannot be allocated, rather than left for the next Draw.
    m_renderer->CancelMaskDilation();
    return;
  }
  m_renderer->SetDilationBlocks(CollectDilationBlocks());
  const std::vector<DrawListEntry> blocks = edit.GetDilationBlocks();
  if (blocks.empty()) return;
  // All masks are copied before the first dispatch. The program reads only copies, so a voxel
  // added in one block cannot seed growth in the next one, and the result does not depend on the
  // order of the blocks.
  CopyDilationBlocks(blocks);
  std::vector<GridKey> keys;
  for (const DrawListEntry& entry : blocks) keys.push_back(KeyOf(entry.box, m_tree.LevelOf(entry.node), m_rootBox.min));
  const std::vector<Faces> faces = FaceNeighbours(keys);
  CounterBuffer changed(kChangedBinding);
  if (!changed.Allocate(blocks.size())) {
    LOG_ERROR("The mask dilation did not run: %s", changed.GetError().c_str());
    m_renderer->CancelMaskDilation();
    return;
  }
  program->Use();
  Set(*program, "u_channel", glm::clamp(edit.GetDilationChannel(), 0, 3));
  Set(*program, "u_threshold", edit.GetDilationThresholds());
  // With the setting off the program gets 0 in place of the current mask ID.
  SetUnsigned(*program, "u_onlyID", ConfigManager::GetBoolVariable("dilateCurrentMask") ? edit.GetMaskID() : 0u);
  // The ROI is given as fractions of the volume's box, the same measure as each block's u_bbMin
  // and u_bbMax, so the program can compare them directly.
  Set(*program, "u_roibbMin", m_placement.box.Fraction(m_maskRoi.min));
  Set(*program, "u_roibbMax", m_placement.box.Fraction(m_maskRoi.max));
  Set(*program, "u_voxels", kVoxelUnit);
  Set(*program, "u_before", kBeforeUnit);
  for (int face = 0; face < kFaceCount; ++face)
    Set(*program, ("u_face" + std::to_string(face)).c_str(), kBeforeUnit + 1 + face);
  for (size_t i = 0; i < blocks.size(); ++i) DispatchDilationBlock(*program, blocks, i, faces[i]);
  // The image unit and the texture units are released, so that later drawing does not find mask
  // textures on them.
  glBindImageTexture(0, 0, 0, GL_TRUE, 0, GL_READ_WRITE, GL_R16UI);
  for (int unit = kVoxelUnit; unit <= kLastUnit; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_3D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  std::vector<uint32_t> flags;
  if (!changed.Read(flags) || flags.size() != blocks.size()) {
    // The masks may have grown all the same: every block is handled.
    LOG_ERROR("The mask dilation's changes could not be read back: %s", changed.GetError().c_str());
    flags.assign(blocks.size(), 1u);
  }
  // Reached after a failed read too, since flags then holds a 1 for every block; both lists have
  // equal length here, which FinishDilationPass relies on.
  FinishDilationPass(blocks, flags);
}

// Drawn blocks with data in the mask ROI, each with a mask texture ready
// (a stale one filled from its ancestor first; one without a record gets
// zeros and a record only when it changes).
std::vector<OctreeDriver::DrawListEntry> OctreeDriver::CollectDilationBlocks() {
  std::vector<DrawListEntry> blocks;
  for (const DrawListEntry& entry : GetDrawList()) {
    // Contains comes first because the node is used as an index into m_textures.
    if (!m_tree.Contains(entry.node) || !m_textures[static_cast<size_t>(entry.node)].IsValid()) continue;
    if (!entry.box.Overlaps(m_maskRoi)) continue;
    PrepareMaskBlock(entry.node);
    if (EnsureMaskBlockTexture(entry.node)) blocks.push_back(entry);
  }
  return blocks;
}

// Copy i holds block i's mask as it stands before the step.
void OctreeDriver::CopyDilationBlocks(const std::vector<DrawListEntry>& blocks) {
  // The vector only grows here, so a step with fewer blocks leaves spare copies at the end for
  // later steps.
  if (m_dilationCopies.size() < blocks.size()) m_dilationCopies.resize(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    const VolumeTexture& mask = m_maskTextures[static_cast<size_t>(blocks[i].node)];
    const glm::ivec3 size = mask.GetSize();
    VolumeTexture& copy = m_dilationCopies[i];
    // The upload only gives the copy storage of the right size; its zeros are overwritten by the
    // copy that follows, which stays on the graphics card.
    if (!copy.IsValid() || copy.GetSize() != size) copy.Upload(Raster::ConstructEmpty(Raster::R16, size));
    glCopyImageSubData(mask.GetTextureID(), GL_TEXTURE_3D, 0, 0, 0, 0, copy.GetTextureID(), GL_TEXTURE_3D, 0, 0, 0,
                       0, size.x, size.y, size.z);
  }
}

// Grows one block: voxels and old masks are read from textures, and the new mask is written
// through an image. Only this block's mask is written.
void OctreeDriver::DispatchDilationBlock(NQ::Shader& program, const std::vector<DrawListEntry>& blocks, size_t item,
                                         const Faces& faces) {
  const DrawListEntry& entry = blocks[item];
  VolumeTexture& mask = m_maskTextures[static_cast<size_t>(entry.node)];
  m_textures[static_cast<size_t>(entry.node)].Bind(kVoxelUnit);
  m_dilationCopies[item].Bind(kBeforeUnit);
  int present = 0;
  for (int face = 0; face < kFaceCount; ++face) {
    // The unit of a missing face keeps whatever an earlier block bound there, so the program must
    // go by u_faces. With neighbours at -x and +y, bits 0 and 3 are set and u_faces is 9.
    if (faces[face] < 0) continue;
    m_dilationCopies[static_cast<size_t>(faces[face])].Bind(kBeforeUnit + 1 + face);
    present |= 1 << face;
  }
  glActiveTexture(GL_TEXTURE0);
  glBindImageTexture(0, mask.GetTextureID(), 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R16UI);
  program.Use();
  Set(program, "u_faces", present);
  Set(program, "u_listItem", static_cast<int>(item));
  Set(program, "u_bbMin", m_placement.box.Fraction(entry.box.min));
  Set(program, "u_bbMax", m_placement.box.Fraction(entry.box.max));
  // Rounds up so that a partial group at the edge is still dispatched: 30 voxels give (30 + 3) / 4
  // = 8 groups, where plain division would give 7 and miss the last two voxels.
  const glm::ivec3 groups = (mask.GetSize() + (kDilationGroupSide - 1)) / kDilationGroupSide;
  glDispatchCompute(static_cast<GLuint>(groups.x), static_cast<GLuint>(groups.y), static_cast<GLuint>(groups.z));
  glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
}

void OctreeDriver::FinishDilationPass(const std::vector<DrawListEntry>& blocks, const std::vector<uint32_t>& changed) {
  bool any = false;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (changed[i] == 0) continue;
    const int64_t node = blocks[i].node;
    // A record is appended only for a block that really changed, so untouched blocks do not
    // enlarge the mask file.
    if (!m_maskFile->HasRecord(m_frame, node)) AppendMaskBlock(m_frame, node);
    m_maskRasterUpdated[static_cast<size_t>(node)] = true;
    m_updatedMaskBlocks.emplace_back(blocks[i].box, node);
    any = true;
  }
  // Called once after the loop, when the list of updated blocks is complete.
  if (any) HandleUpdatedMaskBlocks(false);
}
