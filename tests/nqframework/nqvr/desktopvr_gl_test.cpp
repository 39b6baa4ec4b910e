// The desktop back ends with a GL context: the single view of NullVR, the
// MSAA switch, the hands handed over once per Init, and the anaglyph eyes'
// colour channels and camera.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "configsettings/configmanager.h"
#include "core.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqvr/anaglyphvr.h"
#include "nqframework/nqvr/nullvr.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "vqapplication.h"

namespace {

// Drives NullVR and AnaglyphVR as a frame would, with Init, Resize, BeginEye and Present, and
// checks the eye setup, the GL state and the pixels they leave. The recorder stands in for the
// game's listener and keeps each pair of hands that PollEvents passes on. The fixture supplies a
// context, redirected user folders and an application whose core owns the camera for the anaglyph
// test. Settings live in ConfigManager and are shared by all tests, so a test sets those it
// depends on.
struct HandRecorder : NQ::VR::IControllerListener {
  void OnPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, NQ::VR::IController::Button) override {}
  void OnUnpress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, NQ::VR::IController::Button) override {}
  void OnTouch(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, NQ::VR::IController::Button) override {}
  void OnUntouch(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr, NQ::VR::IController::Button) override {}
  void SetControllers(std::vector<NQ::VR::IControllerPtr>& devices, NQ::VR::IControllerPtr first,
                      NQ::VR::IControllerPtr second) override {
    calls.push_back({first, second});
    deviceCount = devices.size();
  }
  std::vector<std::pair<NQ::VR::IControllerPtr, NQ::VR::IControllerPtr>> calls;
  // Starts at a value no test expects, so a count of 0 shows that SetControllers really ran.
  size_t deviceCount = 99;
};

class DesktopVRTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    app_.SetupFileSystem();
    app_.SetHasGlfw(true);
    // The setting is global, and the multisampling test turns it on; without this reset its value
    // could reach the tests after it.
    ConfigManager::SetBoolVariable("MSAA", false);
  }
  // Runs before any member is destroyed, so the application is freed while the GL context is still
  // there.
  void TearDown() override { app_.Free(); }

  std::array<uint8_t, 4> PixelOf(NQ::FBO& target) {
    // The target stays bound after the read, so a caller that wants another framebuffer has to
    // bind it.
    target.Bind();
    std::array<uint8_t, 4> pixel{};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  vqApplication app_;
};

TEST_F(DesktopVRTest, NullVRDrawsOneViewOfTheWindowSize) {
  NQ::NullVR backend;
  ASSERT_TRUE(backend.Init(0, 0));
  backend.Resize({200, 100, 200, 100});
  NQ::VREyeSetup setup;
  // A position other than zero proves that BeginEye overwrites what the caller passed in.
  setup.position = glm::vec3(5.0f);
  backend.BeginEye(0, setup);
  EXPECT_EQ(backend.GetEyeCount(), 1);
  EXPECT_EQ(setup.width, 200);
  EXPECT_EQ(setup.height, 100);
  EXPECT_EQ(setup.orientation, glm::mat4(1.0f));
  EXPECT_EQ(setup.position, glm::vec3(0.0f));
  // The window is 200 by 100, so the horizontal tangents are twice the vertical one; both sides
  // are equal because the single view is symmetric.
  EXPECT_FLOAT_EQ(setup.leftTan, 2.0f * 0.83849674f);
  EXPECT_FLOAT_EQ(setup.rightTan, 2.0f * 0.83849674f);
  EXPECT_FLOAT_EQ(setup.upTan, 0.83849674f);
  EXPECT_FLOAT_EQ(setup.downTan, 0.83849674f);
  EXPECT_EQ(backend.GetCurrentEye(), 0);
  EXPECT_EQ(backend.GetControllerModel(), NQ::VR::kNoModel);
  EXPECT_EQ(backend.GetTrackingSpace(), 1);
  EXPECT_TRUE(log_.Contains("Creating NullVR"));
}

TEST_F(DesktopVRTest, TheMSAASettingSwitchesTheEyeTargetToMultisampled) {
  NQ::NullVR backend;
  backend.Init(64, 64);
  EXPECT_NE(backend.GetEyeDepthTexture(0), 0u);
  EXPECT_FALSE(backend.UsesMultisampling());
  backend.BindEyeTarget();
  GLint samples = -1;
  glGetIntegerv(GL_SAMPLES, &samples);
  // GL reports 0 samples for a framebuffer that is not multisampled.
  EXPECT_EQ(samples, 0);

  ConfigManager::SetBoolVariable("MSAA", true);
  // Changing the variable is followed by this call, which makes the back end that is already
  // running take up the new value.
  backend.ApplyMSAASetting();
  EXPECT_TRUE(backend.IsMultisampled());
  EXPECT_TRUE(backend.UsesMultisampling());
  backend.BindEyeTarget();
  glGetIntegerv(GL_SAMPLES, &samples);
  // The number of samples depends on the driver, so the test asks only for more than one.
  EXPECT_GT(samples, 1);
  // A resize keeps the target multisampled.
  backend.Resize({80, 40, 80, 40});
  backend.BindEyeTarget();
  glGetIntegerv(GL_SAMPLES, &samples);
  EXPECT_GT(samples, 1);
}

