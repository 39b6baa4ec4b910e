// DenseVoxelRenderer's mask pass: one dispatch of the mask octree program
// per mask block (or the dense mask volume) that the pending edit reaches.
#include <epoxy/gl.h>

#include <glm/common.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/rendering/shaderuniforms.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"

using ShaderUniforms::Set;
using ShaderUniforms::SetUnsigned;

namespace {

constexpr int kMaskUnit = 6;
constexpr GLuint kProbeBinding = 5;
constexpr int kGroupSide = 4;

}  // namespace

// The pointer is cached but stays the shader manager's, so it is not deleted here. If the manager
// returns null, the next call asks again, which is why the passes below check for null as well as
// for linking.
NQ::Shader* DenseVoxelRenderer::GetMaskOctreeProgram() {
  if (m_maskOctree == nullptr) m_maskOctree = NQ::ShaderManager::GetInstance().GetComputeShader("MaskOctree.cs");
  return m_maskOctree;
}

void DenseVoxelRenderer::CreateMaskVolume(bool keepExisting) {
  // Even with `keepExisting`, a raster that is not valid is replaced by a zeroed one, so the
  // upload below has a volume to send on first use.
  if (!keepExisting || !m_maskRaster.Valid())
    m_maskRaster = Raster::ConstructEmpty(Raster::R16, m_maskEdit.GetMaskVolumeSize());
  m_maskVolume.Upload(m_maskRaster);
  m_maskVolume.Bind(kMaskUnit);
  // The voxels hold mask ids, not amounts: a blend of ids 2 and 6 would read as 4, which is
  // another mask. Both calls act on the texture that is bound, so they must stay between Bind and
  // Unbind.
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  m_maskVolume.Unbind();
  glActiveTexture(GL_TEXTURE0);
}

// Hands the pending edit to the program, with the boxes as fractions of the volume. Uniforms keep
// their values from one dispatch to the next, so both branches set u_clear and u_maskID: without
// the 0, a stroke after a clear would still clear. With `withClear` false, a pending clear id and
// the id pair are left out.
void DenseVoxelRenderer::SetMaskPassUniforms(const NQ::Shader& program, const OctreeBox& block,
                                             const OctreeBox& volume, const OctreeBox& roi, bool withClear) const {
  const MaskEditState& edit = m_maskEdit;
  SetUnsigned(program, "u_sampleMode", 0);
  Set(program, "u_bbMin", volume.Fraction(block.min));
  Set(program, "u_bbMax", volume.Fraction(block.max));
  // The lower ROI corner is rounded down to a whole unit, so 10.7 becomes 10, while the upper
  // corner is passed as it is.
  Set(program, "u_roibbMin", volume.Fraction(glm::floor(roi.min)));
  Set(program, "u_roibbMax", volume.Fraction(roi.max));
  if (withClear && edit.GetClearMaskID() != 0) {
    Set(program, "u_clear", 1);
    SetUnsigned(program, "u_maskID", edit.GetClearMaskID());
  } else {
    Set(program, "u_position", edit.GetStrokePosition());
    Set(program, "u_radius", edit.GetStrokeRadius());
    Set(program, "u_erase", edit.GetErase() ? 1 : 0);
    // Factor from model units to fractions of the volume: a side of 512 gives 1/512. The lower
    // limit of 1e-20 keeps a side of zero length from dividing by zero.
    Set(program, "u_scale", 1.0f / glm::max(volume.max - volume.min, glm::vec3(1e-20f)));
    Set(program, "u_volumeMin", volume.min);
    Set(program, "u_clear", 0);
    Set(program, "u_voxels", 0);
    SetUnsigned(program, "u_maskID", edit.GetMaskID());
    Set(program, "u_roiTransform", m_roi);
    Set(program, "u_iCubeRotation", edit.GetCubeRotation());
    Set(program, "u_flatStrokeScale", edit.GetFlatStroke() ? m_voxelSize.z : 0.0f);
  }
  Set(program, "u_planeSize", m_cutPlaneCount);
  // All ten slots are sent whatever the count; u_planeSize tells how many of them are in use.
  ShaderUniforms::SetArray(program, "u_planeList[0]", m_cutPlanes.data(), kMaxCutPlanes);
  Set(program, "u_probe", edit.IsProbeRequested() ? 1 : 0);
  const glm::uvec2 pair = withClear ? edit.GetIdPair() : glm::uvec2(0);
  const NQ::UniformInfo idPair = program.GetUniformLocation("u_idPair");
  // A negative location means the linked program has no such uniform. The call names its program
  // by id, so it does not depend on which one is current.
  if (idPair.location >= 0) glProgramUniform2ui(program.GetProgramId(), idPair.location, pair.x, pair.y);
}

