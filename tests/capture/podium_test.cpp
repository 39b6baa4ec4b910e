// The podium in a Core without a display (no models or label pictures):
// its table of buttons, what its modes show and what each button does in
// each narration state, where it floats and turns with the head, its
// handles, and what it keeps and deletes when it goes.
#include "capture/podium.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "capture/imagerender.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "keyframes/keyframemanager.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "presentations/preview.h"
#include "presentations/teleprompter.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/recordingclient.h"
#include "support/recordingbuilder.h"
#include "support/userfolders.h"
#include "virtualdisplay/flipmenu.h"
#include "virtualdisplay/flipmenubutton.h"

namespace {

// Enough digits for float. Headings, arc angles and the rotation matrices in these tests are built
// from it.
constexpr float kPi = 3.14159265f;
// Where the head stands in these tests. The z axis points up, so offsets added to kHead read as
// sideways, ahead and up while the view is along +y.
const glm::vec3 kHead(0.0f, 0.0f, 1.5f);

// Compares by distance, not per component. A NaN coordinate fails too, because NaN is not less
// than the tolerance.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, const std::string& what, float tolerance = 1e-4f) {
  EXPECT_LT(glm::distance(actual, expected), tolerance)
      << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

// Horizontal direction at `degrees` from +x.
glm::vec3 Heading(float degrees) {
  // 0 degrees is +x and 90 degrees is +y, counted anticlockwise seen from above. The result has
  // length 1 and no vertical part, so it can be scaled by a distance directly.
  const float a = degrees * kPi / 180.0f;
  return {std::cos(a), std::sin(a), 0.0f};
}

// A preview that tells when it is deleted.
class WatchedPreview : public Preview {
 public:
  // The flag is borrowed and written from the destructor, so it has to live longer than the
  // preview, whoever ends up deleting that.
  explicit WatchedPreview(bool* deleted) : m_deleted(deleted) {}
  ~WatchedPreview() override { *m_deleted = true; }
  void Reload() override {}

