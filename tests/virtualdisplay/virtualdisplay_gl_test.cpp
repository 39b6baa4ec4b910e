// The virtual display drawn under a real GL context: each view's surface
// is cleared to a colour of its own, the display is drawn from a viewer in
// front of it into a 256 x 256 target, and the pixels where the views
// project are read back; the cursor sprite in a surface; the framebuffer
// binding around Bind and UnBind.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec4.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "interactiveobject/interactivepoint.h"
#include "menustates/menustatemachine.h"
#include "misc/constants.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "scene/primativemeshrenderer.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/radialsection.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using testing_support::Rgba;

constexpr int kTargetSide = 256;
const glm::vec3 kViewerEye(0.0f, 0.0f, 1.7f);

// The colour each view's surface is cleared to.
glm::vec4 ViewColour(int view) {
  switch (view) {
    case VirtualDisplay::kMenuView:
      return {1.0f, 0.0f, 0.0f, 1.0f};
    case VirtualDisplay::kNavigationBar:
      return {0.0f, 1.0f, 0.0f, 1.0f};
    case VirtualDisplay::kViewerPodium:
      return {0.0f, 0.0f, 1.0f, 1.0f};
    case VirtualDisplay::kPrompt:
      return {1.0f, 1.0f, 0.0f, 1.0f};
    case VirtualDisplay::kWristMenu:
      return {0.0f, 1.0f, 1.0f, 1.0f};
    default:
      return {1.0f, 0.0f, 1.0f, 1.0f};
  }
}

// The internal format of a surface's colour texture.
GLint SurfaceColourFormat(const NQ::FBO& surface) {
  GLint format = 0;
  glBindTexture(GL_TEXTURE_2D, surface.GetColorTexture()->GetId());
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glBindTexture(GL_TEXTURE_2D, 0);
  return format;
}

testing::AssertionResult IsColour(const Rgba& pixel, glm::vec4 colour) {
  for (int channel = 0; channel < 3; ++channel) {
    if (std::abs(int(pixel[size_t(channel)]) - int(colour[channel] * 255.0f + 0.5f)) > 3) {
      return testing::AssertionFailure() << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
    }
  }
  return testing::AssertionSuccess();
}

class VirtualDisplayGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_context = new testing_support::HiddenGLContext;
    // The Core is built off-screen: the display under test is the only
    // GL user here.
    testing_support::HiddenGLContext::ReleaseCurrent();
    s_core = new Core(glm::ivec2(96, 96), true, false);
    s_context->MakeCurrent();
    NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
    NQ::TextureManager::GetInstance().SetRootPath("Textures/");
  }
  static void TearDownTestSuite() {
    delete s_core;
    delete s_context;
  }

  void SetUp() override {
    ASSERT_TRUE(s_context->Valid());
    archive_ = testing_support::MountTestDataArchive();
    ASSERT_NE(archive_, nullptr);
    NQ::Shader::ResetCurrentProgram();
    ConfigManager::SetFloatVariable("menuBrightness", 1.0f);
    NQ::Camera& camera = *s_core->GetCamera();
    // Wide enough to see the podium below the panel.
    camera.SetPerspective(100.0f, 1.0f);
    camera.SetClipPlanes(0.05f, 100.0f);
    camera.SetPosition(kViewerEye);
    camera.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    camera.UpdateViewMatrix();
    camera.UpdateProjectionMatrix();
    display_ = std::make_unique<VirtualDisplay>();
    display_->Init(s_core, nullptr, 2, 2, glm::vec2(1.175f, 0.4f), 0.5f, glm::ivec2(0));
    display_->SetHandleObject(std::make_shared<InteractivePoint>());
    display_->SetClock([this] { return now_; });
    display_->Update(0.0f);
    target_.SetDepthStencil(true);
    ASSERT_EQ(target_.Init(kTargetSide, kTargetSide, true, false, true, false), 0);
  }
  void TearDown() override {
    display_.reset();
    NQ::Shader::ResetCurrentProgram();
  }

  void ClearSurfaces() {
    for (int view = 0; view <= VirtualDisplay::kRightRadial; ++view) {
      const glm::vec4 colour = ViewColour(view);
      glClearColor(colour.r, colour.g, colour.b, colour.a);
      display_->Bind(view);
      display_->UnBind();
    }
  }
  // The display drawn over a black target, as the scene's pass draws it.
  // `fill` draws into the cleared surfaces before the display is drawn.
  testing_support::GLPixels DrawScene(bool noStencil, const std::function<void()>& fill = {}) {
    ClearSurfaces();
    if (fill) fill();
    target_.Bind();
    glViewport(0, 0, kTargetSide, kTargetSide);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearStencil(0);
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    if (noStencil) {
      glDisable(GL_STENCIL_TEST);
    } else {
      glEnable(GL_STENCIL_TEST);
      glStencilOp(GL_KEEP, GL_REPLACE, GL_REPLACE);
    }
    display_->Draw(s_core->GetCamera(), true, noStencil);
    glDisable(GL_STENCIL_TEST);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return testing_support::GLPixels::OfFramebuffer(target_.GetId(), kTargetSide, kTargetSide);
  }
  // The target pixel where a point of a view's panel projects.
  Rgba Probe(const testing_support::GLPixels& pixels, int view, glm::vec2 local) const {
    return ProbeWorld(pixels, glm::vec3(display_->GetViewTransform(view) * glm::vec4(local, 0.0f, 1.0f)));
  }
  // The target pixel where a world point projects, `offsetPx` pixels off.
  static Rgba ProbeWorld(const testing_support::GLPixels& pixels, const glm::vec3& world, glm::ivec2 offsetPx = {}) {
    const NQ::Camera& camera = *s_core->GetCamera();
    const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return pixels.At(int((ndc.x + 1.0f) * 0.5f * kTargetSide) + offsetPx.x,
                     int((ndc.y + 1.0f) * 0.5f * kTargetSide) + offsetPx.y);
  }

  static testing_support::HiddenGLContext* s_context;
  static Core* s_core;
  std::unique_ptr<testing_support::ScopedMount> archive_;
  NQ::FBO target_;
  std::unique_ptr<VirtualDisplay> display_;
  int64_t now_ = 100000;
};

testing_support::HiddenGLContext* VirtualDisplayGLTest::s_context = nullptr;
Core* VirtualDisplayGLTest::s_core = nullptr;

TEST_F(VirtualDisplayGLTest, InitMakesEachViewsSurfaceAtItsSize) {
  struct Expected {
    int view;
    int width;
    int height;
  };
  for (const Expected& expected : {Expected{0, 1503, 1024}, Expected{4, 760, 1295}, Expected{8, 989, 1295},
                                   Expected{9, 175, 50}, Expected{11, 400, 400}}) {
    int width = 0;
    int height = 0;
    display_->GetFrameBuffer(expected.view)->GetSize(width, height);
    EXPECT_EQ(width, expected.width) << expected.view;
    EXPECT_EQ(height, expected.height) << expected.view;
  }
  EXPECT_NE(display_->GetFrameBuffer(0)->GetDepthTexture(), nullptr) << "the menu panel is drawn with depth";
  EXPECT_EQ(display_->GetFrameBuffer(1)->GetDepthTexture(), nullptr);
  EXPECT_EQ(SurfaceColourFormat(*display_->GetFrameBuffer(0)), GL_SRGB8_ALPHA8) << "the menu panel is kept in sRGB";
  for (int view = 1; view <= VirtualDisplay::kRightRadial; ++view) {
    EXPECT_EQ(SurfaceColourFormat(*display_->GetFrameBuffer(view)), GL_RGBA8) << view;
  }

  target_.Bind();
  display_->Bind(VirtualDisplay::kWristMenu);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 175);
  EXPECT_EQ(viewport[3], 50);
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(GLuint(bound), display_->GetFrameBuffer(9)->GetId());
  display_->UnBind();
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(GLuint(bound), target_.GetId()) << "UnBind restores what was bound before";
}

