// Octree streaming as hosts reach it: the streaming statistics of a
// project along a camera path (as the command-line host reports them), and
// the host calls of a voxel project's octree driver (VoxelProject::GetOctree):
// the missing-block poll before key framing, emptying the cache, and the
// level-of-detail controls. Declared before the application's classes so
// that GetOctree answers this proxy.
%{
#include "foundation/voxels/octreedriver.h"
#include "streamingreport.h"
%}

%include "streamingreport.h"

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
};
