// The frame loop of the application with a GL context: the update's
// steps, drawing through the back end's views, off-screen renders,
// panoramas, the cube map, and desktop input with its key bindings.
#include <gtest/gtest.h>

#include <algorithm>

#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include <boost/filesystem/operations.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "audio/mp4decoder.h"
#include "capture/dronecamera.h"
#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/dataslicerenderer.h"
#include "geometryrenderer/geometryrenderer.h"
#include "glfwcallbacks/enginekeys.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "misc/csharpcallback.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "narration/narrationplayer.h"
#include "multiplayer/multiplayerservertestaccess.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqcamera/camerafreeflightcontroller.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqvr/anaglyphvr.h"
#include "nqframework/nqvr/nullvr.h"
#include "nqframework/nqvr/vrcontroller.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "online/ddehandler/ddehandler.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "scene/monitorlaser.h"
#include "scene/roommanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/logcapture.h"
#include "support/recordednarration.h"
#include "support/recordedselectorwindow.h"
#include "support/recordingclient.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/virtualdisplay.h"
#include "vqapplication.h"
#include "vrselector/vrselector.h"
#include "vrselector/vrselectortestaccess.h"

namespace {

class FrameGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    testing_support::PrepareTestApplication(app_);
    ASSERT_EQ(app_.Init(), 0);
    ConfigManager::SetBoolVariable("MSAA", false);
    ConfigManager::SetBoolVariable("useMSAA", false);
    ConfigManager::SetBoolVariable("FXAA", false);
    ConfigManager::SetBoolVariable("demoMode", false);
    ConfigManager::SetStringVariable("videoCaptureMode", "Standard");
    // The scenes below are drawn over the clear colour, without the sky
    // and without the room.
    ConfigManager::SetIntVariable("skyboxID", -1);
    app_.GetCore()->GetRoom()->SetRoomVisibleState(false);
  }
  void TearDown() override { app_.Free(); }

  NQ::Camera& Camera() { return *app_.GetCore()->GetCamera(); }

  // Every pixel of an 8-bit raster equals `expected` in its first channels.
  static void ExpectEveryPixel(const Raster& image, std::vector<uint8_t> expected) {
    const size_t channels = expected.size();
    const size_t pixels = static_cast<size_t>(image.GetSize().x) * image.GetSize().y;
    size_t wrong = 0;
    for (size_t i = 0; i < pixels; ++i) {
      for (size_t c = 0; c < channels; ++c) wrong += image.GetData()[i * channels + c] != expected[c];
    }
    EXPECT_EQ(wrong, 0u);
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::HiddenGLContext context_;
  testing_support::LogCapture log_;
  vqApplication app_;
};

template <class T>
struct Recorder : NQ::EventListener<T> {
  void OnEvent(const T& event) override { events.push_back(event); }
  std::vector<T> events;
};

TEST_F(FrameGLTest, OffScreenRenderReadsBackTheSceneAtTheRequestedSize) {
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  // An odd width: RGB rows that are not a multiple of 4 bytes stay packed.
  const Raster rgb = app_.OffScreenRender(glm::ivec2(33, 17));
  EXPECT_EQ(rgb.GetDataType(), Raster::RGB8);
  ASSERT_EQ(rgb.GetSize(), glm::ivec3(33, 17, 1));
  ExpectEveryPixel(rgb, {255, 0, 255});

  const Raster rgba = app_.OffScreenRender(glm::ivec2(20, 10), true);
  EXPECT_EQ(rgba.GetDataType(), Raster::RGBA8);
  ASSERT_EQ(rgba.GetSize(), glm::ivec3(20, 10, 1));
  ExpectEveryPixel(rgba, {255, 0, 255, 255});
}

// The packed default sky covers the view; switched off by the setting at the
// next frame, the clear colour shows and the sky's texture stays loaded.
TEST_F(FrameGLTest, TheSkyBoxOfTheSettingIsDrawnFirst) {
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  ConfigManager::SetIntVariable("skyboxID", 0);
  const Raster sky = app_.OffScreenRender(glm::ivec2(8, 8));
  ASSERT_EQ(sky.GetSize(), glm::ivec3(8, 8, 1));
  const uint8_t* centre = sky.GetData() + (4 * 8 + 4) * 3;
  EXPECT_LT(centre[0], centre[2]) << "sky blue, not the magenta clear colour";
  EXPECT_GT(centre[1], 50);
  const NQ::TexturePtr texture = app_.GetSceneQueue()->GetSkybox().GetTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_TRUE(texture->IsCubeMap());
  EXPECT_FALSE(log_.Contains("can not be found")) << log_.Text();

  ConfigManager::SetIntVariable("skyboxID", -1);
  ExpectEveryPixel(app_.OffScreenRender(glm::ivec2(8, 8)), {255, 0, 255});
  EXPECT_EQ(app_.GetSceneQueue()->GetSkybox().GetTexture(), texture);
}

// Without a sky the room's windowed wall gives way to the solid one, and
// the settings menu's rendering tab hears of each change once; a library
// thumbnail draws no sky at all.
TEST_F(FrameGLTest, AChangeOfSkyHidesTheWindowsAndRefreshesTheSettingsMenuOnce) {
  RoomManager& room = *app_.GetCore()->GetRoom();
  room.SetRoomVisibleState(true);
  NQ::SceneNode& windowed = *room.GetNode()->FindByName("wall_px002");
  NQ::SceneNode& solid = *room.GetNode()->FindByName("wall_px001");
  Recorder<NQ::BasicEvents::GUIAction> menus;
  app_.GetCore()->GetMenuStateMachine()->GetEventManager()->Subscribe(&menus, MenuStateMachine::kMenuEventMask);
  const auto refreshes = [&menus] {
    return std::count_if(menus.events.begin(), menus.events.end(), [](const NQ::BasicEvents::GUIAction& event) {
      return event.action == "button_octreeTab" && event.argument == "refresh";
    });
  };
  // The fixture's sky: none.
  app_.OffScreenRender(glm::ivec2(8, 8));
  EXPECT_FALSE(windowed.m_visible);
  EXPECT_TRUE(solid.m_visible);
  const auto before = refreshes();

  ConfigManager::SetIntVariable("skyboxID", 0);
  app_.OffScreenRender(glm::ivec2(8, 8));
  EXPECT_TRUE(windowed.m_visible);
  EXPECT_FALSE(solid.m_visible);
  EXPECT_EQ(refreshes(), before + 1);
  app_.OffScreenRender(glm::ivec2(8, 8));
  EXPECT_EQ(refreshes(), before + 1) << "the same sky again";

  ConfigManager::SetIntVariable("skyboxID", -1);
  app_.OffScreenRender(glm::ivec2(8, 8));
  EXPECT_FALSE(windowed.m_visible);
  EXPECT_TRUE(solid.m_visible);
  EXPECT_EQ(refreshes(), before + 2);

  room.SetRoomVisibleState(false);
  ConfigManager::SetIntVariable("skyboxID", 0);
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  app_.GetCore()->GetCaptureManager()->SetIsThumbnailCapture(true);
  ExpectEveryPixel(app_.OffScreenRender(glm::ivec2(8, 8)), {255, 0, 255});
  app_.GetCore()->GetCaptureManager()->SetIsThumbnailCapture(false);
  EXPECT_EQ(refreshes(), before + 3) << "a thumbnail still follows the sky";
  app_.GetCore()->GetMenuStateMachine()->GetEventManager()->Unsubscribe(&menus);
}