 private:
  bool* m_deleted;
};

// Runs a podium inside a real Core. A test sets settings, head and view, calls Frame for one
// podium update, and then reads the button flags, the podium's frame or the geometry queued by
// that update. Presses go straight to the handlers, so their effect can be checked without another
// frame, while visibility and placement are checked after one.
class PodiumTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::UsePortlessClient(*core_.GetMultiplayerClient());
    // The offset is a pair: x is the distance ahead of the head and y the height relative to it.
    // It is set before Make because a podium takes the stored value when it is built.
    ConfigManager::SetVec2Variable("podiumOffset", glm::vec2(0.6f, -0.4f));
    ConfigManager::SetBoolVariable("toggleFixedLocation", false);
    ConfigManager::SetBoolVariable("demoMode", false);
    core_.GetVRWorldTransform()->SetHeadPosition(kHead);
    // Looking along +y makes the podium's right +x. With the offset above, the podium then floats
    // at (0, 0.6, 1.1).
    Look(90.0f);
    // Must come before Make: the podium adopts the preview the Core holds as its capture preview,
    // and that is how the tests learn through captureDeleted_ whether it was deleted.
    core_.SetPreview(new WatchedPreview(&captureDeleted_));
    Make();
  }
  // The Core deletes the preview it holds last.
  void TearDown() override { podium_.reset(); }

  void Make() {
    // When a podium already exists, the new one is constructed before the assignment destroys the
    // old one, so for a moment both share the Core.
    podium_ = std::make_unique<Podium>(&core_);
    capture_ = podium_->GetCapturePreview();
    // The query reads headset_ when it is called, so a test can take the headset away between
    // frames without building a new podium.
    podium_->SetHeadsetQuery([this] { return headset_; });
    podium_->SetEnabled(true);
  }
  // Turns the view only. The head's position stays at kHead, so a change in the podium's place
  // comes from the podium itself.
  void Look(float degrees) { core_.GetCamera()->SetDirection(Heading(degrees)); }
  // The queue is emptied first, so whatever the renderer holds afterwards was queued by this one
  // update. With the default dt of 0 nothing that moves over time advances.
  void Frame(float dt = 0.0f) {
    Renderer().Clear(false);
    podium_->Update(dt);
  }
  // Grabs the button's point directly, with no controller near it. A button that is hidden in the
  // current mode can be pressed this way too, which the narration test does with "record" in
  // viewer mode.
  void Press(const char* key) { Button(key).GetInteractiveObject()->Grab(); }
  // The key has to be one of the podium's, since the pointer is dereferenced unchecked. To test
  // for a missing button, call GetButton on the podium instead.
  PodiumButton& Button(const char* key) { return *podium_->GetButton(key); }
  GeometryRenderer& Renderer() { return *core_.GetGeometryRenderer(); }
  NarrationPlayer& Player() { return *core_.GetNarrationPlayer(); }
  Teleprompter& Prompter() { return *core_.GetTeleprompter(); }
  // Reads the flags left by the last update. After a change of mode or setting, call Frame before
  // this.
  std::set<std::string> Shown() const {
    std::set<std::string> shown;
    for (const auto& [key, button] : podium_->GetButtons()) {
      if (button->GetVisible()) shown.insert(key);
    }
    return shown;
  }
  // Starting a recording takes some time, so the player is stepped in quarter seconds, for at most
  // 40 steps or 10 seconds. The loop stops at the first step that reaches Recording, so little of
  // the recording itself has run. The function returns void because ASSERT_EQ requires it.
  void RecordUntilRecording() {
    for (int frame = 0; frame < 40 && Player().GetState() != NarrationPlayer::Recording; ++frame) Player().Update(0.25f);
    ASSERT_EQ(Player().GetState(), NarrationPlayer::Recording);
  }
  // Stores the same short recording under the given name. The tests tell narrations apart by name
  // alone.
  void AddLibraryNarration(const std::string& name) {
    NarrationFile file;
    file.header.formatVersion = 5;
    file.narration.recording = testing_support::RecordingBuilder().Packet(5.0).Masks(1).Build();
    core_.GetNarrationLibrary()->CreateNarrationFile(file, name);
  }
  // The queued lit spheres of that size.
  std::vector<glm::vec3> SpheresOfSize(float size) {
    // The index list selects lit spheres from a vertex array that other kinds of geometry share,
    // so the vertices cannot be scanned directly. Size is the only thing that tells one button's
    // sphere from the rest.
    std::vector<glm::vec3> found;
    for (uint32_t index : Renderer().GetIndices(GeometryRenderer::LitSpheres)) {
      const GeometryVertex& vertex = Renderer().GetVertices()[index];
      if (std::abs(vertex.size - size) < 1e-6f) found.push_back(vertex.position);
    }
    return found;
  }

  // Members are built in this order and destroyed in reverse. The redirected folders and fresh
  // settings are therefore in place before the Core is constructed and remain until it has been
  // destroyed.
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::LogCapture log_;
  // Outlives the Core, which may delete the watched preview last.
  bool captureDeleted_ = false;
  Core core_{glm::ivec2(96, 96), true, false};
  bool headset_ = true;
  Preview* capture_ = nullptr;
  // Holds a pointer to core_ through its constructor, so it has to go before the Core does.
  // TearDown resets it explicitly, and its place as the last member gives the same order.
  std::unique_ptr<Podium> podium_;
};

// Shown in both modes while the podium is enabled, with one condition: "resetPosition" also needs
// the fixed location, so the recorder test removes it from its copy.
const std::set<std::string> kAlwaysShown = {"toggleFixedPosition", "showPreview", "stateSwitch", "minimize",
                                             "resetPosition"};