TEST_F(VirtualDisplayGLTest, EachViewShowsItsSurfaceAndTheMenuPanelLeavesThePromptAlone) {
  display_->SetViewVisible(VirtualDisplay::kPrompt, true);
  const testing_support::GLPixels stencilled = DrawScene(false);
  // Beside the prompt, which lies over the middle of the menu panel.
  EXPECT_TRUE(IsColour(Probe(stencilled, 0, {0.45f, 0.3f}), ViewColour(0)));
  EXPECT_TRUE(IsColour(Probe(stencilled, 1, {0.0f, 0.0f}), ViewColour(1)));
  EXPECT_TRUE(IsColour(Probe(stencilled, 6, {0.0f, 0.0f}), ViewColour(6)));
  EXPECT_TRUE(IsColour(Probe(stencilled, 7, {0.0f, 0.0f}), ViewColour(7)));

  const testing_support::GLPixels unstencilled = DrawScene(true);
  EXPECT_TRUE(IsColour(Probe(unstencilled, 7, {0.0f, 0.0f}), ViewColour(0)))
      << "without the stencil the later menu panel covers the prompt";
  EXPECT_TRUE(IsColour(Probe(unstencilled, 6, {0.0f, 0.0f}), ViewColour(6)));
}

TEST_F(VirtualDisplayGLTest, AFadeHidesTheMenuPanelAndBringsItBackButNotThePodium) {
  display_->TrigerFadeOut();
  testing_support::GLPixels pixels = DrawScene(false);
  EXPECT_TRUE(IsColour(Probe(pixels, 0, {0.0f, 0.0f}), {0.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_TRUE(IsColour(Probe(pixels, 1, {0.0f, 0.0f}), {0.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_TRUE(IsColour(Probe(pixels, 6, {0.0f, 0.0f}), ViewColour(6)));
  now_ += 250;
  pixels = DrawScene(false);
  EXPECT_TRUE(IsColour(Probe(pixels, 0, {0.0f, 0.0f}), {0.5f, 0.0f, 0.0f, 1.0f}));
  now_ += 251;
  pixels = DrawScene(false);
  EXPECT_TRUE(IsColour(Probe(pixels, 0, {0.0f, 0.0f}), ViewColour(0)));
}

TEST_F(VirtualDisplayGLTest, TheWristMenuNeedsBothControllers) {
  auto right = std::make_shared<NQ::VR::FakeController>("right", 1);
  auto left = std::make_shared<NQ::VR::FakeController>("left", 2);
  // The wrist menu's middle straight ahead of the eye, 1 m away (a few
  // pixels high).
  right->SetPosition(glm::vec3(0.0f, 0.95f, 1.45f));
  display_->SetViewVisible(VirtualDisplay::kWristMenu, true);
  display_->SetControllers(right, left);
  testing_support::GLPixels pixels = DrawScene(false);
  const Rgba ahead = pixels.At(kTargetSide / 2, kTargetSide / 2);
  EXPECT_TRUE(IsColour(ahead, ViewColour(9)));
  display_->SetControllers(right, nullptr);
  pixels = DrawScene(false);
  EXPECT_TRUE(IsColour(pixels.At(kTargetSide / 2, kTargetSide / 2), ViewColour(0))) << "only the menu panel behind";
}

TEST_F(VirtualDisplayGLTest, TheCursorIsATwentyPixelSpriteInTheSurface) {
  const glm::vec3 centre(display_->GetViewTransform(0)[3]);
  const MenuViewIntersection hit = display_->GetIntersection(kViewerEye, glm::normalize(centre - kViewerEye), 0, true);
  ASSERT_EQ(hit.view, 0);
  ASSERT_GT(hit.distance, 0.0f);
  target_.Bind();
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  // As the GUI pass draws: no depth test, no blending.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  display_->Bind(0);
  display_->DrawCursor(0);
  display_->UnBind();
  const NQ::FBO& surface = *display_->GetFrameBuffer(0);
  const testing_support::GLPixels pixels = testing_support::GLPixels::OfFramebuffer(surface.GetId(), 1503, 1024);
  const int x = 1503 / 2;
  const int y = 1024 / 2;
  const glm::vec4 clear(0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_TRUE(IsColour(pixels.At(x, y), glm::vec4(1.0f)));
  EXPECT_TRUE(IsColour(pixels.At(x + 3, y - 3), glm::vec4(1.0f)));
  EXPECT_FALSE(IsColour(pixels.At(x + 7, y), clear)) << "still inside";
  for (const auto& [dx, dy] : {std::pair{13, 0}, std::pair{-13, 0}, std::pair{0, 13}, std::pair{0, -13}}) {
    EXPECT_TRUE(IsColour(pixels.At(x + dx, y + dy), clear)) << dx << " " << dy;
  }
  display_->HideCursor(0);
  display_->Bind(0);
  display_->DrawCursor(0);
  display_->UnBind();
  EXPECT_TRUE(IsColour(testing_support::GLPixels::OfFramebuffer(surface.GetId(), 1503, 1024).At(x, y), clear));
}

// A radial frame 1 m ahead of the eye at its height, turned so that its
// section frame is the world's (sections' x to the right, z up) and scaled
// so that a full-size marker is a ball of radius 0.1 m (the sphere model's
// radius is 0.5).
const glm::mat4 kMarkerRadialFrame = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.0f, 1.7f)) *
                                     glm::rotate(glm::mat4(1.0f), -glm::half_pi<float>(), glm::vec3(1, 0, 0)) *
                                     glm::scale(glm::mat4(1.0f), glm::vec3(0.2f));
// How far a section's marker sits from the middle: 0.1 in the section
// frame of scale 0.2.
constexpr float kMarkerOffset = 0.02f;
const glm::vec4 kMarkerBackground(1.0f);

// The radial menus' section markers go to Core's instanced sphere
// renderer, which a Core makes only when it is built with a GL context
// current: this suite's Core is built so (the other suite's is built
// off-screen and has none).
class VirtualDisplayMarkersGLTest : public VirtualDisplayGLTest {
 protected:
  static void SetUpTestSuite() {
    s_context = new testing_support::HiddenGLContext;
    // The sphere model is read while the Core is built.
    const std::unique_ptr<testing_support::ScopedMount> archive = testing_support::MountTestDataArchive();
    NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
    NQ::TextureManager::GetInstance().SetRootPath("Textures/");
    s_core = new Core(glm::ivec2(96, 96), true, false);
  }

  void SetUp() override {
    VirtualDisplayGLTest::SetUp();
    spheres_ = s_core->GetInstancedMeshRenderer();
    ASSERT_NE(spheres_, nullptr);
    ASSERT_TRUE(spheres_->IsLoaded());
    // Only the right hand's views: nothing else in front of the eye.
    display_->SetControllers(std::make_shared<NQ::VR::FakeController>("right", 1), nullptr);
    display_->SetViewVisible(VirtualDisplay::kViewerPodium, false);
    display_->SetRadialTransform(kMarkerRadialFrame, true);
  }

  // Shows `view` (the right hand's radial menu or its markers) with one
  // active section, the timer started `elapsedMs` ago.
  void ShowSection(int view, int section, int selected, int64_t elapsedMs) {
    display_->SetViewVisible(VirtualDisplay::kRightRadial, view == VirtualDisplay::kRightRadial);
    display_->SetViewVisible(VirtualDisplay::kRightMarkers, view == VirtualDisplay::kRightMarkers);
    display_->SetActiveRadialSections(true, 1 << section);
    display_->SetSelectedRadial(selected, true);
    display_->StartScaleTimer(true);
    now_ += elapsedMs;
  }

  // The display with the menu closed over a white target, then the queued
  // spheres, as the scene pass draws them; the radial menu's own surface
  // is white too, so that only the markers show.
  testing_support::GLPixels DrawMarkers() {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    display_->Bind(VirtualDisplay::kRightRadial);
    display_->UnBind();
    spheres_->Clear();
    target_.Bind();
    glViewport(0, 0, kTargetSide, kTargetSide);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    display_->Draw(s_core->GetCamera(), false, true);
    spheres_->Draw(queue_);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return testing_support::GLPixels::OfFramebuffer(target_.GetId(), kTargetSide, kTargetSide);
  }

  // Where a section's full-size marker has its middle.
  static glm::vec3 MarkerCentre(int section) {
    return glm::vec3(kMarkerRadialFrame[3]) + kMarkerOffset * GetRadialSectionDirection(section);
  }

  PrimativeMeshRenderer* spheres_ = nullptr;
  NQ::RenderQueue queue_;
};

// The highlight's colour is bluish over white; a plain marker greys the
// white evenly.
testing::AssertionResult IsHighlightedMarker(const Rgba& pixel) {
  if (int(pixel[2]) > int(pixel[0]) + 20 && pixel[2] < 250) return testing::AssertionSuccess();
  return testing::AssertionFailure() << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
}

testing::AssertionResult IsPlainMarker(const Rgba& pixel) {
  if (std::abs(int(pixel[2]) - int(pixel[0])) < 10 && pixel[0] < 240) return testing::AssertionSuccess();
  return testing::AssertionFailure() << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
}

TEST_F(VirtualDisplayMarkersGLTest, EachViewHighlightsItsOwnSections) {
  struct MarkerCase {
    int view;
    int section;
    int selected;
    bool highlighted;
    const char* what;
  };
  for (const MarkerCase& c : {
           MarkerCase{VirtualDisplay::kRightMarkers, 3, 3, true, "the selected section"},
           MarkerCase{VirtualDisplay::kRightMarkers, 0, 5, true, "section 0 under a selected lower diagonal"},
           MarkerCase{VirtualDisplay::kRightMarkers, 1, 6, true, "section 1 over a selected upper diagonal"},
           MarkerCase{VirtualDisplay::kRightMarkers, 0, 2, false, "a section that is not selected"},
           MarkerCase{VirtualDisplay::kRightRadial, 3, 3, true, "the radial menu's selected section"},
           MarkerCase{VirtualDisplay::kRightRadial, 0, 5, false, "the radial menu lights the selected section only"},
       }) {
    ShowSection(c.view, c.section, c.selected, 200);
    const testing_support::GLPixels pixels = DrawMarkers();
    const Rgba marker = ProbeWorld(pixels, MarkerCentre(c.section));
    EXPECT_TRUE(c.highlighted ? IsHighlightedMarker(marker) : IsPlainMarker(marker)) << c.what;
    EXPECT_TRUE(IsColour(ProbeWorld(pixels, MarkerCentre(c.section), {40, 0}), kMarkerBackground))
        << c.what << ": one marker only";
  }
  display_->SetControllers(nullptr, nullptr);
  EXPECT_TRUE(IsColour(ProbeWorld(DrawMarkers(), MarkerCentre(0)), kMarkerBackground))
      << "no markers without the controller";
}

TEST_F(VirtualDisplayMarkersGLTest, MarkersGrowToFullSizeIn200Milliseconds) {
  // 10 pixels above the middle: inside a full-size marker (radius 0.125 m
  // at 1 m, about 13 pixels), outside a half-grown one.
  const glm::ivec2 nearTheRim(0, 10);
  ShowSection(VirtualDisplay::kRightMarkers, 3, 3, 0);
  testing_support::GLPixels pixels = DrawMarkers();
  EXPECT_TRUE(IsColour(ProbeWorld(pixels, MarkerCentre(3)), kMarkerBackground)) << "nothing at the start";
  now_ += 100;
  pixels = DrawMarkers();
  EXPECT_TRUE(IsHighlightedMarker(ProbeWorld(pixels, MarkerCentre(3))));
  EXPECT_TRUE(IsColour(ProbeWorld(pixels, MarkerCentre(3), nearTheRim), kMarkerBackground)) << "half grown";
  now_ += 100;
  pixels = DrawMarkers();
  EXPECT_TRUE(IsHighlightedMarker(ProbeWorld(pixels, MarkerCentre(3), nearTheRim))) << "full size";
  EXPECT_TRUE(IsColour(ProbeWorld(pixels, MarkerCentre(3), {0, 18}), kMarkerBackground));
  now_ += 1000;
  EXPECT_TRUE(IsColour(ProbeWorld(DrawMarkers(), MarkerCentre(3), {0, 18}), kMarkerBackground)) << "and no larger";
}

// The machine's prompt drawn into view 7 and the display drawn: each shown
// button, carried through the curved prompt panel to the target, shows the
// button's colour above its centred label, and the space between two
// buttons does not; with two answers and then three.
TEST_F(VirtualDisplayGLTest, ThePromptsButtonsAreSeenWhereTheirLayoutPutsThem) {
  testing_support::UseArchiveResourceFolders();
  NQ::EventManager events;
  MenuStateMachine machine(display_.get());
  machine.InjectServices(nullptr, &events, nullptr);
  machine.PushState(IState::kIdleState);
  const MenuStateMachine::PromptCallback answer = [] {};
  for (const bool three : {false, true}) {
    SCOPED_TRACE(three ? "three answers" : "two answers");
    display_->SetViewVisible(VirtualDisplay::kPrompt, false);
    ASSERT_TRUE(machine.ShowPrompt("Save the photo?", "Save", "Cancel", "Save", "Show on TV", answer, answer,
                                   three ? answer : MenuStateMachine::PromptCallback(), {}));
    // The placement is a task of the pool: waiting for the pool, not for a
    // time, keeps a loaded machine from failing the test.
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().Update();
    ASSERT_FALSE(display_->IsPromptReplacementPending()) << "the prompt's placement";
    machine.OnTick(0.0f);
    const testing_support::GLPixels pixels = DrawScene(false, [&] { machine.OnUIPreRender(); });
    // A point of the prompt's GUI (x within the aspect, y within 1) where
    // the curved panel puts it.
    const float aspect = display_->GetSurface(VirtualDisplay::kPrompt).aspect;
    const float halfAngle = Constants::confirmationPromptWidthMul * 0.5f;
    const auto seen = [&](glm::vec2 gui) {
      const float theta = gui.x / aspect * halfAngle;
      const glm::vec3 local(1.175f * std::sin(theta), gui.y * display_->GetPromptHeight(),
                            1.175f * (std::cos(theta) - 1.0f));
      return ProbeWorld(pixels, glm::vec3(display_->GetViewTransform(VirtualDisplay::kPrompt) * glm::vec4(local, 1.0f)));
    };
    GUIElement* root = machine.GetPromptRoot();
    // Above the label, which is centred in the button.
    const auto aboveLabel = [root](const char* name) {
      const GUIElement* shown = root->FindChild(name);
      return shown->GetCenter() + glm::vec2(0.0f, 0.6f * shown->GetHalfSize().y);
    };
    const glm::vec2 first = root->FindChild("Option1Button")->GetCenter();
    const glm::vec2 second = root->FindChild("Option2Button")->GetCenter();
    const Rgba button = seen(aboveLabel("Option1Button"));
    EXPECT_FALSE(IsColour(button, ViewColour(VirtualDisplay::kPrompt))) << "the tree covers the cleared surface";
    const auto same = [&](const Rgba& pixel) {
      for (int channel = 0; channel < 3; ++channel) {
        if (std::abs(int(pixel[size_t(channel)]) - int(button[size_t(channel)])) > 6) return false;
      }
      return true;
    };
    EXPECT_TRUE(same(seen(aboveLabel("Option2Button"))));
    EXPECT_FALSE(same(seen((first + second) / 2.0f))) << "between the buttons";
    EXPECT_FALSE(same(seen(glm::vec2(first.x, 0.6f)))) << "above them";
    if (three) {
      EXPECT_TRUE(same(seen(aboveLabel("Option3Button"))));
    }
  }
}

}  // namespace