TEST_F(FrameGLTest, MultisampledRenderResolvesTheWholeTargetEvenWithoutAWindowSize) {
  // The window was never shown: its size is still zero.
  app_.SetScreenViewportSize({0, 0, 0, 0});
  ConfigManager::SetBoolVariable("useMSAA", true);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  const Raster image = app_.OffScreenRender(glm::ivec2(40, 30));
  ASSERT_EQ(image.GetSize(), glm::ivec3(40, 30, 1));
  ExpectEveryPixel(image, {0, 255, 0});
}

TEST_F(FrameGLTest, AnOffScreenRenderOfNoSizeIsRefused) {
  EXPECT_FALSE(app_.OffScreenRender(glm::ivec2(0, 10)).Valid());
  EXPECT_TRUE(log_.Contains("positive size"));
}

TEST_F(FrameGLTest, GrabScreenReadsOnlyATextureOfTheRequestedSize) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const std::vector<uint8_t> pixels(4 * 4 * 4, 200);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  ExpectEveryPixel(app_.GrabScreen(glm::ivec2(4, 4), true), {200, 200, 200, 200});
  // A larger texture would not fit the raster: nothing is read.
  const Raster small = app_.GrabScreen(glm::ivec2(2, 2), false);
  ASSERT_EQ(small.GetSize(), glm::ivec3(2, 2, 1));
  ExpectEveryPixel(small, {0, 0, 0});
  EXPECT_TRUE(log_.Contains("the bound texture is 4x4, not the requested 2x2"));
  glDeleteTextures(1, &texture);
}

TEST_F(FrameGLTest, PanoramaSizesFollowTheCaptureMode) {
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  const Raster mono = app_.OffScreenRenderMonoVR(glm::ivec2(200, 200));
  ASSERT_EQ(mono.GetSize(), glm::ivec3(200, 100, 1));
  EXPECT_EQ(mono.GetDataType(), Raster::RGB8);
  ExpectEveryPixel(mono, {0, 0, 255});
  // The panoramas leave the camera at its resting pose.
  EXPECT_EQ(Camera().GetPosition(), glm::vec3(0.0f, 1.0f, 2.0f));

  ConfigManager::SetStringVariable("videoCaptureMode", "Stereo 360");
  EXPECT_EQ(app_.OffScreenRenderStereoVR(glm::ivec2(200, 200)).GetSize(), glm::ivec3(200, 200, 1));
  ConfigManager::SetStringVariable("videoCaptureMode", "Stereo 180");
  const Raster half = app_.OffScreenRenderStereoVR(glm::ivec2(200, 200));
  ASSERT_EQ(half.GetSize(), glm::ivec3(100, 200, 1));
  ExpectEveryPixel(half, {0, 0, 255});
}

// A panorama taken while a narration plays (its video being exported)
// looks from the narrator's viewer, wherever the camera looks: a point
// just ahead of the narrator is in the middle of the picture; once the
// narration stops, the camera, turned the other way, has it behind.
TEST_F(FrameGLTest, APanoramaDuringANarrationLooksFromTheNarratorsViewer) {
  Core& core = *app_.GetCore();
  const glm::vec3 ahead(1.0f, 0.0f, 0.0f);
  Camera().SetDirection(ahead);
  ASSERT_TRUE(testing_support::RecordNarration(core, "Panorama", [] {}));
  ASSERT_TRUE(testing_support::ReplayNarration(core, "Panorama", 0.5f));
  using R = StateSync::GlobalStateRecord;
  const glm::vec3 narrator = core.GetWorldState()->GetField<glm::vec3>(R::NarrationViewerPosition);
  ASSERT_EQ(core.GetWorldState()->GetField<glm::vec3>(R::NarrationViewerLookDirection), ahead);
  const auto middle = [&] {
    GeometryRenderer& geometry = *core.GetGeometryRenderer();
    geometry.Clear(false);
    geometry.AddVertex(narrator + ahead, 0.3f, glm::ivec3(255, 255, 255));
    geometry.EndPoints();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    const Raster panorama = app_.OffScreenRenderMonoVR(glm::ivec2(64, 64));
    return panorama.GetData()[(16 * 64 + 32) * 3];
  };
  Camera().SetPosition(narrator);
  Camera().SetDirection(-ahead);
  EXPECT_GT(middle(), 100);
  ASSERT_TRUE(core.GetNarrationPlayer()->StopPlaying());
  Camera().SetPosition(narrator);
  Camera().SetDirection(-ahead);
  EXPECT_LT(middle(), 20);
}

// Both projects' volumes are streamed and drawn around the eye a panorama
// is taken from: the mono panorama's eye lies right of the view point, a
// stereo panorama's second eye left of it.
TEST_F(FrameGLTest, APanoramaPlacesBothVolumesHeadsAtItsEye) {
  Core& core = *app_.GetCore();
  auto* main = new VoxelProject(&core);
  main->Init();
  core.SetProject(main);
  auto* attached = new VoxelProject(&core);
  attached->Init();
  core.SetAttachedProject(attached);
  const glm::vec3 viewPoint(0.4f, -0.2f, 1.3f);
  // Looking along x, right is -y.
  const glm::vec3 right(0.0f, -1.0f, 0.0f);
  const struct {
    const char* mode;
    glm::vec3 lastEye;
  } cases[] = {{"Mono 360", viewPoint + 0.032f * right}, {"Stereo 360", viewPoint - 0.032f * right}};
  for (const auto& c : cases) {
    ConfigManager::SetStringVariable("videoCaptureMode", c.mode);
    Camera().SetPosition(viewPoint);
    Camera().SetDirection(glm::vec3(1.0f, 0.0f, 0.0f));
    const Raster panorama = c.mode[0] == 'M' ? app_.OffScreenRenderMonoVR(glm::ivec2(16, 16))
                                             : app_.OffScreenRenderStereoVR(glm::ivec2(16, 16));
    EXPECT_TRUE(panorama.Valid()) << c.mode;
    for (VoxelProject* project : {main, attached}) {
      const glm::vec3 head = project->GetOctree()->GetFakeHeadPosition();
      EXPECT_LT(glm::distance(head, c.lastEye), 1e-5f) << c.mode << (project == main ? " main" : " attached");
    }
  }
}

