#pragma once
// DenseVoxelRenderer: the GPU side of volume rendering that is not a block
// of data. It owns the programs of the ray-marching frame (voxel blit,
// depth blit), the off-screen colour target every block of a view is
// marched into and the float depth target holding the scene's depth as a
// distance along each ray, the screen grid all full-view passes draw
// (warped when foveated), and the uniform state a block's march needs
// (transforms, ten cut-plane slots, mask display switches).
//
// Calling order of a view: set the per-frame state, BeginRender, then per
// block bind its textures, BindColorTarget and BindVolumeUniforms (which
// draws the block), then EndRender, which composites the colour target onto
// the framebuffer that was bound at BeginRender. Slices use
// BeginOffscreenRender / EndOffscreenRender around their draws. Both pairs
// restore the framebuffer binding, viewport, depth mask and depth function
// they found.
//
// Texture units while marching: 0 the block's voxels, 2 noise, 3 the colour
// target, or within a wave the snapshot of it the wave began with (read
// back for front-to-back compositing across blocks, unless the programs
// fetch it from the framebuffer), 4 the
// depth target, 5 the colour map, 6 the mask volume, 7 the mask colours,
// 8 the transfer table (TransferTable::kUnit).
//
// One per voxel project, owned by it. Thread: render thread only, with the
// GL context current (construction and destruction included); no locks.
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/maskproofing/maskprooflogger.h"
#include "foundation/voxels/rendering/viewoutline.h"
#include "foundation/voxels/rendering/maskeditstate.h"
#include "foundation/voxels/streaming/octreebox.h"
#include "foundation/voxels/rendering/transfertable.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "nqframework/nqtexture/nqtexture.h"

namespace NQ {
class Camera;
class FBO;
class FloatFBO;
class Shader;
}  // namespace NQ

class DenseVoxelRenderer {
 public:
  static constexpr int kMaxCutPlanes = 10;
  static constexpr int kGridColumns = 100;
  static constexpr int kGridRows = 100;
  static constexpr float kFoveatedWarp = 4.0f;
  // Slot 0 before any plane: a plane far enough away to cut nothing.
  static inline const glm::vec4 kNeutralCutPlane{0.0f, 0.0f, -1.0f, 1000000.0f};

  DenseVoxelRenderer();
  ~DenseVoxelRenderer();
  DenseVoxelRenderer(const DenseVoxelRenderer&) = delete;
  DenseVoxelRenderer& operator=(const DenseVoxelRenderer&) = delete;

  // Builds the programs, the 512 x 512 targets and the grid buffers.
  void InitShaders(int columns, int rows);

  // The whole view in normalised device coordinates (x0, y0, x1, y1).
  static inline const glm::vec4 kWholeView{-1.0f, -1.0f, 1.0f, 1.0f};

