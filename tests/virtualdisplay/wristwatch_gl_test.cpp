// What the user wears on the wrist, in a Core built with a GL context (the
// models, digit textures and marker spheres of the packed archive): which
// digit pictures the watch's displays hold as the clock moves on, the
// watch drawn at 12:34 with each digit's colour where its quad projects,
// and the flip menu's marker spheres at half and full size.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "scene/primativemeshrenderer.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "virtualdisplay/flipmenu.h"
#include "virtualdisplay/wristwatch.h"

namespace {

using testing_support::Rgba;

// The target is square, which is what lets LookAt use an aspect of 1; the viewport, the read-back
// and the probe arithmetic all take their size from here.
constexpr int kWristTargetSide = 256;

// The fields other than hour and minute stay zero, so this is a time of day and not a valid
// calendar date (tm_mday is 0).
std::tm WatchTimeAt(int hour, int minute) {
  std::tm time{};
  time.tm_hour = hour;
  time.tm_min = minute;
  return time;
}

class WristGLTest : public testing::Test {
 protected:
  // One context, archive and Core serve the whole suite, so settings and menu state that a test
  // changes in the Core are still there for the next one. The context comes first because the Core
  // is built with GL.
  static void SetUpTestSuite() {
    s_context = new testing_support::HiddenGLContext;
    // The models are read while the Core is built.
    s_archive = testing_support::MountTestDataArchive().release();
    NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
    NQ::TextureManager::GetInstance().SetRootPath("Textures/");
    s_core = new Core(glm::ivec2(96, 96), true, false);
  }
  static void TearDownTestSuite() {
    // Deleted in the reverse order of their making, so the GL context still exists while the Core
    // goes.
    delete s_core;
    delete s_archive;
    delete s_context;
  }

  void SetUp() override {
    ASSERT_TRUE(s_context->Valid());
    ASSERT_NE(s_archive, nullptr);
    NQ::Shader::ResetCurrentProgram();
    ASSERT_NE(s_core->GetWristwatch()->GetRoot(), nullptr) << "Core's watch has its model";
    // A watch of the test's own, fresh from start-up.
    watch_ = std::make_unique<Wristwatch>(s_core);
    watch_->Init();
    ASSERT_NE(watch_->GetRoot(), nullptr);
    // The depth buffer is asked for before Init; BeginTarget clears it and turns the depth test
    // on.
    target_.SetDepthStencil(true);
    ASSERT_EQ(target_.Init(kWristTargetSide, kWristTargetSide, true, false, true, false), 0);
  }