TEST_F(DesktopVRTest, HandsAreHandedOverOncePerInitRightFirst) {
  NQ::NullVR backend;
  backend.Init(0, 0);
  HandRecorder listener;
  backend.PollEvents(&listener);
  // A second poll with nothing new must not hand the controllers over again.
  backend.PollEvents(&listener);
  ASSERT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(listener.deviceCount, 0u);
  // This copies the pair. A reference into calls could dangle once the next Init makes the vector
  // grow, and first is still needed for the last check.
  const auto [first, second] = listener.calls[0];
  EXPECT_EQ(first->GetName(), "right_controller");
  EXPECT_EQ(first->GetDeviceNumber(), 1);
  EXPECT_EQ(first->GetType(), NQ::VR::kHandController);
  EXPECT_EQ(first->GetAxes().size(), 2u);
  EXPECT_EQ(first->GetButtons(), std::vector<int32_t>(5, 0));
  EXPECT_EQ(second->GetName(), "left_controller");
  EXPECT_EQ(second->GetDeviceNumber(), 0);

  backend.Init(0, 0);
  backend.PollEvents(&listener);
  ASSERT_EQ(listener.calls.size(), 2u);
  // A new Init makes new controllers, so a listener must not go on using those from before it.
  EXPECT_NE(listener.calls[1].first, first);
}

TEST_F(DesktopVRTest, TrackedPosesMoveByTheSmoothingFractionFakeHandsDoNot) {
  struct Tracked : NQ::VR::FakeController {
    using FakeController::FakeController;
    // Calling IController directly passes by FakeController's own setters, so this type shows the
    // smoothing that the fake hands leave out.
    void SetPosition(const glm::vec3& p) override { IController::SetPosition(p); }
    void SetRotation(const glm::mat4& r) override { IController::SetRotation(r); }
  };
  ConfigManager::SetFloatVariable("controllerSmoothing", 2.0f);
  Tracked tracked("tracked", 3);
  tracked.SetPosition(glm::vec3(2.0f, 0.0f, 0.0f));  // the first pose is taken whole
  // A smoothing of 2 moves the pose by 1/2 of the remaining way: from 2 towards 4 gives 3.
  tracked.SetPosition(glm::vec3(4.0f, 0.0f, 0.0f));
  EXPECT_EQ(tracked.GetPosition(), glm::vec3(3.0f, 0.0f, 0.0f));
  // glm takes the matrix by columns: x goes to y and y to -x, a quarter turn about z.
  const glm::mat4 quarter = glm::mat4(glm::mat3(0, 1, 0, -1, 0, 0, 0, 0, 1));
  tracked.SetRotation(quarter);
  tracked.SetRotation(glm::mat4(1.0f));
  // Half way back from a quarter turn about z: an eighth turn.
  EXPECT_NEAR(tracked.GetOrientation()[0][0], 0.70710678f, 1e-5f);
  EXPECT_NEAR(tracked.GetOrientation()[0][1], 0.70710678f, 1e-5f);

  NQ::VR::FakeController fake("fake", 0);
  fake.SetPosition(glm::vec3(2.0f, 0.0f, 0.0f));
  // Without smoothing the second position is taken whole, so the result is 4 and not 3.
  fake.SetPosition(glm::vec3(4.0f, 0.0f, 0.0f));
  EXPECT_EQ(fake.GetPosition(), glm::vec3(4.0f, 0.0f, 0.0f));
  fake.SetHapticPulse(5.0f, 5);
  EXPECT_EQ(fake.GetButtons(), std::vector<int32_t>(5, 0));
}

TEST_F(DesktopVRTest, AnaglyphEyesWriteRedAndCyanAndTheCameraIsRestored) {
  // The core and its camera are used right after this, so a failed Init must end the test here.
  ASSERT_EQ(app_.Init(), 0);
  NQ::Camera* camera = app_.GetCore()->GetCamera();
  camera->SetPosition(glm::vec3(1.0f, 2.0f, 3.0f));
  camera->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
  NQ::AnaglyphVR backend(camera);
  backend.Init(0, 0);
  backend.Resize({16, 16, 16, 16});
  backend.GetEyeDepthTexture(0);
  EXPECT_EQ(backend.GetEyeCount(), 2);
  EXPECT_FLOAT_EQ(backend.GetEyeSeparation(), 0.032f);

  NQ::FBO& target = backend.GetEyeTarget();
  glDisable(GL_FRAMEBUFFER_SRGB);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  const std::pair<int, std::array<uint8_t, 3>> eyes[] = {{0, {255, 0, 0}}, {1, {0, 255, 255}}};
  for (const auto& [eye, expected] : eyes) {
    target.Bind();
    // glClear obeys the colour mask. Unless all channels are opened first, those closed for the
    // previous eye would keep their old contents through the black clear.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    NQ::VREyeSetup setup;
    backend.BeginEye(eye, setup);
    EXPECT_EQ(backend.GetCurrentEye(), eye);
    // The eyes sit half the separation to either side of the middle: 0.032 / 2 = 0.016.
    EXPECT_FLOAT_EQ(setup.position.x, eye == 0 ? -0.016f : 0.016f);
    EXPECT_FLOAT_EQ(setup.upTan, 0.57699645f);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    // The white clear passes through the mask that BeginEye set, so only the eye's own channels
    // turn to 255: red for eye 0, green and blue for eye 1.
    glClear(GL_COLOR_BUFFER_BIT);
    const auto pixel = PixelOf(target);
    EXPECT_EQ(pixel[0], expected[0]) << "eye " << eye;
    EXPECT_EQ(pixel[1], expected[1]) << "eye " << eye;
    EXPECT_EQ(pixel[2], expected[2]) << "eye " << eye;
    // The scene pass moves the camera for each eye.
    camera->SetPosition(glm::vec3(9.0f));
    camera->SetDirection(glm::vec3(1.0f, 0.0f, 0.0f));
  }
  // Present ends the pair of eyes: it puts back the camera pose from before the first eye,
  // although the loop moved it, and opens all colour channels again.
  backend.Present({16, 16, 16, 16});
  EXPECT_EQ(camera->GetPosition(), glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_NEAR(camera->GetDirection().y, 1.0f, 1e-6f);
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
}

}  // namespace
