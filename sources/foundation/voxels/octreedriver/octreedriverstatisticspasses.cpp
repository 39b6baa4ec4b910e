// OctreeDriver's statistics passes on the GPU: after Draw has drawn its
// blocks, one compute program runs over the draw list, block by block, its
// counters land in storage buffers, and the counts go to the Finish
// operations (octreedriverstatistics.cpp) or to the ray caster.
//
// A storage buffer may hold at most GL_MAX_SHADER_STORAGE_BLOCK_SIZE bytes
// (128 MiB on Mesa's software rasteriser), and 65,536 counters per block
// soon exceed that: the blocks (for the profile, the rays) are split over
// as many buffers as needed, one after another, and the weighted sums of
// every buffer add up to what one buffer would have given.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <glm/matrix.hpp>
#include <limits>

#include "foundation/voxels/octreedriver/counterbuffer.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/octreedriver/raycasttarget.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/renderschemes/rendershading.h"
#include "foundation/voxels/rendering/shaderuniforms.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqshader/nqshader.h"

namespace VS = VolumeStatistics;
using ShaderUniforms::Set;
using ShaderUniforms::SetUnsigned;
using Program = DenseVoxelRenderer::ComputeProgram;

namespace {

constexpr GLuint kProfileBinding = 1;
constexpr GLuint kColocBinding = 2;
constexpr GLuint kVolumeCountBinding = 3;
constexpr GLuint kHistogramBinding = 4;
constexpr int kMaskUnit = 6;
constexpr GLuint kMaskImageUnit = 2;
constexpr int kGroupSide = 4;
// Counters are indexed with 32-bit unsigned ints in the programs.
constexpr uint64_t kMaxAddressableBytes = uint64_t{1} << 32;

const char* PassName(int pass) {
  static const char* const kNames[] = {
      "", "histogram", "colocalisation", "volume count", "intensity-versus-distance", "mask cull"};
  return kNames[pass];
}

// The model volume one voxel of each entry's block covers.
std::vector<double> BlockWeights(const std::vector<OctreeDriver::DrawListEntry>& entries, const glm::ivec3& blockSize) {
  std::vector<double> weights;
  weights.reserve(entries.size());
  for (const OctreeDriver::DrawListEntry& entry : entries)
    weights.push_back(VS::BlockVoxelWeight(entry.box, blockSize));
  return weights;
}

std::vector<double> Slice(const std::vector<double>& weights, size_t first, size_t count) {
  return std::vector<double>(weights.begin() + static_cast<std::ptrdiff_t>(first),
                             weights.begin() + static_cast<std::ptrdiff_t>(first + count));
}

// Runs `dispatch` for each batch of at most `perBuffer` of `total` items
// with a fresh buffer of `countersPerItem` counters per item, then `take`
// with the batch's counters. Returns the first failure, empty when none.
template <typename Dispatch, typename Take>
std::string RunInBatches(GLuint binding, uint64_t total, uint64_t countersPerItem, uint64_t perBuffer,
                         Dispatch dispatch, Take take) {
  if (perBuffer == 0) return "one block's counters exceed the largest storage buffer";
  for (uint64_t first = 0; first < total; first += perBuffer) {
    const uint64_t count = std::min(perBuffer, total - first);
    CounterBuffer buffer(binding);
    if (!buffer.Allocate(count * countersPerItem)) return buffer.GetError();
    dispatch(first, count);
    std::vector<uint32_t> counters;
    if (!buffer.Read(counters)) return buffer.GetError();
    if (!take(counters, first, count)) return "the counters read back are incomplete";
  }
  return {};
}

}  // namespace

// The padded volume holds whole blocks; the image fills it from the low
// corner. An image of unrecorded size fills it all.
glm::vec3 OctreeDriver::ImageExtent() const {
  const glm::vec3 image = m_project.GetUnpaddedImageDimensions();
  const glm::vec3 padded = m_project.GetProjectDimensionsInUnitVoxels();
  if (glm::any(glm::lessThanEqual(image, glm::vec3(0.0f))) || glm::any(glm::lessThanEqual(padded, glm::vec3(0.0f))))
    return glm::vec3(1.0f);
  return glm::min(image / padded, glm::vec3(1.0f));
}

