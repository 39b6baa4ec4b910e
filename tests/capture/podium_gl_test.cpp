// The Core's podium with a GL context (the models, icons, fonts and labels
// of the packed archive): what it loads, the flip menu's button, the
// script buttons over a laid-out teleprompter, the save-or-delete notice,
// and the left eye's image through the OpenVR back end over the stand-in
// runtime: the desk and the "record" button where they project, gone when
// the podium is off or the desktop is in use.
#include "capture/podium.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "interactiveobject/touchpoint.h"
#include "core.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqvr/trackingtoengine.h"
#include "nqframework/nqvr/vivevr/vivevr.h"
#include "presentations/teleprompter.h"
#include "scene/hud.h"
#include "support/dataarchive.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/hudtextpanel.h"
#include "support/logcapture.h"
#include "support/recordingclient.h"
#include "support/standinopenvr.h"
#include "support/userfolders.h"
#include "virtualdisplay/flipmenu.h"
#include "virtualdisplay/flipmenubutton.h"
#include "vrselector/vrselector.h"

namespace {

using testing_support::GLPixels;
using testing_support::Rgba;

// Width and height of the eye image in pixels. Being square, it matches the symmetric projection
// set in the eye fixture, so nothing is stretched.
constexpr int kEyeSide = 128;

std::string ScriptOfLines(int lines) {
  std::string text;
  for (int line = 0; line < lines; ++line) text += "Line " + std::to_string(line) + " of the talk.\n";
  return text;
}

// All tests of the suite run against one Core, so whatever a test changes in it lasts into the
// next. SetUp therefore puts back the state that the tests rely on.
class PodiumGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The order matters: folders and settings are replaced before anything can read them, and the
    // context and the archive must be there before the Core, which loads its models and labels
    // through both. TearDownTestSuite deletes in exactly the reverse order.
    s_folders = new testing_support::RedirectedUserFolders;
    s_settings = new testing_support::FreshSettings;
    s_context = new testing_support::HiddenGLContext;
    // The raw pointer takes over ownership here. A failed mount leaves it null, which SetUp checks
    // before each test.
    s_archive = testing_support::MountTestDataArchiveInUse().release();
    ConfigManager::SetVec2Variable("podiumOffset", glm::vec2(0.6f, -0.4f));
    s_core = new Core(glm::ivec2(96, 96), true, false);
  }
  static void TearDownTestSuite() {
    delete s_core;
    delete s_archive;
    delete s_context;
    delete s_settings;
    delete s_folders;
  }

  void SetUp() override {
    ASSERT_TRUE(s_context->Valid());
    ASSERT_NE(s_archive, nullptr);
    NQ::Shader::ResetCurrentProgram();
    ASSERT_NE(s_core->GetPodium(), nullptr) << "the Core makes it with a GL context";
    // The flip menu test leaves demo mode on, so it has to be cleared here for whichever test
    // comes next.
    ConfigManager::SetBoolVariable("toggleFixedLocation", false);
    ConfigManager::SetBoolVariable("demoMode", false);
    Pod().SetEnabled(true);
    Pod().SetMode(Podium::kRecorderMode);
    EmptyScriptLibrary();
  }
  void TearDown() override {
    // Undoes the constant answer that the eye test installs. The lambda captures nothing and asks
    // the selector at each call; having no selector counts as having no headset.
    Pod().SetHeadsetQuery([] {
      const VRSelector* selector = s_core->GetVRSelector();
      return selector != nullptr && selector->ShouldUseVirtualDisplay();
    });
    Pod().SetEnabled(false);
  }

  // The suite shares one Core: each test starts with no scripts, whatever
  // order the tests run in.
  static void EmptyScriptLibrary() {
    // The list is fetched again on each round because every removal changes it; the loop always
    // takes out the front entry until none is left.
    TeleprompterScriptLibrary& library = *s_core->GetTeleprompterScriptLibrary();
    while (!library.GetEntries().empty()) library.RemoveScript(library.GetEntries().front().name);
  }
  static class Podium& Pod() { return *s_core->GetPodium(); }
  // The key must name an existing button, since the result is dereferenced unchecked.
  static PodiumButton& Button(const char* key) { return *Pod().GetButton(key); }
  // Goes through the button's own interactive object instead of calling the podium, so the wiring
  // from grab to action is tested too.
  static void Press(const char* key) { Button(key).GetInteractiveObject()->Grab(); }

  static testing_support::RedirectedUserFolders* s_folders;
  static testing_support::FreshSettings* s_settings;
  static testing_support::HiddenGLContext* s_context;
  static testing_support::ScopedMount* s_archive;
  static Core* s_core;
  // Not static: each test gets its own capture, made before SetUp and destroyed after TearDown.
  testing_support::LogCapture log_;
};

