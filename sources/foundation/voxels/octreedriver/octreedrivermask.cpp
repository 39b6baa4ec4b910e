// OctreeDriver's masks: the mask file, the per-node mask textures, editing
// in preview, stale marking, downsampling to parents, upsampling from
// ancestors, saving, and the queries on mask ids.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/rendering/shaderuniforms.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "projectfileio/maskfile.h"

using ShaderUniforms::Set;
using ShaderUniforms::SetUnsigned;

namespace {

// The texture unit a block's mask stays bound to for drawing, and the one UploadMask borrows. It
// lies within the units 0 to 7 that DownSampleLevel can use for the children of an octree node, so
// a downsampling pass leaves no mask bound here.
constexpr int kMaskPassUnit = 6;
// One slot for each value a 16-bit id can take, so a voxel's id can index a table of this size
// without a range check.
constexpr size_t kMaskIds = 65536;
// Dispatches divide the padded block size by this to get the group count: a side of 68 gives 17
// groups. The division drops a remainder, so the padded sides have to be multiples of 4 for a pass
// to cover the whole block.
constexpr int kMaskGroupSide = 4;
constexpr const char* kNoRootData = "Voxel grid for mask with path 0 has no data";

bool DemoMode() { return ConfigManager::GetBoolVariable("demoMode"); }

// The mask's ids are read back from its textures: false, logged, without a
// current GL context (a host without a window).
bool CanReadMaskIds() {
  if (HasCurrentGLContext()) return true;
  LOG_ERROR("The mask's ids are read on the GPU, and no GL context is current");
  return false;
}

// Mask ids are labels: never interpolated.
void UploadMask(VolumeTexture& texture, const Raster& raster) {
  texture.Upload(raster);
  texture.Bind(kMaskPassUnit);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  texture.Unbind();
  // Leaves unit 0 active, so a later bind that names no unit does not replace the mask on the mask
  // unit.
  glActiveTexture(GL_TEXTURE0);
}

void BindMaskImage(GLuint unit, const VolumeTexture& texture) {
  // The layered flag (GL_TRUE) binds the whole volume instead of one slice, and the R16UI format
  // lets the shader read and write the ids as plain integers.
  glBindImageTexture(unit, texture.GetTextureID(), 0, GL_TRUE, 0, GL_READ_WRITE, GL_R16UI);
}

void UnbindMaskImage(GLuint unit) { glBindImageTexture(unit, 0, 0, GL_TRUE, 0, GL_READ_WRITE, GL_R16UI); }

// The texture's 16-bit ids, its size raised to multiples of 4.
Raster ReadBackMask(const VolumeTexture& texture) {
  // Integer division rounds each side up: 66 becomes 69 / 4 * 4 = 68, while 68 stays 68.
  Raster raster = Raster::ConstructEmpty(Raster::R16, (texture.GetSize() + 3) / 4 * 4);
  if (!raster.Valid()) return raster;
  // Rows are read back tightly packed. The default alignment of 4 would pad rows holding an odd
  // number of 16-bit texels and shift the ids that follow; the default is restored after the read.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTextureImage(texture.GetTextureID(), 0, GL_RED, GL_UNSIGNED_SHORT, static_cast<GLsizei>(raster.GetLength()),
                    raster.GetData());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return raster;
}

std::vector<bool> IdsPresent(const Raster& raster) {
  std::vector<bool> present(kMaskIds, false);
  const auto* ids = reinterpret_cast<const uint16_t*>(raster.GetData());
  // The raster's length is in bytes and an id takes two, hence the halving.
  for (uint64_t i = 0; i < raster.GetLength() / 2; ++i) present[ids[i]] = true;
  // Id 0 marks a voxel without a mask. It is not counted as present, so at most 65535 ids can be.
  present[0] = false;
  return present;
}

}  // namespace

// Renderer and mask file may arrive in either order: InitMasks calls this again with the stored
// renderer, so whichever comes second hands over the padded block size.
void OctreeDriver::SetRenderer(DenseVoxelRenderer* renderer) {
  m_renderer = renderer;
  if (m_renderer != nullptr && m_maskFile) m_renderer->GetMaskEdit().SetMaskVolumeSize(m_maskFile->GetPaddedBlockSize());
}

