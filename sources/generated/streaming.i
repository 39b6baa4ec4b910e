// Octree streaming as hosts reach it: the streaming statistics of a
// project along a camera path and the off-screen picture of a project (as
// the command-line host reports them), and
// the host calls of a voxel project's octree driver (VoxelProject::GetOctree):
// the missing-block poll before key framing, emptying the cache, the
// level-of-detail controls, the cut-plane list, head clipping and the
// orthogonal patches switch, and mask preview with its saving and id
// queries, mask blocks filled from their ancestors (render thread, GL
// context current), and the statistics requests, ready flags and the value
// at a position. Declared before the application's classes so
// that GetOctree answers this proxy.
%{
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "projectrender.h"
#include "streamingreport.h"
%}

// The box helper is the reports' own; hosts pass paths only.
%ignore StreamingReport::FittedBox;
%include "streamingreport.h"
%include "projectrender.h"

// The generator spells 64-bit ids long long; the driver's are int64_t.
%template(Int64List) std::vector<long long>;

%nodefaultctor OctreeDriver;
%nodefaultdtor OctreeDriver;
class OctreeDriver {
 public:
  bool IsInitialised() const;
  int GetCountOfMissingBlock() const;
  bool CanKeyFramingProceed() const;
  void ClearCache();
  void SetFrame(int frame);
  int GetFrame() const;
  void SetResolutionMode(int mode);
  int GetResolutionMode() const;
  bool GetIsLevelFixed() const;
  int GetFixedLevel() const;
  int GetMaxFixedLevel() const;
  void UpdateFixedLevel(int level, bool clamp);
  void SetForceHighRes(bool on);
  bool GetForceHighRes() const;
  int GetCutPlaneCount() const;
  int GetCutplaneIndex() const;
  void SelectCutplaneIndex(int index);
  void NextCutplane();
  void PreviousCutplane();
  void RemoveCutplane(int index);
  void ResetCutplane(bool disableOption = true);
  void SetUseHeadClipping(bool use);
  bool GetUseHeadClipping() const;
  void EnableOrthogonalPatches(bool enable);
  bool GetIsOrthogonalPatchesEnabled() const;
  void ToggleMaskPreviewMode(bool on);
  bool GetIsMaskPreviewEnabled() const;
  void AppendMaskBlock(int frame, int64_t node);
  void SaveUpdatedMaskBlocks();
  bool HasMaskBlocksToSave() const;
  void ClearMaskNodes(bool keepRoot = false, bool keepCachedBlocks = false);
  int GetMaskIDCount();
  uint16_t GetNextUnusedMaskID(uint16_t start);
  float GetMaskedVolumeByID(uint16_t id) const;
  void ResetMaskedVolume();
  void SetMaskID(uint16_t id);
  uint16_t GetMaskID() const;
  void SetIgnoreMaskOctree(bool ignore);
  bool GetIgnoreMaskOctree() const;
  void SetCreateHistogram(bool create, int mode = 0, bool updateMaskMVD = false);
  bool GetCreateHistogram() const;
  int GetHistogramMode() const;
  void ResetHistogram();
  glm::vec4 GetAverageIntensities() const;
  glm::vec4 GetSourceAverages() const;
  float GetPorosity() const;
  void SetIsHistogramReady(bool ready);
  bool GetIsHistogramReady() const;
  void SetCalculateColoc(bool calculate);
  bool GetCalculateColoc() const;
  void SetIsColocReady(bool ready);
  bool GetIsColocReady() const;
  void SetIsIntensityListReady(bool ready);
  bool GetIsIntensityListReady() const;
  void SetCountVolume(bool count);
  bool GetCountVolume() const;
  void SetCullMask(bool cull);
  bool GetCullMask() const;
  void SetGetIntenVsDis(bool get);
  bool GetGetIntenVsDis() const;
  int GetValueAtPosition(int frame, int channel, const glm::vec3& position);
  double GetSampleAtPosition(int frame, int channel, const glm::vec3& position);
};
%extend OctreeDriver {
  void UpSampleMaskBlocks(const std::vector<long long>& nodes) {
    $self->UpSampleMaskBlocks(std::vector<int64_t>(nodes.begin(), nodes.end()));
  }
}
