// The key-frame timeline in the application's frame: the time points of a
// time series, the capture mode's "Quality" and foveation, the preview
// picture with its frame, the rotation handle and the intro camera path
// through the room's cameras.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include <epoxy/gl.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <memory>
#include <string>
#include <vector>

#include "capture/callbackcapturereceiver.h"
#include "capture/keyframecapturereceiver.h"
#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "glfwcallbacks/enginekeys.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "coreexhibitstation.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "interactiveobject/interactivepoint.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "keyframes/keyframepreview.h"
#include "keyframes/keyframerotationhandle.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "scene/roommanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/glcontext.h"
#include "support/glmexpect.h"
#include "support/greycubeproject.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"
#include "vqapplication.h"

using testing::ElementsAre;
using testing::Pair;

namespace {

using HandleRecord = StateSync::GlobalStateRecord;

// Runs the key-frame manager inside a whole application with a hidden GL context, so rendering,
// capture and room cameras take part. A test opens a project or fills a track, switches the
// manager's modes, then steps time either through the manager itself or through the application's
// Update() and DrawAll(). Results are read back where they end up: the project's time point, the
// Quality slider, the world state, a texture or the finished video file. Track 1 holds the user's
// key frames, which record the world state, and track 0 the intro path.
class KeyFrameManagerGLTest : public testing::Test {
 protected:
  // The GL context is checked before Init() runs. A failed ASSERT here makes the test framework
  // skip the test body, so bodies may use keyFrames_ without checking it; TearDown() still runs.
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    testing_support::UsePlainCaptures(app_);
    // Off unless a test turns it on: with it, SetIsCapturing() moves the Quality slider and
    // foveation. The photo test sees the quality drop with this setting still off.
    ConfigManager::SetBoolVariable("useHighDataQuality", false);
    keyFrames_ = app_.GetCore()->GetKeyFrameManager();
    ASSERT_NE(keyFrames_, nullptr);
  }
  void TearDown() override {
    // Waits first so that no background task is still running when Free() takes the application
    // apart.
    TaskManager::GetInstance().WaitForAll();
    app_.Free();
  }

  // A grey cube of `frames` time points opened as the main project.
  VoxelProject& OpenCube(int frames) {
    const std::string path = testing_support::ConvertGreyCubeProject(folder_.Path(), "cube", 1, frames);
    // The schemes are held statically and outlive one test's application, so the file is opened
    // only by the first test that finds the list empty.
    if (RenderSchemes::GetRenders().empty()) RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    // Nothing in the fixture deletes this object; SetProject() below hands it to the core. The
    // returned reference is therefore good only as long as the core keeps this project.
    auto* project = new VoxelProject(app_.GetCore(), false);
    project->Init();
    project->OpenProjectFile(path.c_str(), false, false);
    project->LoadFirstFrame();
    app_.GetCore()->SetProject(project);
    return *project;
  }
  // Searches the sliders of the current render by name and returns a pointer into that vector, so
  // a write through it changes the value the project renders with. Choosing another render or
  // changing the vector's size makes the pointer stale. Null when the render has no such slider,
  // which callers assert against.
  static FloatSlider* QualitySlider(VoxelProject& project) {
    for (FloatSlider& slider : project.GetRenderSchemes()->GetCurrentRender()->GetFloatVect()) {
      if (slider.name == "Quality") return &slider;
    }
    return nullptr;
  }

  // Members are destroyed from the bottom up: the application goes first, while the GL context,
  // the temporary folder and the redirected user folders still exist. Keep app_ below them.
  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  testing_support::TempFolder folder_;
  vqApplication app_;
  // Borrowed from the core after Init(); not to be used once TearDown() has freed the application.
  KeyFrameManager* keyFrames_ = nullptr;
};

TEST_F(KeyFrameManagerGLTest, TheTimelineShowsTheTimePointOfATimeSeriesWrappedIntoItsLength) {
  VoxelProject& project = OpenCube(10);
  ASSERT_EQ(project.GetFrameCount(), 10);
  project.SetFrameHzIndex(3, false);
  ASSERT_FLOAT_EQ(project.GetFrameHzValue(), 5.0f);
  struct TimePoint {
    int32_t time;
    int frame;
  };
  // 5 time points a second; 2.3 s is the 11th, shown as the 1st of 10.
  for (const TimePoint& point : {TimePoint{1500, 7}, TimePoint{2300, 1}, TimePoint{0, 0}, TimePoint{1999, 9}}) {
    // The time point is the time multiplied by the rate, rounded down, then wrapped: 1500 ms gives
    // 7.5 and shows 7, 2300 ms gives 11.5, so 11, and shows 1. 1999 ms gives 9.995 and must stay
    // at 9; rounding to the nearest would wrap it to 0.
    keyFrames_->SetTime(point.time, false);
    EXPECT_EQ(project.GetCurrentFrameId(), point.frame) << point.time << " ms";
  }
}

