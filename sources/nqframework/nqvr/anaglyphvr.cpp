/*
 * Draws two eyes into one target, kept apart by colour masks. A frame must begin eye 0, then eye
 * 1, then call Present: eye 0 saves the camera pose, and Present restores it along with the full
 * colour mask.
 */
#include "nqframework/nqvr/anaglyphvr.h"

#include <epoxy/gl.h>

#include <glm/gtc/matrix_transform.hpp>

#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqvr/eyepose.h"

namespace NQ {

namespace {
// tan of the half-angle of the anaglyph frustum's height.
constexpr float kAnaglyphHalfAngleTangent = 0.57699645f;
// One degree: how far each eye turns towards the project.
constexpr float kEyeTurn = 0.01745328f;
}  // namespace

AnaglyphVR::AnaglyphVR(Camera* camera) : m_camera(camera) { Log(0, "Creating AnaglyphVR"); }

AnaglyphVR::~AnaglyphVR() { Log(0, "Exiting AnaglyphVR"); }

void AnaglyphVR::BeginEye(int32_t eye, VREyeSetup& setup) {
  m_currentEye = eye;
  setup.width = m_sizes.m_framebufferWidth;
  setup.height = m_sizes.m_framebufferHeight;
  const float turn = eye == 0 ? -kEyeTurn : kEyeTurn;
  const glm::mat4 eyeTurn = glm::rotate(glm::mat4(1.0f), turn, glm::vec3(0.0f, 1.0f, 0.0f));
  const glm::vec3 direction = m_camera != nullptr ? m_camera->GetDirection() : glm::vec3(0.0f, 1.0f, 0.0f);
  // Multiplying on the right turns the eye about its own up axis, whatever the camera's pitch.
  setup.orientation = DesktopEyePose(direction) * eyeTurn;
  // The eyes sit at x = -0.016 and +0.016.
  setup.position = glm::vec3(m_eyeSeparation * (eye == 0 ? -0.5f : 0.5f), 0.0f, 0.0f);
  // At 1600 x 900 the aspect is 1.78 and the side tangents about 1.03; a zero height falls back to
  // 1 instead of dividing by it.
  const float aspect = setup.height != 0 ? static_cast<float>(setup.width) / static_cast<float>(setup.height) : 1.0f;
  setup.leftTan = aspect * kAnaglyphHalfAngleTangent;
  setup.rightTan = aspect * kAnaglyphHalfAngleTangent;
  setup.upTan = kAnaglyphHalfAngleTangent;
  setup.downTan = kAnaglyphHalfAngleTangent;
  // The mask limits colour clears too, so clearing for the right eye keeps the left eye's red.
  glColorMask(eye == 0, eye == 1, eye == 1, GL_TRUE);
  m_eyeTarget.Bind();
  if (eye == 0) SaveCamera();
}

void AnaglyphVR::Present(const ScreenBufferSizes&) {
  BlitToWindow();
  // The last eye's mask is still set; left so, later drawing would lose channels.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (m_camera == nullptr) return;
  m_camera->SetPosition(m_savedPosition);
  m_camera->SetDirection(m_savedDirection);
  m_camera->SetUp(m_savedUp);
}

void AnaglyphVR::SaveCamera() {
  if (m_camera == nullptr) return;
  m_savedPosition = m_camera->GetPosition();
  m_savedDirection = m_camera->GetDirection();
  m_savedUp = m_camera->GetUp();
}

}  // namespace NQ