TEST_F(PodiumTest, TheButtonMapHoldsTheEighteenButtonsOfTheTableAndALookUpAddsNone) {
  // The angle is in degrees from the podium's right towards its forward, so 90 is straight ahead
  // and 130 is to the left. The radius is measured from the centre of the arc. Two buttons may
  // share a place if no mode shows both: "record" and "togglePlay" are both at 90 degrees and 0.5.
  struct Row {
    const char* key;
    float angle;
    float radius;
    const char* label;
  };
  const Row table[] = {
      {"prevSlide", 60, 0.6f, ""},
      {"nextSlide", 50, 0.6f, ""},
      {"autoScroll", 125, 0.7f, "Auto Scroll OFF"},
      {"prevScript", 130, 0.6f, ""},
      {"nextScript", 120, 0.6f, ""},
      {"record", 90, 0.5f, "Start Recording"},
      {"minimize", 130, 0.5f, "Minimize Podium"},
      {"fullScript", 120, 0.5f, "Display Full Script"},
      {"toggleTeleprompter", 105, 0.6f, "Toggle Teleprompter"},
      {"toggleDroneCamera", 105, 0.7f, "Toggle Studio Camera"},
      {"toggleFixedPosition", 50, 0.5f, "Toggle Fixed Location"},
      {"showPreview", 65, 0.5f, "Show Slides"},
      {"stateSwitch", 90, 0.7f, "Current Mode: Recorder"},
      {"togglePlay", 90, 0.5f, "Playing"},
      {"stop", 105, 0.5f, "Stop"},
      {"toggleFastForward", 80, 0.5f, "Fast Forward"},
      {"resetTeleprompterPosition", 70, 0.7f, "Reset Teleprompter"},
  };
  for (const Row& row : table) {
    const PodiumButton* button = podium_->GetButton(row.key);
    ASSERT_NE(button, nullptr) << row.key;
    EXPECT_EQ(button->m_placement, glm::vec3(row.angle, row.radius, 0.0f)) << row.key;
    EXPECT_EQ(button->GetLabel(), row.label) << row.key;
    EXPECT_EQ(button->m_showLabel, std::string(row.label) != "") << row.key;
    EXPECT_TRUE(button->m_useModel) << row.key;
    EXPECT_FALSE(button->m_absolute) << row.key;
    // SetUp enables the podium but runs no update, and visibility is decided in the update.
    EXPECT_FALSE(button->GetVisible()) << row.key;
    EXPECT_FLOAT_EQ(button->GetInteractiveObject()->GetRadius(), 0.045f) << row.key;
    // Fast forward works while it is held, so the update looks at its grabbed state and it needs
    // no press handler.
    EXPECT_EQ(button->HasOnPress(), std::string(row.key) != "toggleFastForward") << row.key;
  }
  // The eighteenth button stands apart from the 17 rows above: it is placed absolutely at the left
  // hand, not on the arc, and is drawn as a sphere, not as a model.
  const PodiumButton& hand = Button("resetPosition");
  EXPECT_TRUE(hand.m_absolute);
  EXPECT_FALSE(hand.m_useModel);
  EXPECT_FLOAT_EQ(hand.m_sphereSize, 0.015f);
  EXPECT_EQ(hand.GetLabel(), "Reset Podium Position");
  EXPECT_TRUE(hand.HasOnPress());
  EXPECT_EQ(podium_->GetButtons().size(), 18u);
  EXPECT_EQ(podium_->GetButton("resetSlides"), nullptr);
  EXPECT_EQ(podium_->GetButtons().size(), 18u) << "a look-up adds nothing";
  EXPECT_FLOAT_EQ(podium_->GetPodiumHandle()->GetRadius(), 0.03f);
  EXPECT_FLOAT_EQ(podium_->GetTeleprompterHandle()->GetRadius(), 0.1f);
  // Only the difference is compared, because the scene already holds the first podium's objects
  // and perhaps others. The second podium is a local, so it is gone before TearDown resets the
  // first.
  const size_t scene = core_.GetObjectScene()->GetObjectCount("Default");
  Podium another(&core_);
  EXPECT_EQ(core_.GetObjectScene()->GetObjectCount("Default") - scene, 21u) << "18 buttons and 3 handles";
  EXPECT_EQ(podium_->GetMode(), Podium::kRecorderMode);
  EXPECT_EQ(core_.GetPreview(), capture_) << "the Core's preview stays";
}

TEST_F(PodiumTest, EachModeShowsItsButtonsAndEveryShownModelButtonAddsOneInstance) {
  Frame();
  std::set<std::string> recorder = kAlwaysShown;
  recorder.erase("resetPosition");
  for (const char* key : {"toggleDroneCamera", "toggleTeleprompter", "prevSlide", "nextSlide", "autoScroll",
                          "prevScript", "nextScript", "fullScript", "record"})
    recorder.insert(key);
  EXPECT_EQ(Shown(), recorder) << "\"resetPosition\" only in fixed mode";
  // All 13 buttons shown here use the model, so instances and visible buttons match one to one.
  EXPECT_EQ(podium_->GetButtonInstances().matrices.size(), recorder.size());
  EXPECT_TRUE(podium_->GetTeleprompterHandle()->m_enabled);
  EXPECT_EQ(Button("stateSwitch").GetLabel(), "Current Mode: Recorder");

  podium_->SetMode(Podium::kViewerMode);
  // Fixed mode is what brings "resetPosition" into view, so the viewer set below is kAlwaysShown
  // unchanged plus three playback buttons: 8 shown, 7 of them model instances.
  ConfigManager::SetBoolVariable("toggleFixedLocation", true);
  Frame();
  std::set<std::string> viewer = kAlwaysShown;
  for (const char* key : {"togglePlay", "toggleFastForward", "stop"}) viewer.insert(key);
  EXPECT_EQ(Shown(), viewer);
  EXPECT_EQ(podium_->GetButtonInstances().matrices.size(), viewer.size() - 1) << "the hand's button is a sphere";
  EXPECT_FALSE(podium_->GetTeleprompterHandle()->m_enabled);
  EXPECT_FALSE(Button("record").GetInteractiveObject()->m_enabled) << "a hidden button cannot be pressed";
  EXPECT_EQ(Button("stateSwitch").GetLabel(), "Current Mode: Viewer");
  EXPECT_EQ(Button("showPreview").GetLabel(), "Show Scenes");

  // This button depends on the teleprompter being visible, which is why it was missing from the
  // viewer set a moment ago.
  Prompter().SetVisible(true);
  Frame();
  EXPECT_TRUE(Button("resetTeleprompterPosition").GetVisible());

  // Disabling takes effect in the next update, which hides the buttons and switches off the
  // handle, so that an invisible podium cannot be dragged.
  podium_->SetEnabled(false);
  Frame();
  EXPECT_TRUE(Shown().empty());
  EXPECT_FALSE(podium_->GetPodiumHandle()->m_enabled);
}