OctreeDriver::StatisticsPass OctreeDriver::RequestedStatisticsPass() const {
  if (m_createHistogram) return StatisticsPass::kHistogram;
  if (m_calculateColoc) return StatisticsPass::kColoc;
  if (m_countVolume) return StatisticsPass::kVolumeCount;
  if (m_getIntenVsDis) return StatisticsPass::kIntensityProfile;
  if (m_cullMask) return StatisticsPass::kMaskCull;
  return StatisticsPass::kNone;
}

// One message per pass, and the request goes: retrying every frame would
// only repeat the failure (and the message) frame after frame. Results of
// an earlier pass are not the answer to this request: they stop being
// reported ready.
void OctreeDriver::FailStatisticsPass(StatisticsPass pass, const std::string& reason) {
  LOG_ERROR("The %s pass did not run: %s", PassName(static_cast<int>(pass)), reason.c_str());
  switch (pass) {
    case StatisticsPass::kHistogram:
      if (m_histogramMode == 3) {
        m_isIntensityListReady = false;
      } else {
        m_isHistogramReady = false;
      }
      m_createHistogram = false;
      m_updateMaskMVD = false;
      m_histogramMode = 0;
      break;
    case StatisticsPass::kColoc:
      m_calculateColoc = false;
      m_isColocReady = false;
      break;
    case StatisticsPass::kVolumeCount: m_countVolume = false; break;
    case StatisticsPass::kIntensityProfile: m_getIntenVsDis = false; break;
    case StatisticsPass::kMaskCull: m_cullMask = false; break;
    case StatisticsPass::kNone: break;
  }
}

uint64_t OctreeDriver::StatisticsBufferBytes() const {
  uint64_t bytes = std::min(CounterBuffer::MaxBlockBytes(), kMaxAddressableBytes);
  if (m_statisticsBufferLimit != 0) bytes = std::min(bytes, m_statisticsBufferLimit);
  return bytes;
}

void OctreeDriver::RunStatisticsPass() {
  const StatisticsPass pass = RequestedStatisticsPass();
  if (pass == StatisticsPass::kNone || m_renderer == nullptr) return;
  const std::vector<DrawListEntry> entries = GetDrawList();
  if (entries.empty()) return;
  static constexpr Program kPrograms[] = {Program::kHistogram, Program::kHistogram,  Program::kColocal,
                                          Program::kCount,     Program::kIntenVsDis, Program::kMask};
  NQ::Shader* program = m_renderer->GetComputeProgram(kPrograms[static_cast<int>(pass)]);
  if (program == nullptr || !program->IsLinked()) {
    FailStatisticsPass(pass, "its compute program is not available");
    return;
  }
  const bool useMask = !m_ignoreMaskOctree && m_renderer->GetMaskPreviewFlag();
  program->Use();
  SetStatisticsPassUniforms(*program, pass, useMask);
  std::string failure;
  switch (pass) {
    case StatisticsPass::kHistogram: failure = RunHistogramPass(*program, entries, useMask); break;
    case StatisticsPass::kColoc: failure = RunColocPass(*program, entries, useMask); break;
    case StatisticsPass::kVolumeCount: failure = RunVolumeCountPass(*program, entries, useMask); break;
    case StatisticsPass::kIntensityProfile: failure = RunIntensityProfilePass(*program, entries, useMask); break;
    case StatisticsPass::kMaskCull: RunMaskCullPass(*program, entries); break;
    case StatisticsPass::kNone: break;
  }
  glActiveTexture(GL_TEXTURE0);
  if (!failure.empty()) FailStatisticsPass(pass, failure);
}

void OctreeDriver::SetStatisticsPassUniforms(NQ::Shader& program, StatisticsPass pass, bool useMask) const {
  const RenderSchemes::Render* render = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  // The automatic window, threshold and intensity list look at the data as
  // stored, whatever the render shows.
  const bool unshaded = pass == StatisticsPass::kHistogram && m_histogramMode != 0;
  const bool perChannel = render != nullptr && render->IsOptionEnabled("COLORRGB");
  const RenderShading shading = unshaded ? RenderShading() : RenderShading::Of(render, perChannel);
  Set(program, "u_intensity", shading.intensity);
  Set(program, "u_contrast", shading.contrast);
  Set(program, "u_threshold_low", shading.thresholdLow);
  Set(program, "u_threshold_high", shading.thresholdHigh);
  Set(program, "u_window_low", shading.windowLow);
  Set(program, "u_window_high", shading.windowHigh);
  Set(program, "u_useMask", useMask ? 1 : 0);
  SetUnsigned(program, "u_maskID", m_maskId);
  Set(program, "u_maskType", useMask ? 1.0f : 0.0f);
  const bool roi = render != nullptr && render->IsOptionEnabled("ROI");
  Set(program, "u_roiITransform", roi ? m_renderer->GetRoiInverseTransform() : glm::mat4(1.0f));
  Set(program, "u_voxels", 0);
  Set(program, "u_mask", kMaskUnit);
}

