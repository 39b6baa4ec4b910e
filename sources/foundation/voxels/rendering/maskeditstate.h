#pragma once
// MaskEditState: the one mask edit that waits for the next mask pass of the
// octree driver, kept by the DenseVoxelRenderer (GetMaskEdit): a paint or
// erase stroke, a probe that picks the mask ids under the brush, the removal
// of one id everywhere (clear), the merge of two ids (global edit), a
// dilation request, and the strokes received from the other users of a
// room. Tools set it, the driver's drawing reads it and the renderer's
// mask dispatch applies it (densevoxelrenderermask.cpp).
//
// Remote strokes (StateRecords::MaskStroke, 84 bytes): head = position and
// the radius field (for a merge its low 16 bits are the first id), flags,
// tail = the cube rotation (its last element carries the brush type).
// Flag bits: 0-15 the id (painted, cleared, or the merge's second id),
// 16 edit the current id only, 17 erase, 18 clear, 19 merge, 20 paint
// invisible voxels too, 21 consider cut planes, 22 overwrite painted voxels
// only, 23 flat stroke.
//
// A plain value; render thread only, no locks.
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "foundation/voxels/streaming/drawlistentry.h"
#include "nqframework/nqrecords/staterecordtypes.h"

class MaskEditState {
 public:
  enum ProbeMode { kPickFirst = 0, kPickSecond = 1, kProbeAndDelete = 2 };
  // Which dispatch read the probe back: the block edit (which also logs and
  // requests the global edit) or the dense mask volume's probe.
  enum class ProbeSource { kBlockEdit, kMaskVolume };

  static constexpr uint32_t kFlagIdMask = 0xFFFF;
  static constexpr uint32_t kFlagEditCurrent = 1u << 16;
  static constexpr uint32_t kFlagErase = 1u << 17;
  static constexpr uint32_t kFlagClear = 1u << 18;
  static constexpr uint32_t kFlagMerge = 1u << 19;
  static constexpr uint32_t kFlagPaintInvisible = 1u << 20;
  static constexpr uint32_t kFlagConsiderPlanes = 1u << 21;
  static constexpr uint32_t kFlagEditPainted = 1u << 22;
  static constexpr uint32_t kFlagFlatStroke = 1u << 23;
  static constexpr size_t kProbeCounters = 65536;

  // Each component raised to the next multiple of 4.
  void SetMaskVolumeSize(const glm::ivec3& size);
  const glm::ivec3& GetMaskVolumeSize() const { return m_volumeSize; }

  void SetMaskEditPending(bool pending) { m_pending = pending; }
  bool GetMaskEditPending() const { return m_pending; }
  // Edit pending; the brush type goes into the last element of the cube
  // rotation as the bit pattern of a 32-bit integer.
  void RequestMaskStroke(const glm::vec3& position, float radius, bool erase, int brushType);
  const glm::vec3& GetStrokePosition() const { return m_position; }
  float GetStrokeRadius() const { return m_radius; }
  bool GetErase() const { return m_erase; }
  void SetMaskID(uint16_t id) { m_maskId = id; }
  uint16_t GetMaskID() const { return m_maskId; }
  void SetFlatStroke(bool flat) { m_flatStroke = flat; }
  bool GetFlatStroke() const { return m_flatStroke; }
  void SetCubeRotation(const glm::mat4& rotation) { m_cubeRotation = rotation; }
  const glm::mat4& GetCubeRotation() const { return m_cubeRotation; }
  // Edit pending, and the next edit removes `id` everywhere (0: none).
  void SetClearMaskID(uint16_t id);
  uint16_t GetClearMaskID() const { return m_clearId; }

  void RequestMaskProbe(const glm::vec3& position, float radius, int mode);
  bool IsProbeRequested() const { return m_probe; }
  // (second, first).
  std::pair<uint16_t, uint16_t> GetPickedMaskIDs() const { return {m_second, m_first}; }
  uint16_t GetFirstPickedMaskID() const { return m_first; }
  void ClearPickedMaskIDs() { m_first = m_second = 0; }
  // The id from 1 to 65535 with the largest count, the lowest on a tie; 0
  // when every count is 0.
  static uint16_t FindProbedID(const std::vector<uint32_t>& counts);
  // What a block edit's probe leaves for the proof log to record.
  enum class ProbeOutcome { kNone, kMerge, kDelete };
  // What a probe that found `found` does to the picked ids and the pending
  // edit (the probe flag is cleared). A merge is (second, first), a delete
  // the clear id; the mask volume's probe never records.
  ProbeOutcome ApplyProbeResult(uint16_t found, ProbeSource source);

