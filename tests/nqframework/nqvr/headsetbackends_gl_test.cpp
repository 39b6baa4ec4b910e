// The headset back ends with a GL context over their stand-in runtimes: the
// OpenVR back end's resolve, submit and window blits, stereo images of a
// scripted head pose, and the Oculus back end's swap chains, mirror and
// frame submission.
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "configsettings/configmanager.h"
#include "nqframework/nqvr/oculusvr/oculusvr.h"
#include "nqframework/nqvr/trackingtoengine.h"
#include "nqframework/nqvr/vivevr/vivevr.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/listenerrecorder.h"
#include "support/logcapture.h"
#include "support/standinoculus.h"
#include "support/standinopenvr.h"
#include "support/userfolders.h"

namespace {

using testing_support::GLPixels;
using testing_support::Rgba;

constexpr Rgba kPureRed{255, 0, 0, 255};
constexpr Rgba kPureGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

class HeadsetBackEndsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    ConfigManager::Init();
    // A smoothing of 1 takes each pose whole, so the scripted poses can be compared exactly.
    ConfigManager::SetFloatVariable("controllerSmoothing", 1.0f);
  }

  // Clears rows [y0, y1) of the bound framebuffer.
  static void ClearRows(int width, int y0, int y1, const Rgba& colour) {
    // glClear is limited by the scissor box, and so are blits to a framebuffer; the test is
    // switched off again below so that Present can fill the whole window.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, y0, width, y1 - y0);
    glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
};

// Draws a thin vertical bar at a tracking-space point, seen by an eye as
// the back end set it up, and returns the bar's column (centroid of its
// red pixels along the middle row of the resolved image).
float BarColumn(NQ::ViveVR& backend, int32_t eye, const glm::vec3& trackingCentre, const glm::vec3& trackingRight) {
  NQ::VREyeSetup setup;
  backend.BeginEye(eye, setup);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const float nearPlane = 0.05f;
  // glm::frustum wants the edges on the near plane, so each tangent is multiplied by the near
  // distance: a tangent of 1 gives 1 * 0.05 = 0.05. Left and down are given as positive sizes and
  // need the minus sign.
  const glm::mat4 projection = glm::frustum(-setup.leftTan * nearPlane, setup.rightTan * nearPlane,
                                            -setup.downTan * nearPlane, setup.upTan * nearPlane, nearPlane, 10.0f);
  glm::mat4 eyeToEngine = setup.orientation;
  // Orientation and position together take eye space to engine space; the view matrix is the
  // inverse of that.
  eyeToEngine[3] = glm::vec4(setup.position, 1.0f);
  const glm::mat4 view = glm::inverse(eyeToEngine);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(glm::value_ptr(projection));
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(glm::value_ptr(view));
  const glm::vec3 up(0.0f, 0.05f, 0.0f);
  // This is half the bar's width. A width of 0.01 seen from 0.5 away covers 0.02 of the tangent
  // span of 2, or about 2.6 of the 256 columns, enough not to fall between pixels.
  const glm::vec3 side = trackingRight * 0.005f;
  glColor3f(1.0f, 0.0f, 0.0f);
  glBegin(GL_QUADS);
  for (const glm::vec3& corner : {trackingCentre - side - up, trackingCentre + side - up, trackingCentre + side + up,
                                  trackingCentre - side + up}) {
    // The corners are given in tracking space but the eye pose is in engine space, so they are
    // converted before drawing.
    glVertex3fv(glm::value_ptr(glm::vec3(NQ::TrackingToEngine() * glm::vec4(corner, 1.0f))));
  }
  glEnd();
  // The resolve texture read below gets its image here, so reading it before EndEye would miss the
  // bar.
  backend.EndEye(eye);

  const GLPixels image = GLPixels::OfTexture(backend.GetResolveTexture(eye), setup.width, setup.height);
  float sum = 0.0f;
  float weight = 0.0f;
  for (int x = 0; x < image.Width(); ++x) {
    const float red = image.At(x, image.Height() / 2)[0];
    sum += red * static_cast<float>(x);
    weight += red;
  }
  // The half moves the result from column index to column centre: equal red in columns 127 and 128
  // gives 127.5 + 0.5 = 128, the middle of 256. With no red at all, -1 tells the caller that the
  // bar was not seen.
  return weight > 0.0f ? sum / weight + 0.5f : -1.0f;
}