// While the studio camera films, its own view draws the volumes around the
// camera and every other view around the headset; without it the views
// leave the choice to the projects' update.
TEST_F(FrameGLTest, TheStudioCamerasViewAloneDrawsTheVolumesAroundItsCamera) {
  Core& core = *app_.GetCore();
  auto* main = new VoxelProject(&core);
  main->Init();
  core.SetProject(main);
  OctreeDriver& driver = *main->GetOctree();
  const struct {
    bool filming, captureView, before, after;
  } cases[] = {{true, true, false, true}, {true, false, true, false}, {false, true, false, false},
               {false, false, true, true}};
  for (const auto& c : cases) {
    core.GetDroneCamera()->SetDroneEnabled(c.filming);
    driver.SetUseFakeHeadPosition(c.before);
    app_.SetCaptureViewRender(c.captureView);
    app_.OffScreenRender(glm::ivec2(16, 16), false, 60.0f, false);
    EXPECT_EQ(driver.GetUseFakeHeadPosition(), c.after) << "filming " << c.filming << " view " << c.captureView;
  }
  app_.SetCaptureViewRender(false);
  core.GetDroneCamera()->SetDroneEnabled(false);
}

// With the room hidden the faces hold the clear colour, which shows the
// byte order; with the room shown, its walls, floor and ceiling fill them.
TEST_F(FrameGLTest, CubeMapFacesAreWrittenAsTGAInBGROrderAndShowTheRoom) {
  const char* const faces[] = {"xp.tga", "xn.tga", "yp.tga", "yn.tga", "zp.tga", "zn.tga"};
  const std::string red("\0\0\xff", 3);
  const auto generate = [this](const testing_support::TempFolder& folder) {
    const boost::filesystem::path previous = boost::filesystem::current_path();
    boost::filesystem::current_path(folder.Path());
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    app_.GenerateCubeMap();
    boost::filesystem::current_path(previous);
  };
  testing_support::TempFolder hidden;
  generate(hidden);
  for (const char* name : faces) {
    const std::string bytes = hidden.ReadFile(name);
    ASSERT_EQ(bytes.size(), 18u + 512u * 512u * 3u) << name;
    EXPECT_EQ(bytes.substr(0, 18), std::string("\0\0\2\0\0\0\0\0\0\0\0\0\0\2\0\2\x18\0", 18)) << name;
    EXPECT_EQ(bytes.substr(18, 3), red) << name;
  }
  app_.GetCore()->GetRoom()->SetRoomVisibleState(true);
  testing_support::TempFolder shown;
  generate(shown);
  for (const char* name : faces) {
    const std::string bytes = shown.ReadFile(name);
    ASSERT_EQ(bytes.size(), 18u + 512u * 512u * 3u) << name;
    size_t cleared = 0;
    for (size_t pixel = 18; pixel < bytes.size(); pixel += 3) cleared += bytes.compare(pixel, 3, red) == 0;
    EXPECT_LT(cleared, 512u * 512u / 2) << name;
  }
}

// The room's geometry shows in every view of the frame and is gone after it;
// the user geometry sync empties its text every update.
TEST_F(FrameGLTest, TheRoomsGeometryIsDrawnInTheSceneAndEmptiedAfterTheFrame) {
  GeometryRenderer* geometry = app_.GetCore()->GetGeometryRenderer();
  ASSERT_NE(geometry, nullptr);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  const glm::vec3 ahead = Camera().GetPosition() + Camera().GetDirection() * 2.0f;
  geometry->AddVertex(ahead, 0.5f, glm::ivec3(255, 255, 255));
  app_.GetCore()->GetUserGeometrySync()->EndPoints();
  geometry->EndPoints();
  const Raster image = app_.OffScreenRender(glm::ivec2(16, 16));
  ASSERT_EQ(image.GetSize(), glm::ivec3(16, 16, 1));
  EXPECT_GT(image.GetData()[(8 * 16 + 8) * 3], 100);

  app_.Update(0.016f);
  EXPECT_EQ(app_.GetCore()->GetUserGeometrySync()->GetText(), "");
  app_.DrawAll();
  EXPECT_TRUE(geometry->GetVertices().empty());
  EXPECT_TRUE(geometry->GetIndices(GeometryRenderer::GlowPoints).empty());
}

// What the room's TV target holds, at its own size.
testing_support::GLPixels TVPixels(const RoomManager& room) {
  const NQ::FBO* tv = room.GetTVTarget();
  int width = 0, height = 0;
  tv->GetSize(width, height);
  return testing_support::GLPixels::OfTexture(tv->GetColorTexture()->GetId(), width, height);
}

// Whether any text was written on the room's TV this frame.
bool TVShowsText(const RoomManager& room) {
  const testing_support::GLPixels pixels = TVPixels(room);
  for (int y = 0; y < pixels.Height(); ++y) {
    for (int x = 0; x < pixels.Width(); ++x) {
      if (pixels.At(x, y)[0] > 128) return true;
    }
  }
  return false;
}

TEST_F(FrameGLTest, TheRunningServersLinesAreWrittenOnTheRoomsTV) {
  RoomManager& room = *app_.GetCore()->GetRoom();
  // The lines take a TV that shows no picture.
  room.SetDisplayState(RoomManager::TVOff);
  MultiplayerServer* server = app_.GetLocalServer();
  ASSERT_NE(server, nullptr);
  app_.Update(0.016f);
  EXPECT_FALSE(TVShowsText(room)) << "nothing to say without a server";
  // Running without its sockets: the lines need only its name and clients.
  MultiplayerServerTestAccess::SetSink(*server, [](const Network::Packet&) {});
  ASSERT_TRUE(server->IsRunning());
  app_.Update(0.016f);
  EXPECT_TRUE(TVShowsText(room));
  server->Stop();
  app_.Update(0.016f);
  EXPECT_FALSE(TVShowsText(room));
}

TEST_F(FrameGLTest, ARecordingRoomClientSaysSoOnTheRoomsTV) {
  RoomManager& room = *app_.GetCore()->GetRoom();
  room.SetDisplayState(RoomManager::TVOff);
  MultiplayerClient& client = *app_.GetCore()->GetMultiplayerClient();
  app_.Update(0.016f);
  ASSERT_FALSE(TVShowsText(room));
  // Recording a narration without a file to keep it in: only the state counts.
  client.Record(NQ::FileHandle());
  app_.Update(0.016f);
  EXPECT_TRUE(TVShowsText(room));
  client.Disconnect();
  app_.Update(0.016f);
  EXPECT_FALSE(TVShowsText(room));
}

TEST_F(FrameGLTest, AFailedTCPConnectionIsWarnedAboutOnTheHUDOnce) {
  MultiplayerClient* client = app_.GetCore()->GetMultiplayerClient();
  HUD* hud = app_.GetCore()->GetHUD();
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->GetLabel(), nullptr);
  client->SetShowTCPWarning(true);
  app_.Update(0.016f);
  EXPECT_NE(hud->GetLabel(), nullptr);
  EXPECT_FALSE(client->GetShowTCPWarning());
}