  // Setting false also zeroes the clear id.
  void SetGlobalEditActive(bool active);
  bool IsGlobalEditActive() const { return m_globalActive; }
  void SetGlobalEditRequested(bool requested) { m_globalRequested = requested; }
  bool IsGlobalEditRequested() const { return m_globalRequested; }
  // (first, second) while a global edit is active, else (0, 0).
  glm::uvec2 GetIdPair() const;

  // True when the pending edit cannot touch the box (model space): every
  // box while a global edit is requested, none while one is active,
  // otherwise the boxes the stroke's reach misses (the radius times
  // sqrt(2) when `roiTransformW` > 0, the brush then being a cube).
  bool IsOutsideEdit(const glm::vec3& boxMin, const glm::vec3& boxMax, float roiTransformW) const;

  void QueueRemoteMaskStroke(const StateRecords::MaskStroke& stroke) { m_remote.push_back(stroke); }
  bool HasRemoteMaskStrokes() const { return !m_remote.empty(); }
  void ClearRemoteMaskStrokes() { m_remote.clear(); }
  // Takes the oldest remote stroke into the edit state (edit pending); the
  // uniform switches it carries are returned through `flags`. False when
  // the queue is empty.
  bool TakeRemoteMaskStroke(uint32_t& flags);
  // The local user's choices a remote stroke overwrites, saved before the
  // strokes are applied and put back afterwards.
  struct LocalChoices {
    uint16_t maskId, first, second, clearId;
    bool globalActive, flatStroke, erase;
  };
  LocalChoices SaveLocalChoices() const;
  void RestoreLocalChoices(const LocalChoices& saved);

  // Dilation: while the state is 1 (and dilation is allowed) every drawing
  // grows the masks of the dilation blocks by one voxel layer into the
  // voxels whose value on the channel lies in the threshold range (stored
  // values normalised to 0..1). The driver refills the blocks each time.
  void SetAllowDilation(bool allow) { m_allowDilation = allow; }
  bool GetAllowDilation() const { return m_allowDilation; }
  // Dilation state 1 with the channel and threshold range.
  void RequestDilation(int channel, const glm::vec2& thresholds);
  int GetDilationState() const { return m_dilationState; }
  void ClearDilationState() { m_dilationState = 0; }
  // The state and the blocks go: nothing of the request is left to run.
  void CancelMaskDilation();
  bool IsDilationRequested() const { return m_allowDilation && m_dilationState == 1; }
  int GetDilationChannel() const { return m_dilationChannel; }
  const glm::vec2& GetDilationThresholds() const { return m_dilationThresholds; }
  void SetDilationBlocks(const std::vector<DrawListEntry>& blocks) { m_dilationBlocks = blocks; }
  const std::vector<DrawListEntry>& GetDilationBlocks() const { return m_dilationBlocks; }

 private:
  glm::ivec3 m_volumeSize{0};
  bool m_pending = false;
  glm::vec3 m_position{0.0f};
  float m_radius = 0.0f;
  bool m_erase = false;
  bool m_flatStroke = false;
  glm::mat4 m_cubeRotation{1.0f};
  uint16_t m_maskId = 1;
  uint16_t m_clearId = 0;
  uint16_t m_first = 0;
  uint16_t m_second = 0;
  bool m_probe = false;
  bool m_pickSecond = false;
  bool m_probeAndDelete = false;
  bool m_globalRequested = false;
  bool m_globalActive = false;
  bool m_allowDilation = false;
  int m_dilationState = 0;
  int m_dilationChannel = 0;
  glm::vec2 m_dilationThresholds{0.0f, 1.0f};
  std::vector<DrawListEntry> m_dilationBlocks;
  std::deque<StateRecords::MaskStroke> m_remote;
};