// The user's value comes back whatever the number of entries and exits:
// entering again while on (each draw without a frame) keeps the saved one.
TEST_F(KeyFrameManagerGLTest, TheCaptureModeLowersQualityAndPutsTheUsersValueBackOnce) {
  VoxelProject& project = OpenCube(1);
  FloatSlider* quality = QualitySlider(project);
  ASSERT_NE(quality, nullptr);
  ASSERT_LT(quality->min, quality->max);
  // The midpoint differs from both ends of the range, so the lowered value, the user's value and
  // the later maximum can't be mistaken for each other.
  const float user = (quality->min + quality->max) * 0.5f;
  quality->value = user;
  const std::shared_ptr<DenseVoxelRenderer> renderer = project.GetDVR().lock();
  ASSERT_NE(renderer, nullptr);
  renderer->SetFoveated(true);
  ConfigManager::SetBoolVariable("useHighDataQuality", true);

  keyFrames_->SetIsCapturing(true);
  EXPECT_FLOAT_EQ(quality->value, quality->min);
  EXPECT_FALSE(renderer->GetFoveated());
  for (int draw = 0; draw < 3; ++draw) keyFrames_->SetIsCapturing(true);
  EXPECT_FLOAT_EQ(quality->value, quality->min);
  // Had one of the repeated entries saved again, it would have stored the already lowered minimum
  // here and the user's value would be lost.
  EXPECT_FLOAT_EQ(keyFrames_->GetQualityKeeper().GetSavedQuality(false), user);
  keyFrames_->SetIsCapturing(false);
  EXPECT_FLOAT_EQ(quality->value, user);
  EXPECT_TRUE(renderer->GetFoveated());
  // Leaving again restores nothing more: the user's newer value stays.
  quality->value = quality->max;
  keyFrames_->SetIsCapturing(false);
  EXPECT_FLOAT_EQ(quality->value, quality->max);

  // Without the setting the mode leaves the rendering alone.
  ConfigManager::SetBoolVariable("useHighDataQuality", false);
  keyFrames_->SetIsCapturing(true);
  EXPECT_FLOAT_EQ(quality->value, quality->max);
  keyFrames_->SetIsCapturing(false);
}

// A full-resolution photo renders at the lowest quality, as a video does,
// and gives the user's value back after its frame.
TEST_F(KeyFrameManagerGLTest, PhotosInARowKeepTheUsersQuality) {
  VoxelProject& project = OpenCube(1);
  FloatSlider* quality = QualitySlider(project);
  ASSERT_NE(quality, nullptr);
  const float user = (quality->min + quality->max) * 0.5f;
  quality->value = user;
  ConfigManager::SetBoolVariable("highResCameraCapture", true);
  Core* core = app_.GetCore();
  // The second round matters: if the first photo left the lowered quality behind or saved it as
  // the user's, only the next photo would show it.
  for (int photo = 0; photo < 2; ++photo) {
    int frames = 0;
    auto receiver = std::make_shared<CallbackCaptureReceiver>(glm::ivec2(32, 18), false, [&frames](Raster) { ++frames; });
    // Called by hand to look at the slider between the two steps; DrawAll() below returns with the
    // user's value already back. This pair delivers no picture, as the count is still 1 after the
    // real draw.
    receiver->PreRender(core);
    EXPECT_FLOAT_EQ(quality->value, quality->min) << "photo " << photo;
    receiver->PostRender(core);
    EXPECT_FLOAT_EQ(quality->value, user) << "photo " << photo;
    core->GetCaptureManager()->SetReciever(receiver);
    app_.DrawAll();
    EXPECT_EQ(frames, 1);
    EXPECT_FLOAT_EQ(quality->value, user) << "photo " << photo;
    app_.Update(1.0f / 60.0f);
  }
}