void OctreeDriver::DispatchStatisticsBlock(NQ::Shader& program, const DrawListEntry& entry, int listItem,
                                           bool useMask) {
  VolumeTexture& texture = m_textures[static_cast<size_t>(entry.node)];
  // A placeholder's 4 x 4 x 4 zeros would count as voxels of the block.
  if (!texture.IsValid()) return;
  texture.Bind(0);
  if (useMask) {
    PrepareMaskBlock(entry.node);
    // Making a stale mask block ready may run another program.
    program.Use();
  }
  const OctreeBox& volume = m_placement.box;
  const glm::vec3 size = glm::max(volume.max - volume.min, glm::vec3(1e-20f));
  Set(program, "u_listItem", listItem);
  Set(program, "u_bbMin", (entry.box.min - volume.min) / size);
  Set(program, "u_bbMax", (entry.box.max - volume.min) / size);
  // Rounded up: a block side that is not a multiple of 4 keeps its last
  // voxels (the programs skip invocations beyond the texture).
  const glm::ivec3 groups = (glm::max(texture.GetSize(), glm::ivec3(1)) + (kGroupSide - 1)) / kGroupSide;
  glDispatchCompute(static_cast<GLuint>(groups.x), static_cast<GLuint>(groups.y), static_cast<GLuint>(groups.z));
  glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
  texture.Unbind();
  if (useMask) {
    glActiveTexture(GL_TEXTURE0 + kMaskUnit);
    glBindTexture(GL_TEXTURE_3D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
}

std::string OctreeDriver::RunHistogramPass(NQ::Shader& program, const std::vector<DrawListEntry>& entries,
                                           bool useMask) {
  const bool intensityList = m_histogramMode == 3;
  const int channels = std::clamp(static_cast<int>(m_project.GetChannelCount()), 1, 4);
  const int resolution = intensityList ? VS::kIntensityBins : VS::kDisplayBins;
  // The intensity list gives every stored value its own bin: 8-bit data
  // has 256 of them, all other data 65,536.
  const float binScale = !intensityList
                             ? VS::kDisplayBins - 1.0f
                             : (m_project.GetDataType() == ProjectIO::UINT8 ? 255.0f : VS::kIntensityBins - 1.0f);
  const bool masked = useMask && !intensityList;
  Set(program, "u_useMask", masked ? 1 : 0);
  Set(program, "u_channelCount", channels);
  Set(program, "u_resolution", resolution);
  Set(program, "u_binScale", binScale);
  Set(program, "u_imageExtent", ImageExtent());
  const uint64_t binsPerBlock = static_cast<uint64_t>(channels) * static_cast<uint64_t>(resolution);
  const uint64_t perBlock = binsPerBlock + VS::HistogramExtraCounters(channels);
  const std::vector<double> weights = BlockWeights(entries, m_blockSize);
  VS::HistogramSums sums(resolution);
  const std::string failure = RunInBatches(
      kHistogramBinding, entries.size(), perBlock, VS::BlocksPerBuffer(perBlock, StatisticsBufferBytes()),
      [&](uint64_t first, uint64_t count) {
        SetUnsigned(program, "u_offset", static_cast<uint32_t>(count * binsPerBlock));
        SetUnsigned(program, "u_sumOffset", static_cast<uint32_t>(count * binsPerBlock + count));
        for (uint64_t i = 0; i < count; ++i)
          DispatchStatisticsBlock(program, entries[first + i], static_cast<int>(i), masked);
      },
      [&](const std::vector<uint32_t>& counters, uint64_t first, uint64_t count) {
        return sums.Add(counters, channels, Slice(weights, first, count));
      });
  if (failure.empty()) FinishHistogramPass(sums);
  return failure;
}

std::string OctreeDriver::RunColocPass(NQ::Shader& program, const std::vector<DrawListEntry>& entries, bool useMask) {
  const glm::ivec2 channels =
      m_statisticsListener.colocChannels ? m_statisticsListener.colocChannels() : glm::ivec2(0, 1);
  Set(program, "u_chn1", channels.x);
  Set(program, "u_chn2", channels.y);
  const std::vector<double> weights = BlockWeights(entries, m_blockSize);
  glm::dvec3 sums(0.0);
  const std::string failure = RunInBatches(
      kColocBinding, entries.size(), VS::kColocCounters,
      VS::BlocksPerBuffer(VS::kColocCounters, StatisticsBufferBytes()),
      [&](uint64_t first, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i)
          DispatchStatisticsBlock(program, entries[first + i], static_cast<int>(i), useMask);
      },
      [&](const std::vector<uint32_t>& counters, uint64_t first, uint64_t count) {
        return VS::AddColocCounters(counters, Slice(weights, first, count), sums);
      });
  if (failure.empty()) FinishColocPass(sums);
  return failure;
}

std::string OctreeDriver::RunVolumeCountPass(NQ::Shader& program, const std::vector<DrawListEntry>& entries,
                                             bool useMask) {
  Set(program, "u_imageExtent", ImageExtent());
  const std::vector<double> weights = BlockWeights(entries, m_blockSize);
  std::vector<double> volumes(VS::kMaskIds, 0.0);
  const std::string failure = RunInBatches(
      kVolumeCountBinding, entries.size(), VS::kMaskIds, VS::BlocksPerBuffer(VS::kMaskIds, StatisticsBufferBytes()),
      [&](uint64_t first, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i)
          DispatchStatisticsBlock(program, entries[first + i], static_cast<int>(i), useMask);
      },
      [&](const std::vector<uint32_t>& counters, uint64_t first, uint64_t count) {
        return VS::AddMaskedVolumes(counters, Slice(weights, first, count), volumes);
      });
  if (failure.empty()) FinishVolumeCountPass(volumes);
  return failure;
}