TEST_F(FrameGLTest, DrawAllDrawsEveryViewOfTheBackEndAndPresents) {
  app_.SetScreenViewportSize({64, 48, 64, 48});
  app_.DrawAll();
  EXPECT_EQ(app_.GetVRViewportSize().m_framebufferWidth, 64);
  EXPECT_EQ(app_.GetVRViewportSize().m_framebufferHeight, 48);
  EXPECT_EQ(app_.GetVR()->GetEyeCount(), 1);

  Camera().SetPosition(glm::vec3(0.5f, 0.0f, 1.0f));
  Camera().SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
  app_.SetVR(std::make_shared<NQ::AnaglyphVR>(app_.GetCore()->GetCamera()));
  app_.DrawAll();
  // Both eyes drew from the eyes' poses, the right eye last, 0.032 apart
  // across the view; the camera is where it was before the frame.
  EXPECT_EQ(app_.GetVR()->GetCurrentEye(), 1);
  EXPECT_EQ(app_.GetCore()->GetVRWorldTransform()->GetEyePosition(), glm::vec3(0.016f, 0.0f, 0.0f));
  EXPECT_EQ(Camera().GetPosition(), glm::vec3(0.5f, 0.0f, 1.0f));

  app_.SetVR(nullptr);
  EXPECT_EQ(app_.GetVR()->GetEyeCount(), 1);
}

// A switch of the selector reaches the very next frame, and the back end it
// replaced is released with it (a headset's runtime shuts down there).
TEST_F(FrameGLTest, TheFrameFollowsTheSelectorsSwitchesBetweenDesktopAndAnaglyph) {
  app_.SetScreenViewportSize({64, 48, 64, 48});
  VRSelector* selector = app_.GetCore()->GetVRSelector();
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(app_.GetVR(), selector->GetVR());

  ASSERT_TRUE(selector->TrySetState(VRSelector::Anaglyph));
  const std::weak_ptr<NQ::VRBackend> anaglyph = selector->GetVR();
  app_.Update(0.016f);
  app_.DrawAll();
  ASSERT_EQ(app_.GetVR(), anaglyph.lock());
  ASSERT_NE(dynamic_cast<NQ::AnaglyphVR*>(app_.GetVR().get()), nullptr);
  EXPECT_EQ(app_.GetVR()->GetCurrentEye(), 1) << "both eyes drawn";

  // Drawing alone is a frame too.
  ASSERT_TRUE(selector->TrySetState(VRSelector::Desktop));
  app_.DrawAll();
  EXPECT_EQ(app_.GetVR(), selector->GetVR());
  EXPECT_NE(dynamic_cast<NQ::NullVR*>(app_.GetVR().get()), nullptr);
  EXPECT_EQ(app_.GetVR()->GetEyeCount(), 1);
  EXPECT_TRUE(anaglyph.expired());
}

// The desktop back end, counting the frame loop's calls.
struct CountingVR : NQ::NullVR {
  explicit CountingVR(int32_t eyes) : eyes(eyes) {}
  int32_t GetEyeCount() override { return eyes; }
  void BindEyeTarget() override {
    ++scenePasses;
    NullVR::BindEyeTarget();
  }
  void EndEye(int32_t eye) override {
    ends.push_back(eye);
    NullVR::EndEye(eye);
  }
  void EndEyeMultisampled(int32_t eye, int32_t samples) override {
    multisampledEnds.push_back({eye, samples});
    NullVR::EndEyeMultisampled(eye, samples);
  }
  void Present(const NQ::ScreenBufferSizes& sizes) override { presented.push_back(sizes.m_framebufferWidth); }
  int32_t eyes;
  int scenePasses = 0;
  std::vector<int32_t> ends;
  std::vector<std::pair<int32_t, int32_t>> multisampledEnds;
  std::vector<int32_t> presented;
};

TEST_F(FrameGLTest, EachViewHasOneScenePassAndTheMSAASettingPicksTheEnd) {
  app_.SetScreenViewportSize({64, 48, 64, 48});
  for (int32_t eyes : {1, 2}) {
    auto backend = std::make_shared<CountingVR>(eyes);
    app_.SetVR(backend);
    ConfigManager::SetBoolVariable("MSAA", false);
    app_.DrawAll();
    EXPECT_EQ(backend->scenePasses, eyes);
    EXPECT_EQ(backend->ends.size(), static_cast<size_t>(eyes));
    EXPECT_EQ(backend->presented, std::vector<int32_t>{64});

    ConfigManager::SetBoolVariable("MSAA", true);
    app_.DrawAll();
    EXPECT_EQ(backend->scenePasses, 2 * eyes);
    ASSERT_EQ(backend->multisampledEnds.size(), static_cast<size_t>(eyes));
    EXPECT_EQ(backend->multisampledEnds.back(), std::make_pair(eyes - 1, 16));
    EXPECT_TRUE(backend->IsMultisampled());
  }
}

// An injected back end is kept while the selector keeps its own, and gives
// way at the selector's next switch.
TEST_F(FrameGLTest, AnInjectedBackEndDrawsUntilTheSelectorSwitches) {
  app_.SetScreenViewportSize({64, 48, 64, 48});
  auto injected = std::make_shared<CountingVR>(1);
  app_.SetVR(injected);
  app_.Update(0.016f);
  app_.DrawAll();
  app_.DrawAll();
  EXPECT_EQ(injected->scenePasses, 2);
  EXPECT_EQ(app_.GetVR(), injected);

  VRSelector* selector = app_.GetCore()->GetVRSelector();
  ASSERT_TRUE(selector->TrySetState(VRSelector::Anaglyph));
  app_.Update(0.016f);
  app_.DrawAll();
  EXPECT_EQ(injected->scenePasses, 2);
  EXPECT_EQ(app_.GetVR(), selector->GetVR());
}

TEST_F(FrameGLTest, AnIconifiedWindowSkipsTheViews) {
  app_.SetScreenViewportSize({64, 48, 64, 48});
  app_.OnIconifyEvent(true);
  app_.DrawAll();
  EXPECT_EQ(app_.GetVRViewportSize().m_framebufferWidth, 0);
  app_.OnIconifyEvent(false);
  app_.DrawAll();
  EXPECT_EQ(app_.GetVRViewportSize().m_framebufferWidth, 64);
}

// Init listens for launch links; the frame's update acts on them.
TEST_F(FrameGLTest, ALaunchLinkReachesTheHostInTheNextUpdate) {
  DDEHandler* launches = app_.GetCore()->GetDDEHandler();
  ASSERT_NE(launches, nullptr);
  ASSERT_TRUE(launches->IsListening());
  struct Host : CSharpCallback {
    void PerformVoidCallbackStringArg(const std::string& link) override { links.push_back(link); }
    std::vector<std::string> links;
  } host;
  launches->SetKelvarnLinkCallback(&host);
  launches->SetKelvarnCheckEnabled(true);
  ASSERT_TRUE(DDEHandler::SendLaunchCommand("x::kelvarn::frame"));
  EXPECT_TRUE(host.links.empty());
  app_.Update(0.016f);
  EXPECT_EQ(host.links, std::vector<std::string>{"x::kelvarn::frame"});
  launches->SetKelvarnLinkCallback(nullptr);
}