testing_support::RedirectedUserFolders* PodiumGLTest::s_folders = nullptr;
testing_support::FreshSettings* PodiumGLTest::s_settings = nullptr;
testing_support::HiddenGLContext* PodiumGLTest::s_context = nullptr;
testing_support::ScopedMount* PodiumGLTest::s_archive = nullptr;
Core* PodiumGLTest::s_core = nullptr;

TEST_F(PodiumGLTest, ItLoadsItsModelsAndLabelsAndTheFlipMenusButtonSwitchesIt) {
  ASSERT_NE(Pod().GetTorusModel(), nullptr);
  NQ::SceneNode* buttons = Pod().GetButtonModel();
  ASSERT_NE(buttons, nullptr);
  std::vector<std::string> parts;
  for (int i = 0; i < buttons->GetChildCount(); ++i) parts.push_back(buttons->GetChild(i)->GetName());
  // Compares the order as well as the names, so a model with the same parts rearranged fails.
  EXPECT_EQ(parts, (std::vector<std::string>{"Sphere", "Cylinder", "Cylinder.001"}));
  const PodiumButton& record = Button("record");
  ASSERT_NE(record.GetLabelTexture(), nullptr);
  EXPECT_GT(record.GetLabelSize().x, record.GetLabelSize().y) << "a line of text";
  EXPECT_EQ(Pod().GetCapturePreview(), s_core->GetSupplementalFilePreview());
  EXPECT_EQ(s_core->GetPreview(), Pod().GetCapturePreview());

  FlipMenuButton& flip = *s_core->GetFlipMenu()->GetButton("Podium");
  // Starts from off, so that the touch below has a visible effect.
  Pod().SetEnabled(false);
  flip.GetTouchPoint()->DragStart();
  EXPECT_TRUE(Pod().GetEnabled());
  EXPECT_TRUE(flip.GetState());
  s_core->GetFlipMenu()->Update();
  EXPECT_TRUE(flip.GetState()) << "the menu keeps showing the podium's state";
  // The podium is on at this point. The same touch that switched it on must now leave it on.
  ConfigManager::SetBoolVariable("demoMode", true);
  flip.GetTouchPoint()->DragStart();
  EXPECT_TRUE(Pod().GetEnabled()) << "demo mode keeps it";
}

TEST_F(PodiumGLTest, TheScriptButtonsWrapAroundTheLibrarysScriptsAndAutoScrollSaysItsState) {
  TeleprompterScriptLibrary& library = *s_core->GetTeleprompterScriptLibrary();
  // Created in alphabetical order, so the expected neighbours are the same whether the library
  // sorts by name or by creation.
  ASSERT_TRUE(library.CreateScript("Alpha", ScriptOfLines(40).c_str()));
  ASSERT_TRUE(library.CreateScript("Beta", ScriptOfLines(40).c_str()));
  ASSERT_TRUE(library.CreateScript("Gamma", ScriptOfLines(40).c_str()));
  Teleprompter& prompter = *s_core->GetTeleprompter();
  // The page lays the scripts out (the application loads it at start).
  prompter.Load();
  prompter.SetVisible(true);
  prompter.Update(0.0f);
  prompter.PreDrawGUI();
  prompter.SetScript("Alpha");
  prompter.Update(0.0f);
  // This has to hold before the button is pressed: at the end of a script, the previous-script
  // button rewinds instead of changing scripts.
  ASSERT_FALSE(prompter.IsScrolledToEnd()) << "a long script starts above its end";
  // With Alpha, Beta and Gamma at 0, 1 and 2, the three presses go from 0 back to 2, on to 0, then
  // to 1.
  Press("prevScript");
  EXPECT_EQ(prompter.GetCurrentScript(), "Gamma") << "the first wraps to the last";
  Press("nextScript");
  EXPECT_EQ(prompter.GetCurrentScript(), "Alpha") << "the last wraps to the first";
  Press("nextScript");
  EXPECT_EQ(prompter.GetCurrentScript(), "Beta");
  Press("autoScroll");
  EXPECT_TRUE(prompter.IsScrolling());
  EXPECT_EQ(Button("autoScroll").GetLabel(), "Auto Scroll ON");
  Press("autoScroll");
  EXPECT_EQ(Button("autoScroll").GetLabel(), "Auto Scroll OFF");
  // The teleprompter belongs to the shared Core, so it is hidden again for the tests that follow.
  prompter.SetVisible(false);
}