TEST_F(KeyFrameManagerGLTest, APreviewIsOneFramedPictureReadyAfterItsUpload) {
  app_.GetCore()->GetRoom()->SetRoomVisibleState(false);
  keyFrames_->SetAreKeyFramesActive(true);
  keyFrames_->SetIsCapturingPreview(true);
  app_.Update(1.0f / 60.0f);
  EXPECT_EQ(keyFrames_->GetPreviewTexture(), nullptr);
  app_.DrawAll();
  app_.Update(1.0f / 60.0f);
  EXPECT_FALSE(keyFrames_->GetIsCapturingPreview());
  EXPECT_EQ(app_.GetCore()->GetCaptureManager()->GetCaptureReceiver(), nullptr) << "exactly one preview frame";
  // The task manager has to be stepped inside the wait, since no application frame runs while the
  // test blocks here. The picture being drawn isn't enough: the texture counts as ready only after
  // its upload task is through.
  ASSERT_TRUE(testing_support::WaitUntil(
      [this] {
        TaskManager::GetInstance().Update();
        return keyFrames_->GetIsPreviewReady();
      },
      std::chrono::seconds(10), "the preview upload"));
  const NQ::TexturePtr texture = keyFrames_->GetPreviewTexture();
  ASSERT_NE(texture, nullptr);
  std::vector<uint8_t> pixels(KeyFramePreview::kWidth * KeyFramePreview::kHeight * 3);
  texture->Bind(0);
  // Rows are then written without padding whatever the width, which both the buffer size and the
  // index arithmetic below rely on.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  texture->Unbind();
  const auto pixel = [&pixels](int x, int y) {
    const uint8_t* p = pixels.data() + 3 * (y * KeyFramePreview::kWidth + x);
    return glm::ivec3(p[0], p[1], p[2]);
  };
  const glm::ivec3 band(0x31, 0x64, 0x79);
  // The band is 12 pixels wide in a 640 x 360 picture: 0 to 11 at one side, 348 to 359 and 628 to
  // 639 at the other. Each side is probed at its outermost and innermost pixel, so a band that is
  // too thin fails here.
  for (const glm::ivec2 edge : {glm::ivec2(320, 0), glm::ivec2(320, 11), glm::ivec2(0, 180), glm::ivec2(11, 180),
                                glm::ivec2(320, 359), glm::ivec2(320, 348), glm::ivec2(639, 180),
                                glm::ivec2(628, 180), glm::ivec2(0, 0), glm::ivec2(639, 359)}) {
    EXPECT_EQ(pixel(edge.x, edge.y), band) << edge.x << ", " << edge.y;
  }
  // Inside the band the scene's picture (the black of an empty view).
  for (const glm::ivec2 inside : {glm::ivec2(320, 12), glm::ivec2(12, 180), glm::ivec2(320, 180)}) {
    // 12 is the first row or column past the band, so a band one pixel too wide fails here.
    EXPECT_NE(pixel(inside.x, inside.y), band) << inside.x << ", " << inside.y;
  }
  keyFrames_->ResetUserKeyFrames();
  EXPECT_EQ(keyFrames_->GetPreviewTexture(), nullptr);
}