TEST_F(FrameGLTest, UpdateClearsTheRemoteStateFlagAndFollowsTheBackEndsHeadAndTrackingSpace) {
  StateSync::WorldState* world = app_.GetCore()->GetWorldState();
  world->SetIsRemoteState(true);
  app_.Update(0.016f);
  EXPECT_FALSE(world->GetIsRemoteState());
  EXPECT_FALSE(app_.GetCameraController()->IsDisabled());

  struct StandingVR : NQ::NullVR {
    int32_t GetTrackingSpace() override { return space; }
    glm::vec3 GetHeadPosition() override { return glm::vec3(0.0f, 0.0f, 1.7f); }
    int32_t space = NQ::kTrackingStanding;
  };
  auto backend = std::make_shared<StandingVR>();
  app_.SetVR(backend);
  app_.Update(0.016f);
  // Standing stops the keys and sticks; back to seated frees them again.
  EXPECT_TRUE(app_.GetCameraController()->IsDisabled());
  const NQ::VRWorldTransform* transform = app_.GetCore()->GetVRWorldTransform();
  EXPECT_EQ(transform->GetWorldHeadPosition(), transform->TransformPoint(glm::vec3(0.0f, 0.0f, 1.7f)));
  app_.GetCameraController()->SetDisabled(false);
  app_.Update(0.016f);
  EXPECT_FALSE(app_.GetCameraController()->IsDisabled());  // no change, no switch
  backend->space = NQ::kTrackingSeated;
  app_.GetCameraController()->SetDisabled(true);
  app_.Update(0.016f);
  EXPECT_FALSE(app_.GetCameraController()->IsDisabled());
}

TEST_F(FrameGLTest, KeyBindingsActOnReleaseAndEventsReachTheListeners) {
  Recorder<NQ::BasicEvents::OnKeyEvent> keys;
  app_.GetCore()->GetEventManager()->Subscribe(&keys, 1);
  NQ::BasicEvents::OnKeyEvent o{14, 79, NQ::BasicEvents::kActionPress};
  app_.OnKeyPressed(o);
  EXPECT_FALSE(ConfigManager::GetBoolVariable("demoMode"));
  o.action = NQ::BasicEvents::kActionRelease;
  app_.OnKeyPressed(o);
  EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
  app_.OnKeyPressed(o);
  EXPECT_FALSE(ConfigManager::GetBoolVariable("demoMode"));
  EXPECT_EQ(keys.events.size(), 3u);

  // Without a project the spin keys are only published.
  NQ::BasicEvents::OnKeyEvent f6{49, 295, NQ::BasicEvents::kActionRelease};
  app_.OnKeyPressed(f6);
  EXPECT_EQ(keys.events.size(), 4u);
}

// N shows or hides the room (the room client, here recording, and the
// settings' rendering tab hear of it), V the selector's panel; Escape
// leaves full screen only.
TEST_F(FrameGLTest, TheRoomAndSelectorKeysToggleOnRelease) {
  Core& core = *app_.GetCore();
  RoomManager& room = *core.GetRoom();
  StateSync::WorldState& world = *core.GetWorldState();
  MultiplayerClient& client = *core.GetMultiplayerClient();
  testing_support::StartRecordingClient(client);
  ASSERT_EQ(client.GetState(), MultiplayerClient::Recording);
  Recorder<NQ::BasicEvents::GUIAction> menus;
  core.GetMenuStateMachine()->GetEventManager()->Subscribe(&menus, MenuStateMachine::kMenuEventMask);
  const auto release = [this](int key) { app_.OnKeyPressed({key, 0, NQ::BasicEvents::kActionRelease}); };
  app_.OnKeyPressed({EngineKey::N, 0, NQ::BasicEvents::kActionPress});
  EXPECT_FALSE(room.GetRoomVisibilityState()) << "a press does nothing";
  for (bool visible : {true, false}) {
    release(EngineKey::N);
    EXPECT_EQ(room.GetRoomVisibilityState(), visible);
    EXPECT_EQ(world.GetField<uint8_t>(StateSync::GlobalStateRecord::IsRoomOn), visible ? 1 : 0);
  }
  ASSERT_EQ(menus.events.size(), 2u);
  EXPECT_EQ(menus.events[1].action, "button_octreeTab");
  EXPECT_EQ(menus.events[1].argument, "refresh");
  core.GetMenuStateMachine()->GetEventManager()->Unsubscribe(&menus);
  client.Deinit();

  VRSelector& selector = *core.GetVRSelector();
  release(EngineKey::V);
  EXPECT_TRUE(selector.GetIsHidden());
  release(EngineKey::V);
  EXPECT_FALSE(selector.GetIsHidden());

  release(EngineKey::Escape);  // no window handed in: nothing to leave
  auto window = std::make_shared<testing_support::RecordedSelectorWindow>(true);
  selector.SetWindow(window);
  EXPECT_TRUE(selector.GetFullscreen());
  release(EngineKey::Escape);
  EXPECT_FALSE(window->fullscreen);
  release(EngineKey::Escape);
  EXPECT_EQ(window->switches, 1) << "a framed window stays as it is";
  selector.SetWindow(nullptr);
}

// The desktop keys do not fly the camera while the menus show in a
// headset.
TEST_F(FrameGLTest, TheCameraControllerIsBlockedWhileTheMenusShowInTheHeadset) {
  VRSelector& selector = *app_.GetCore()->GetVRSelector();
  app_.Update(0.016f);
  EXPECT_FALSE(app_.GetCameraController()->IsBlocked());
  VRSelectorTestAccess::SetState(selector, VRSelector::Vive);
  app_.Update(0.016f);
  EXPECT_TRUE(app_.GetCameraController()->IsBlocked());
  VRSelectorTestAccess::SetState(selector, VRSelector::Desktop);
  app_.Update(0.016f);
  EXPECT_FALSE(app_.GetCameraController()->IsBlocked());
}