// Dispatches `program` (current, its uniforms set) over the mask volume
// size; with `probe` the id counters are read back and the most counted id
// returned.
uint16_t DenseVoxelRenderer::RunMaskPass(bool probe) {
  GLuint counters = 0;
  // Each probe gets its own zeroed buffer, which keeps the counts of an earlier block out of this
  // one.
  if (probe) {
    const std::vector<uint32_t> zeros(MaskEditState::kProbeCounters, 0);
    glGenBuffers(1, &counters);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, counters);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(zeros.size() * sizeof(uint32_t)), zeros.data(),
                 GL_DYNAMIC_READ);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kProbeBinding, counters);
  }
  // The division drops a remainder, so covering the whole volume needs sides that are multiples of
  // 4: 256 gives 64 groups, and a side below 4 gives none.
  const glm::ivec3 groups = m_maskEdit.GetMaskVolumeSize() / kGroupSide;
  glDispatchCompute(static_cast<GLuint>(groups.x), static_cast<GLuint>(groups.y), static_cast<GLuint>(groups.z));
  // The image bit makes the voxels written here visible to the next pass's image access; the
  // buffer bit is needed only for the read back below.
  glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | (probe ? GL_BUFFER_UPDATE_BARRIER_BIT : 0));
  if (!probe) return 0;
  std::vector<uint32_t> counts(MaskEditState::kProbeCounters, 0);
  // The read waits until the GPU has finished the dispatch, a cost that passes without a probe
  // avoid by returning earlier.
  glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(counts.size() * sizeof(uint32_t)),
                     counts.data());
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, kProbeBinding, 0);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
  glDeleteBuffers(1, &counters);
  return MaskEditState::FindProbedID(counts);
}

bool DenseVoxelRenderer::DispatchMaskEdit(const OctreeBox& block, const OctreeBox& volume, const OctreeBox& roi) {
  NQ::Shader* program = GetMaskOctreeProgram();
  if (program == nullptr || !program->IsLinked()) return false;
  program->Use();
  SetMaskPassUniforms(*program, block, volume, roi, true);
  const bool probe = m_maskEdit.IsProbeRequested();
  const uint16_t found = RunMaskPass(probe);
  if (!probe) return false;
  // The proof log keeps what was merged and deleted; outside a session
  // there is nothing to log into.
  const bool logging = m_maskProofLogger.GetSessionState() != MaskProofLogger::kIdle;
  // In a merge, the id found is the mask that goes away and the first picked id is the one that
  // stays, hence the argument order of LogMerge.
  switch (m_maskEdit.ApplyProbeResult(found, MaskEditState::ProbeSource::kBlockEdit)) {
    case MaskEditState::ProbeOutcome::kMerge:
      Log(0, "Mask %u merged into mask %u.", static_cast<unsigned>(found),
          static_cast<unsigned>(m_maskEdit.GetFirstPickedMaskID()));
      if (logging) m_maskProofLogger.LogMerge(m_maskEdit.GetFirstPickedMaskID(), found);
      break;
    case MaskEditState::ProbeOutcome::kDelete:
      Log(0, "Mask %u deleted.", static_cast<unsigned>(found));
      if (logging) m_maskProofLogger.LogDelete(found);
      break;
    case MaskEditState::ProbeOutcome::kNone:
      break;
  }
  return true;
}

// Unlike DispatchMaskEdit, this ignores the outcome of the probe, so nothing is written to the
// proof log from here.
void DenseVoxelRenderer::ProbeMaskIDs(const OctreeBox& block, const OctreeBox& volume, const OctreeBox& roi) {
  NQ::Shader* program = GetMaskOctreeProgram();
  if (!m_maskEdit.IsProbeRequested() || program == nullptr || !program->IsLinked()) return;
  program->Use();
  SetMaskPassUniforms(*program, block, volume, roi, false);
  m_maskEdit.ApplyProbeResult(RunMaskPass(true), MaskEditState::ProbeSource::kMaskVolume);
}

void DenseVoxelRenderer::ApplyRemoteMaskStrokes(const OctreeBox& volume, const OctreeBox& roi) {
  NQ::Shader* program = GetMaskOctreeProgram();
  if (program == nullptr || !program->IsLinked()) return;
  // This must come before the bindings below, since it uploads the volume anew and unbinds it. A
  // volume of another size is not resampled: it is replaced by zeros.
  if (m_maskVolume.GetSize() != m_maskEdit.GetMaskVolumeSize() || !m_maskVolume.IsValid()) CreateMaskVolume(false);
  // The layered binding (GL_TRUE) exposes every slice of the volume, so one dispatch can write at
  // any depth.
  glBindImageTexture(0, m_maskVolume.GetTextureID(), 0, GL_TRUE, 0, GL_READ_WRITE, GL_R16UI);
  m_maskVolume.Bind(kMaskUnit);
  // Remote strokes are loaded into the same edit state the local user works with, so that state is
  // saved before the loop and put back after it.
  const MaskEditState::LocalChoices saved = m_maskEdit.SaveLocalChoices();
  uint32_t flags = 0;
  while (m_maskEdit.TakeRemoteMaskStroke(flags)) {
    program->Use();
    // The flag has the opposite sense of the uniform: a stroke flagged to paint invisibly sets
    // u_paintVisible to 0.
    Set(*program, "u_paintVisible", (flags & MaskEditState::kFlagPaintInvisible) ? 0 : 1);
    Set(*program, "u_editCurrent", (flags & MaskEditState::kFlagEditCurrent) ? 1 : 0);
    if (m_maskEdit.GetClearMaskID() == 0) {
      Set(*program, "u_considerPlanes", (flags & MaskEditState::kFlagConsiderPlanes) ? 1 : 0);
      Set(*program, "u_editPainted", (flags & MaskEditState::kFlagEditPainted) ? 1 : 0);
    }
    // The volume stands in for the block, so the pass spans all of it.
    DispatchMaskEdit(volume, volume, roi);
  }
  m_maskEdit.RestoreLocalChoices(saved);
  m_maskVolume.Unbind();
  glActiveTexture(GL_TEXTURE0);
}
