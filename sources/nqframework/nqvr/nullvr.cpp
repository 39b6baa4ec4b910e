/*
 * Gives the desktop a single fixed eye: BeginEye fills in the view and binds the inherited target,
 * and either form of EndEye copies it to the window.
 */
#include "nqframework/nqvr/nullvr.h"

#include "nqframework/nqbase/nqlog.h"

namespace NQ {

namespace {
constexpr float kHalfAngleTangent = 0.83849674f;
}

NullVR::NullVR() { Log(0, "Creating NullVR"); }

NullVR::~NullVR() { Log(0, "Exiting NullVR"); }

void NullVR::BeginEye(int32_t, VREyeSetup& setup) {
  setup.width = m_sizes.m_framebufferWidth;
  setup.height = m_sizes.m_framebufferHeight;
  setup.orientation = glm::mat4(1.0f);
  setup.position = glm::vec3(0.0f);
  // At 1920 by 1080 the side tangents are 1.778 * 0.83849674, about 1.491; a zero height falls
  // back to an aspect of 1.
  const float aspect = setup.height != 0 ? static_cast<float>(setup.width) / static_cast<float>(setup.height) : 1.0f;
  setup.leftTan = aspect * kHalfAngleTangent;
  setup.rightTan = aspect * kHalfAngleTangent;
  setup.upTan = kHalfAngleTangent;
  setup.downTan = kHalfAngleTangent;
  m_eyeTarget.Bind();
}

void NullVR::EndEye(int32_t) { BlitToWindow(); }

void NullVR::EndEyeMultisampled(int32_t, int32_t) { BlitToWindow(); }

}  // namespace NQ
