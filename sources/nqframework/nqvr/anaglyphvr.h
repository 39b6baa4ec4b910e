#pragma once
// NQ::AnaglyphVR: red/cyan stereo in the desktop window. Both eyes draw
// into the same eye target, the left eye writing only red and the right eye
// only green and blue, each turned 1 degree inwards;
// Present copies the target to the window once per frame and gives the
// camera back the pose it had before the left eye moved it.
//
// Thread: render thread, with the GL context current.
#include <glm/vec3.hpp>

#include "nqframework/nqvr/desktopvr.h"

namespace NQ {

class Camera;

class AnaglyphVR : public DesktopVR {
 public:
  // The eyes follow `camera` (not owned; it must outlive the back end);
  // without one they look along +y and nothing is restored. The eyes stay
  // 0.032 apart: projects carry no placement yet to aim at.
  explicit AnaglyphVR(Camera* camera);
  ~AnaglyphVR() override;

  void BeginEye(int32_t eye, VREyeSetup& setup) override;
  void EndEye(int32_t) override {}
  void EndEyeMultisampled(int32_t, int32_t) override {}
  int32_t GetEyeCount() override { return 2; }
  void Present(const ScreenBufferSizes& sizes) override;
  float GetEyeSeparation() override { return m_eyeSeparation; }

 private:
  void SaveCamera();

  Camera* m_camera;
  float m_eyeSeparation = 0.032f;
  glm::vec3 m_savedDirection{0.0f};
  glm::vec3 m_savedUp{0.0f};
  glm::vec3 m_savedPosition{0.0f};
};

}  // namespace NQ
