// OctreeDriver::Draw: the volume of one project for one eye, block by
// block, nearest first, through the project's DenseVoxelRenderer.
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/octreedriver/raycasttarget.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/rendering/shaderuniforms.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqshader/nqshader.h"

using ShaderUniforms::Set;

namespace {

// Clip planes of the camera copy that the culling frustum is made from. The blocks themselves are
// drawn with the caller's camera.
constexpr float kDrawNear = 0.007f;
constexpr float kDrawFar = 100.0f;
// Blocks this far from the head (world units) are never drawn.
constexpr float kMaxDrawDistance = 7.0f;
// The scene's depth texture stays on this unit from the start of Draw until the volume is
// finished.
constexpr int kOctreeDepthUnit = 4;
constexpr int kOctreeMaskUnit = 6;
// A sibling group's members: up to one tree node's children, on the units
// after the transfer table's.
constexpr size_t kMaxSiblingGroupMembers = 8;
// Eight consecutive units are taken from here on, so nothing else may use them while a sibling
// group is drawn.
constexpr int kFirstMemberUnit = TransferTable::kUnit + 1;
constexpr std::array<int, kMaxSiblingGroupMembers> kMemberUnits = {
    kFirstMemberUnit,     kFirstMemberUnit + 1, kFirstMemberUnit + 2, kFirstMemberUnit + 3,
    kFirstMemberUnit + 4, kFirstMemberUnit + 5, kFirstMemberUnit + 6, kFirstMemberUnit + 7};
// The complete frame reports its progress at most this often, except for the last block, which is
// reported at once.
constexpr auto kProgressInterval = std::chrono::seconds(1);
constexpr auto kSweepPause = std::chrono::milliseconds(2);
// Used when the setting "completeFrameTimeout" is missing or not positive.
constexpr float kDefaultCompleteFrameTimeout = 30.0f;

float CompleteFrameTimeout() {
  const float seconds = ConfigManager::GetFloatVariable("completeFrameTimeout");
  return seconds > 0.0f ? seconds : kDefaultCompleteFrameTimeout;
}

// No schemes or no current render counts as the option being off, so callers need no null checks
// of their own.
bool RenderHasOption(RenderSchemes* schemes, const char* option) {
  const RenderSchemes::Render* render = schemes != nullptr ? schemes->GetCurrentRender() : nullptr;
  return render != nullptr && render->IsOptionEnabled(option);
}

bool RendersEmission(RenderSchemes* schemes) {
  return RenderHasOption(schemes, "EMISSION") || RenderHasOption(schemes, "IMPROVED_EMISSION_MODEL");
}

// Whether the current render's programs leave a pixel as it is once it is
// opaque: not the emitting ones, which add light behind it, nor slices,
// which write their sample whatever lies in front.
bool StopsWhereOpaque(RenderSchemes* schemes) {
  return !RendersEmission(schemes) && !RenderHasOption(schemes, "SLICE");
}

// Whether the current render's program is built with `define` by default
// (its default defines read "-A-B").
bool RenderDefinesByDefault(RenderSchemes* schemes, const std::string& define) {
  const RenderSchemes::Render* render = schemes != nullptr ? schemes->GetCurrentRender() : nullptr;
  if (render == nullptr) return false;
  const std::string& defaults = render->GetDefaultDefines();
  for (size_t start = 0; start < defaults.size();) {
    // Cuts out one define with its leading dash. For "-A-B" the first pass compares "-A" (0 to 2)
    // and the second "-B" (2 to 4), where find fails and std::min turns its result into the
    // string's length. Comparing whole pieces keeps a define from matching a longer one that
    // begins with it.
    const size_t end = std::min(defaults.find('-', start + 1), defaults.size());
    if (defaults.compare(start, end - start, "-" + define) == 0) return true;
    start = end;
  }
  return false;
}

// What each member of a sibling group would set for its own draw (the
// group program's u_member arrays), in the first `count` places.
struct MemberUniforms {
  uint32_t count = 0;
  std::array<glm::mat4, kMaxSiblingGroupMembers> clipToMember{};
  std::array<glm::vec4, kMaxSiblingGroupMembers> halfExtents{};
  // A flat array of kMaxCutPlanes planes per member: plane p of member i is at i * kMaxCutPlanes +
  // p.
  std::array<glm::vec4, kMaxSiblingGroupMembers * DenseVoxelRenderer::kMaxCutPlanes> planes{};
  std::array<glm::vec4, kMaxSiblingGroupMembers> bbMin{};
  std::array<glm::vec4, kMaxSiblingGroupMembers> bbMax{};
  std::array<glm::vec4, kMaxSiblingGroupMembers> boxMin{};
  std::array<glm::vec4, kMaxSiblingGroupMembers> boxMax{};
  std::array<glm::vec4, kMaxSiblingGroupMembers> heads{};
  std::array<glm::vec4, kMaxSiblingGroupMembers> centres{};
  std::array<glm::vec4, kMaxSiblingGroupMembers> jitters{};
  std::array<glm::vec4, kMaxSiblingGroupMembers> outlineBounds{};
};

void UploadMemberUniforms(const NQ::Shader& program, const MemberUniforms& members) {
  const int count = static_cast<int>(members.count);
  // All eight samplers get their units even when the group is smaller, because a sampler that was
  // never set points at unit 0. The other arrays are filled only up to the member count.
  ShaderUniforms::SetArray(program, "u_members[0]", kMemberUnits.data(), static_cast<int>(kMemberUnits.size()));
  Set(program, "u_memberCount", count);
  ShaderUniforms::SetArray(program, "u_memberIWVP[0]", members.clipToMember.data(), count);
  ShaderUniforms::SetArray(program, "u_memberHalfExtents[0]", members.halfExtents.data(), count);
  ShaderUniforms::SetArray(program, "u_memberPlanes[0]", members.planes.data(),
                           count * DenseVoxelRenderer::kMaxCutPlanes);
  ShaderUniforms::SetArray(program, "u_memberBbMin[0]", members.bbMin.data(), count);
  ShaderUniforms::SetArray(program, "u_memberBbMax[0]", members.bbMax.data(), count);
  ShaderUniforms::SetArray(program, "u_memberBoxMin[0]", members.boxMin.data(), count);
  ShaderUniforms::SetArray(program, "u_memberBoxMax[0]", members.boxMax.data(), count);
  ShaderUniforms::SetArray(program, "u_memberHeads[0]", members.heads.data(), count);
  ShaderUniforms::SetArray(program, "u_memberCentres[0]", members.centres.data(), count);
  ShaderUniforms::SetArray(program, "u_memberJitters[0]", members.jitters.data(), count);
  ShaderUniforms::SetArray(program, "u_memberOutlineBounds[0]", members.outlineBounds.data(), count);
}

// Leaves unit 0 active, which the code that follows the calls expects.
void BindUnit(int unit, GLenum target, GLuint texture) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(target, texture);
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace

// The render head gives the position the blocks are ordered from, unless a fake head replaces it;
// the tracked head is what the volume programs receive.
void OctreeDriver::SetHeadPositions(const glm::vec3& renderHead, const glm::vec3& trackedHead) {
  m_renderHead = renderHead;
  m_trackedHead = trackedHead;
}

// Returns a copy made under the lock, so the caller can walk it while the member list is cleared
// or refilled.
std::vector<OctreeDriver::DrawListEntry> OctreeDriver::GetDrawList() {
  std::lock_guard<std::mutex> lock(m_drawListMutex);
  return m_drawList;
}

void OctreeDriver::ClearDrawList() {
  std::lock_guard<std::mutex> lock(m_drawListMutex);
  m_drawList.clear();
}

// Signed distance from the head to the box's surface, scaled from model to world units. With half
// extents of 1 and the head 3 from the centre along x, q is (2, -1, -1) and the result is 2 times
// the scale. With the head at the centre, outside is 0 and inside is -1, so a block around the
// head gets a negative distance and passes every distance limit.
float OctreeDriver::GetBlockDistance(const DrawListEntry& entry) const {
  const glm::vec3 q = glm::abs(m_headModel - entry.box.Centre()) - 0.5f * (entry.box.max - entry.box.min);
  const float outside = glm::length(glm::max(q, glm::vec3(0.0f)));
  const float inside = std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
  return m_placement.scale * (outside + inside);
}

// Must run before the entries are planned: PlanEntries and DrawEntries read the volume blend mode
// to decide how draws are split into waves.
void OctreeDriver::ChooseBlendModes() {
  const bool emission = RendersEmission(m_schemes);
  // The maximum program writes each block's own maximum and the blending
  // keeps the larger; the others read what is in front and write the
  // composite.
  const bool maximum = RenderDefinesByDefault(m_schemes, "MAXIMUM") || RenderHasOption(m_schemes, "MAXPROJECTION");
  m_renderer->SetVolumeBlendMode(maximum ? 1 : 0);
  // Emission adds light without hiding the scene behind it.
  m_renderer->SetBlitBlendMode(emission ? 3 : 4);
}

void OctreeDriver::SetZRange(const NQ::Camera& camera) {
  const glm::mat4 toView = camera.GetViewMatrix() * m_placement.model;
  const glm::vec3& low = m_placement.box.min;
  const glm::vec3& high = m_placement.box.max;
  float largest = -INFINITY;
  float smallest = INFINITY;
  for (int corner = 0; corner < 8; ++corner) {
    const glm::vec3& face = corner < 4 ? low : high;
    const glm::vec4 point((corner & 1) ? -face.x : face.x, (corner & 2) ? -face.y : face.y, face.z, 1.0f);
    const float z = (toView * point).z;
    largest = std::max(largest, z);
    smallest = std::min(smallest, z);
  }
  // View space looks along -z, so the largest z is the nearest point. Both ends are held between
  // -far and -near: with a near plane of 0.1, a z of -0.05 or one behind the eye becomes -0.1.
  auto clampZ = [&camera](float z) {
    return std::min(std::max(z, -camera.GetFar()), -camera.GetNear());
  };
  m_renderer->SetZRange(glm::vec2(clampZ(largest), clampZ(smallest)));
}

// Sets up the state shared by all blocks, then either draws the complete fixed level, waiting for
// it, or draws what is loaded now. Colour map, program, extent and blend modes must be in place
// first, since both the planning and the block draws read them. The mask dilation and statistics
// passes follow once the picture is ended.
void OctreeDriver::Draw(unsigned depthTexture, bool multisampled, const NQ::Camera* camera) {
  // While the patches are shown they stand for the volume.
  if (m_orthogonalPatches || camera == nullptr || m_renderer == nullptr || !IsInitialised()) return;
  BindColorMap();
  PrepareVolumeProgram();
  m_pixelsPerRadian = camera->GetPixelsPerRadian();
  BindUnit(kOctreeDepthUnit, multisampled ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, depthTexture);
  const OctreeBox& volume = m_placement.box;
  m_renderer->SetVolumeExtent(volume.max - volume.min);
  ChooseBlendModes();
  if (RenderHasOption(m_schemes, "ZMAP")) SetZRange(*camera);
  m_renderer->SetWorldTransforms(m_placement.inverseModel, m_placement.model);
  // These planes are in the volume's frame. Each block draw later replaces them with planes
  // shifted into its own frame.
  if (!m_renderer->GetMaskPreviewFlag()) ApplyCutPlanes();
  if (m_renderer->GetMaskEdit().HasRemoteMaskStrokes()) ApplyRemoteMaskStrokes();
  // The collection below starts from an empty list; entries of the previous eye or frame would
  // otherwise be drawn again.
  ClearDrawList();
  const glm::vec3 head = m_useFakeHeadPosition ? m_fakeHeadPosition : m_renderHead;
  m_drawHeadModel = glm::vec3(m_placement.inverseModel * glm::vec4(head, 1.0f));
  // The complete frame must begin rendering before its list is final, because it draws while
  // blocks still arrive. The ordinary frame collects and plans first, so that BeginRender can be
  // given the part of the view the blocks cover.
  if (m_forceHighRes) {
    m_renderer->BeginRender(*camera, multisampled);
    DrawCompleteFrame(*camera);
  } else {
    const std::vector<DrawListEntry> entries = CollectFrameDrawList(*camera);
    m_renderer->BeginRender(*camera, multisampled, glm::ivec2(0), PlanEntries(entries));
    DrawEntries(entries);
  }
  m_renderer->EndRender();
  // Without a volume program DrawBlock returns early, unless the caller passes a program of its
  // own.
  m_volumeProgram = nullptr;
  m_rayMapShown = false;
  BindUnit(kOctreeDepthUnit, GL_TEXTURE_2D, 0);
  BindUnit(TransferTable::kUnit, GL_TEXTURE_2D, 0);
  // Runs after the picture is finished, so a grown mask is seen from the next drawing on.
  RunDilationPass();
  RunStatisticsPass();
}

// The ray map takes precedence over the palette of the current scheme. m_rayMapShown passes the
// choice on to SetBlockUniforms, so this must run before any block is drawn.
void OctreeDriver::BindColorMap() {
  m_rayMapShown = m_rayCastTarget != nullptr && m_rayCastTarget->HasMap();
  if (m_rayMapShown) {
    m_rayCastTarget->UploadMapTexture();
  } else if (m_schemes != nullptr) {
    m_schemes->ApplyCurrentPalette();
  }
}

// Strokes of the other users of a room go into the renderer's dense mask
// volume, the root's voxels deciding what is visible.
void OctreeDriver::ApplyRemoteMaskStrokes() {
  NQ::Shader* program = m_renderer->GetMaskOctreeProgram();
  if (program == nullptr || !program->IsLinked()) return;
  program->Use();
  const RenderSchemes::Render* render = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  if (render != nullptr) {
    const auto [low, high] = render->GetNativeThresholds(static_cast<int>(m_project.GetChannelCount()));
    Set(*program, "u_nativeThresholdLow", low);
    Set(*program, "u_nativeThresholdHigh", high);
  }
  if (!m_textures.empty()) m_textures[0].Bind(0);
  // Draw leaves the cut planes out while the mask preview is on, so they are set here, in the
  // volume's frame, because the strokes are applied to the whole volume and not to a block.
  ApplyCutPlanes();
  m_renderer->ApplyRemoteMaskStrokes(m_placement.box, m_maskRoi);
  if (!m_textures.empty()) m_textures[0].Unbind();
  glActiveTexture(GL_TEXTURE0);
}

// Works on a copy, so the caller's clip planes stay as they are. The model matrix is part of the
// frustum, which lets block boxes be tested in model space without transforming them. The
// projection has to be updated before it is multiplied in, or the frustum would keep the old clip
// planes.
void OctreeDriver::SetUpDrawCamera(const NQ::Camera& camera) {
  m_drawCamera = camera;
  m_drawCamera.SetClipPlanes(kDrawNear, kDrawFar);
  m_drawCamera.UpdateProjectionMatrix();
  m_frustum = ViewFrustum::FromMatrix(m_drawCamera.GetProjectionMatrix() * m_drawCamera.GetViewMatrix() *
                                      m_placement.model);
}

// With the mask preview on, blocks are drawn one by one, because DrawBlock then also edits each
// block's mask.
bool OctreeDriver::DrawsInWaves() const { return m_drawInWaves && !m_renderer->GetMaskPreviewFlag(); }

// Prepares the waves and returns the bounds that enclose all their outlines, or the whole view
// when no waves are used. The results stay in members for DrawEntries, which must be called with
// the same blend mode and mask preview state.
glm::vec4 OctreeDriver::PlanEntries(const std::vector<DrawListEntry>& entries) {
  m_waveGroupProgram = nullptr;
  m_timesWaves = false;
  m_fetchesTarget = false;
  // The time belongs to an earlier frame, so it is recorded under the way that frame was drawn.
  // This has to happen before DrawEntries overwrites m_timedWavesGrouped.
  if (const std::optional<double> milliseconds = m_wavesTimer.TakeResult())
    m_batching.Record(m_timedWavesGrouped, *milliseconds);
  if (!DrawsInWaves()) return DenseVoxelRenderer::kWholeView;
  // A blended program reads nothing of the target: its draws need no copy
  // of it, overlapping or not, and run as one batch.
  const bool blended = m_renderer->GetVolumeBlendMode() != 0;
  // Decided before PlanDrawWaves, because PlanWaveGroups reads m_fetchesTarget to choose between
  // one wave and several.
  m_fetchesTarget = PrepareFetchingProgram(blended);
  m_waveGroupProgram = PlanDrawWaves(entries, CurrentVisibleValues(), blended);
  return UnionOfBounds(m_waveOutlines);
}

// Draws the planned waves in order. The entries argument serves only the one-by-one path; the
// waves use the filtered copies in m_waveEntries.
void OctreeDriver::DrawEntries(const std::vector<DrawListEntry>& entries) {
  if (!DrawsInWaves()) {
    DrawEntriesOneByOne(entries);
    return;
  }
  const bool blended = m_renderer->GetVolumeBlendMode() != 0;
  // The timer is started only when grouping is being measured. If it cannot start, the frame is
  // drawn untimed and the recorded way is left alone.
  const bool timed = m_timesWaves && m_wavesTimer.Start();
  if (timed) m_timedWavesGrouped = m_waveGroupProgram != nullptr;
  for (size_t wave = 0; wave < m_drawWaves.WaveCount(); ++wave) {
    // A fetching program begins its draws in its own manner. Otherwise a wave is begun for each
    // step, except for blended draws, which read nothing of the target and need only the first.
    if (m_fetchesTarget) {
      m_renderer->BeginFetchingDraws(StopsWhereOpaque(m_schemes));
    } else if (!blended || wave == 0) {
      m_renderer->BeginDrawWave();
    }
    // starts holds one more entry than there are waves, and order holds group numbers. With starts
    // of 0, 3, 5 the first wave takes places 0 to 2 of order and the second takes 3 and 4.
    for (uint32_t at = m_drawWaves.starts[wave]; at < m_drawWaves.starts[wave + 1]; ++at) {
      const SiblingGroup& group = m_waveGroups[m_drawWaves.order[at]];
      // The jitter was drawn during planning; taking a new one here would make it depend on the
      // order of the waves.
      m_renderer->SetRayJitter(m_waveJitter[group.first]);
      m_renderer->SetDrawOutline(m_waveOutlines[m_drawWaves.order[at]]);
      if (group.count > 1) {
        DrawSiblingGroup(*m_drawingCamera, group, *m_waveGroupProgram);
      } else {
        const DrawListEntry& entry = m_waveEntries[group.first];
        DrawBlock(*m_drawingCamera, entry.node, entry);
      }
    }
  }
  m_renderer->EndDrawWaves();
  if (timed) m_wavesTimer.Stop();
}

// The plain path, in list order. No block is left out for showing nothing here, so the count of
// skipped blocks is set to 0.
void OctreeDriver::DrawEntriesOneByOne(const std::vector<DrawListEntry>& entries) {
  m_skippedBlocks = 0;
  for (const DrawListEntry& entry : entries) {
    if (GetBlockDistance(entry) >= kMaxDrawDistance) continue;
    if (m_renderer->GetMaskPreviewFlag()) {
      DrawEntryWithMask(entry);
    } else {
      DrawBlock(*m_drawingCamera, entry.node, entry);
    }
  }
}

// Without a current render the default VisibleValues is used.
VisibleValues OctreeDriver::CurrentVisibleValues() const {
  const RenderSchemes::Render* render = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  return render != nullptr ? VisibleValues::OfRender(*render, m_renderer->GetColorMatrix()) : VisibleValues();
}

// The blocks DrawBlock would draw and that show anything, in sibling
// groups with their outlines and, in list order, the ray jitter drawing
// every block one by one would give them, so that the picture depends
// neither on the grouping nor on the blocks left out.
NQ::Shader* OctreeDriver::PlanDrawWaves(const std::vector<DrawListEntry>& entries, const VisibleValues& visible,
                                        bool blended) {
  m_waveEntries.clear();
  m_waveJitter.clear();
  m_waveShownBoxes.clear();
  m_skippedBlocks = 0;
  for (const DrawListEntry& entry : entries) {
    // The same tests that the one-by-one path and DrawBlock make, so both ways take a jitter for
    // the same blocks. Contains comes first, since the node indexes m_blockCells below.
    if (!m_tree.Contains(entry.node) || GetBlockDistance(entry) >= kMaxDrawDistance ||
        !m_frustum.Intersects(entry.box))
      continue;
    // Taken before the visibility test: a hidden block must use up its jitter too, or all blocks
    // after it would get another one.
    const glm::vec2 jitter = m_renderer->NextRayJitter();
    glm::vec3 low(0.0f);
    glm::vec3 high(1.0f);
    if (!visible.ShownPart(m_blockCells[static_cast<size_t>(entry.node)], low, high)) {
      ++m_skippedBlocks;
      continue;
    }
    const glm::vec3 extent = entry.box.Extent();
    m_waveEntries.push_back(entry);
    m_waveJitter.push_back(jitter);
    // low and high are fractions of the block, turned into model space here: a box starting at 4
    // with extent 2 and low 0.25 gives a shown part starting at 4.5.
    m_waveShownBoxes.push_back(OctreeBox{entry.box.min + low * extent, entry.box.min + high * extent});
  }
  NQ::Shader* groupProgram = SiblingGroupProgram(blended);
  if (groupProgram != nullptr) PlanWaveGroups(kMaxSiblingGroupMembers);
  // Without groups both ways draw the same: nothing to choose or time.
  m_timesWaves = groupProgram != nullptr && m_siblingGroupCount > 0 && m_siblingGrouping == SiblingGrouping::Measured;
  // While both ways are being measured, m_batching decides which one this frame uses.
  if (m_timesWaves && !m_batching.NextFrameGrouped()) groupProgram = nullptr;
  // Plans again with one block per group, replacing the groups made above. This also sets
  // m_siblingGroupCount to 0, so m_timesWaves has to be worked out before it.
  if (groupProgram == nullptr) PlanWaveGroups(1);
  return groupProgram;
}

// Fills m_waveGroups and m_waveOutlines in parallel, one outline per group at the same index, then
// spreads them over waves. Calling it again discards the earlier plan. With members at 1 every
// block is its own group.
void OctreeDriver::PlanWaveGroups(uint32_t members) {
  GroupSiblingBlocks(m_waveEntries, m_tree, members, m_waveGroups);
  m_waveOutlines.clear();
  m_siblingGroupCount = 0;
  for (const SiblingGroup& group : m_waveGroups) {
    // A group's members lie next to each other in m_waveEntries from group.first on. Their shown
    // parts are joined into one box that encloses them all, so the outline may cover gaps between
    // them.
    OctreeBox shown = m_waveShownBoxes[group.first];
    for (uint32_t i = 1; i < group.count; ++i) {
      shown.min = glm::min(shown.min, m_waveShownBoxes[group.first + i].min);
      shown.max = glm::max(shown.max, m_waveShownBoxes[group.first + i].max);
    }
    m_waveOutlines.push_back(ShownOutline(shown));
    if (group.count > 1) ++m_siblingGroupCount;
  }
  // A fetching program puts all groups into a single wave; otherwise the outlines determine the
  // waves.
  if (m_fetchesTarget) {
    PutIntoOneWave(m_waveOutlines.size(), m_drawWaves);
  } else {
    GroupIntoDrawWaves(m_waveOutlines, m_drawWaves);
  }
}

// Projects the shown part of a block or group instead of its full box, so fewer pixels are
// covered. The node of -1 is only a filler: BlockOffset reads nothing but the box.
ViewOutline OctreeDriver::ShownOutline(const OctreeBox& shown) const {
  const glm::mat4 world = m_placement.model * glm::translate(glm::mat4(1.0f), BlockOffset(DrawListEntry{shown, -1}));
  return m_renderer->BlockOutline(*m_drawingCamera, world, shown.Extent());
}

// The members' voxels on units of their own and, per member, what its own
// draw would set and the bounds of the outline it would be drawn over, then
// the box marched like a block.
void OctreeDriver::DrawSiblingGroup(const NQ::Camera& camera, const SiblingGroup& group, NQ::Shader& program) {
  SchemeRender* render = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  if (render == nullptr) return;
  MemberUniforms members;
  // Limits the count to what the arrays and texture units can hold.
  members.count = std::min<uint32_t>(group.count, kMaxSiblingGroupMembers);
  const glm::vec3 groupCentre = group.box.Centre();
  for (uint32_t i = 0; i < members.count; ++i) {
    const DrawListEntry& member = m_waveEntries[group.first + i];
    m_textures[static_cast<size_t>(member.node)].Bind(kMemberUnits[i]);
    const glm::vec3 offset = BlockOffset(member);
    // Takes a world position into the model's space first and then into the member's frame,
    // centred on its box. It is used below for the tracked head.
    const glm::mat4 inverseWorld = glm::translate(glm::mat4(1.0f), -offset) * m_placement.inverseModel;
    members.clipToMember[i] =
        DenseVoxelRenderer::ClipToModel(camera, m_placement.model * glm::translate(glm::mat4(1.0f), offset));
    members.halfExtents[i] = glm::vec4(0.5f * (member.box.max - member.box.min), 0.0f);
    // The planes take a detour through the renderer: they are set for this member and read back at
    // once. The renderer is left with the last member's planes, which MarchBox replaces with those
    // of the group's box.
    SetBlockCutPlanes(offset);
    for (int plane = 0; plane < DenseVoxelRenderer::kMaxCutPlanes; ++plane)
      members.planes[i * DenseVoxelRenderer::kMaxCutPlanes + plane] = m_renderer->GetCutPlane(plane);
    members.bbMin[i] = glm::vec4(UnitCubePosition(member.box.min), 0.0f);
    members.bbMax[i] = glm::vec4(UnitCubePosition(member.box.max), 0.0f);
    members.boxMin[i] = glm::vec4(member.box.min, 0.0f);
    members.boxMax[i] = glm::vec4(member.box.max, 0.0f);
    members.heads[i] = glm::vec4(glm::vec3(inverseWorld * glm::vec4(m_trackedHead, 1.0f)), 0.0f);
    // Relative to the group's centre, because the march runs in a frame centred on the group's
    // box.
    members.centres[i] = glm::vec4(member.box.Centre() - groupCentre, 0.0f);
    members.jitters[i] = glm::vec4(m_waveJitter[group.first + i], 0.0f, 0.0f);
    // The bounds of this member alone, since the outline being drawn is that of the whole group.
    members.outlineBounds[i] = ShownOutline(m_waveShownBoxes[group.first + i]).bounds;
  }
  glActiveTexture(GL_TEXTURE0);
  program.Use();
  UploadMemberUniforms(program, members);
  // The group's box has no single node, hence -1; MarchBox uses only the box. Its block uniforms
  // describe the group, while the u_member arrays describe the members.
  MarchBox(camera, DrawListEntry{group.box, -1}, program, render);
  // Every unit is released again, so the voxels do not stay bound for the next draw.
  for (uint32_t i = 0; i < members.count; ++i)
    m_textures[static_cast<size_t>(m_waveEntries[group.first + i].node)].Unbind();
  glActiveTexture(GL_TEXTURE0);
}

// Masks are shown when the display tells masked from unmasked voxels; then
// parents waiting for their children are recomputed first and the block's
// mask is made ready.
void OctreeDriver::DrawEntryWithMask(const DrawListEntry& entry) {
  const bool showsMasks = !m_renderer->GetShowMaskedVoxels() || !m_renderer->GetShowUnmaskedVoxels() ||
                          m_renderer->GetShowMaskLayer();
  if (showsMasks) {
    if (!m_maskBlocksToDownsample.empty()) {
      // Making a set drops duplicates, so a parent that was noted several times is recomputed
      // once. The list is cleared afterwards, which means the first masked block of the frame does
      // this work for all the others.
      DownSampleMaskBlocks(std::set<int64_t>(m_maskBlocksToDownsample.begin(), m_maskBlocksToDownsample.end()));
      m_maskBlocksToDownsample.clear();
    }
    PrepareMaskBlock(entry.node);
  }
  DrawBlock(*m_drawingCamera, entry.node, entry);
  // Released after each block, so that the next one cannot show this block's mask when it has none
  // of its own.
  BindUnit(kOctreeMaskUnit, GL_TEXTURE_3D, 0);
}

// Sets up the frustum and then fills the draw list. With a resolution mode other than 0 it takes
// the blocks of a fixed level and reduces the cache by their IDs; with mode 0 it walks down from
// the root, and only once the root's voxels are loaded. Otherwise the list stays empty and nothing
// is drawn.
std::vector<OctreeDriver::DrawListEntry> OctreeDriver::CollectFrameDrawList(const NQ::Camera& camera) {
  SetUpDrawCamera(camera);
  // Points at the caller's camera and is not owned here, so it may be used only while that camera
  // lives.
  m_drawingCamera = &camera;
  if (m_resolutionMode != 0) {
    std::set<int64_t> ids;
    CollectFixedLevelDrawList(0, m_rootBox, ids);
    ReduceCacheByIDs(ids);
  } else if (m_textures[0].IsValid()) {
    CollectDrawList(0, m_rootBox);
  }
  return GetDrawList();
}

// One sweep over the entries not drawn yet; it stops at a block that has
// not arrived, since the drawing goes front to back.
void OctreeDriver::SweepCompleteFrame(const std::vector<DrawListEntry>& entries) {
  for (const DrawListEntry& entry : entries) {
    // Being in m_highResDrawn means settled, not necessarily drawn: the value is true for a drawn
    // block and false for one beyond the distance limit.
    if (m_highResDrawn.count(entry.node) != 0) continue;
    if (GetBlockDistance(entry) >= kMaxDrawDistance) {
      // Noted as settled without drawing. Left out, the block would keep the count below the
      // expected number and the frame would wait until it timed out.
      m_highResDrawn[entry.node] = false;
      continue;
    }
    // Returns instead of skipping ahead, because a farther block drawn now would be composited in
    // front of this one. The next sweep resumes here.
    if (!m_textures[static_cast<size_t>(entry.node)].IsValid()) return;
    if (m_renderer->GetMaskPreviewFlag()) BindMaskBlock(entry.node);
    DrawBlock(*m_drawingCamera, entry.node, entry);
    m_highResDrawn[entry.node] = true;
  }
}

void OctreeDriver::LogMissingCompleteFrameBlocks(const std::vector<DrawListEntry>& entries, size_t expected) const {
  std::string missing;
  int listed = 0;
  for (const DrawListEntry& entry : entries) {
    if (m_highResDrawn.count(entry.node) != 0) continue;
    // All missing blocks are counted but only 32 are named: with 40 missing, the message lists 32
    // and ends with ", ...".
    if (listed++ < 32) missing += (missing.empty() ? "" : ", ") + std::to_string(entry.node);
  }
  LOG_WARNING("The complete frame gave up after %.0f s without progress: %d of %d blocks drawn; never arrived: %s%s",
              static_cast<double>(CompleteFrameTimeout()),
              static_cast<int>(m_highResDrawn.size()), static_cast<int>(expected),
              missing.empty() ? "(blocks no longer in the list)" : missing.c_str(), listed > 32 ? ", ..." : "");
}

// Every block of the fixed level, however long loading takes, but never
// longer than the setting "completeFrameTimeout" (seconds) without a new
// block: a block that never arrives must not hang the render thread.
void OctreeDriver::DrawCompleteFrame(const NQ::Camera& camera) {
  using Clock = std::chrono::steady_clock;
  m_highResDrawn.clear();
  SetUpDrawCamera(camera);
  m_drawingCamera = &camera;
  // Used for the first list and again after each sweep. It adds to the draw list, so the list must
  // be empty before each call.
  auto collect = [this]() {
    m_roiActive = m_renderer->GetMaskPreviewFlag();
    std::set<int64_t> ids;
    CollectFixedLevelDrawList(0, m_rootBox, ids);
    ReduceCacheByIDs(ids);
  };
  if (m_blockSize != glm::ivec3(0)) collect();
  std::vector<DrawListEntry> entries = GetDrawList();
  // Fixed by the first collection and not adjusted when a later list differs. Without a block size
  // nothing is collected, so this is 0 and the loop is never entered.
  const size_t expected = entries.size();
  const auto timeout = std::chrono::duration<double>(CompleteFrameTimeout());
  Clock::time_point lastProgress = Clock::now();
  // Starts at the clock's epoch, so the first progress is normally reported without waiting for
  // the interval.
  Clock::time_point lastReport = Clock::time_point();
  while (m_highResDrawn.size() < expected) {
    const size_t before = m_highResDrawn.size();
    SweepCompleteFrame(entries);
    const Clock::time_point now = Clock::now();
    if (m_highResDrawn.size() != before) {
      // Any newly settled block restarts the timeout, so a slow but steady load may take as long
      // as it needs.
      lastProgress = now;
      if (now - lastReport >= kProgressInterval || m_highResDrawn.size() == expected) {
        Log(0, "%d blocks drawn for this frame so far; total of %d blocks expected.",
            static_cast<int>(m_highResDrawn.size()), static_cast<int>(expected));
        lastReport = now;
      }
    }
    // Checked before the timeout, so a frame completed by this sweep is not reported as given up.
    if (m_highResDrawn.size() >= expected) break;
    if (now - lastProgress > timeout) {
      LogMissingCompleteFrameBlocks(entries, expected);
      break;
    }
    // Between sweeps the driver is updated with the last view so that loading can go on, and the
    // host's messages are handled because this loop holds up the calling thread.
    Update(m_lastView);
    ClearDrawList();
    if (m_pumpHostMessages) m_pumpHostMessages();
    std::this_thread::sleep_for(kSweepPause);
    collect();
    entries = GetDrawList();
    // Nearest first, measured from the head in model space. SweepCompleteFrame depends on this
    // order, both for compositing and for stopping at the first block that has not arrived.
    std::sort(entries.begin(), entries.end(), [this](const DrawListEntry& a, const DrawListEntry& b) {
      return glm::distance(a.box.Centre(), m_drawHeadModel) < glm::distance(b.box.Centre(), m_drawHeadModel);
    });
  }
  BindUnit(kOctreeMaskUnit, GL_TEXTURE_3D, 0);
  // The mask transform goes back to identity and the mask unit is emptied, so later draws do not
  // inherit the last block's mask.
  m_renderer->SetMaskSampleTransform(glm::mat4(1.0f));
}

// Moves a plane into a frame whose origin is blockOffset and makes its normal unit length. For the
// plane (0, 0, 2, -4) the nearest point is (0, 0, 2); with an offset of (0, 0, 0.5) the result is
// (0, 0, 1, -1.5), so the plane lies 1.5 from the block's centre.
glm::vec4 OctreeDriver::PlaneInBlockFrame(const glm::vec4& plane, const glm::vec3& blockOffset) {
  const glm::vec3 normal(plane);
  const float lengthSquared = glm::dot(normal, normal);
  // An empty slot is all zeros and has no normal. It is passed on unchanged, which also avoids
  // dividing by zero.
  if (lengthSquared == 0.0f) return plane;
  // The plane's point nearest the origin; -d·n alone is that point only for
  // a unit normal.
  const glm::vec3 point = -plane.w * normal / lengthSquared;
  const glm::vec3 unit = normal / std::sqrt(lengthSquared);
  return glm::vec4(unit, -glm::dot(unit, point - blockOffset));
}

// Starts from the stored planes on every call and never from the renderer's, so the shifts of
// successive blocks do not add up. Slots from m_cutPlaneCount on are not touched.
void OctreeDriver::SetBlockCutPlanes(const glm::vec3& blockOffset) {
  const std::vector<glm::vec4> planes = GetCutPlaneList();
  for (int i = 0; i < std::min(m_cutPlaneCount, static_cast<int>(planes.size())); ++i)
    m_renderer->SetCutPlane(i, PlaneInBlockFrame(planes[static_cast<size_t>(i)], blockOffset));
}

glm::vec3 OctreeDriver::UnitCubePosition(const glm::vec3& point) const {
  const OctreeBox& volume = m_placement.box;
  return (point - volume.min) / glm::max(volume.max - volume.min, glm::vec3(1e-20f));
}

// Gives the program the block's box twice, as fractions of the whole volume and in model space.
// Without a ray cast target the ray transform is identity.
void OctreeDriver::SetBlockUniforms(NQ::Shader& program, const DrawListEntry& entry) const {
  Set(program, "u_useHeadClipping", m_useHeadClipping ? 1 : 0);
  Set(program, "u_bbMin", UnitCubePosition(entry.box.min));
  Set(program, "u_bbMax", UnitCubePosition(entry.box.max));
  Set(program, "u_useRayColorMap", m_rayMapShown ? 1 : 0);
  Set(program, "u_bbMinObj", entry.box.min);
  Set(program, "u_bbMaxObj", entry.box.max);
  Set(program, "u_rayTransform", m_rayCastTarget != nullptr ? m_rayCastTarget->GetTransform() : glm::mat4(1.0f));
}

// The block's centre as seen from the volume's centre: in a volume centred on 0, a box from 0 to
// 0.5 has an offset of 0.25 on each axis. All the shifts into and out of a block's frame are built
// from this.
glm::vec3 OctreeDriver::BlockOffset(const DrawListEntry& entry) const {
  return entry.box.Centre() - m_placement.box.Centre();
}

// Draws one block with the given program or, without one, with the volume program of the current
// Draw. A caller's own program gets neither the render's settings nor the block uniforms, since
// MarchBox then receives no render. Nodes outside the tree and boxes outside the frustum are left
// out silently.
void OctreeDriver::DrawBlock(const NQ::Camera& camera, int64_t node, const DrawListEntry& entry,
                             NQ::Shader* program) {
  if (m_renderer == nullptr || !m_tree.Contains(node)) return;
  RenderSchemes::Render* render = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  NQ::Shader* shader = program != nullptr ? program : (render != nullptr ? m_volumeProgram : nullptr);
  if (shader == nullptr || !m_frustum.Intersects(entry.box)) return;
  VolumeTexture& texture = m_textures[static_cast<size_t>(node)];
  texture.Bind(0);
  MarchBox(camera, entry, *shader, program == nullptr ? render : nullptr);
  // The mask is edited after the march while the block's voxels are still bound to unit 0.
  if (!m_ignoreMaskOctree && m_renderer->GetMaskPreviewFlag()) EditMaskBlock(node, entry.box);
  texture.Unbind();
  glActiveTexture(GL_TEXTURE0);
}

// The part shared by single blocks and sibling groups: it moves the renderer into a frame centred
// on the box and hands over what the program needs. The voxel textures must be bound by the caller
// beforehand.
void OctreeDriver::MarchBox(const NQ::Camera& camera, const DrawListEntry& entry, NQ::Shader& shader,
                            SchemeRender* render) {
  const glm::vec3 offset = BlockOffset(entry);
  const glm::mat4 toVolume = glm::translate(glm::mat4(1.0f), offset);
  const glm::mat4 toBlock = glm::translate(glm::mat4(1.0f), -offset);
  SetBlockCutPlanes(offset);
  // The two matrices are inverses of each other: world to block takes off the model first and the
  // offset second, block to world adds them back in the opposite order.
  m_renderer->SetWorldTransforms(toBlock * m_placement.inverseModel, m_placement.model * toVolume);
  m_renderer->SetMapSize(entry.box.max - entry.box.min);
  if (render != nullptr) {
    render->ApplyTo(shader);
    SetBlockUniforms(shader, entry);
  }
  shader.Use();
  Set(shader, "u_WV", camera.GetViewMatrix() * m_placement.model * toVolume);
  m_renderer->BindColorTarget();
  // Comes last, so the cut planes, transforms and size of this box are in place when the renderer
  // binds its uniforms. Moved up, it would meet those of the previous box.
  m_renderer->BindVolumeUniforms(camera, shader, m_trackedHead);
}