TEST_F(PodiumTest, TheHandsButtonIsASphereOnTheLeftControllerWithItsLabelAlongTheHandsForward) {
  ConfigManager::SetBoolVariable("toggleFixedLocation", true);
  // A quarter turn about z sends the hand's x axis to +y and its y axis, which is its forward, to
  // -x. A button that ignored the hand's rotation would end up somewhere clearly different.
  const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), kPi / 2.0f, glm::vec3(0.0f, 0.0f, 1.0f));
  podium_->SetLeftHandPosition(glm::vec3(0.2f, 0.3f, 1.0f));
  podium_->SetLeftHandTransform(turned);
  Frame();
  // The offset is in the hand's own axes, and its w of 0 lets only the rotation act on it. (0.1,
  // -0.01, 0.05) becomes (0.01, 0.1, 0.05), which puts the sphere at (0.21, 0.4, 1.05).
  const glm::vec3 expected = glm::vec3(0.2f, 0.3f, 1.0f) + glm::vec3(turned * glm::vec4(0.1f, -0.01f, 0.05f, 0.0f));
  const std::vector<glm::vec3> spheres = SpheresOfSize(0.015f);
  ASSERT_EQ(spheres.size(), 1u);
  ExpectNear(spheres[0], expected, "the sphere");
  ExpectNear(Button("resetPosition").GetInteractiveObject()->GetPosition(), expected, "its point");
  bool labelFound = false;
  // The other buttons queue billboards as well, so the label is found by its place: 0.025 along -x
  // from the sphere, at (0.185, 0.4, 1.05).
  for (const TexturedPrimitive& billboard : Renderer().GetTextured(GeometryRenderer::Billboards)) {
    const glm::vec3 at = Renderer().GetVertices()[billboard.vertex].position;
    if (glm::distance(at, expected + 0.025f * glm::vec3(turned[1])) < 1e-5f) labelFound = true;
  }
  EXPECT_TRUE(labelFound) << "0.025 along the hand's forward axis";
}

TEST_F(PodiumTest, ThePodiumFacesTheViewAheadAndBelowTheHeadAndTurnsOnlyPastSixtyDegrees) {
  Frame(0.1f);
  ExpectNear(podium_->GetForward(), Heading(90.0f), "forward");
  ExpectNear(podium_->GetRight(), glm::vec3(1.0f, 0.0f, 0.0f), "right");
  ExpectNear(podium_->GetPosition(), kHead + 0.6f * Heading(90.0f) + glm::vec3(0.0f, 0.0f, -0.4f), "position");
  // Arc buttons sit at P - 0.6 f + d (cos a r + sin a f).
  const glm::vec3 p = podium_->GetPosition();
  // Going back 0.6 along the forward from the podium gives the centre of the arc, which with the
  // default offset is right below the head. For 130 degrees and radius 0.5 the button comes to
  // about (-0.32, 0.38, 1.1), ahead and to the left.
  const glm::vec3 f = podium_->GetForward();
  const glm::vec3 r = podium_->GetRight();
  const float a = 130.0f * kPi / 180.0f;
  ExpectNear(Button("minimize").GetInteractiveObject()->GetPosition(),
             p - 0.6f * f + 0.5f * (std::cos(a) * r + std::sin(a) * f), "minimize");

  // The view is now 50 degrees from the podium's forward, inside the 60 it tolerates, so small
  // head movements do not drag the buttons along.
  Look(140.0f);
  Frame(0.1f);
  ExpectNear(podium_->GetForward(), Heading(90.0f), "50 degrees leave it");
  Look(160.0f);
  Frame(0.1f);
  // The turn blends the old forward towards the view by dt, here a tenth, and normalises the
  // result. The comparison is with the straight blend, not with a tenth of the angle.
  const glm::vec3 once = glm::normalize(Heading(90.0f) + (Heading(160.0f) - Heading(90.0f)) * 0.1f);
  ExpectNear(podium_->GetForward(), once, "70 degrees turn it by dt of the way");
  // From 70 degrees the first step, already taken, leaves about 64.3 and the next about 58.8. That
  // is within 60, so the remaining frames change nothing; the 57 below catches a podium that keeps
  // following the view.
  for (int frame = 0; frame < 200; ++frame) Frame(0.1f);
  const float left = std::acos(glm::dot(podium_->GetForward(), Heading(160.0f))) * 180.0f / kPi;
  EXPECT_LE(left, 60.0f);
  EXPECT_GT(left, 57.0f) << "it stops once within 60 degrees";

  // More than 60 degrees away again, but with dt 0 the blend is the old forward itself, which
  // still has to normalise to a valid direction.
  Look(-90.0f);
  Frame(0.0f);
  EXPECT_FALSE(std::isnan(podium_->GetForward().x));
  // Straight down has no horizontal part, and normalising a zero vector gives NaN. One NaN in the
  // forward would spread to the position and all arc buttons, and later blends could not remove
  // it.
  core_.GetCamera()->SetDirection(glm::vec3(0.0f, 0.0f, -1.0f));
  Frame(0.1f);
  EXPECT_FALSE(std::isnan(podium_->GetForward().x)) << "looking straight down keeps a facing";
  EXPECT_FALSE(std::isnan(podium_->GetPosition().x));
}