// Starts the mask state afresh for the current tree. The per-node vectors get exactly one entry
// per node, which is why a Contains check is enough before indexing them.
void OctreeDriver::InitMasks() {
  const auto nodes = static_cast<size_t>(m_tree.GetNodeCount());
  m_maskFile = std::make_unique<ProjectIO::MaskFile>();
  m_maskTextures.assign(nodes, VolumeTexture());
  m_maskRasterUpdated.assign(nodes, false);
  m_maskEditedThisFrame.assign(nodes, false);
  m_updatedMaskBlocks.clear();
  m_maskBlocksToSave.clear();
  m_maskBlocksToDownsample.clear();
  m_savingMaskBlock = false;
  m_maskTextureCount = 0;
  m_ignoreMaskOctree = false;
  m_maskId = 1;
  m_maskedVolume.assign(kMaskIds, 0.0f);
  m_maskRoi = m_rootBox;
  m_maskFilePath = m_project.GetPathToVqkFile();
  // Leaving here keeps the MaskFile object, so a non-null m_maskFile does not prove that a file
  // was opened. EnsureMaskBlockTexture therefore tests for a zero padded size as well.
  if (nodes == 0 || m_maskFilePath.empty() ||
      !m_maskFile->Init(m_maskFilePath, m_tree.GetK(), m_blockSize, m_project.GetFrameCount(), m_tree.GetHeight())) {
    return;
  }
  SetRenderer(m_renderer);
  if (NQ::Storage::Current().IsFile(m_maskFilePath)) {
    ReadMaskOctreeFile();
  } else {
    InitMaskOctreeFile();
  }
}

void OctreeDriver::CloseMaskFile() {
  ClearMaskNodes(false, false);
  m_maskBlocksToSave.clear();
  m_maskBlocksToDownsample.clear();
  m_updatedMaskBlocks.clear();
  m_maskFile.reset();
}

// InitMasks empties the save and downsample sets, so edits still waiting in them are dropped; a
// caller that wants them kept must save first.
void OctreeDriver::ReopenMaskFile() {
  ClearMaskNodes(false, false);
  InitMasks();
}

bool OctreeDriver::InitMaskOctreeFile() {
  if (DemoMode() || !m_maskFile) return false;
  return m_maskFile->Create();
}

// In demonstration mode even the backup refresh and a recovery wait for
// a later opening: nothing is written.
void OctreeDriver::ReadMaskOctreeFile() {
  if (m_maskFile) m_maskFile->Open(!DemoMode());
}

bool OctreeDriver::AppendMaskOctreeIndex(bool /*atRecordedOffset*/) {
  return m_maskFile && m_maskFile->WriteIndex();
}

// Does nothing for a node that already has a record, so asking twice is harmless. When the
// m_appendMaskBlock hook accepts the request, the direct append is skipped, and callers should not
// count on the record being there as soon as this returns.
void OctreeDriver::AppendMaskBlock(int frame, int64_t node) {
  if (DemoMode() || !m_maskFile || m_maskFile->HasRecord(frame, node)) return;
  if (m_appendMaskBlock && m_appendMaskBlock(frame, node)) return;
  m_maskFile->AppendBlock(frame, node);
}

uint64_t OctreeDriver::GetOctreeBlockOffsetByPath(int64_t node) const {
  return m_maskFile ? m_maskFile->GetDataOffset(m_frame, node) : 0;
}

const VolumeTexture* OctreeDriver::GetMaskTexture(int64_t node) const {
  return m_tree.Contains(node) ? &m_maskTextures[static_cast<size_t>(node)] : nullptr;
}

VolumeTexture OctreeDriver::GetMaskOctreeVoxelGrid(int64_t node) const {
  return m_tree.Contains(node) ? m_maskTextures[static_cast<size_t>(node)] : VolumeTexture();
}

// Builds a texture without storing it in m_maskTextures. The result is invalid only after a
// damaged record; a node without a record still gets a usable one.
VolumeTexture OctreeDriver::GetMaskBlockFromFile(int64_t node) {
  VolumeTexture texture;
  Raster raster;
  if (m_maskFile && m_maskFile->HasRecord(m_frame, node)) {
    raster = m_maskFile->ReadBlock(m_frame, node);
    if (!raster.Valid()) return texture;  // the damage has been logged
  } else {
    // No record means nothing is masked, which a tiny empty volume expresses as well as a full
    // block. If such a texture is stored and later edited, EnsureMaskBlockTexture replaces it,
    // unless 4 is the padded size.
    raster = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4));
  }
  UploadMask(texture, raster);
  return texture;
}

void OctreeDriver::LoadMaskBlocks(const std::vector<int64_t>& nodes) {
  for (int64_t node : nodes) {
    ++m_maskTextureCount;
    if (!m_tree.Contains(node) || !m_maskFile || !m_maskFile->HasRecord(m_frame, node)) {
      // Callers are expected to test HasRecord before asking for a load; a node that fails the
      // test is skipped and the rest of the list still loads.
      VQASSERT(false, "Mask block meta data is corrupted.");
      continue;
    }
    const Raster raster = m_maskFile->ReadBlock(m_frame, node);
    if (!raster.Valid()) continue;  // the damage has been logged; the texture stays
    VolumeTexture texture;
    UploadMask(texture, raster);
    m_maskTextures[static_cast<size_t>(node)] = texture;
  }
}