TEST_F(HeadsetBackEndsTest, AScriptedHeadPoseGivesTwoEyeImagesApartByTheEyeSeparation) {
  testing_support::StandInOpenVR runtime;
  runtime.renderWidth = 256;
  runtime.renderHeight = 32;
  // Both eyes get the same symmetric tangents, from -1 to 1 across, so each eye's axis falls on
  // column 128 and any shift comes from the eye positions alone.
  runtime.projection[0] = runtime.projection[1] = {-1.0f, 1.0f, -0.25f, 0.25f};
  runtime.Connect(0, NQ::OpenVR::kHMDClass, "headset").strings[NQ::OpenVR::kManufacturerName] = "HTC";
  // Standing at (0.1, 1.6, 0.3), turned 30 degrees to the left.
  const glm::mat3 turn = glm::mat3_cast(glm::angleAxis(glm::radians(30.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
  const glm::vec3 head(0.1f, 1.6f, 0.3f);
  glm::mat4& pose = runtime.device(0).pose.deviceToTracking;
  pose = glm::mat4(turn);
  pose[3] = glm::vec4(head, 1.0f);

  NQ::ViveVR backend(runtime);
  ASSERT_TRUE(backend.Init(0, 0));
  backend.CreateEyeTargets();
  // The pose is scripted before this call, which brings it into the back end for both eyes.
  backend.Update(0.011f);
  const float distance = 0.5f;
  // Tracking space looks along -z, so this point lies straight ahead of the turned head.
  const glm::vec3 bar = head + turn * glm::vec3(0.0f, 0.0f, -distance);
  const glm::vec3 right = turn * glm::vec3(1.0f, 0.0f, 0.0f);
  const float left = BarColumn(backend, 0, bar, right);
  const float rightEye = BarColumn(backend, 1, bar, right);
  ASSERT_GT(left, 0.0f);
  ASSERT_GT(rightEye, 0.0f);
  // Each eye sees the bar half the separation off its axis, on either side:
  // the columns differ by separation / distance over the image's tangent span.
  const float expected = backend.GetEyeSeparation() / distance * 256.0f / 2.0f;
  // The bar lies to the right of the left eye's axis, so its column there is the larger one and
  // the difference is positive.
  EXPECT_NEAR(left - rightEye, expected, 1.0f);
  EXPECT_NEAR((left + rightEye) / 2.0f, 128.0f, 1.0f);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

TEST_F(HeadsetBackEndsTest, OpenVRPresentSubmitsBothEyesAndBlitsSplitOrTheMiddleOfTheLeftEye) {
  testing_support::StandInOpenVR runtime;
  runtime.renderWidth = 8;
  runtime.renderHeight = 8;
  runtime.Connect(0, NQ::OpenVR::kHMDClass, "headset");
  NQ::ViveVR backend(runtime);
  ASSERT_TRUE(backend.Init(0, 0));
  backend.CreateEyeTargets();
  NQ::VREyeSetup setup;
  backend.BeginEye(0, setup);
  EXPECT_EQ(setup.width, 8);
  EXPECT_NE(backend.GetEyeDepthTexture(0), 0u);
  // Two colours in the left eye make it possible to tell which rows end up in the window.
  ClearRows(8, 0, 4, kPureRed);
  ClearRows(8, 4, 8, kBlue);
  backend.EndEye(0);
  backend.BeginEye(1, setup);
  ClearRows(8, 0, 8, kPureGreen);
  // The right eye goes through the multisampled way of ending an eye, so both ways are covered
  // before one Present.
  backend.EndEyeMultisampled(1, 16);
  EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));

  backend.SetSplitEyeDisplay(true);
  backend.Present({8, 4, 8, 4});
  ASSERT_EQ(runtime.submits.size(), 2u);
  EXPECT_EQ(runtime.submits[0].eye, 0);
  EXPECT_EQ(runtime.submits[0].texture, backend.GetResolveTexture(0));
  EXPECT_EQ(runtime.submits[1].texture, backend.GetResolveTexture(1));
  GLPixels window = GLPixels::OfFramebuffer(0, 8, 4);
  EXPECT_EQ(window.At(0, 0), kPureRed);
  // Each 8 x 8 eye is shrunk into a half of 4 x 4, so window row 3 shows eye rows 6 and 7, which
  // are blue.
  EXPECT_EQ(window.At(3, 3), kBlue);
  EXPECT_EQ(window.At(4, 0), kPureGreen);
  EXPECT_EQ(window.At(7, 3), kPureGreen);

  // One eye: rows 2..5 of the left eye fill the window.
  backend.SetSplitEyeDisplay(false);
  // The 8 x 4 window needs only 4 of the eye's 8 rows, so (8 - 4) / 2 = 2 are left out at the
  // bottom and at the top: rows 2 and 3 are red, 4 and 5 blue.
  backend.Present({8, 4, 8, 4});
  window = GLPixels::OfFramebuffer(0, 8, 4);
  for (int x : {0, 7}) {
    EXPECT_EQ(window.At(x, 0), kPureRed) << x;
    EXPECT_EQ(window.At(x, 1), kPureRed) << x;
    EXPECT_EQ(window.At(x, 2), kBlue) << x;
    EXPECT_EQ(window.At(x, 3), kBlue) << x;
  }
  // Both eyes are submitted again although the window shows just one: two Presents, four submits.
  EXPECT_EQ(runtime.submits.size(), 4u);
}

TEST_F(HeadsetBackEndsTest, OculusEyesRenderIntoSwapChainsAndPresentSubmitsOneLayerPerRefresh) {
  testing_support::StandInOculus runtime;
  runtime.tracking.headPose.position = glm::vec3(0.1f, 1.6f, 0.3f);
  runtime.tracking.headPose.orientation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
  {
    NQ::OculusVR backend(runtime);
    ASSERT_TRUE(backend.Init(64, 32));
    backend.CreateEyeTargets();
    ASSERT_EQ(runtime.mirrors.size(), 1u);
    EXPECT_EQ(runtime.mirrors[0].width, 64);
    EXPECT_EQ(runtime.mirrors[0].options, NQ::Oculus::kMirrorBothEyes);
    backend.Update(0.011f);
    EXPECT_NEAR(backend.GetEyeSeparation(), 0.062f, 1e-6f);
    // Turned a quarter to the left: the eyes lie along the engine's y axis.
    const glm::vec3 head = backend.GetHeadPosition();
    EXPECT_NEAR(head.x, 0.1f, 1e-5f);
    // Engine space has z up: tracking (x, y, z) becomes (x, -z, y), so (0.1, 1.6, 0.3) turns into
    // (0.1, -0.3, 1.6).
    EXPECT_NEAR(head.y, -0.3f, 1e-5f);
    EXPECT_NEAR(head.z, 1.6f, 1e-5f);

    for (int32_t eye = 0; eye < 2; ++eye) {
      NQ::VREyeSetup setup;
      backend.BeginEye(eye, setup);
      // The eye size comes from the runtime and not from the 64 x 32 window.
      EXPECT_EQ(setup.width, 48);
      EXPECT_EQ(setup.height, 24);
      EXPECT_FLOAT_EQ(setup.leftTan, eye == 0 ? 1.3f : 0.9f);
      EXPECT_FLOAT_EQ(setup.upTan, 1.1f);
      // Half of 0.062 is 0.031. Facing -x, the head has its left side towards -y, which is why eye
      // 0 gets the minus sign.
      EXPECT_NEAR(setup.position.y - head.y, eye == 0 ? -0.031f : 0.031f, 1e-5f);
      EXPECT_NEAR(setup.position.x, head.x, 1e-5f);
      EXPECT_NE(backend.GetEyeDepthTexture(eye), 0u);
      backend.EndEye(eye);
    }
    EXPECT_EQ(backend.GetCurrentEye(), 0);
    // Checked before Present, so the single commit of each chain belongs to ending the eye.
    for (const auto& [handle, chain] : runtime.swapChains) EXPECT_EQ(chain.commits, 1);

    backend.Present({64, 32, 64, 32});
    backend.Present({64, 32, 64, 32});
    ASSERT_EQ(runtime.frames.size(), 2u);
    // Two Presents in a row must not submit faster than 90 frames a second, so at least 1/90,
    // about 0.0111, passes on the runtime's clock.
    EXPECT_GE(runtime.submitClock[1] - runtime.submitClock[0], 1.0 / 90.0);
    const auto& frame = runtime.frames[0];
    EXPECT_EQ(frame.viewScale.headSpaceToWorldScaleInMeters, 500.0f);
    EXPECT_EQ(frame.layer.colourTexture[0], backend.GetEyeBuffer(0)->GetSwapChain());
    EXPECT_EQ(frame.layer.colourTexture[1], backend.GetEyeBuffer(1)->GetSwapChain());
    EXPECT_EQ(frame.layer.viewport[1], glm::ivec4(0, 0, 48, 24));
    // The window size has not changed, so the first mirror is still in use.
    EXPECT_EQ(runtime.mirrors.size(), 1u);

    // A new window size, and then one eye in the window, each make a new mirror.
    backend.Present({32, 16, 32, 16});
    ASSERT_EQ(runtime.mirrors.size(), 2u);
    EXPECT_TRUE(runtime.mirrors[0].destroyed);
    EXPECT_EQ(runtime.mirrors[1].height, 16);
    backend.SetSplitEyeDisplay(false);
    // The size is the same as before; the change to one eye alone makes the third mirror.
    backend.Present({32, 16, 32, 16});
    ASSERT_EQ(runtime.mirrors.size(), 3u);
    EXPECT_EQ(runtime.mirrors[2].options, NQ::Oculus::kMirrorLeftEyeOnly);
    EXPECT_EQ(runtime.mirrors[2].width, 32);
  }
  // The block has ended and the back end with it, so these checks cover what its destructor
  // releases.
  EXPECT_TRUE(runtime.mirrors[2].destroyed);
  EXPECT_TRUE(runtime.sessionDestroyed);
}

TEST_F(HeadsetBackEndsTest, TheOculusMirrorIsCopiedUpsideDownAndARefusedMirrorIsLogged) {
  testing_support::StandInOculus runtime;
  NQ::OculusVR backend(runtime);
  ASSERT_TRUE(backend.Init(4, 4));
  backend.CreateEyeTargets();
  ASSERT_EQ(runtime.mirrors.size(), 1u);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // The test paints the mirror texture itself through a temporary framebuffer: the bottom row red,
  // the other three blue.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, runtime.mirrors[0].texture, 0);
  glDisable(GL_FRAMEBUFFER_SRGB);
  ClearRows(4, 0, 1, kPureRed);
  ClearRows(4, 1, 4, kBlue);
  // Present draws to the window, so the default framebuffer is bound again first; deleting the
  // temporary one leaves the texture and its pixels alone.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  backend.Present({4, 4, 4, 4});
  const GLPixels window = GLPixels::OfFramebuffer(0, 4, 4);
  // Row 0 of the mirror arrives in row 3 of the window, so the copy turns the image over.
  EXPECT_EQ(window.At(1, 3), kPureRed);
  EXPECT_EQ(window.At(1, 0), kBlue);

  runtime.mirrorFails = true;
  // The new size makes the back end ask for another mirror, which the runtime now refuses. The
  // frame is submitted all the same, so the count goes from 1 to 2.
  backend.Present({8, 8, 8, 8});
  EXPECT_TRUE(log_.Contains("ERROR: Failed to create mirror texture: stand-in mirror refused"));
  EXPECT_EQ(runtime.frames.size(), 2u);
}

}  // namespace