  // Saves GL state, sizes both targets to the render size, writes the depth
  // target from the scene depth the caller bound on unit 4 (a multisampled
  // texture when `multisampledDepth`), binds the colour target cleared.
  // `covered` (normalised device coordinates x0, y0, x1, y1) must hold the
  // outline of every draw of the view: the depth target is written and the
  // targets are cleared inside it only, since the blocks of a view often
  // cover a small part of it; outside it they keep what earlier views left,
  // which nothing of this view reads or shows.
  void BeginRender(const NQ::Camera& camera, bool multisampledDepth, glm::ivec2 sizeOverride = glm::ivec2(0),
                   const glm::vec4& covered = kWholeView);
  // Sets the marching uniforms on `program` (made current by the caller)
  // and draws the screen grid with it. `headPosition` is in world space.
  // Unless foveated, only the block's outline on the view is drawn (a
  // polygon instead of the grid, which there is the same mapping).
  void BindVolumeUniforms(const NQ::Camera& camera, NQ::Shader& program, const glm::vec3& headPosition);
  void BindColorTarget();
  // The pixels a block drawn with `world` (block model to world) and map
  // size `mapSize` covers on the view of `camera`: its outline, or the whole
  // view while foveated (the warped grid is drawn for every block).
  ViewOutline BlockOutline(const NQ::Camera& camera, const glm::mat4& world, const glm::vec3& mapSize) const;
  // Clip space of `camera` to the model space of a block drawn with `world`
  // (u_IWVP of its march).
  static glm::mat4 ClipToModel(const NQ::Camera& camera, const glm::mat4& world);
  // Each draw normally waits for the draws before it (it reads what they
  // left in the colour target). From BeginDrawWave to the next BeginDrawWave
  // or EndDrawWaves, the draws wait only for those before the wave: the
  // caller promises that their outlines do not overlap, so they read and
  // write disjoint pixels and a rasteriser may run them together. They read
  // a copy of the colour target taken as the wave begins (what the target
  // holds at every pixel they read), not the target they write. A program
  // that reads nothing of the target (the maximum, blended by the volume
  // blend mode 1) may draw the whole view as one wave, overlaps and all.
  void BeginDrawWave();
  // Where the GL lets a program read its own pixel of the target it writes,
  // in the order of the draws (framebuffer fetch), the programs built to
  // read what is in front that way need neither the barrier nor a
  // snapshot: from BeginFetchingDraws to EndDrawWaves the draws are one
  // batch, overlaps and all, each pixel's draws composited in draw order.
  bool CanFetchColorTarget() const { return m_canFetchColorTarget; }
  // With `markOpaque` (for programs that leave a pixel as it is once it is
  // opaque: not the emitting ones nor slices) each draw is followed by a
  // mark, in the target's depth, of the pixels of its outline it left
  // opaque, and the draws are depth tested against the marks before their
  // program runs: a software rasteriser runs every statement of a program
  // for a fragment that only reads the target and discards.
  void BeginFetchingDraws(bool markOpaque);
  void EndDrawWaves();
  // The ray start jitter of a draw (u_noise_vec2) is drawn afresh for each
  // draw; SetRayJitter fixes it for the next draw only, so that a caller
  // drawing blocks out of list order can give each the jitter of its place
  // in the list (NextRayJitter, taken in list order).
  glm::vec2 NextRayJitter();
  void SetRayJitter(const glm::vec2& jitter) { m_fixedJitter = jitter; m_hasFixedJitter = true; }
  // The next draw covers `outline` instead of its box's outline: a caller
  // that knows the part of the box whose voxels can show anything may draw
  // only there, the march staying that of the whole box.
  void SetDrawOutline(const ViewOutline& outline) { m_fixedOutline = outline; m_hasFixedOutline = true; }
  void EndRender();
  void BeginOffscreenRender(glm::ivec2 sizeOverride);
  void EndOffscreenRender();
  NQ::FBO* GetColorTarget() { return m_colorTarget.get(); }
  // The rect (normalised device coordinates x0, y0, x1, y1) holding the
  // outlines the current or last view's blocks were drawn in, which the
  // composite covers; empty (x0 >= x1) before any.
  const glm::vec4& GetDrawnRect() const { return m_drawnRect; }
  NQ::FloatFBO* GetDepthTarget() { return m_depthTarget.get(); }
  // Why the last view began (BeginRender, and the waves of its view) holds
  // none of its blocks: the GL refused the images of the targets at the
  // view's size ("the volume's render targets of 800 x 600 pixels could not
  // be made"). "" when it made them.
  std::string GetTargetFailure() const;

  // Blend modes: 0 off; 1 max (one, one); 2 add (one, one); 3 alpha
  // (source alpha, one minus source alpha); 4 premultiplied (one, one minus
  // source alpha); any other value changes nothing.
  static void SetBlendMode(int mode);
  void SetVolumeBlendMode(int mode) { m_volumeBlendMode = mode; }
  void SetBlitBlendMode(int mode) { m_blitBlendMode = mode; }
  int GetVolumeBlendMode() const { return m_volumeBlendMode; }
  int GetBlitBlendMode() const { return m_blitBlendMode; }
  // Foveated: a square of the setting "voxel_render_target_size" (held
  // within 64 to 4096); else the override when either component is
  // non-zero; else the viewport.
  static glm::ivec2 ComputeRenderSize(bool foveated, int foveatedSide, glm::ivec2 sizeOverride,
                                      glm::ivec2 viewport);