std::string OctreeDriver::RunIntensityProfilePass(NQ::Shader& program, const std::vector<DrawListEntry>& entries,
                                                  bool useMask) {
  if (m_rayCastTarget == nullptr) return "there is no ray caster to measure for";
  const int k = m_tree.GetK();
  const int height = m_tree.GetHeight();
  int64_t coarsestNode = entries.front().node;
  for (const DrawListEntry& entry : entries) coarsestNode = std::min(coarsestNode, entry.node);
  const int coarsest = m_tree.LevelOf(coarsestNode);
  const glm::vec3 voxelSize = m_project.GetVoxelSize();
  const glm::vec3 drawnVoxel = voxelSize * std::ldexp(1.0f, height - coarsest);
  m_rayCastTarget->UpdateGridSize(drawnVoxel);
  // The request stays until the root is resident to measure with.
  if (!m_textures[0].IsValid()) return {};
  m_rayCastTarget->UpdateGridSize(drawnVoxel);
  const glm::vec2 grid = m_rayCastTarget->GetGridSize();
  const float medianMargin = static_cast<float>(m_project.GetMedianFilterSize() / 2 + 1);
  if (grid.x <= m_rayCastTarget->GetMaxGridSize() - medianMargin) {
    // Room for the median filter at the box's edges.
    const glm::mat4 box = m_rayCastTarget->GetTransform();
    m_rayCastTarget->SetGridExpansion(true, box);
    m_rayCastTarget->SetTransform(VS::WidenedBox(box, grid.x));
    m_rayCastTarget->SetGridSize(grid + glm::vec2(VS::kProfileGridMargin));
  }
  const glm::mat4 box = m_rayCastTarget->GetTransform();
  const double levelScale = k == 8 ? std::ldexp(1.0, -(height - coarsest)) : 1.0;
  m_disIntervalCount = VS::DistanceIntervals(box, voxelSize, levelScale);
  const glm::vec2 finalGrid = m_rayCastTarget->GetGridSize();
  const int rays = std::max(static_cast<int>(finalGrid.x), 0) * std::max(static_cast<int>(finalGrid.y), 0);
  const int channels = std::clamp(static_cast<int>(m_project.GetChannelCount()), 1, 4);
  glm::vec4 weights(0.0f);
  for (int c = 0; c < channels; ++c) weights[c] = 1.0f / static_cast<float>(channels);
  Set(program, "u_disIntervalCount", m_disIntervalCount);
  Set(program, "u_boxITransform", glm::inverse(box));
  Set(program, "u_objectDimensions", m_placement.box.max - m_placement.box.min);
  Set(program, "u_planeRes", finalGrid);
  Set(program, "u_weights", weights);
  VS::RayProfiles profiles(rays, m_disIntervalCount);
  const std::string failure = DispatchProfileRays(program, entries, useMask, rays, profiles);
  if (!failure.empty()) return failure;
  m_rayCastTarget->SetRayResults(profiles.greySums, profiles.keptCounts, profiles.voxelCounts);
  m_getIntenVsDis = false;
  return {};
}