  // The camera `distance` in front of `point` along +z, looking back at it.
  static void LookAt(const glm::vec3& point, float distance, float fovDegrees) {
    // Probe projects with these same matrices, so a probe is right only for the view set last.
    // Points nearer than 0.01 or farther than 10 are clipped.
    NQ::Camera& camera = *s_core->GetCamera();
    camera.SetPerspective(fovDegrees, 1.0f);
    camera.SetClipPlanes(0.01f, 10.0f);
    camera.SetPosition(point + glm::vec3(0.0f, 0.0f, distance));
    camera.SetDirection(glm::vec3(0.0f, 0.0f, -1.0f));
    camera.SetUp(glm::vec3(0.0f, 1.0f, 0.0f));
    camera.UpdateViewMatrix();
    camera.UpdateProjectionMatrix();
  }
  void BeginTarget(float grey) {
    target_.Bind();
    glViewport(0, 0, kWristTargetSide, kWristTargetSide);
    glClearColor(grey, grey, grey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Without culling, a quad or sphere face is drawn whichever way it is turned.
    glDisable(GL_CULL_FACE);
  }
  testing_support::GLPixels EndTarget() {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return testing_support::GLPixels::OfFramebuffer(target_.GetId(), kWristTargetSide, kWristTargetSide);
  }
  // Divides the projected point by w and maps -1..1 to 0..256, so the view's centre lands on pixel
  // 128. The point must lie in front of the camera and inside the view: an ndc of exactly 1 would
  // already give 256, one past the last pixel.
  static Rgba Probe(const testing_support::GLPixels& pixels, const glm::vec3& world) {
    const NQ::Camera& camera = *s_core->GetCamera();
    const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return pixels.At(int((ndc.x + 1.0f) * 0.5f * kWristTargetSide),
                     int((ndc.y + 1.0f) * 0.5f * kWristTargetSide));
  }
  // The first texture of the node's first render proxy. Nothing is checked for null or empty here,
  // so the watch needs its model, which SetUp asserts.
  NQ::TexturePtr Shown(int display) const {
    NQ::SceneNode* node = watch_->GetRoot()->FindByName("segDisplay_" + std::to_string(display));
    return node->m_renderProxies.front().GetMaterial()->GetTextures().front();
  }

  static testing_support::HiddenGLContext* s_context;
  static testing_support::ScopedMount* s_archive;
  static Core* s_core;
  std::unique_ptr<Wristwatch> watch_;
  NQ::FBO target_;
};

testing_support::HiddenGLContext* WristGLTest::s_context = nullptr;
testing_support::ScopedMount* WristGLTest::s_archive = nullptr;
Core* WristGLTest::s_core = nullptr;

TEST_F(WristGLTest, AfterStartUpOnlyTheDisplaysWhoseDigitChangedGetAPictureAndMidnightChangesAll) {
  const std::vector<NQ::TexturePtr>& digits = watch_->GetDigitTextures();
  ASSERT_EQ(digits.size(), 10u);
  NQ::TexturePtr own[4];
  for (int display = 0; display < 4; ++display) own[display] = Shown(display);
  std::tm now = WatchTimeAt(9, 5);
  // The clock reads `now` by reference, so assigning to it below is enough to move the time on
  // before the next Update.
  watch_->SetClock([&now] { return now; });
  watch_->Update();
  EXPECT_EQ(Shown(0), own[0]) << "the tens keep the model's own picture";
  EXPECT_EQ(Shown(1), digits[9]);
  EXPECT_EQ(Shown(2), own[2]);
  EXPECT_EQ(Shown(3), digits[5]);
  // Going straight from 09:05 to 00:00 would leave both tens at 0 and so still on the model's own
  // picture. 23:59 first gives all four displays a digit other than 0, and midnight then has to
  // change each one.
  now = WatchTimeAt(23, 59);
  watch_->Update();
  now = WatchTimeAt(0, 0);
  watch_->Update();
  for (int display = 0; display < 4; ++display) EXPECT_EQ(Shown(display), digits[0]) << display;
}

// The digits' pictures are 0 white, 1 red, 2 green, 3 blue, 4 yellow
// (scripts/make-hud-textures), whichever part of the digit a probe hits.
TEST_F(WristGLTest, At1234TheWatchShowsEachDigitsColourOverItsQuad) {
  watch_->SetClock([] { return WatchTimeAt(12, 34); });
  watch_->Update();
  // Set before UpdateWristTransform, which picks the hand's offset from this setting when it is
  // called.
  ConfigManager::SetBoolVariable("isPrimaryWristHand", true);
  watch_->UpdateWristTransform(glm::mat4(1.0f));
  const glm::mat4 frame = watch_->GetTransform();
  // At 0.12 with a 30 degree field the view reaches about 32 mm to each side, so the digits'
  // middles, from -15.5 to 14.5 mm, fall at about columns 66 to 186 of 256.
  LookAt(glm::vec3(frame[3]), 0.12f, 30.0f);
  BeginTarget(0.0f);
  watch_->NonGUIDraw();
  const testing_support::GLPixels pixels = EndTarget();
  struct Expected {
    const char* colour;
    bool red;
    bool green;
    bool blue;
  };
  const Expected expected[4] = {{"red", true, false, false}, {"green", false, true, false},
                                {"blue", false, false, true}, {"yellow", true, true, false}};
  for (int display = 0; display < 4; ++display) {
    // The quads' middles, in the model: 10 mm apart from x = -15.5 mm.
    const glm::vec3 middle(frame * glm::vec4(-0.0155f + 0.01f * display, 0.0f, 0.0005f, 1.0f));
    const Rgba pixel = Probe(pixels, middle);
    SCOPED_TRACE(testing::Message() << "display " << display << " " << expected[display].colour << ": "
                                    << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]));
    // Just the pattern of lit and dark channels is compared, not the brightness. A value from 4 to
    // 12 fails either way, so a faint picture cannot pass as the wrong colour.
    const bool lit[3] = {expected[display].red, expected[display].green, expected[display].blue};
    for (int channel = 0; channel < 3; ++channel) {
      if (lit[channel]) {
        EXPECT_GT(int(pixel[size_t(channel)]), 12) << channel;
      } else {
        EXPECT_LT(int(pixel[size_t(channel)]), 4) << channel;
      }
    }
  }
}