  void SetFoveated(bool foveated) { m_foveated = foveated; }
  bool GetFoveated() const { return m_foveated; }
  // Half of it is u_map: the block's half extent in model units.
  void SetMapSize(const glm::vec3& size) { m_mapSize = size; }
  void SetVolumeExtent(const glm::vec3& extent) { m_volumeExtent = extent; }
  const glm::vec3& GetVolumeExtent() const { return m_volumeExtent; }
  void SetVoxelSize(const glm::vec3& size) { m_voxelSize = size; }
  void SetZRange(const glm::vec2& range) { m_zRange = range; }
  const glm::vec2& GetZRange() const { return m_zRange; }
  // IW, W: model to world of the block (or volume) being drawn and back.
  void SetWorldTransforms(const glm::mat4& inverseWorld, const glm::mat4& world);
  const glm::mat4& GetWorldTransform() const { return m_world; }
  void SetColorMatrix(const glm::mat4& matrix) { m_colorMatrix = matrix; }
  const glm::mat4& GetColorMatrix() const { return m_colorMatrix; }
  void SetMaskSampleTransform(const glm::mat4& transform) { m_maskSampleTransform = transform; }
  const glm::mat4& GetMaskSampleTransform() const { return m_maskSampleTransform; }
  // With `identity` both become the identity; otherwise the ROI transform
  // maps the unit cube onto [min, max].
  void SetRoiTransform(const glm::vec3& min, const glm::vec3& max, bool identity);
  const glm::mat4& GetRoiInverseTransform() const { return m_roiInverse; }
  const glm::mat4& GetRoiTransform() const { return m_roi; }
  void SetCubeRotation(const glm::mat4& rotation) { m_cubeRotation = rotation; }

  // Index above 9 ignored. Setting a slot at or above the count raises the
  // count to index + 1; a zero plane below the count lowers it by one.
  void SetCutPlane(int index, const glm::vec4& plane);
  void ClearCutPlanes() { m_cutPlaneCount = 0; }
  int GetCutPlaneCount() const { return m_cutPlaneCount; }
  const glm::vec4& GetCutPlane(int index) const { return m_cutPlanes[static_cast<size_t>(index)]; }

  void SetShowMaskedVoxels(bool show) { m_showMaskedVoxels = show; }
  void SetShowInvisiblyMaskedVoxels(bool show) { m_showInvisiblyMaskedVoxels = show; }
  void SetShowUnmaskedVoxels(bool show) { m_showUnmaskedVoxels = show; }
  void SetShowMaskLayer(bool show) { m_showMaskLayer = show; }
  bool GetShowMaskedVoxels() const { return m_showMaskedVoxels; }
  bool GetShowInvisiblyMaskedVoxels() const { return m_showInvisiblyMaskedVoxels; }
  bool GetShowUnmaskedVoxels() const { return m_showUnmaskedVoxels; }
  bool GetShowMaskLayer() const { return m_showMaskLayer; }
  // Whether the ROI box limits what the mask tools reach, and whether the
  // volume holds a mask to show: flags the ROI manager keeps on the
  // renderer for the mask passes.
  void SetRoiActive(bool active) { m_roiActive = active; }
  bool GetRoiActive() const { return m_roiActive; }
  void SetMaskActive(bool active) { m_maskActive = active; }
  bool GetMaskActive() const { return m_maskActive; }
  void SetMaskPreviewFlag(bool preview) { m_maskPreview = preview; }
  bool GetMaskPreviewFlag() const { return m_maskPreview; }
  void SetMaskColorTexture(const NQ::TexturePtr& texture) { m_maskColors = texture; }
  // Texel (id & 255, (id >> 8) & 255) of the mask colour texture := rgba
  // (bytes R, G, B, A from the low byte up).
  void SetMaskColor(uint32_t maskId, uint32_t rgba);

  // The generator of u_noise_vec2 (the ray start jitter); tests seed it.
  void SeedNoise(uint32_t seed) { m_noise.seed(seed); }