// A mask texture of the padded block size for the node: its record's
// voxels, or zeros when it has none (or its record is damaged).
bool OctreeDriver::EnsureMaskBlockTexture(int64_t node) {
  // A reference into the vector, which is not resized here. LoadMaskBlocks assigns to the same
  // element, so the second size test below sees what was loaded.
  VolumeTexture& texture = m_maskTextures[static_cast<size_t>(node)];
  const glm::ivec3 padded = m_maskFile ? m_maskFile->GetPaddedBlockSize() : glm::ivec3(0);
  if (padded == glm::ivec3(0)) return false;
  // The size matters as much as validity: compute passes are sized from the padded block size, and
  // saving refuses a texture of another size.
  if (texture.IsValid() && texture.GetSize() == padded) return true;
  if (m_maskFile->HasRecord(m_frame, node)) LoadMaskBlocks({node});
  if (texture.IsValid() && texture.GetSize() == padded) return true;
  VolumeTexture fresh;
  UploadMask(fresh, Raster::ConstructEmpty(Raster::R16, padded));
  texture = fresh;
  ++m_maskTextureCount;
  return true;
}

// Flushes pending mask work before switching, and the order matters. Downsampling adds parents to
// the save set, so it comes before saving; saving reads the textures, so it comes before
// ClearMaskNodes. The flush happens whether preview is turned on or off, and even without a
// renderer.
void OctreeDriver::ToggleMaskPreviewMode(bool on) {
  if (!m_maskBlocksToDownsample.empty()) {
    DownSampleMaskBlocks(std::set<int64_t>(m_maskBlocksToDownsample.begin(), m_maskBlocksToDownsample.end()));
    m_maskBlocksToDownsample.clear();
  }
  AppendMaskOctreeIndex(true);
  for (int64_t node = GetNextMaskBlockToSave(); node >= 0; node = GetNextMaskBlockToSave()) SaveMaskBlock(node);
  AppendMaskOctreeIndex(true);
  ClearMaskNodes(false, false);
  if (m_renderer == nullptr) return;
  m_renderer->SetMaskPreviewFlag(on);
  if (!on) return;
  ClearCache();
  m_resolutionMode = 0;
  m_maskRoi = m_placement.box;
  // Marks an edit as waiting, so that EditMaskBlock does not turn the blocks away at its first
  // test.
  m_renderer->GetMaskEdit().SetMaskEditPending(true);
}

// The renderer's flag alone is not enough: moving to another resolution mode makes this false
// while the flag stays set. OnDrawFinish looks at the flag only.
bool OctreeDriver::GetIsMaskPreviewEnabled() const {
  return m_resolutionMode == 0 && m_renderer != nullptr && m_renderer->GetMaskPreviewFlag();
}

void OctreeDriver::SetMaskPaintUniforms(NQ::Shader& program, int64_t node) {
  Set(program, "u_editCurrent", ConfigManager::GetBoolVariable("eraseCurrentMask") ? 1 : 0);
  const bool paintVisible = !ConfigManager::GetBoolVariable("maskBlank");
  Set(program, "u_paintVisible", paintVisible ? 1 : 0);
  const RenderSchemes::Render* render = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  if (paintVisible && render != nullptr) {
    // The node's own voxels are needed only to compare them with the visible thresholds. Texture
    // unit 0 and image unit 0 are separate binding points, so the mask image bound by
    // EditMaskBlock stays in place.
    m_textures[static_cast<size_t>(node)].Bind(0);
    const auto [low, high] = render->GetNativeThresholds(static_cast<int>(m_project.GetChannelCount()));
    Set(program, "u_nativeThresholdLow", low);
    Set(program, "u_nativeThresholdHigh", high);
  }
  if (m_renderer->GetMaskEdit().GetClearMaskID() == 0) {
    Set(program, "u_considerPlanes", ConfigManager::GetBoolVariable("cutplaneMaskInteraction") ? 1 : 0);
    Set(program, "u_editPainted", ConfigManager::GetBoolVariable("overwriteExistingMaskOnly") ? 1 : 0);
  }
}