// A script scrolled all the way down by itself: the first press of the
// previous-script button takes it back to its start.
TEST_F(PodiumGLTest, PreviousScriptAfterAutoScrollReachedTheEndRewindsTheScript) {
  TeleprompterScriptLibrary& library = *s_core->GetTeleprompterScriptLibrary();
  ASSERT_TRUE(library.CreateScript("Delta", ScriptOfLines(40).c_str()));
  ASSERT_TRUE(library.CreateScript("Epsilon", ScriptOfLines(40).c_str()));
  Teleprompter& prompter = *s_core->GetTeleprompter();
  prompter.Load();
  prompter.SetVisible(true);
  prompter.Update(0.0f);
  prompter.PreDrawGUI();
  prompter.SetScript("Epsilon");
  prompter.Update(0.0f);
  prompter.SetScrollSpeed(0.7f);
  prompter.ToggleScrolling();
  // Scrolling switches itself off at the end of the script, which ends the loop. The limit of 1000
  // steps of 0.033, about 33 seconds of script time, turns a scroll that never stops into a failed
  // assertion instead of a hang.
  for (int frame = 0; frame < 1000 && prompter.IsScrolling(); ++frame) prompter.Update(0.033f);
  ASSERT_FALSE(prompter.IsScrolling());
  ASSERT_TRUE(prompter.IsScrolledToEnd());
  Press("prevScript");
  EXPECT_EQ(prompter.GetCurrentScript(), "Epsilon");
  EXPECT_EQ(prompter.GetScrollPosition(), 0.0f);
  // Now at position 0 and no longer at the end, so the same button moves on to the script before
  // it.
  Press("prevScript");
  EXPECT_EQ(prompter.GetCurrentScript(), "Delta");
  prompter.SetVisible(false);
}

TEST_F(PodiumGLTest, RecordWhileTheSaveChoiceWaitsShowsTheNoticeAndRecordsNothing) {
  std::vector<std::string> texts;
  s_core->GetHUD()->SetPanel(std::make_unique<testing_support::HudTextPanel>(&texts));
  testing_support::UsePortlessClient(*s_core->GetMultiplayerClient());
  NarrationPlayer& player = *s_core->GetNarrationPlayer();
  Press("record");
  // The press need not start the recording at once; updates carry the player there. At most 40
  // steps of 0.25 are given, 10 seconds in all.
  for (int frame = 0; frame < 40 && player.GetState() != NarrationPlayer::Recording; ++frame) player.Update(0.25f);
  ASSERT_EQ(player.GetState(), NarrationPlayer::Recording);
  Press("record");
  ASSERT_EQ(player.GetState(), NarrationPlayer::AskingToSave);
  // Third press of the same button: the first started the recording, the second ended it and
  // raised the question, and this one may only show the notice.
  Press("record");
  s_core->GetHUD()->Update(0.0f);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Select \"Save\" or \"Delete\""), texts.end());
  // Gives a recording that the press might have set going time to show in the state.
  player.Update(5.0f);
  EXPECT_EQ(player.GetState(), NarrationPlayer::AskingToSave) << "no new recording";
  // Ends the pending question, because the player is shared with the other tests.
  player.DiscardRecording();
}