TEST_F(KeyFrameManagerGLTest, TheRotationHandleFollowsTheWorldStateAndARelease) {
  VoxelProject& project = OpenCube(1);
  StateSync::WorldState& world = *app_.GetCore()->GetWorldState();
  // The world state keeps the point in the project's local space while the handle stands in world
  // space, hence the LocalToWorld() in the checks. The direction is the handle's z axis, so (0, 0,
  // 1) needs no turning and gives exactly the identity.
  world.SetField(HandleRecord::RotationPoint, glm::vec3(1.0f, 2.0f, 3.0f));
  world.SetField(HandleRecord::RotationDirection, glm::vec3(0.0f, 0.0f, 1.0f));
  keyFrames_->SetShowRotationHandle(true);
  keyFrames_->SetAreKeyFramesActive(true);
  keyFrames_->Update(0.0f);
  const std::shared_ptr<InteractivePoint> handle = keyFrames_->GetRotationHandle().GetPoint();
  const ITransformation& transformation = *project.GetTransformation();
  testing_support::ExpectNear(handle->GetPosition(), transformation.LocalToWorld(glm::vec3(1.0f, 2.0f, 3.0f)));
  EXPECT_EQ(handle->GetRotation(), glm::mat4(1.0f));
  testing_support::ExpectNear(keyFrames_->GetRotationDirection(), glm::vec3(0.0f, 0.0f, 1.0f));

  // Held: only drawn, the world state's point does not pull it back.
  keyFrames_->GetKeyFrameTrack(1)->AddKeyFrame(0, 0, true);
  keyFrames_->SetTime(0, false);
  handle->m_grabbed = true;
  const glm::vec3 moved = transformation.LocalToWorld(glm::vec3(4.0f, 0.0f, 0.0f));
  handle->SetTransform(glm::mat4(1.0f), moved);
  // This update has to run while the handle is held, so that the next one finds a grab that has
  // ended.
  keyFrames_->Update(0.0f);
  testing_support::ExpectNear(handle->GetPosition(), moved);
  // Released: the point goes to the world state and into the key frame.
  handle->m_grabbed = false;
  keyFrames_->Update(0.0f);
  testing_support::ExpectNear(world.GetField<glm::vec3>(HandleRecord::RotationPoint), glm::vec3(4.0f, 0.0f, 0.0f),
                              1e-4f);
  // Still one entry: the release recorded into the key frame at 0 rather than adding another.
  EXPECT_THAT(keyFrames_->GetKeyFrameTrack(1)->GetKeyFrameTimes(), ElementsAre(Pair(0, 0)));
  // Overwrites the point so that only the key frame can bring it back. SetTime() with true applies
  // the key frames: (4, 0, 0) proves the release was recorded, (1, 2, 3) would be the old
  // recording.
  world.SetField(HandleRecord::RotationPoint, glm::vec3(0.0f));
  keyFrames_->SetTime(0, true);
  testing_support::ExpectNear(world.GetField<glm::vec3>(HandleRecord::RotationPoint), glm::vec3(4.0f, 0.0f, 0.0f),
                              1e-4f);
}

// Every new key frame starts without a rotation, its direction (0, 0, 0).
TEST_F(KeyFrameManagerGLTest, WithoutARotationTheHandlePointsDownAndAGrabSendsAFiniteDirection) {
  VoxelProject& project = OpenCube(1);
  StateSync::WorldState& world = *app_.GetCore()->GetWorldState();
  world.SetField(HandleRecord::RotationPoint, glm::vec3(1.0f, 2.0f, 3.0f));
  // A zero vector has no length to divide by, so normalising it would give NaN. The handle must
  // fall back to a direction of its own, here (0, 0, -1).
  world.SetField(HandleRecord::RotationDirection, glm::vec3(0.0f));
  keyFrames_->SetShowRotationHandle(true);
  keyFrames_->SetAreKeyFramesActive(true);
  keyFrames_->GetKeyFrameTrack(1)->AddKeyFrame(0, 0, true);
  keyFrames_->Update(0.0f);
  const std::shared_ptr<InteractivePoint> handle = keyFrames_->GetRotationHandle().GetPoint();
  testing_support::ExpectNear(glm::vec3(handle->GetRotation()[2]), glm::vec3(0.0f, 0.0f, -1.0f));
  testing_support::ExpectNear(handle->GetPosition(), project.GetTransformation()->LocalToWorld(glm::vec3(1, 2, 3)));
  // A grab turns the handle from where it stands; its release records that.
  handle->m_grabbed = true;
  keyFrames_->Update(0.0f);
  // Turns the handle by 0.5 rad about the world's x axis from its present rotation, taking its z
  // axis from (0, 0, -1) to about (0, 0.48, -0.88). A NaN in the starting rotation would be
  // carried through to the direction sent.
  handle->SetTransform(glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(1, 0, 0)) * handle->GetRotation(),
                       handle->GetPosition());
  handle->m_grabbed = false;
  keyFrames_->Update(0.0f);
  const glm::vec3 sent = world.GetField<glm::vec3>(HandleRecord::RotationDirection);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(sent[i])) << i;
  EXPECT_NEAR(glm::length(sent), 1.0f, 1e-5f);
}