// Applies the waiting edit to one node on the GPU, at most once per frame. The result stays in the
// texture and in m_updatedMaskBlocks until OnDrawFinish passes it on for saving, downsampling and
// stale marking.
void OctreeDriver::EditMaskBlock(int64_t node, const OctreeBox& box) {
  if (m_renderer == nullptr || !m_tree.Contains(node) || !m_maskFile) return;
  MaskEditState& edit = m_renderer->GetMaskEdit();
  const size_t index = static_cast<size_t>(node);
  // Nothing waits: a finished stroke is not applied again every frame.
  const bool waiting = edit.GetMaskEditPending() || edit.IsGlobalEditActive() || edit.IsProbeRequested();
  if (m_maskEditedThisFrame[index] || !waiting) return;
  if (edit.IsOutsideEdit(box.min, box.max, m_renderer->GetRoiTransform()[3][3])) return;
  NQ::Shader* program = m_renderer->GetMaskOctreeProgram();
  if (program == nullptr || !program->IsLinked()) return;
  // Set only after the checks above, so a node turned away for want of a linked program can be
  // tried again in the same frame. OnDrawFinish clears the marks.
  m_maskEditedThisFrame[index] = true;
  if (!m_maskFile->HasRecord(m_frame, node)) AppendMaskBlock(m_frame, node);
  if (!EnsureMaskBlockTexture(node)) return;
  edit.SetMaskVolumeSize(m_maskFile->GetPaddedBlockSize());
  BindMaskImage(0, m_maskTextures[index]);
  program->Use();
  SetMaskPaintUniforms(*program, node);
  ApplyCutPlanes();
  if (m_renderer->DispatchMaskEdit(box, m_placement.box, m_maskRoi)) {
    ResetMaskRasterUpdated(true);
    if (m_multiplayerActive) BroadcastMaskEdit();
  }
  UnbindMaskImage(0);
  m_textures[index].Unbind();
  glActiveTexture(GL_TEXTURE0);
  m_maskRasterUpdated[index] = true;
  // The box is kept with the node because HandleUpdatedMaskBlocks derives the boxes of the
  // descendants from it.
  m_updatedMaskBlocks.emplace_back(box, node);
}

// A clear or merge a probe just chose, as the others apply it
// (MaskEditState's stroke layout).
void OctreeDriver::BroadcastMaskEdit() {
  if (!m_sendMaskStroke) return;
  const MaskEditState& edit = m_renderer->GetMaskEdit();
  StateRecords::MaskStroke stroke;
  const glm::mat4 identity(1.0f);
  std::memcpy(stroke.tail.data(), &identity[0][0], sizeof(float) * 16);
  if (edit.GetClearMaskID() != 0) {
    stroke.flags = MaskEditState::kFlagClear + edit.GetClearMaskID();
  } else {
    const auto [second, first] = edit.GetPickedMaskIDs();
    // Merging into nothing or into the same id changes no voxel, so no stroke is sent.
    if (second == 0 || second == first) return;
    const uint32_t firstBits = first;
    // The id travels as its raw bit pattern, without conversion to a number of another type, so
    // the receiver has to read it back the same way.
    std::memcpy(&stroke.head[3], &firstBits, sizeof firstBits);
    stroke.flags = MaskEditState::kFlagMerge + second;
  }
  m_sendMaskStroke(stroke);
}

// Spreads an edit through the tree. Edited blocks are queued for saving and for downsampling to
// their ancestors; descendants within reach are marked stale, to be refilled later from an
// ancestor. With strokeOnly the reach is that of the stroke, otherwise it is m_maskRoi. In
// demonstration mode the list is just dropped.
void OctreeDriver::HandleUpdatedMaskBlocks(bool strokeOnly) {
  if (!DemoMode() && m_maskFile) {
    const int k = m_tree.GetK();
    const MaskEditState* edit = m_renderer != nullptr ? &m_renderer->GetMaskEdit() : nullptr;
    const float roiW = m_renderer != nullptr ? m_renderer->GetRoiTransform()[3][3] : 0.0f;
    for (const auto& [blockBox, block] : m_updatedMaskBlocks) {
      if (!m_maskTextures[static_cast<size_t>(block)].IsValid()) continue;
      m_maskBlocksToSave.insert(block);
      m_maskBlocksToDownsample.insert(block);
      std::deque<std::pair<OctreeBox, int64_t>> queue{{blockBox, block}};
      while (!queue.empty()) {
        const auto [box, node] = queue.front();
        queue.pop_front();
        for (int i = 0; i < k; ++i) {
          const int64_t child = m_tree.Child(node, i);
          if (!m_tree.Contains(child)) break;
          const OctreeBox childBox = OctreeTree::ChildBox(box, i, k);
          const bool reached = strokeOnly ? (edit == nullptr || !edit->IsOutsideEdit(childBox.min, childBox.max, roiW))
                                          : childBox.Overlaps(m_maskRoi);
          // Skipping a child also skips its whole subtree, since only queued nodes are expanded. A
          // child already stale is still queued, as its descendants may not be marked yet.
          if (!reached) continue;
          if (!m_maskFile->IsStale(m_frame, child)) m_maskFile->SetStale(m_frame, child, true);
          queue.emplace_back(childBox, child);
        }
      }
    }
  }
  m_updatedMaskBlocks.clear();
}