TEST_F(PodiumTest, ItsHandleSetsTheOffsetNeverBehindTheHeadAndFixedItStaysWhereTheHandleIs) {
  Frame();
  InteractivePoint& handle = *podium_->GetPodiumHandle();
  ExpectNear(handle.GetPosition(), podium_->GetPosition(), "the handle sits at the podium");
  // While the handle is grabbed the podium reads its offset from it; while it is released and not
  // fixed, the podium puts the handle back at its own position.
  handle.m_grabbed = true;
  // The forward is +y, so 0.8 becomes the distance and -0.5 the height. The 0.3 to the side is
  // dropped, since the offset has no place for it.
  handle.SetTransform(glm::mat4(1.0f), kHead + glm::vec3(0.3f, 0.8f, -0.5f));
  Frame();
  EXPECT_NEAR(podium_->GetPodiumOffset().x, 0.8f, 1e-5f);
  EXPECT_NEAR(podium_->GetPodiumOffset().y, -0.5f, 1e-5f);
  // 0.4 behind the head would give a distance of -0.4, which is clamped to 0. The height of -0.2
  // is still taken.
  handle.SetTransform(glm::mat4(1.0f), kHead + glm::vec3(0.0f, -0.4f, -0.2f));
  Frame();
  EXPECT_EQ(podium_->GetPodiumOffset().x, 0.0f) << "behind the head";
  ExpectNear(podium_->GetPosition(), kHead + glm::vec3(0.0f, 0.0f, -0.2f), "at the head");
  handle.m_grabbed = false;

  ConfigManager::SetBoolVariable("toggleFixedLocation", false);
  Press("toggleFixedPosition");
  EXPECT_TRUE(ConfigManager::GetBoolVariable("toggleFixedLocation"));
  const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), kPi / 4.0f, glm::vec3(0.0f, 0.0f, 1.0f));
  // In fixed mode the handle's transform is the source for the podium, even when it is not
  // grabbed. Looking away to +x before the frame shows that the head no longer matters.
  handle.SetTransform(turned, glm::vec3(1.0f, 2.0f, 1.0f));
  Look(0.0f);
  Frame();
  ExpectNear(podium_->GetPosition(), glm::vec3(1.0f, 2.0f, 1.0f), "fixed where the handle was left");
  ExpectNear(handle.GetPosition(), glm::vec3(1.0f, 2.0f, 1.0f), "the handle stays");
  // Column 1 of the button's frame is its forward axis, so the buttons take the handle's 45 degree
  // turn along with its position.
  ExpectNear(glm::vec3(Button("record").m_frame[1]), glm::vec3(turned[1]), "the buttons take its turn");
  // The reset moves the handle during the press, with no update in between.
  Press("resetPosition");
  ExpectNear(handle.GetPosition(), kHead + glm::vec3(0.0f, 0.5f, -0.15f), "reset in front of the head");
}

