#pragma once
// NQ::NullVR: the plain desktop view. One eye the size of the window, drawn
// into the eye target and copied to the window when the eye ends; Present
// adds nothing. The VR selector uses it whenever no headset is in use.
//
// Thread: render thread, with the GL context current.
#include "nqframework/nqvr/desktopvr.h"

namespace NQ {

class NullVR : public DesktopVR {
 public:
  NullVR();
  ~NullVR() override;

  // The window's size, identity orientation, no offset, and a 60-degree
  // (vertical, 0.83849674 per half) frustum widened by the aspect.
  void BeginEye(int32_t eye, VREyeSetup& setup) override;
  void EndEye(int32_t eye) override;
  void EndEyeMultisampled(int32_t eye, int32_t samples) override;
  int32_t GetEyeCount() override { return 1; }
  void Present(const ScreenBufferSizes&) override {}
  float GetEyeSeparation() override { return 0.032f; }
};

}  // namespace NQ
