/*
 * Smooths along one axis per pass, reusing a single program and switching its inputs by uniforms.
 * The data goes from the input texture to the output texture, on to a temporary one and back to
 * the output, which is then read into the raster. SetRegion and both texture setters must come
 * before Apply.
 */
#include "foundation/voxels/imageprocessing/autocount/gpu/separableconvolutionfilter.h"

#include <epoxy/gl.h>


#include "foundation/voxels/imageprocessing/autocount/gpu/computepass.h"
#include "foundation/voxels/imageprocessing/autocount/tilesmoothing.h"
#include "foundation/voxels/rendering/volumetexture.h"

namespace {

constexpr int kConvolutionSamplerUnit = 6;
constexpr uint32_t kConvolutionImageUnit = 1;

}  // namespace

SeparableConvolutionFilter::SeparableConvolutionFilter(const glm::vec3& dimensions, const glm::vec3& voxelSize,
                                                       float threshold)
    : IFilter(voxelSize, threshold), m_dimensions(dimensions) {}

void SeparableConvolutionFilter::SetRegion(const glm::ivec3& regionMin, const glm::ivec3& resultSize,
                                           const glm::vec3& levelScale) {
  m_regionMin = regionMin;
  m_resultSize = resultSize;
  m_levelScale = levelScale;
}

void SeparableConvolutionFilter::ReleaseTextures() {
  // The input pointer is only cleared, as its texture belongs to the caller; the output gives up
  // this filter's share.
  m_inputTexture = nullptr;
  m_outputTexture.reset();
}

std::shared_ptr<Raster> SeparableConvolutionFilter::Apply() {
  if (m_inputTexture == nullptr || m_outputTexture == nullptr) return std::make_shared<Raster>();
  auto result = std::make_shared<Raster>(Raster::ConstructEmpty(Raster::R8, m_resultSize));
  // Uploading the zeroed raster gives the output texture the region's size before it is bound as
  // an image.
  m_outputTexture->Upload(*result);
  const glm::ivec3 groups = ComputePass::CountingGroupsCovering(m_resultSize);

  const ComputePass pass("SeparableConv.cs");
  ComputePass::BindImage(kConvolutionImageUnit, *m_outputTexture, GL_WRITE_ONLY, GL_R8);
  m_inputTexture->Bind(kConvolutionSamplerUnit);
  pass.SetIVec3("u_kernelSize", TileSmoothing::KernelSize(m_kernelExtent, m_levelScale));
  pass.SetIVec3("u_resultSize", m_resultSize);
  pass.SetIVec3("u_inputSize", m_inputTexture->GetSize());
  // Only this pass needs the region's origin, because its result already starts at voxel 0.
  pass.SetIVec3("u_min", m_regionMin);
  pass.SetInt("u_channel", m_channel);
  pass.SetInt("u_pass", 0);
  pass.SetFloat("u_threshold", m_threshold);
  pass.SetInt("u_voxels", kConvolutionSamplerUnit);
  pass.Dispatch(groups);
  m_inputTexture->Unbind();

  const std::shared_ptr<VolumeTexture> between = ComputePass::MakeZeroTexture(Raster::R8, m_resultSize);
  ComputePass::BindImage(kConvolutionImageUnit, *between, GL_WRITE_ONLY, GL_R8);
  m_outputTexture->Bind(kConvolutionSamplerUnit);
  // The source is now the one-channel intermediate, so origin, channel and threshold go back to
  // zero. Kernel size, result size and sampler unit keep their values from the first pass, since
  // the program is the same.
  pass.SetIVec3("u_inputSize", m_resultSize);
  pass.SetIVec3("u_min", glm::ivec3(0));
  pass.SetInt("u_channel", 0);
  pass.SetInt("u_pass", 1);
  pass.SetFloat("u_threshold", 0.0f);
  pass.Dispatch(groups);
  m_outputTexture->Unbind();

  // The third pass may write over the first pass's values, which the second has already consumed.
  // Only the pass number changes among the uniforms.
  ComputePass::BindImage(kConvolutionImageUnit, *m_outputTexture, GL_WRITE_ONLY, GL_R8);
  between->Bind(kConvolutionSamplerUnit);
  pass.SetInt("u_pass", 2);
  pass.Dispatch(groups);
  between->Unbind();

  ComputePass::ReadBack(*m_outputTexture, GL_RED, GL_UNSIGNED_BYTE, *result);
  return result;
}