TEST_F(PodiumTest, AJoystickHandleMovesTheTeleprompterAtItsPullAndDrawsTheRedLineToTwiceThePull) {
  Prompter().SetVisible(true);
  Prompter().SetPosition(glm::vec3(0.0f, 2.0f, 1.5f));
  // A non-zero dt matters here: if a released handle still acted on the teleprompter, half a
  // second would show it.
  Frame(0.5f);
  InteractivePoint& handle = *podium_->GetTeleprompterHandle();
  const glm::vec3 anchor = handle.GetPosition();
  const glm::vec3 f = podium_->GetForward();
  const glm::vec3 r = podium_->GetRight();
  // The handle rests on the same arc as the buttons, at 75 degrees and radius 0.6, raised 0.1
  // above their plane.
  const float a = 75.0f * kPi / 180.0f;
  ExpectNear(anchor, podium_->GetPosition() - 0.6f * f + glm::vec3(0.0f, 0.0f, 0.1f) +
                         0.6f * (std::cos(a) * r + std::sin(a) * f),
             "the anchor on the arc");
  EXPECT_EQ(Prompter().GetPosition(), glm::vec3(0.0f, 2.0f, 1.5f)) << "released, it stays";
  EXPECT_TRUE(Renderer().GetIndices(GeometryRenderer::GlowLines).empty());

  handle.m_grabbed = true;
  // The pull is the distance from the resting place, and it acts as a velocity: 0.1 held for a dt
  // of 1 moves the teleprompter by 0.1 along x.
  handle.SetTransform(glm::mat4(1.0f), anchor + glm::vec3(0.1f, 0.0f, 0.0f));
  Frame(1.0f);
  ExpectNear(Prompter().GetPosition(), glm::vec3(0.1f, 2.0f, 1.5f), "0.1 per second");
  const std::vector<uint32_t>& line = Renderer().GetIndices(GeometryRenderer::GlowLines);
  // Two indices are one line segment. Its far end lies at twice the pull, 0.2 from the anchor, so
  // it runs on past the hand.
  ASSERT_EQ(line.size(), 2u);
  ExpectNear(Renderer().GetVertices()[line[1]].position, anchor + glm::vec3(0.2f, 0.0f, 0.0f), "twice the pull");
  const GeometryColor red{255, 0, 0, 255};
  EXPECT_EQ(Renderer().GetVertices()[line[0]].color, red);
  ExpectNear(handle.GetPosition(), anchor + glm::vec3(0.1f, 0.0f, 0.0f), "the handle stays in the hand");
}

TEST_F(PodiumTest, WhileAKeyFrameCaptureRunsNothingIsQueuedAndThePreviewIsInactive) {
  Frame();
  const glm::vec3 position = podium_->GetPosition();
  const size_t instances = podium_->GetButtonInstances().matrices.size();
  // This frame would normally change a lot: the view is 90 degrees off and dt is 1, enough to turn
  // the podium. An unchanged position and instance list show that the update left its state alone.
  core_.GetKeyFrameManager()->SetIsCapturing(true);
  // Made active first, so that finding it inactive afterwards can only be the work of the update.
  capture_->SetActive(true);
  Look(0.0f);
  Frame(1.0f);
  core_.GetKeyFrameManager()->SetIsCapturing(false);
  EXPECT_TRUE(Renderer().GetVertices().empty()) << "no handle, sphere or billboard";
  EXPECT_FALSE(capture_->GetActive());
  EXPECT_EQ(podium_->GetPosition(), position) << "the podium keeps its state";
  EXPECT_EQ(podium_->GetButtonInstances().matrices.size(), instances);

  // Capturing is over by now, so the empty queue comes from the missing headset alone. Here the
  // handle is switched off as well.
  headset_ = false;
  Frame();
  EXPECT_TRUE(Renderer().GetVertices().empty()) << "nothing on the desktop";
  EXPECT_FALSE(podium_->GetPodiumHandle()->m_enabled);
}