TEST_F(FrameGLTest, SpinKeysOfAnOpenProjectAreNotPublished) {
  Recorder<NQ::BasicEvents::OnKeyEvent> keys;
  app_.GetCore()->GetEventManager()->Subscribe(&keys, 1);
  auto* project = new VoxelProject();
  app_.GetCore()->SetProject(project);
  NQ::BasicEvents::OnKeyEvent f6{49, 295, NQ::BasicEvents::kActionPress};
  app_.OnKeyPressed(f6);
  EXPECT_FALSE(project->GetRotateX());
  EXPECT_EQ(keys.events.size(), 1u);
  f6.action = NQ::BasicEvents::kActionRelease;
  app_.OnKeyPressed(f6);
  EXPECT_TRUE(project->GetRotateX());
  EXPECT_EQ(keys.events.size(), 1u);
  app_.OnKeyPressed({51, 297, NQ::BasicEvents::kActionRelease});
  EXPECT_TRUE(project->GetRotateZ());
  app_.OnKeyPressed({52, 298, NQ::BasicEvents::kActionRelease});
  EXPECT_FALSE(project->GetRotateX() || project->GetRotateY() || project->GetRotateZ());
  EXPECT_EQ(keys.events.size(), 1u);
}

TEST_F(FrameGLTest, MouseInputIsPublishedAndTheCursorNormalised) {
  Recorder<NQ::BasicEvents::OnMouseButtonEvent> buttons;
  Recorder<NQ::BasicEvents::OnScrollEvent> scrolls;
  Recorder<NQ::BasicEvents::OnCharEvent> chars;
  NQ::EventManager* events = app_.GetCore()->GetEventManager();
  events->Subscribe(&buttons, 4);
  events->Subscribe(&scrolls, 4);
  events->Subscribe(&chars, 4);
  app_.OnMousePressed({NQ::BasicEvents::kMouseOther, NQ::BasicEvents::kActionPress});
  ASSERT_EQ(buttons.events.size(), 1u);
  EXPECT_EQ(buttons.events[0].button, 255);
  app_.OnScrollEvent({1.0f, true, 0});
  ASSERT_EQ(scrolls.events.size(), 1u);
  EXPECT_FLOAT_EQ(scrolls.events[0].delta, 1.0f);
  app_.OnCharEvent({0x263A});
  ASSERT_EQ(chars.events.size(), 1u);
  EXPECT_EQ(chars.events[0].codepoint, 0x263Au);

  app_.SetScreenViewportSize({1600, 800, 1600, 800});
  app_.OnMouseMove({1200.0f, 200.0f, 1600, 800});
  EXPECT_FLOAT_EQ(app_.GetMousePosition().x, 1.0f);
  EXPECT_FLOAT_EQ(app_.GetMousePosition().y, 0.5f);
}

// The desktop mouse points at the open menu panel through the monitor
// pointer: its moves, left presses and releases and wheel steps reach the
// panel's GUI group as cursor 0.
TEST_F(FrameGLTest, TheMouseMovesClicksAndScrollsTheMenuPanelAheadOfTheCamera) {
  Camera().SetPosition(glm::vec3(0.0f, 0.0f, 1.7f));
  Camera().SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
  app_.GetCore()->GetMenuStateMachine()->SetIsMenuOpen(true);
  app_.SetScreenViewportSize({800, 600, 800, 600});
  app_.Update(0.016f);
  app_.DrawAll();
  VirtualDisplay* display = app_.GetCore()->GetVirtualDisplay();
  EXPECT_EQ(display->GetScreenSize().m_framebufferWidth, 800) << "the menus' screen size follows the view";
  EXPECT_EQ(app_.GetCore()->GetNarratorVirtualDisplay()->GetScreenSize().m_framebufferHeight, 600);

  Recorder<NQ::BasicEvents::GUICursorMove> moves;
  Recorder<NQ::BasicEvents::GUICursorButton> buttons;
  Recorder<NQ::BasicEvents::GUICursorScroll> scrolls;
  NQ::EventManager* events = app_.GetCore()->GetEventManager();
  const uint64_t panel = VirtualDisplay::GetMask(VirtualDisplay::kMenuView);
  events->Subscribe(&moves, panel);
  events->Subscribe(&buttons, panel);
  events->Subscribe(&scrolls, panel);
  // The window's middle: the eye's height, 0.1 above the panel's middle.
  app_.OnMouseMove({400.0f, 300.0f, 800, 600});
  ASSERT_EQ(moves.events.size(), 1u);
  EXPECT_NEAR(moves.events[0].x, 0.0f, 0.01f);
  EXPECT_NEAR(moves.events[0].y, 0.25f, 0.01f);
  EXPECT_EQ(moves.events[0].cursor, 0);
  app_.OnMousePressed({NQ::BasicEvents::kMouseLeft, NQ::BasicEvents::kActionPress});
  app_.OnMousePressed({NQ::BasicEvents::kMouseRight, NQ::BasicEvents::kActionPress});
  app_.OnMousePressed({NQ::BasicEvents::kMouseLeft, NQ::BasicEvents::kActionRelease});
  ASSERT_EQ(buttons.events.size(), 2u) << "the left button only";
  EXPECT_TRUE(buttons.events[0].pressed);
  EXPECT_FALSE(buttons.events[1].pressed);
  app_.OnScrollEvent({2.0f, true, 0});
  ASSERT_EQ(scrolls.events.size(), 1u);
  EXPECT_FLOAT_EQ(scrolls.events[0].delta, 2.0f);
}

// The right hand's radial markers, queued as the scene draws the virtual
// display, show in the very view that queued them.
TEST_F(FrameGLTest, TheRadialMarkersShowInTheViewThatDrawsTheDisplay) {
  ASSERT_NE(app_.GetCore()->GetInstancedMeshRenderer(), nullptr);
  Camera().SetPosition(glm::vec3(0.0f, 0.0f, 1.7f));
  Camera().SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
  VirtualDisplay* display = app_.GetCore()->GetVirtualDisplay();
  display->SetControllers(std::make_shared<NQ::VR::FakeController>("right", 1), nullptr);
  // Half a metre ahead of the eye, its sections in the view's plane: the
  // marker (a ball of 0.1 m) covers the view's middle.
  display->SetRadialTransform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.5f, 1.7f)) *
                                  glm::rotate(glm::mat4(1.0f), -glm::half_pi<float>(), glm::vec3(1, 0, 0)) *
                                  glm::scale(glm::mat4(1.0f), glm::vec3(0.2f)),
                              true);
  display->SetActiveRadialSections(true, 1 << 3);
  display->SetSelectedRadial(3, true);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  const glm::ivec2 size(32, 32);
  const Raster without = app_.OffScreenRender(size);
  display->SetViewVisible(VirtualDisplay::kRightMarkers, true);
  const Raster with = app_.OffScreenRender(size);
  ASSERT_EQ(with.GetSize(), glm::ivec3(32, 32, 1));
  const size_t middle = (16 * 32 + 16) * 3;
  const int redBefore = without.GetData()[middle];
  const int red = with.GetData()[middle];
  const int blue = with.GetData()[middle + 2];
  EXPECT_LT(red, redBefore - 30) << "the highlighted marker tints what lies behind";
  EXPECT_GT(blue, red + 10) << "in its blue";
}