// Every block adds into the same counters, so a batch is a range of rays
// and each batch runs all blocks again.
std::string OctreeDriver::DispatchProfileRays(NQ::Shader& program, const std::vector<DrawListEntry>& entries,
                                              bool useMask, int rays, VS::RayProfiles& profiles) {
  const uint64_t perRay = 3 * static_cast<uint64_t>(m_disIntervalCount);
  return RunInBatches(
      kProfileBinding, static_cast<uint64_t>(rays), perRay, VS::BlocksPerBuffer(perRay, StatisticsBufferBytes()),
      [&](uint64_t first, uint64_t count) {
        Set(program, "u_firstRay", static_cast<int>(first));
        Set(program, "u_rayCount", static_cast<int>(count));
        for (size_t i = 0; i < entries.size(); ++i) {
          SetUnsigned(program, "u_voxelWeight",
                      VS::ProfileVoxelWeight(m_tree.GetK(), m_tree.GetHeight(), m_tree.LevelOf(entries[i].node)));
          DispatchStatisticsBlock(program, entries[i], static_cast<int>(i), useMask);
        }
      },
      [&](const std::vector<uint32_t>& counters, uint64_t first, uint64_t count) {
        return profiles.Take(counters, static_cast<int>(first), static_cast<int>(count));
      });
}

void OctreeDriver::RunMaskCullPass(NQ::Shader& program, const std::vector<DrawListEntry>& entries) {
  const bool preview = m_renderer->GetMaskPreviewFlag();
  const int channels = std::clamp(static_cast<int>(m_project.GetChannelCount()), 1, 4);
  const RenderSchemes::Render* render = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  // Without a render nothing is hidden, so nothing is culled.
  const auto [low, high] =
      render != nullptr ? render->GetNativeThresholds(channels) : std::make_pair(glm::vec4(0.0f), glm::vec4(1.0f));
  Set(program, "u_nativeThresholdLow", low);
  Set(program, "u_nativeThresholdHigh", high);
  const glm::vec2 single = render != nullptr ? render->GetNativeThreshold(0, false) : glm::vec2(0.0f, 1.0f);
  Set(program, "u_nativeThreshold", glm::clamp(single, 0.0f, 1.0f));
  Set(program, "u_channelCount", channels);
  Set(program, "u_positiveMask", 1.0f);
  Set(program, "u_cullOnly", 1);
  Set(program, "u_cullValue", static_cast<int>(m_maskId));
  Set(program, "u_cullPaint", 1);
  // The program places the block in the mask it writes: the block's own
  // mask block in preview, else the renderer's mask volume, which it reads
  // on the mask unit and writes through the image.
  Set(program, "u_useMask", preview ? 1 : 0);
  VolumeTexture maskVolume = m_renderer->GetMaskVolume();
  if (!preview) glBindImageTexture(kMaskImageUnit, maskVolume.GetTextureID(), 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R16);
  for (size_t i = 0; i < entries.size(); ++i) {
    const DrawListEntry& entry = entries[i];
    if (preview) {
      PrepareMaskBlock(entry.node);
      const VolumeTexture* mask = GetMaskTexture(entry.node);
      if (mask == nullptr || mask->GetTextureID() == 0) continue;
      glBindImageTexture(kMaskImageUnit, mask->GetTextureID(), 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R16);
      m_updatedMaskBlocks.emplace_back(entry.box, entry.node);
    } else {
      maskVolume.Bind(kMaskUnit);
    }
    program.Use();
    DispatchStatisticsBlock(program, entry, static_cast<int>(i), false);
  }
  glActiveTexture(GL_TEXTURE0 + kMaskUnit);
  glBindTexture(GL_TEXTURE_3D, 0);
  glBindImageTexture(kMaskImageUnit, 0, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R16);
  if (preview) HandleUpdatedMaskBlocks(false);
  m_cullMask = false;
}