// One pass: each parent recomputed from those of its children in `nodes`.
void OctreeDriver::DownSampleLevel(const std::set<int64_t>& parents, const std::set<int64_t>& nodes) {
  NQ::Shader* program = m_renderer != nullptr ? m_renderer->GetMaskOctreeProgram() : nullptr;
  const int k = m_tree.GetK();
  const glm::ivec3 groups = m_maskFile->GetPaddedBlockSize() / kMaskGroupSide;
  for (int64_t parent : parents) {
    if (m_maskFile->HasRecord(m_frame, parent)) {
      // The stale mark has to go, because the parent is queued for saving below and
      // GetNextMaskBlockToSave discards stale blocks.
      m_maskFile->SetStale(m_frame, parent, false);
    } else {
      AppendMaskBlock(m_frame, parent);
    }
    if (!EnsureMaskBlockTexture(parent) || program == nullptr || !program->IsLinked()) continue;
    BindMaskImage(0, m_maskTextures[static_cast<size_t>(parent)]);
    uint32_t bits = 0;
    for (int j = 0; j < k; ++j) {
      const int64_t child = m_tree.Child(parent, j);
      if (!m_tree.Contains(child) || nodes.count(child) == 0) continue;
      VolumeTexture& texture = m_maskTextures[static_cast<size_t>(child)];
      texture.Bind(j);
      // Bit j tells the shader that child j has voxels to read: with only children 0 and 3 usable,
      // the value is 1 + 8 = 9.
      if (texture.IsValid()) bits |= 1u << j;
    }
    program->Use();
    // This is the same program that EditMaskBlock paints with; the mode value switches it to
    // reading from the children.
    SetUnsigned(*program, "u_sampleMode", 1);
    SetUnsigned(*program, "u_bitMask", bits);
    Set(*program, "u_treeK", k);
    for (int j = 0; j < 8; ++j) Set(*program, ("u_mask" + std::to_string(j)).c_str(), j);
    glDispatchCompute(static_cast<GLuint>(groups.x), static_cast<GLuint>(groups.y), static_cast<GLuint>(groups.z));
    // The parent just written through an image may be sampled as a child in the next pass or used
    // as an image again, so both kinds of access must wait for the writes.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT);
    for (int j = 0; j < k; ++j) {
      glActiveTexture(GL_TEXTURE0 + j);
      glBindTexture(GL_TEXTURE_3D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    UnbindMaskImage(0);
    m_maskRasterUpdated[static_cast<size_t>(parent)] = true;
    m_maskBlocksToSave.insert(parent);
  }
}

// Works from the deepest level towards the root. With nodes on levels 3 and 2, the first pass
// computes the level 2 parents of the level 3 nodes; these join the other level 2 nodes, and the
// next pass computes level 1 from both. Each pass thus reads children that are already final.
void OctreeDriver::DownSampleMaskBlocks(std::set<int64_t> nodes) {
  if (!m_maskFile) return;
  while (!nodes.empty() && nodes.count(0) == 0) {
    int deepest = 0;
    for (int64_t node : nodes) deepest = std::max(deepest, m_tree.LevelOf(node));
    std::set<int64_t> parents;
    std::set<int64_t> rest;
    for (int64_t node : nodes) {
      if (m_tree.LevelOf(node) == deepest) {
        parents.insert(m_tree.Parent(node));
      } else {
        rest.insert(node);
      }
    }
    DownSampleLevel(parents, nodes);
    // The root can be a parent only when the deepest level is 1, so nothing is left in rest at
    // this point.
    if (parents.count(0) != 0) break;
    rest.insert(parents.begin(), parents.end());
    nodes = std::move(rest);
  }
}

// Takes a node out of the save set and returns it, or -1 when no savable one is left. It also
// raises the saving flag, so the caller is bound to follow with SaveMaskBlock.
int64_t OctreeDriver::GetNextMaskBlockToSave() {
  while (!m_maskBlocksToSave.empty()) {
    const int64_t node = *m_maskBlocksToSave.begin();
    m_maskBlocksToSave.erase(m_maskBlocksToSave.begin());
    // A stale block follows an edited ancestor: what it holds is not worth
    // writing.
    if (m_maskFile && !m_maskFile->IsStale(m_frame, node)) {
      m_savingMaskBlock = true;
      return node;
    }
  }
  return -1;
}

void OctreeDriver::SaveMaskBlock(int64_t node) {
  const VolumeTexture& texture = m_maskTextures[static_cast<size_t>(node)];
  if (!DemoMode() && m_maskFile && texture.IsValid() && texture.GetSize() == m_maskFile->GetPaddedBlockSize()) {
    // The voxels are copied from the GPU before the saver is called, so the saver works from the
    // raster and needs no texture.
    const Raster voxels = ReadBackMask(texture);
    // The saver reports the outcome, and whether saves are still running.
    if (m_saveMaskBlock && m_saveMaskBlock(m_frame, node, voxels)) return;
    // The stale mark is cleared only after a successful write; a failed one leaves the record's
    // state as it was.
    if (m_maskFile->WriteBlock(m_frame, node, voxels)) MarkMaskBlockAsUpToDate(node);
  }
  SetIsSavingMaskBlock(false);
}

// Takes the outcome of a save that m_saveMaskBlock accepted. The frame is passed in because the
// driver may have moved to another one in the meantime.
void OctreeDriver::FinishMaskBlockSave(int frame, int64_t node, bool stored) {
  if (!m_maskFile) return;
  if (stored) {
    m_maskFile->SetStale(frame, node, false);
  } else if (frame == m_frame && m_tree.Contains(node)) {
    // A block whose append failed has no record to write into: it asks again.
    if (!m_maskFile->HasRecord(frame, node)) AppendMaskBlock(frame, node);
    m_maskBlocksToSave.insert(node);
  }
}

void OctreeDriver::SaveUpdatedMaskBlocks() {
  int64_t node = GetNextMaskBlockToSave();
  // With nothing to save, the index is not written either.
  if (node < 0) return;
  AppendMaskOctreeIndex(true);
  for (; node >= 0; node = GetNextMaskBlockToSave()) SaveMaskBlock(node);
  AppendMaskOctreeIndex(true);
}

void OctreeDriver::MarkMaskBlockAsUpToDate(int64_t node) {
  if (m_maskFile) m_maskFile->SetStale(m_frame, node, false);
}

void OctreeDriver::ClearMaskNodes(bool keepRoot, bool /*keepCachedBlocks*/) {
  // The project keeps no copies of mask blocks, so there is nothing cached
  // to drop besides the textures.
  for (size_t node = keepRoot ? 1 : 0; node < m_maskTextures.size(); ++node) {
    m_maskRasterUpdated[node] = true;
    if (m_maskTextures[node].IsValid()) m_maskTextures[node].Reset();
  }
  m_maskTextureCount = 0;
}

void OctreeDriver::ResetMaskRasterUpdated(bool value) {
  std::fill(m_maskRasterUpdated.begin(), m_maskRasterUpdated.end(), value);
}

bool OctreeDriver::GetMaskRasterUpdated(int64_t node) const {
  return m_tree.Contains(node) && m_maskRasterUpdated[static_cast<size_t>(node)];
}

// Makes the node's own mask ready and binds it for drawing. A stale block is refilled from its
// nearest up-to-date ancestor, a missing one is loaded from its record, and a node with neither
// binds whatever its entry holds.
void OctreeDriver::PrepareMaskBlock(int64_t node) {
  if (!m_tree.Contains(node) || !m_maskFile) return;
  VolumeTexture& texture = m_maskTextures[static_cast<size_t>(node)];
  if (m_maskFile->IsStale(m_frame, node)) {
    int64_t ancestor = node;
    // Stops at the nearest ancestor with a current record. If there is none the walk ends at the
    // root, which may itself be unusable; UpSampleMaskBlocks searches again and then leaves the
    // node stale.
    while (ancestor != 0) {
      ancestor = m_tree.Parent(ancestor);
      if (m_maskFile->HasRecord(m_frame, ancestor) && !m_maskFile->IsStale(m_frame, ancestor)) break;
    }
    if (!m_maskFile->HasRecord(m_frame, node)) AppendMaskBlock(m_frame, node);
    if (!m_maskTextures[static_cast<size_t>(ancestor)].IsValid() && m_maskFile->HasRecord(m_frame, ancestor))
      LoadMaskBlocks({ancestor});
    // A stale block without a texture gets one here; otherwise it would
    // wait for a load that never comes.
    if (EnsureMaskBlockTexture(node)) {
      UpSampleMaskBlocks({node});
    } else {
      Log(0, "block %d is not ready, wait for next update", static_cast<int>(node));
    }
  } else if (!texture.IsValid() && m_maskFile->HasRecord(m_frame, node)) {
    LoadMaskBlocks({node});
  }
  texture.Bind(kMaskPassUnit);
  glActiveTexture(GL_TEXTURE0);
}

// Fills nodes from their nearest up-to-date ancestors. Nodes are first grouped by ancestor, so
// each source is loaded and bound once; a node without such an ancestor, and the root, are left
// out.
void OctreeDriver::UpSampleMaskBlocks(const std::vector<int64_t>& nodes) {
  if (!m_maskFile) return;
  const int k = m_tree.GetK();
  auto upToDate = [this](int64_t n) { return m_maskFile->HasRecord(m_frame, n) && !m_maskFile->IsStale(m_frame, n); };
  // Ancestor -> (node, child indices from the ancestor down).
  std::map<int64_t, std::vector<std::pair<int64_t, std::vector<int>>>> groups;
  for (int64_t node : nodes) {
    if (node <= 0 || !m_tree.Contains(node)) continue;
    std::vector<int> path;
    int64_t at = node;
    bool found = false;
    while (at != 0) {
      // The child number is (at - 1) % k, so node 10 with k = 8 is child 1. The walk goes upwards,
      // hence the insertion at the front: the path then reads from the ancestor down.
      path.insert(path.begin(), static_cast<int>((at - 1) % k));
      at = m_tree.Parent(at);
      // An ancestor that already has a group has passed the test before, so it need not be asked
      // again.
      if (groups.count(at) != 0 || upToDate(at)) {
        found = true;
        break;
      }
    }
    if (found) groups[at].emplace_back(node, std::move(path));
  }
  // Nothing to fill needs no program: a host may ask from a thread without
  // the GL context.
  if (groups.empty()) return;
  NQ::ShaderManager& shaders = NQ::ShaderManager::GetInstance();
  NQ::Shader* program = shaders.GetComputeShader("Upsample.cs");
  if (program == nullptr || !program->IsLinked()) return;
  program->Use();
  const glm::ivec3 dispatch = m_maskFile->GetPaddedBlockSize() / kMaskGroupSide;
  for (const auto& [ancestor, members] : groups) {
    if (!m_maskTextures[static_cast<size_t>(ancestor)].IsValid()) LoadMaskBlocks({ancestor});
    BindMaskImage(0, m_maskTextures[static_cast<size_t>(ancestor)]);
    for (const auto& [node, path] : members) {
      if (!m_maskFile->HasRecord(m_frame, node)) AppendMaskBlock(m_frame, node);
      if (!EnsureMaskBlockTexture(node)) continue;
      OctreeBox box{glm::vec3(0.0f), glm::vec3(1.0f)};
      // Narrows the unit cube one step per level, leaving the part of the ancestor that the node
      // covers, in the ancestor's 0 to 1 coordinates.
      for (int child : path) box = OctreeTree::ChildBox(box, child, k);
      BindMaskImage(1, m_maskTextures[static_cast<size_t>(node)]);
      Set(*program, "u_bbMin", box.min);
      Set(*program, "u_bbMax", box.max);
      glDispatchCompute(static_cast<GLuint>(dispatch.x), static_cast<GLuint>(dispatch.y),
                        static_cast<GLuint>(dispatch.z));
      glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    }
    for (const auto& member : members) {
      // Cleared before the next save, as GetNextMaskBlockToSave would otherwise throw the refilled
      // block away.
      m_maskFile->SetStale(m_frame, member.first, false);
      // Written with the next save, like an edited block.
      m_maskBlocksToSave.insert(member.first);
    }
  }
  UnbindMaskImage(0);
  UnbindMaskImage(1);
}

// Binds a mask for drawing without writing any voxels. A stale node borrows its nearest up-to-date
// ancestor's texture, and the sample transform picks out the node's part of it; PrepareMaskBlock
// refills the node instead.
void OctreeDriver::BindMaskBlock(int64_t node) {
  if (!m_tree.Contains(node) || m_renderer == nullptr) return;
  const int k = m_tree.GetK();
  glm::vec3 offset(0.0f);
  float scale = 1.0f;
  int64_t chosen = node;
  if (m_maskFile->IsStale(m_frame, node)) {
    while (chosen != 0) {
      const int child = static_cast<int>((chosen - 1) % k);
      const glm::vec3 upper((child & 1) != 0, (child & 2) != 0, k == 8 && (child & 4) != 0);
      // Each step places the region found so far inside the next parent. For k = 8, take node 10
      // under node 1 under the root: child 1 gives offset x 0.5 and scale 0.5, then child 0 gives
      // 0.25 and 0.25. The node covers x from 0.25 to 0.5 of the root.
      offset = 0.5f * (offset + upper);
      scale *= 0.5f;
      chosen = m_tree.Parent(chosen);
      if (m_maskFile->HasRecord(m_frame, chosen) && !m_maskFile->IsStale(m_frame, chosen)) break;
    }
    if (!m_maskTextures[static_cast<size_t>(chosen)].IsValid() && m_maskFile->HasRecord(m_frame, chosen))
      LoadMaskBlocks({chosen});
  }
  m_maskTextures[static_cast<size_t>(chosen)].Bind(kMaskPassUnit);
  glActiveTexture(GL_TEXTURE0);
  // With k = 4 a node is split in x and y only, so z keeps its full range.
  const glm::vec3 scales(scale, scale, k == 8 ? scale : 1.0f);
  m_renderer->SetMaskSampleTransform(glm::scale(glm::translate(glm::mat4(1.0f), offset), scales));
}

// Looks at the root's texture alone, so an id painted in deeper blocks counts only once
// downsampling has carried it up to the root.
int OctreeDriver::GetMaskIDCount() {
  if (!CanReadMaskIds()) return 0;
  if (m_maskTextures.empty() || !m_maskTextures[0].IsValid()) {
    Log(2, "%s", kNoRootData);
    return 0;
  }
  const std::vector<bool> present = IdsPresent(ReadBackMask(m_maskTextures[0]));
  return static_cast<int>(std::count(present.begin(), present.end(), true));
}

uint16_t OctreeDriver::GetNextUnusedMaskID(uint16_t start) {
  // In a shared session the root is not searched; the id just advances and skips 0: 7 gives 8, and
  // 65535 gives 65535 % 65535 + 1 = 1.
  if (m_multiplayerActive) return static_cast<uint16_t>(start % 65535 + 1);
  // A start of 65535 wraps to 0 here; the search below steps past 0, as it does past ids in use.
  uint16_t id = static_cast<uint16_t>(start + 1);
  if (m_maskTextures.empty()) return id;
  if (!CanReadMaskIds()) return 0;
  if (!m_maskTextures[0].IsValid()) m_maskTextures[0] = GetMaskBlockFromFile(0);
  if (!m_maskTextures[0].IsValid()) {
    Log(0, "%s", kNoRootData);
    return id;
  }
  const std::vector<bool> present = IdsPresent(ReadBackMask(m_maskTextures[0]));
  // With every id taken the search below would never end. 0 tells the caller that there is no free
  // id.
  if (std::count(present.begin(), present.end(), true) == 65535) return 0;
  while (id == 0 || present[id]) id = static_cast<uint16_t>(id + 1);
  return id;
}

std::vector<uint16_t> OctreeDriver::GetMaskedTags() const {
  std::vector<uint16_t> tags;
  // Starts at 1 because 0 is not a mask id.
  for (size_t id = 1; id < m_maskedVolume.size(); ++id) {
    if (m_maskedVolume[id] > 0.0f) tags.push_back(static_cast<uint16_t>(id));
  }
  return tags;
}

void OctreeDriver::ResetMaskedVolume() {
  std::fill(m_maskedVolume.begin(), m_maskedVolume.end(), 0.0f);
  // Called after the zeroing, so a listener that asks for the tags gets an empty list.
  if (m_statisticsListener.maskedVolumesChanged) m_statisticsListener.maskedVolumesChanged();
}

// Advances the edit state by one step per finished frame. A requested global edit becomes active
// here, is applied to the blocks drawn in the next frame, and is closed and handled at that
// frame's end; a plain stroke is handled at the end of the frame that applied it.
void OctreeDriver::OnDrawFinish() {
  // Done even without a renderer or preview, so that each node can be edited again in the next
  // frame.
  std::fill(m_maskEditedThisFrame.begin(), m_maskEditedThisFrame.end(), false);
  if (m_renderer == nullptr || !m_renderer->GetMaskPreviewFlag()) return;
  MaskEditState& edit = m_renderer->GetMaskEdit();
  if (edit.IsGlobalEditRequested()) {
    edit.SetGlobalEditRequested(false);
    edit.SetGlobalEditActive(true);
    ResetMaskRasterUpdated(false);
  } else if (edit.IsGlobalEditActive()) {
    edit.SetGlobalEditActive(false);
    // A stroke pending at the same time ends with the global edit; otherwise it would be applied
    // again in the next frame.
    edit.SetMaskEditPending(false);
    HandleUpdatedMaskBlocks(false);
  } else if (edit.GetMaskEditPending()) {
    // A stroke's blocks are handled as the paint tool would after it.
    edit.SetMaskEditPending(false);
    HandleUpdatedMaskBlocks(true);
  }
}