// From the start, before anything else takes it, the room's TV shows what
// the users can say: the packed picture upright on its dark blue ground.
TEST_F(FrameGLTest, TheRoomsTVShowsTheVoiceCommandsFromTheStart) {
  RoomManager& room = *app_.GetCore()->GetRoom();
  EXPECT_EQ(room.GetDisplayState(), RoomManager::TVImage);
  const testing_support::GLPixels pixels = TVPixels(room);
  const int width = pixels.Width(), height = pixels.Height();
  ASSERT_EQ(glm::ivec2(width, height), glm::ivec2(1200, 800));
  const auto ground = pixels.At(8, 8);
  EXPECT_EQ(glm::ivec3(ground[0], ground[1], ground[2]), glm::ivec3(16, 24, 48));
  // The white title lies in the picture's top tenth: the texture's last rows
  // when the picture is upright, its first rows when it is upside down.
  const auto whiteInRows = [&](int from, int to) {
    int count = 0;
    for (int y = from; y < to; ++y) {
      for (int x = 0; x < width; ++x) count += pixels.At(x, y)[0] > 240 && pixels.At(x, y)[2] > 240;
    }
    return count;
  };
  EXPECT_GT(whiteInRows(height - 120, height - 40), 2000);
  EXPECT_EQ(whiteInRows(40, 120), 0);

  // In the room the screen shows the picture whole: the light blue of its
  // sentences, which nothing else in the room has, not one texel's colour
  // over the whole screen.
  room.SetRoomVisibleState(true);
  const Raster view = app_.OffScreenRender(glm::ivec2(480, 270));
  ASSERT_EQ(view.GetSize(), glm::ivec3(480, 270, 1));
  int sentences = 0;
  for (size_t i = 0; i < size_t(480) * 270; ++i) {
    const uint8_t* rgb = view.GetData() + i * 3;
    sentences += rgb[2] > 180 && rgb[2] > rgb[0] + 60;
  }
  EXPECT_GT(sentences, 20) << "the TV's screen shows the picture's sentences";
}

// The voice commands are for an empty room: the room's update with a
// project open turns the TV off; a picture shown after that stays, and a
// slide shown before the project opened is not taken off.
TEST_F(FrameGLTest, AnOpenedProjectTakesTheVoiceCommandsOffTheTVButNoOtherPicture) {
  RoomManager& room = *app_.GetCore()->GetRoom();
  ASSERT_TRUE(room.ShowsVoiceCommands());
  room.Update(0.016f);
  EXPECT_EQ(room.GetDisplayState(), RoomManager::TVImage) << "no project";
  app_.GetCore()->SetProject(new VoxelProject());
  room.Update(0.016f);
  EXPECT_EQ(room.GetDisplayState(), RoomManager::TVOff);
  EXPECT_FALSE(room.ShowsVoiceCommands());
  const Raster slide = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(6, 4, 1));
  room.DisplayRaster(slide, true);
  room.Update(0.016f);
  EXPECT_EQ(room.GetDisplayState(), RoomManager::TVImage) << "a slide shown with the project open";

  app_.GetCore()->CloseProjects();
  room.ShowVoiceCommands(slide);
  room.DisplayRaster(slide, true);
  app_.GetCore()->SetProject(new VoxelProject());
  room.Update(0.016f);
  EXPECT_EQ(room.GetDisplayState(), RoomManager::TVImage) << "a slide that replaced the voice commands";
}

// Entering a headset with no project open puts the voice commands back on
// the TV (the two headsets' pictures are the same, make-voice-tv-pictures);
// with a project open the TV is left as it is.
TEST_F(FrameGLTest, AHeadsetEnteredWithNoProjectOpenShowsTheVoiceCommands) {
  RoomManager& room = *app_.GetCore()->GetRoom();
  VRSelector& selector = *app_.GetCore()->GetVRSelector();
  for (const VRSelector::State headset : {VRSelector::Vive, VRSelector::Oculus}) {
    room.SetDisplayState(RoomManager::TVOff);
    VRSelectorTestAccess::EnterHeadsetState(selector, headset);
    EXPECT_TRUE(room.ShowsVoiceCommands()) << headset;
    EXPECT_EQ(room.GetDisplayState(), RoomManager::TVImage) << headset;
  }
  const auto white = [&room] {
    const testing_support::GLPixels pixels = TVPixels(room);
    int count = 0;
    for (int y = 0; y < pixels.Height(); ++y)
      for (int x = 0; x < pixels.Width(); ++x) count += pixels.At(x, y)[0] > 240 && pixels.At(x, y)[2] > 240;
    return count;
  };
  EXPECT_GT(white(), 2000) << "the picture's white title";

  app_.GetCore()->SetProject(new VoxelProject());
  room.SetDisplayState(RoomManager::TVOff);
  VRSelectorTestAccess::EnterHeadsetState(selector, VRSelector::Vive);
  EXPECT_FALSE(room.ShowsVoiceCommands()) << "a project is open";
  EXPECT_EQ(room.GetDisplayState(), RoomManager::TVOff);
  VRSelectorTestAccess::SetState(selector, VRSelector::Desktop);
}