TEST_F(KeyFrameManagerGLTest, TheIntroPathPassesTheRoomsCameraAtItsCut) {
  RoomManager* room = app_.GetCore()->GetRoom();
  ASSERT_NE(room, nullptr);
  NQ::SceneNode* node = room->GetNode();
  ASSERT_NE(node, nullptr);
  NQ::SceneNode* camera = node->FindByName("Camera_003");
  ASSERT_NE(camera, nullptr);
  // The fourth column of the transform is the node's position in the world.
  const glm::vec3 expected(camera->GetWorldTransform()[3]);
  EXPECT_EQ(keyFrames_->GetKeyFrameTrack(0)->GetKeyFrameTimes().size(), 9u);
  // Moves away from 0 first, so that the restart's return to 0 can be seen.
  keyFrames_->SetTime(4000, false);
  // Exhibit mode restarts the path through the application's controls.
  ASSERT_NE(app_.GetCore()->GetExhibitStation(), nullptr);
  app_.GetCore()->GetExhibitStation()->RestartKeyFramePath();
  EXPECT_TRUE(keyFrames_->GetPlayIntroSequence());
  EXPECT_EQ(keyFrames_->GetTime(), 0);
  // The path has a cut here: one key frame at 6000 ms and the next, Camera_003, at 6001 ms.
  // Exactly on that key frame the viewer stands at the camera itself, with nothing blended in from
  // the one before.
  keyFrames_->SetTime(6001, true);
  testing_support::ExpectNear(app_.GetCore()->GetVRWorldTransform()->GetPosition(), expected, 1e-4f);
}

// A whole key-frame video through the application's frames: the room seen
// from a head that moves between two key frames 2 s apart, 10 frames a
// second, 192 x 108.
TEST_F(KeyFrameManagerGLTest, ASequenceBecomesAVideoOfItsFramesAndTheTimelineComesBackToZero) {
  ConfigManager::SetIntVariable("captureFrameRate", 10);
  // This is the height; the width follows as 108 * 16 / 9 = 192.
  ConfigManager::SetIntVariable("videoCaptureResolution", 108);
  StateSync::WorldState& world = *app_.GetCore()->GetWorldState();
  ITrack& track = *keyFrames_->GetKeyFrameTrack(1);
  for (const auto& [time, head] : {std::pair{0, glm::vec3(0.0f, -2.5f, 1.6f)}, std::pair{2000, glm::vec3(2.5f, 1.0f, 1.6f)}}) {
    // Looking along +y, at the room's TV wall.
    const glm::mat4 level = glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));
    // AddKeyFrame() records the world state of the moment, so the head must be set before each
    // call.
    world.SetField(HandleRecord::HeadTransform, glm::translate(glm::mat4(1.0f), head) * level);
    track.AddKeyFrame(time, 0, true);
  }
  keyFrames_->SetAreKeyFramesActive(true);
  keyFrames_->RecordMP4();
  CaptureManager* capture = app_.GetCore()->GetCaptureManager();
  // The test keeps its own share of the receiver, so the frame counts can still be read after the
  // capture manager has let go of it.
  auto receiver = std::dynamic_pointer_cast<KeyFrameCaptureReceiver>(capture->GetCaptureReceiver());
  ASSERT_NE(receiver, nullptr);
  ASSERT_TRUE(receiver->IsSetUp());
  const std::string file = receiver->GetFilePath();
  app_.Update(0.0f);
  app_.DrawAll();
  EXPECT_TRUE(keyFrames_->GetIsCapturing());
  EXPECT_EQ(receiver->GetFramesWritten() + receiver->GetFramesSkipped(), 0) << "the start's draw pushes nothing";
  // The audio system's share: a tenth of a second of silence a frame.
  const std::vector<uint8_t> silence(2 * 4800, 0);
  // The capture manager drops its receiver when the sequence is over, which ends the loop. The
  // limit of 100 only keeps a capture that never ends from hanging the test; 21 rounds are enough.
  for (int frame = 0; frame < 100 && capture->GetCaptureReceiver() != nullptr; ++frame) {
    // The 1/60 s passed here doesn't set the video's pace. While capturing, the timeline moves by
    // one video frame, 100 ms, per draw.
    app_.Update(1.0f / 60.0f);
    capture->PushAudioBuffer(silence.data(), static_cast<int>(silence.size()));
    app_.DrawAll();
  }
  ASSERT_EQ(capture->GetCaptureReceiver(), nullptr);
  // Both ends count: 0, 100, ... 2000 ms makes 2000 / 100 + 1 = 21 frames.
  EXPECT_EQ(receiver->GetFramesWritten(), 21);
  EXPECT_FALSE(keyFrames_->GetIsCapturing());
  EXPECT_EQ(keyFrames_->GetTime(), 0);
  EXPECT_TRUE(app_.GetCore()->GetHUD()->IsMessageShowing()) << "Video export complete";
  // The last owner finishes the file.
  ASSERT_EQ(receiver.use_count(), 1);
  receiver.reset();

  // With -count_frames ffprobe decodes the stream and counts what comes out, so nb_read_frames
  // proves the pictures are readable and not merely announced by the container.
  const std::string probe = "/usr/bin/ffprobe -v error -count_frames -of default=nw=1 -show_entries "
                            "stream=codec_name,width,height,nb_read_frames ";
  const std::string video = testing_support::CommandOutput(probe + "-select_streams v:0 \"" + file + "\"");
  for (const char* expected : {"codec_name=h264", "width=192", "height=108", "nb_read_frames=21"}) {
    EXPECT_NE(video.find(expected), std::string::npos) << expected << " in\n" << video;
  }
  const std::string audio = testing_support::CommandOutput(probe + "-select_streams a:0 \"" + file + "\"");
  EXPECT_NE(audio.find("codec_name=aac"), std::string::npos) << audio;
  // The head moved: the first and the last pictures differ.
  const auto frameDigest = [&file](int index) {
    // Prints an MD5 of one decoded picture. The filter's n counts from 0, so 20 is the last of 21
    // frames; the comma is escaped because a bare one would separate two filters.
    return testing_support::CommandOutput("/usr/bin/ffmpeg -v error -i \"" + file + "\" -vf \"select=eq(n\\," +
                                          std::to_string(index) + ")\" -frames:v 1 -f md5 -");
  };
  const std::string first = frameDigest(0);
  // Makes sure a digest was printed at all; otherwise an error text could pass as a differing
  // picture.
  EXPECT_NE(first.find("MD5="), std::string::npos) << first;
  EXPECT_NE(first, frameDigest(20));
}