  // Mask editing (densevoxelrenderermask.cpp). Boxes are model space; the
  // caller binds the mask image on image unit 0 (GL_R16UI) before a
  // dispatch, which covers the mask volume size in 4 x 4 x 4 groups.
  MaskEditState& GetMaskEdit() { return m_maskEdit; }
  const MaskEditState& GetMaskEdit() const { return m_maskEdit; }
  // The log of the user's mask proofreading session, which the ROI menu
  // runs and the mask editor reports merges and deletions to.
  MaskProofLogger& GetMaskProofLogger() { return m_maskProofLogger; }
  // The program "MaskOctree.cs" (shader manager's), compiled on first use.
  NQ::Shader* GetMaskOctreeProgram();
  // Without `keepExisting` a zeroed raster of the mask volume size replaces
  // the mask raster; then the raster goes into the mask volume (unit 6,
  // nearest filtering, unbound).
  void CreateMaskVolume(bool keepExisting);
  VolumeTexture GetMaskVolume() const { return m_maskVolume; }
  const Raster& GetMaskRaster() const { return m_maskRaster; }
  // A mask filled elsewhere (a 16-bit raster of the mask volume size);
  // CreateMaskVolume(true) then shows it.
  void SetMaskRaster(const Raster& raster) { m_maskRaster = raster; }
  // One dispatch of the pending edit over the block; true when a probe was
  // read back (and its outcome applied).
  bool DispatchMaskEdit(const OctreeBox& block, const OctreeBox& volume, const OctreeBox& roi);
  // The probe on the mask volume; nothing unless a probe is requested.
  void ProbeMaskIDs(const OctreeBox& block, const OctreeBox& volume, const OctreeBox& roi);
  // Applies every queued remote stroke to the mask volume, keeping the
  // local user's choices.
  void ApplyRemoteMaskStrokes(const OctreeBox& volume, const OctreeBox& roi);

  // Mask dilation: the request the octree driver's dilation pass serves
  // (MaskEditState). The blocks are copied.
  void SetAllowDilation(bool allow) { m_maskEdit.SetAllowDilation(allow); }
  void RequestDilation(int channel, const glm::vec2& thresholds) { m_maskEdit.RequestDilation(channel, thresholds); }
  int GetDilationState() const { return m_maskEdit.GetDilationState(); }
  void ClearDilationState() { m_maskEdit.ClearDilationState(); }
  void SetDilationBlocks(const std::vector<DrawListEntry>& blocks) { m_maskEdit.SetDilationBlocks(blocks); }
  void CancelMaskDilation() { m_maskEdit.CancelMaskDilation(); }

  // The compute programs of the statistics passes, the mask cull and the
  // mask dilation, made by InitShaders from "shaders/<name>.cs" and
  // released with the renderer. kMeshMask is the mesh program, the mesh
  // preparation entry of "shaders/Mask.cs" (its MESH_PREPARATION define).
  enum class ComputeProgram { kMask, kCount, kHistogram, kColocal, kIntenVsDis, kDilate, kMeshMask };
  static constexpr size_t kComputeProgramCount = 7;
  static const char* ComputeProgramName(ComputeProgram program);
  // Null before InitShaders; a program that failed to build is not linked.
  NQ::Shader* GetComputeProgram(ComputeProgram program) const;

  // The table the single-channel marching programs classify samples with;
  // the octree driver keeps it current for the render it draws with.
  TransferTable& GetTransferTable() { return m_transferTable; }

  NQ::Shader* GetVoxelBlitProgram() const { return m_voxelBlit; }
  NQ::Shader* GetDepthBlitProgram() const { return m_depthBlit; }
  NQ::Shader* GetDepthBlitMSProgram() const { return m_depthBlitMS; }
  int GetGridIndexCount() const { return m_gridIndexCount; }

 private:
  struct SavedState {
    int32_t framebuffer = 0;
    std::array<int32_t, 4> viewport{};
    uint8_t depthMask = 1;
    int32_t depthFunc = 0;
    float depthClear = 1.0f;
    bool sRGB = false;
  };

  SavedState SaveState() const;
  // Clears the bound target's `buffers` inside the covered pixels only.
  void ClearCovered(uint32_t buffers) const;
  void RestoreTarget(const SavedState& saved) const;
  void RestoreDepthState(const SavedState& saved) const;
  glm::ivec2 RenderSize() const;
  void PrepareColorTarget(glm::ivec2 size);
  // Sizes the wave snapshot to the colour target and clears it, once per view.
  void ClearWaveSnapshot(glm::ivec2 size);
  // Copies what the last wave drew from the colour target into the wave
  // snapshot.
  void CopyLastWaveIntoSnapshot(glm::ivec2 size);
  void WriteDepthTarget(const NQ::Camera& camera, bool multisampledDepth, glm::ivec2 size);
  void DrawGrid(const NQ::Shader& program) const;
  void DrawView(const NQ::Shader& program, const ViewOutline& outline) const;
  void DrawPolygon(const NQ::Shader& program, const ViewOutline& outline) const;
  // Marks in the colour target's depth the pixels of `outline` that are
  // opaque (BeginFetchingDraws).
  void MarkOpaque(const ViewOutline& outline) const;
  void SetMarchingUniforms(const NQ::Camera& camera, const NQ::Shader& program, const glm::vec3& headPosition);
  void SetMaskPassUniforms(const NQ::Shader& program, const OctreeBox& block, const OctreeBox& volume,
                           const OctreeBox& roi, bool withClear) const;
  uint16_t RunMaskPass(bool probe);