// Pixels darker than the white ground along the row through the middle of
// the "Mute" button's marker.
int FlipMarkerSpan(const testing_support::GLPixels& pixels, int row) {
  int span = 0;
  for (int x = 0; x < pixels.Width(); ++x) {
    // The ground is cleared to 255, and 250 leaves a little room for rounding. Dark pixels need
    // not be adjacent, so anything else drawn on this row would widen the span.
    if (pixels.At(x, row)[0] < 250) ++span;
  }
  return span;
}

TEST_F(WristGLTest, TheFlipMenusMarkerAtFacing085IsHalfAsWideAsAtFacing095) {
  FlipMenu* menu = s_core->GetFlipMenu();
  PrimativeMeshRenderer* spheres = s_core->GetInstancedMeshRenderer();
  ASSERT_NE(spheres, nullptr);
  ASSERT_TRUE(spheres->IsLoaded());
  // Stands in for a worn headset; the query is set back to false at the end because the menu
  // belongs to the shared Core.
  menu->SetHeadsetQuery([] { return true; });
  menu->SetTransform(glm::mat4(1.0f));
  int spans[2] = {};
  const float facings[2] = {0.85f, 0.95f};
  for (int index = 0; index < 2; ++index) {
    glm::mat4 head(1.0f);
    // A unit vector tilted from -x towards y: facing 0.85 gives (-0.85, 0.527, 0). The other
    // columns stay those of the identity, so the matrix is not a rotation and this axis alone
    // carries the facing.
    head[2] = glm::vec4(-facings[index], std::sqrt(1.0f - facings[index] * facings[index]), 0.0f, 0.0f);
    s_core->GetVRWorldTransform()->SetHeadPose(head);
    menu->Update();
    ASSERT_TRUE(menu->IsVisible());
    const glm::vec3 mute = menu->GetButton("Mute")->GetPosition();
    // Aiming at the button puts its marker on the middle row, the one measured. Distance and field
    // are the same for both facings, so the two spans compare directly.
    LookAt(mute, 0.3f, 20.0f);
    BeginTarget(1.0f);
    // The renderer is shared, so it is emptied before the menu's draw call and drawn after it.
    spheres->Clear();
    menu->NonGUIDraw();
    // Has to follow BeginTarget, which turns the depth test on.
    glDisable(GL_DEPTH_TEST);
    NQ::RenderQueue queue;
    spheres->Draw(queue);
    const testing_support::GLPixels pixels = EndTarget();
    spans[index] = FlipMarkerSpan(pixels, kWristTargetSide / 2);
  }
  menu->SetHeadsetQuery([] { return false; });
  menu->Update();
  // Keeps the division below away from zero and the measure fine enough: at 41 pixels, one pixel
  // more or less shifts the ratio by about 0.024, well inside 0.08.
  ASSERT_GT(spans[1], 40);
  EXPECT_NEAR(double(spans[0]) / spans[1], 0.5, 0.08) << spans[0] << " of " << spans[1];
}

}  // namespace