// R records the key frames (the key stays with the application);
// Backspace puts the viewer back at the start and passes the key on.
TEST_F(KeyFrameManagerGLTest, TheRecordAndResetKeysReachTheTimeline) {
  ConfigManager::SetIntVariable("videoCaptureResolution", 108);
  const NQ::BasicEvents::OnKeyEvent record{EngineKey::R, 82, NQ::BasicEvents::kActionRelease};
  // Without key frames the key says why and leaves no capture behind.
  app_.OnKeyPressed(record);
  EXPECT_FALSE(keyFrames_->GetShouldStartCapture());
  EXPECT_FALSE(keyFrames_->GetIsCapturing());
  EXPECT_THAT(app_.GetCore()->GetCaptureManager()->GetLastVideoProblem(), testing::HasSubstr("no key frames"));
  for (const int32_t time : {0, 1000}) keyFrames_->GetKeyFrameTrack(1)->AddKeyFrame(time, 0, true);
  app_.OnKeyPressed(record);
  EXPECT_TRUE(keyFrames_->GetShouldStartCapture());
  EXPECT_NE(std::dynamic_pointer_cast<KeyFrameCaptureReceiver>(
                app_.GetCore()->GetCaptureManager()->GetCaptureReceiver()),
            nullptr);
  // Drops the receiver and leaves the capture mode by hand, as no frames are drawn here that would
  // bring the recording to its end.
  app_.GetCore()->GetCaptureManager()->SetReciever(nullptr);
  keyFrames_->SetIsCapturing(false);

  // Position and direction are both moved off their start values, so the checks after the key
  // can't pass by themselves.
  app_.GetCore()->GetVRWorldTransform()->SetPosition(glm::vec3(3.0f, 3.0f, 3.0f));
  app_.GetCore()->GetCamera()->SetDirection(glm::vec3(1.0f, 0.0f, 0.0f));
  const NQ::BasicEvents::OnKeyEvent reset{EngineKey::Backspace, 259, NQ::BasicEvents::kActionRelease};
  app_.OnKeyPressed(reset);
  testing_support::ExpectNear(app_.GetCore()->GetVRWorldTransform()->GetPosition(), glm::vec3(0.0f, -1.5f, 1.5f));
  testing_support::ExpectNear(app_.GetCore()->GetCamera()->GetDirection(), glm::vec3(0.0f, 1.0f, 0.0f));
}

}  // namespace