// The left eye of a headset at 1.5 m looking 45 degrees down, through the
// OpenVR back end over the stand-in runtime.
class PodiumEyeGLTest : public PodiumGLTest {
 protected:
  void SetUp() override {
    PodiumGLTest::SetUp();
    runtime_.renderWidth = kEyeSide;
    runtime_.renderHeight = kEyeSide;
    // Tangents of -1 and 1 on both axes make a 90 degree field of view, 45 degrees to each side,
    // for both eyes.
    runtime_.projection[0] = runtime_.projection[1] = {-1.0f, 1.0f, -1.0f, 1.0f};
    runtime_.Connect(0, NQ::OpenVR::kHMDClass, "headset").strings[NQ::OpenVR::kManufacturerName] = "HTC";
    glm::mat4& pose = runtime_.device(0).pose.deviceToTracking;
    // Tracking space has y up and looks along -z. Turning by -45 degrees about x takes (0, 0, -1)
    // to about (0, -0.71, -0.71), forward and down.
    pose = glm::rotate(glm::mat4(1.0f), glm::radians(-45.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    // Replaces only the translation column, so the rotation stays as set.
    pose[3] = glm::vec4(0.0f, 1.5f, 0.0f, 1.0f);
    backend_ = std::make_unique<NQ::ViveVR>(runtime_);
    ASSERT_TRUE(backend_->Init(0, 0));
    backend_->CreateEyeTargets();
    backend_->Update(0.011f);
  }

  // Draws the podium into the left eye as the frame does and reads it back.
  GLPixels LeftEye() {
    // BeginEye fills the setup that the camera is built from, and it comes before the clear so
    // that the clear and the drawing land in the eye's target. The texture is read only after
    // EndEye.
    NQ::VREyeSetup setup;
    backend_->BeginEye(0, setup);
    NQ::Camera& camera = *s_core->GetCamera();
    camera.SetFrustumTangents(setup.leftTan, setup.rightTan, setup.upTan, setup.downTan);
    camera.SetClipPlanes(0.05f, 10.0f);
    camera.SetPosition(setup.position);
    // The third column of the orientation points backwards, hence the minus sign; the second
    // column is up.
    camera.SetDirection(-glm::vec3(setup.orientation[2]));
    camera.SetUp(glm::vec3(setup.orientation[1]));
    camera.UpdateViewMatrix();
    camera.UpdateProjectionMatrix();
    // Set before the podium's update, so that the update works with this frame's head position.
    s_core->GetVRWorldTransform()->SetHeadPosition(setup.position);
    Pod().Update(0.0f);
    // Black is the background that the tests read as "nothing drawn here".
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    NQ::RenderQueue queue;
    Pod().Draw(queue);
    backend_->EndEye(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return GLPixels::OfTexture(backend_->GetResolveTexture(0), setup.width, setup.height);
  }
  // Projects a world point with the camera that the last LeftEye call left behind, so call it
  // after that. The centre of view, 0 in both axes, becomes pixel 64, 64 of a 128 pixel image. The
  // point must lie in front of the eye and inside the view, as nothing is clamped.
  static Rgba Probe(const GLPixels& pixels, const glm::vec3& world) {
    const NQ::Camera& camera = *s_core->GetCamera();
    const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return pixels.At(int((ndc.x + 1.0f) * 0.5f * pixels.Width()), int((ndc.y + 1.0f) * 0.5f * pixels.Height()));
  }
  // Allows a little above zero in each colour channel; alpha is ignored.
  static bool IsBlack(const Rgba& pixel) { return pixel[0] < 8 && pixel[1] < 8 && pixel[2] < 8; }
  // Cerise: strong red, little green.
  static bool IsCerise(const Rgba& pixel) { return pixel[0] > 100 && pixel[1] < pixel[0] / 2 && pixel[2] < pixel[0]; }

  // Declared before the back end that is built over it, so it is destroyed after it.
  testing_support::StandInOpenVR runtime_;
  std::unique_ptr<NQ::ViveVR> backend_;
};

TEST_F(PodiumEyeGLTest, TheDeskAndTheRecordButtonShowInTheLeftEyeAndGoWhenOffOrOnTheDesktop) {
  Pod().SetHeadsetQuery([] { return true; });
  // The image is dropped on purpose: this frame updates the podium for the headset's position
  // before its place is read below.
  LeftEye();
  const glm::vec3 p = Pod().GetPosition();
  const glm::vec3 f = Pod().GetForward();
  const glm::vec3 r = Pod().GetRight();
  const glm::vec3 up(0.0f, 0.0f, 1.0f);
  // Angles run from the right vector towards the forward one, around a centre 0.6 behind the
  // podium's position. The record button, 0.1 behind that position, is thus 0.5 from the centre at
  // 90 degrees. The desk point is at 0.45 and 75 degrees, about 0.12 to the right and 0.17 back,
  // which keeps it inside the arc and clear of that button.
  const float a = glm::radians(75.0f);
  // The desk's top, on its inner part between the buttons; the record
  // button's ball, 0.02 above its place on the arc.
  const glm::vec3 desk = p - 0.02f * up + 0.45f * (std::cos(a) * r + std::sin(a) * f) - 0.6f * f;
  const glm::vec3 record = p - 0.1f * f + 0.02f * up;
  const GLPixels on = LeftEye();
  EXPECT_FALSE(IsBlack(Probe(on, desk))) << "the desk";
  EXPECT_TRUE(IsCerise(Probe(on, record))) << "the record button";
  // A control point: it shows that the background does stay black, so the two checks above can't
  // pass on a filled image.
  EXPECT_TRUE(IsBlack(Probe(on, p + 0.5f * r + 0.3f * f))) << "beside the desk";

  Pod().SetEnabled(false);
  const GLPixels off = LeftEye();
  EXPECT_TRUE(IsBlack(Probe(off, desk)));
  EXPECT_TRUE(IsBlack(Probe(off, record)));

  // Switched on again, so that only the headset query can be the reason for the black pixels
  // below.
  Pod().SetEnabled(true);
  Pod().SetHeadsetQuery([] {
    const VRSelector* selector = s_core->GetVRSelector();
    return selector != nullptr && selector->ShouldUseVirtualDisplay();
  });
  const GLPixels desktop = LeftEye();
  EXPECT_TRUE(IsBlack(Probe(desktop, desk))) << "the desktop back end draws none of it";
  EXPECT_TRUE(IsBlack(Probe(desktop, record)));
}

}  // namespace