TEST_F(PodiumTest, TheButtonsFollowTheNarrationStates) {
  ImageRender& images = *core_.GetImageRender();
  // Playback in recorder mode: viewer mode from the next update.
  AddLibraryNarration("First");
  AddLibraryNarration("Last");
  ASSERT_TRUE(Player().Play("First"));
  // The player was started without the podium's buttons. The update notices the playback and
  // changes the mode, the Core's preview and the image type together.
  Frame();
  EXPECT_EQ(podium_->GetMode(), Podium::kViewerMode);
  EXPECT_EQ(core_.GetPreview(), podium_->GetSlidePreview());
  EXPECT_EQ(images.GetPrimaryActiveType(), RenderImage::Slide);
  EXPECT_EQ(Button("togglePlay").GetLabel(), "Playing");

  // "togglePlay": pause, resume; "stateSwitch" waits for the player.
  Press("togglePlay");
  EXPECT_EQ(Player().GetState(), NarrationPlayer::Paused);
  // The mode button acts only while the player is idle. Otherwise it could swap the preview and
  // the buttons under a running playback or recording.
  Press("stateSwitch");
  EXPECT_EQ(podium_->GetMode(), Podium::kViewerMode) << "paused";
  Press("togglePlay");
  EXPECT_EQ(Player().GetState(), NarrationPlayer::Playing);
  Press("stateSwitch");
  EXPECT_EQ(podium_->GetMode(), Podium::kViewerMode) << "playing";
  Press("stop");
  EXPECT_EQ(Player().GetState(), NarrationPlayer::Idle);
  // Once stopped there is nothing to resume, so the same button starts a playback: not "First",
  // which ran before, but the last one in the library.
  Press("togglePlay");
  EXPECT_EQ(Player().GetState(), NarrationPlayer::Playing);
  EXPECT_EQ(Player().GetPlayingNarrationName(), "Last") << "the library's last narration";
  Press("stop");

  // Held fast-forward plays 3 times as fast.
  Button("toggleFastForward").GetInteractiveObject()->m_grabbed = true;
  Frame();
  EXPECT_FLOAT_EQ(Player().GetNextTimeMultiplier(), 3.0f);
  Button("toggleFastForward").GetInteractiveObject()->m_grabbed = false;

  Press("stateSwitch");
  EXPECT_EQ(podium_->GetMode(), Podium::kRecorderMode) << "idle";
  EXPECT_EQ(core_.GetPreview(), capture_);
  EXPECT_EQ(images.GetPrimaryActiveType(), RenderImage::SupplementalFile);

  // A recording in viewer mode keeps the mode until it is saved or deleted.
  podium_->SetMode(Podium::kViewerMode);
  // The mode is set by hand, as "stateSwitch" would choose the other preview too. The press
  // reaches "record" although viewer mode hides it.
  Press("record");
  RecordUntilRecording();
  Press("stateSwitch");
  EXPECT_EQ(podium_->GetMode(), Podium::kViewerMode) << "recording";
  Press("record");
  EXPECT_EQ(Player().GetState(), NarrationPlayer::AskingToSave) << "a second press stops it";
  Press("stateSwitch");
  EXPECT_EQ(podium_->GetMode(), Podium::kViewerMode) << "waiting for the choice";
  Press("record");
  // Five seconds pass so that a recording wrongly begun by the press would have time to leave
  // AskingToSave.
  Player().Update(5.0f);
  EXPECT_EQ(Player().GetState(), NarrationPlayer::AskingToSave) << "no new recording";
  // Making the choice is what returns the player to Idle, and only then does the mode button work
  // again.
  Player().DiscardRecording();
  EXPECT_EQ(Player().GetState(), NarrationPlayer::Idle);
}

TEST_F(PodiumTest, ARecordingIsNamedAfterTheScriptElseTheProjectElseTheTimeAndNeverStartsInARoom) {
  ASSERT_TRUE(core_.GetTeleprompterScriptLibrary()->CreateScript("Opening", "Good morning."));
  // The script gives its name only while the teleprompter is visible, so both are set here and the
  // next case hides it with the script still chosen.
  Prompter().SetScript("Opening");
  Prompter().SetVisible(true);
  Press("record");
  RecordUntilRecording();
  EXPECT_EQ(Player().GetRecordingName(), "Opening");
  // Stopping leaves the player asking whether to save. Without the discard the next press of
  // "record" would be ignored.
  Player().StopRecording();
  Player().DiscardRecording();

  Prompter().SetVisible(false);
  auto* project = new VoxelProject;
  project->SetProjectName("Hippocampus");
  // The project is handed to the Core and not deleted here; CloseProjects below removes it so that
  // the last fallback is reached.
  core_.SetProject(project);
  Press("record");
  RecordUntilRecording();
  EXPECT_EQ(Player().GetRecordingName(), "Hippocampus");
  Player().StopRecording();
  Player().DiscardRecording();

  core_.CloseProjects();
  Press("record");
  RecordUntilRecording();
  // The clock differs from run to run, so only the length is compared. It is 19 characters, which
  // neither "Opening" nor "Hippocampus" has.
  EXPECT_EQ(Player().GetRecordingName().size(), std::string("2026-12-20_16-00-00").size()) << "a time stamp";
  Player().StopRecording();
  Player().DiscardRecording();

  core_.GetMultiplayerClient()->Pause();
  Press("record");
  Player().Update(5.0f);
  EXPECT_EQ(Player().GetState(), NarrationPlayer::Idle) << "not while the room is paused";
}