// The frame's update runs the room's video: a stopped video shows its first
// picture on the TV, and Space starts and stops it.
TEST_F(FrameGLTest, TheRoomsTVShowsAStoppedVideosFirstPictureAndSpaceTogglesIt) {
  testing_support::TempFolder folder;
  const std::string video = (folder / "red.mp4").string();
  ASSERT_EQ(std::system(("/usr/bin/ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:s=64x48 -frames:v 2 "
                         "-c:v libx264 -pix_fmt yuv420p '" + video + "'").c_str()),
            0);
  MP4Decoder* decoder = app_.GetCore()->GetMP4Decoder();
  ASSERT_NE(decoder, nullptr);
  ASSERT_TRUE(decoder->Open(video.c_str()));
  const RoomManager& room = *app_.GetCore()->GetRoom();
  ASSERT_TRUE(testing_support::StepUntil([&] { app_.Update(0.016f); },
                                         [&] { return room.GetDisplayState() == RoomManager::TVImage; },
                                         std::chrono::milliseconds(5000), "the first picture on the TV"));
  const testing_support::GLPixels pixels = TVPixels(room);
  ASSERT_EQ(glm::ivec2(pixels.Width(), pixels.Height()), glm::ivec2(64, 48));
  EXPECT_GT(pixels.At(32, 24)[0], 200);
  EXPECT_LT(pixels.At(32, 24)[1], 60);
  EXPECT_LT(pixels.At(32, 24)[2], 60);

  NQ::BasicEvents::OnKeyEvent space{EngineKey::Space, 32, NQ::BasicEvents::kActionRelease};
  app_.OnKeyPressed(space);
  EXPECT_TRUE(decoder->GetIsPlaying());
  app_.OnKeyPressed(space);
  EXPECT_FALSE(decoder->GetIsPlaying());

  // A host thread's failed open: the notice waits for the render thread.
  std::thread host([&] { EXPECT_FALSE(decoder->Open((folder / "missing.mp4").string().c_str())); });
  host.join();
  const VirtualDisplay* display = app_.GetCore()->GetVirtualDisplay();
  EXPECT_FALSE(display->IsViewVisible(VirtualDisplay::kPrompt));
  app_.Update(0.016f);
  EXPECT_TRUE(display->IsViewVisible(VirtualDisplay::kPrompt));
  const auto* title =
      dynamic_cast<const Label*>(app_.GetCore()->GetMenuStateMachine()->GetPromptRoot()->FindChild("promptTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetText(), "Could not open file: No such file or directory");
}

// A column-major pose whose backward axis (third column) points along
// `back` and whose position is `at`.
glm::mat4 PoseBackAlong(const glm::vec3& back, const glm::vec3& at) {
  glm::mat4 pose(1.0f);
  pose[2] = glm::vec4(back, 0.0f);
  pose[3] = glm::vec4(at, 1.0f);
  return pose;
}

// Where the headset's forward way points in the world, horizontally.
glm::vec2 HeadsetWayInWorld(const NQ::VRWorldTransform& world) {
  return glm::vec2(world.RotateMatrix(world.GetHeadPose()) * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
}

TEST_F(FrameGLTest, DemoModeTurnsAndMovesTheHeadsetOntoEachNewDronePlacement) {
  NQ::VRWorldTransform& world = *app_.GetCore()->GetVRWorldTransform();
  StateSync::WorldState& shared = *app_.GetCore()->GetWorldState();
  // The headset looks along tracking +y.
  world.SetHeadPose(glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f)));
  ConfigManager::SetBoolVariable("demoMode", true);
  struct Case {
    glm::vec3 droneWay;
    glm::vec3 dronePosition;
  };
  // A quarter turn each way and a half turn (the angle's other branch).
  const Case cases[] = {{{1.0f, 0.0f, 0.0f}, {2.0f, 3.0f, 1.6f}},
                        {{-1.0f, 0.0f, 0.2f}, {-1.0f, 0.5f, 1.2f}},
                        {{0.0f, -2.0f, 0.0f}, {0.0f, 0.0f, 1.5f}}};
  for (const Case& c : cases) {
    shared.SetField(StateSync::GlobalStateRecord::DroneCameraTransform, PoseBackAlong(c.droneWay, c.dronePosition));
    app_.Update(0.016f);
    const glm::vec2 expected = glm::normalize(glm::vec2(c.droneWay));
    const glm::vec2 way = HeadsetWayInWorld(world);
    EXPECT_NEAR(way.x, expected.x, 1e-4f) << c.droneWay.x << " " << c.droneWay.y;
    EXPECT_NEAR(way.y, expected.y, 1e-4f) << c.droneWay.x << " " << c.droneWay.y;
    EXPECT_LT(glm::distance(world.GetWorldHeadPosition(), c.dronePosition), 1e-4f);
  }
  // The same placement again leaves the user where they went since; so do
  // a drone at the identity, a straight-down drone's turn, and demo mode off.
  world.SetPosition(world.GetPosition() + glm::vec3(1.0f, 0.0f, 0.0f));
  const glm::vec3 walked = world.GetWorldHeadPosition();
  app_.Update(0.016f);
  EXPECT_EQ(world.GetWorldHeadPosition(), walked);
  shared.SetField(StateSync::GlobalStateRecord::DroneCameraTransform, glm::mat4(1.0f));
  app_.Update(0.016f);
  EXPECT_EQ(world.GetWorldHeadPosition(), walked);
  const glm::vec2 wayBefore = HeadsetWayInWorld(world);
  shared.SetField(StateSync::GlobalStateRecord::DroneCameraTransform,
                  PoseBackAlong(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, 0.0f, 3.0f)));
  app_.Update(0.016f);
  EXPECT_EQ(HeadsetWayInWorld(world), wayBefore);
  EXPECT_LT(glm::distance(world.GetWorldHeadPosition(), glm::vec3(0.0f, 0.0f, 3.0f)), 1e-4f);
  ConfigManager::SetBoolVariable("demoMode", false);
  shared.SetField(StateSync::GlobalStateRecord::DroneCameraTransform, PoseBackAlong(cases[0].droneWay, glm::vec3(5.0f)));
  app_.Update(0.016f);
  EXPECT_GT(glm::distance(world.GetWorldHeadPosition(), glm::vec3(5.0f)), 1.0f);
}

// Tools queue highlighted chairs and slice patches anew every frame; what a
// frame drew must not pile up into the next.
TEST_F(FrameGLTest, TheFrameEndDropsTheChairsAndSlicePatchesToolsQueuedDuringIt) {
  RoomManager& room = *app_.GetCore()->GetRoom();
  room.SetHighlightedChair(true, glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
  room.SetHighlightedChair(true, glm::translate(glm::mat4(1.0f), glm::vec3(2.0f, 0.0f, 0.0f)));
  auto* project = new VoxelProject(app_.GetCore());
  project->Init();
  app_.GetCore()->SetProject(project);
  // The cut plane's orthogonal patches of a project whose volume has not
  // come yet: nothing to render them from, so they are skipped.
  project->GetOctree()->EnableOrthogonalPatches(true);
  project->GetOctree()->SetOrthogonalPatches(glm::vec3(0.0f), glm::mat4(1.0f), 1.0f);
  DataSliceRenderer& slices = *project->GetDataSliceRenderer();
  for (const glm::vec3& corner : {glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f)})
    slices.AddVertex(corner, 0.0f, glm::ivec4(0));
  slices.EndSlices();
  const size_t queued = slices.GetSliceRecordCount();
  ASSERT_GT(queued, 0u);
  app_.Update(0.016f);
  EXPECT_EQ(room.GetHighlightedChairCount(), 2u) << "drawn in this frame's views";
  app_.DrawAll();
  EXPECT_EQ(room.GetHighlightedChairCount(), 0u);
  EXPECT_EQ(slices.GetSliceRecordCount(), 0u);
}

TEST_F(FrameGLTest, TheMousePointersBeamGivesWayToAnOpenMenuAndTheDroneCamera) {
  const MonitorLaser& laser = *app_.GetCore()->GetMonitorLaser();
  EXPECT_FALSE(laser.IsViewTaken());
  MenuStateMachine& menus = *app_.GetCore()->GetMenuStateMachine();
  menus.OnMenuButton();
  ASSERT_TRUE(menus.IsMenuOpen());
  EXPECT_TRUE(laser.IsViewTaken());
  menus.OnMenuButton();
  ASSERT_FALSE(menus.IsMenuOpen());
  app_.GetCore()->GetDroneCamera()->SetDroneEnabled(true);
  ASSERT_TRUE(app_.GetCore()->GetDroneCamera()->GetIsDroneEnabled());
  EXPECT_TRUE(laser.IsViewTaken());
  app_.GetCore()->GetDroneCamera()->SetDroneEnabled(false);
}

}  // namespace