  void BuildComputePrograms();

  std::array<std::unique_ptr<NQ::Shader>, kComputeProgramCount> m_computePrograms;
  NQ::Shader* m_voxelBlit = nullptr;    // shader manager's
  NQ::Shader* m_depthBlit = nullptr;    // shader manager's
  NQ::Shader* m_depthBlitMS = nullptr;  // shader manager's
  NQ::Shader* m_opaqueMark = nullptr;   // shader manager's; where the GL can fetch the target
  std::unique_ptr<NQ::FBO> m_colorTarget;
  // The colour target as the current wave found it; the wave's draws read
  // it in place of the target they write. A rasteriser must finish every
  // draw that writes a texture before a draw may read it, so reading the
  // target itself would end each draw before the next began; the snapshot
  // is written once per wave. Within a wave it is what the target holds
  // wherever a draw reads, since the wave's outlines are disjoint.
  std::unique_ptr<NQ::FBO> m_waveSnapshot;
  bool m_waveSnapshotCleared = false;  // since the current view began
  // The outlines drawn since the snapshot was last brought up to date (by a
  // wave or by a draw outside the waves), which the next wave's copy brings
  // into the snapshot. Kept from view to view so that its buffer is reused.
  std::vector<ViewOutline> m_waveDrawn;
  std::unique_ptr<NQ::FloatFBO> m_depthTarget;
  NQ::TexturePtr m_maskColors;
  // Warped vertices, indices, plain vertices.
  std::array<uint32_t, 3> m_gridBuffers{};
  int m_gridIndexCount = 0;
  // The corners (grid layout) of the polygon an unwarped pass draws.
  uint32_t m_outlineBuffer = 0;
  // Union of the bounds of the outlines the blocks of the current view were
  // drawn in
  // (normalised device coordinates x0, y0, x1, y1; empty when x0 >= x1):
  // the colour target holds nothing outside it.
  glm::vec4 m_drawnRect{1.0f, 1.0f, -1.0f, -1.0f};
  // The pixels of the current view's `covered` (x, y, width, height).
  glm::ivec4 m_coveredPixels{0};
  glm::ivec2 m_unmadeTargetSize{0};
  int m_columns = 0;
  int m_rows = 0;
  SavedState m_saved;

  bool m_foveated = false;
  int m_volumeBlendMode = 0;
  int m_blitBlendMode = 4;
  glm::vec3 m_mapSize{0.0f};
  glm::vec3 m_volumeExtent{0.0f};
  glm::vec3 m_voxelSize{1.0f};
  glm::vec2 m_zRange{0.0f};
  glm::mat4 m_world{1.0f};
  glm::mat4 m_inverseWorld{1.0f};
  glm::mat4 m_colorMatrix{1.0f};
  glm::mat4 m_roi{1.0f};
  glm::mat4 m_roiInverse{1.0f};
  glm::mat4 m_maskSampleTransform{1.0f};
  glm::mat4 m_cubeRotation{1.0f};
  std::array<glm::vec4, kMaxCutPlanes> m_cutPlanes{};
  int m_cutPlaneCount = 0;
  bool m_distanceFade = false;
  bool m_showMaskedVoxels = true;
  bool m_showInvisiblyMaskedVoxels = true;
  bool m_showUnmaskedVoxels = true;
  bool m_showMaskLayer = true;
  bool m_maskPreview = false;
  bool m_roiActive = false;
  bool m_maskActive = false;
  std::mt19937 m_noise;
  glm::vec2 m_fixedJitter{0.0f};
  bool m_hasFixedJitter = false;
  ViewOutline m_fixedOutline;
  bool m_hasFixedOutline = false;
  bool m_inDrawWave = false;
  bool m_canFetchColorTarget = false;
  bool m_marksOpaque = false;  // from BeginFetchingDraws to EndDrawWaves

  MaskEditState m_maskEdit;
  MaskProofLogger m_maskProofLogger;
  TransferTable m_transferTable;
  NQ::Shader* m_maskOctree = nullptr;  // shader manager's
  VolumeTexture m_maskVolume;
  Raster m_maskRaster;
};
