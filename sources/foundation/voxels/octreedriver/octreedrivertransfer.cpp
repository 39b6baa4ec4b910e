// OctreeDriver: the marching programs of a frame (blocks and sibling groups)
// and the transfer table the single-channel programs classify their samples
// with.
#include <epoxy/gl.h>

#include <string>
#include <utility>

#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/rendering/shaderuniforms.h"
#include "foundation/voxels/rendering/transfertable.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "nqframework/nqshader/nqshader.h"

namespace {

// The macros that build a variant's code for the table, and without it.
constexpr const char* kTransferTableDefine = "TRANSFER_TABLE";
constexpr const char* kPerSampleTransferDefine = "PER_SAMPLE_TRANSFER";
constexpr const char* kTransferTableVertexShader = "DVR/transferTable.vs";
constexpr const char* kSiblingGroupDefine = "BLOCK_GROUP";
constexpr const char* kFramebufferFetchDefine = "FRAMEBUFFER_FETCH";
constexpr const char* kFloatSamplesDefine = "FLOAT_SAMPLES";
constexpr const char* kSliceOption = "SLICE";
// Where RenderSchemes::ApplyCurrentPalette binds the palette.
constexpr int kTransferPaletteUnit = 5;

bool ReadsTransferTable(const NQ::Shader& program) {
  return program.GetUniformLocation("u_transferTable").location != -1;
}

// The macros a marching program is built with on top of its variant's.
std::string MarchingDefines(bool perSample, bool group, bool fetch, bool floats) {
  std::string defines;
  for (const auto& [wanted, define] :
       {std::pair{perSample, kPerSampleTransferDefine}, std::pair{group, kSiblingGroupDefine},
        std::pair{fetch, kFramebufferFetchDefine}, std::pair{floats, kFloatSamplesDefine}})
    if (wanted) defines += (defines.empty() ? "" : ";") + std::string(define);
  return defines;
}

bool HasFloatSamples(const ProjectIO::Project& project) {
  if (!project.Valid()) return false;
  const ProjectIO::DataType type = project.GetDataType();
  return type == ProjectIO::FLOAT || type == ProjectIO::HALF_FLOAT;
}

NQ::Shader* LinkedOrNull(NQ::Shader* program) { return program != nullptr && program->IsLinked() ? program : nullptr; }

}  // namespace

void OctreeDriver::PrepareVolumeProgram() {
  SchemeRender* render = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  m_volumeProgram = render != nullptr ? render->GetShader() : nullptr;
  m_volumeProgramPerSample = false;
  m_volumeProgramFloats = false;
  if (m_volumeProgram == nullptr) return;
  // Float samples may be NaN: their programs read those as 0, at a test per
  // sample that integer projects, whose frame loop the benchmark times, do
  // not pay.
  if (HasFloatSamples(m_project)) {
    if (NQ::Shader* floats = LinkedOrNull(render->GetVariantProgramWith(kFloatSamplesDefine, ""))) {
      m_volumeProgram = floats;
      m_volumeProgramFloats = true;
    }
  }
  if (!ReadsTransferTable(*m_volumeProgram)) return;
  // The table holds the palette's colours; the ray caster's map colours
  // by place, which only classifying every sample can show.
  if (m_classifyByTable && !m_rayMapShown && PrepareTransferTable(*render)) return;
  NQ::Shader* perSample =
      LinkedOrNull(render->GetVariantProgramWith(MarchingDefines(true, false, false, m_volumeProgramFloats), ""));
  if (perSample == nullptr) return;
  m_volumeProgram = perSample;
  m_volumeProgramPerSample = true;
}

bool OctreeDriver::PrepareFetchingProgram(bool blended) {
  SchemeRender* render = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  if (!m_fetchColorTarget || blended || render == nullptr || m_volumeProgram == nullptr ||
      !m_renderer->CanFetchColorTarget())
    return false;
  NQ::Shader* program =
      LinkedOrNull(render->GetVariantProgramWith(
          MarchingDefines(m_volumeProgramPerSample, false, true, m_volumeProgramFloats), ""));
  if (program == nullptr) return false;
  m_volumeProgram = program;
  return true;
}

NQ::Shader* OctreeDriver::SiblingGroupProgram(bool blended) const {
  SchemeRender* render = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  if (m_siblingGrouping == SiblingGrouping::Never || blended || render == nullptr || m_volumeProgram == nullptr ||
      render->IsOptionEnabled(kSliceOption))
    return nullptr;
  return LinkedOrNull(
      render->GetVariantProgramWith(
          MarchingDefines(m_volumeProgramPerSample, true, m_fetchesTarget, m_volumeProgramFloats), ""));
}

// Needs the palette bound on its unit (ApplyCurrentPalette).
bool OctreeDriver::PrepareTransferTable(const SchemeRender& render) {
  NQ::Shader* builder = render.GetVariantProgramWith(kTransferTableDefine, kTransferTableVertexShader);
  if (builder == nullptr || !builder->IsLinked()) return false;
  TransferTable& table = m_renderer->GetTransferTable();
  TransferTable::Key key{builder, render.GetSliderUniformValues(), m_schemes->GetCurrentPaletteID(),
                         m_schemes->GetPaletteRevision()};
  if (!table.IsBuiltFor(key)) {
    render.ApplyTo(*builder);
    ShaderUniforms::Set(*builder, "u_colormap", kTransferPaletteUnit);
    table.Build(*builder, std::move(key));
  }
  table.Bind();
  return true;
}