TEST_F(PodiumTest, PreviousScriptAtTheEndOfTheShownScriptGoesBackToItsStartInstead) {
  TeleprompterScriptLibrary& library = *core_.GetTeleprompterScriptLibrary();
  ASSERT_TRUE(library.CreateScript("Alpha", "One line."));
  ASSERT_TRUE(library.CreateScript("Beta", "One line."));
  Prompter().SetScript("Beta");
  // Without a page nothing is laid out: the script shows its end.
  ASSERT_TRUE(Prompter().IsScrolledToEnd());
  // The first press rewinds instead of leaving the script, so "Beta" stays and its scroll position
  // is 0.
  Press("prevScript");
  EXPECT_EQ(Prompter().GetCurrentScript(), "Beta");
  EXPECT_EQ(Prompter().GetScrollPosition(), 0.0f);
  Press("nextScript");
  EXPECT_EQ(Prompter().GetCurrentScript(), "Alpha") << "the last wraps to the first";
  // Neighbours are found from the current script's place in the library. A name that is not there
  // has none, so the press leaves it alone instead of jumping to the first.
  Prompter().SetScript("Gone");
  Press("nextScript");
  EXPECT_EQ(Prompter().GetCurrentScript(), "Gone") << "a script not in the library stays";
}

TEST_F(PodiumTest, MinimizeHidesThePodiumAndTellsTheFlipMenuUnlessInDemoMode) {
  ConfigManager::SetBoolVariable("demoMode", true);
  // In demo mode the press has no effect, so the podium cannot be put away by accident.
  Press("minimize");
  EXPECT_TRUE(podium_->GetEnabled());
  ConfigManager::SetBoolVariable("demoMode", false);
  FlipMenuButton& flip = *core_.GetFlipMenu()->GetButton("Podium");
  Press("minimize");
  EXPECT_FALSE(podium_->GetEnabled());
  EXPECT_FALSE(flip.GetState());
  // The button is a toggle: the press also works on a podium that is already disabled and brings
  // it back. The flip menu's own button follows in both directions, so its state matches the
  // podium's.
  Press("minimize");
  EXPECT_TRUE(podium_->GetEnabled());
  EXPECT_TRUE(flip.GetState());
}

// "podiumOffset" edited by hand to a distance behind the head: the podium
// comes to the head, as the handle would put it, never behind the user.
TEST_F(PodiumTest, AStoredDistanceBehindTheHeadReadsAsAtTheHead) {
  ConfigManager::SetVec2Variable("podiumOffset", glm::vec2(-0.6f, -0.4f));
  // The new podium is constructed while the old one still exists, so nothing the old one does as
  // it goes can change the -0.6 before it is read.
  Make();
  // Checked before any frame: the distance is already clamped when it is read, not only once the
  // handle is moved.
  EXPECT_EQ(podium_->GetPodiumOffset(), glm::vec2(0.0f, -0.4f));
  Frame();
  ExpectNear(podium_->GetPosition(), kHead + glm::vec3(0.0f, 0.0f, -0.4f), "at the head");
}

TEST_F(PodiumTest, ItsOffsetSurvivesAndTheCurrentPreviewStaysWithTheCore) {
  // Recorder mode: the Core keeps the supplemental-file preview.
  podium_->GetPodiumHandle()->m_grabbed = true;
  // Gives a distance of 0.9 and a height of -0.3, both different from the defaults in SetUp, so
  // finding them in the settings proves they were stored.
  podium_->GetPodiumHandle()->SetTransform(glm::mat4(1.0f), kHead + glm::vec3(0.0f, 0.9f, -0.3f));
  Frame();
  podium_.reset();
  // A podium with two previews deletes only the one the Core does not currently hold. Deleting
  // both would leave the Core with a dangling pointer.
  EXPECT_FALSE(captureDeleted_);
  EXPECT_EQ(core_.GetPreview(), capture_);
  const glm::vec2 stored = ConfigManager::GetVec2Variable("podiumOffset");
  EXPECT_NEAR(stored.x, 0.9f, 1e-5f);
  EXPECT_NEAR(stored.y, -0.3f, 1e-5f);

  // Viewer mode: the Core keeps the slides; the other preview goes.
  Make();
  EXPECT_NEAR(podium_->GetPodiumOffset().x, 0.9f, 1e-5f) << "read back";
  podium_->SetMode(Podium::kViewerMode);
  // Fetched before the reset, because afterwards there is no podium to ask.
  Preview* slides = podium_->GetSlidePreview();
  podium_.reset();
  EXPECT_TRUE(captureDeleted_);
  EXPECT_EQ(core_.GetPreview(), slides);
  // Uses the kept preview after its podium is gone, so a memory checker would report it if it had
  // been deleted after all.
  slides->SetActive(true);
}

}  // namespace
