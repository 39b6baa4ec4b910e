// The room of a running application: its models and named parts, seating,
// what is drawn for the sky and the green screen, the TV, brightness, and
// the progress bar and messages on the HUD; a room model that cannot be
// read; the other users seated on its chairs; the room a narration replays.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "avatarmanager/avatarseat.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "misc/csharpcallback.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "scene/roommanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/logcapture.h"
#include "support/recordednarration.h"
#include "support/restoredmounts.h"
#include "support/tempfolder.h"
#include "support/testapplication.h"
#include "support/userfolders.h"
#include "vqapplication.h"

namespace {

class RoomManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_context.Valid());
    testing_support::PrepareTestApplication(m_app);
    ASSERT_EQ(m_app.Init(), 0);
    ConfigManager::SetIntVariable("skyboxID", 0);
    m_room = m_app.GetCore()->GetRoom();
    ASSERT_NE(m_room, nullptr);
  }
  void TearDown() override { m_app.Free(); }

  NQ::SceneNode* Part(const char* name) const { return m_room->GetNode()->FindByName(name); }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::RestoredMounts m_mounts;
  testing_support::HiddenGLContext m_context;
  testing_support::LogCapture m_log;
  vqApplication m_app;
  RoomManager* m_room = nullptr;
};

TEST_F(RoomManagerTest, TheRoomLoadsWithItsWalkingAreaFurnitureAndTV) {
  ASSERT_NE(m_room->GetNode(), nullptr);
  EXPECT_EQ(m_room->GetMinWalkingArea(), glm::vec3(-3.5f, -2.5f, 0.0f));
  EXPECT_EQ(m_room->GetMaxWalkingArea(), glm::vec3(3.5f, 2.5f, 0.0f));
  ASSERT_NE(m_room->GetChair(), nullptr);
  ASSERT_NE(m_room->GetTable(), nullptr);
  ASSERT_NE(m_room->GetRoundTable(), nullptr);
  // The TV starts with the voice-command picture; switched off, it takes
  // its own size again for its text lines.
  EXPECT_EQ(m_room->GetDisplayState(), RoomManager::TVImage);
  m_room->SetDisplayState(RoomManager::TVOff);
  m_room->Update(0.016f);
  int width = 0, height = 0;
  m_room->GetTVTarget()->GetSize(width, height);
  EXPECT_EQ(glm::ivec2(width, height), glm::ivec2(640, 420));
  EXPECT_FALSE(m_log.Contains("W: ")) << m_log.Text();
}

TEST_F(RoomManagerTest, SeatingModeShowsItsTableAndPlacesTheChairs) {
  m_room->SetTableSeating(RoomManager::ConferenceTable);
  m_room->SetChairCount(5);
  m_room->Update(0.016f);
  EXPECT_EQ(m_room->GetChairTransforms().size(), 5u);
  EXPECT_TRUE(m_room->GetTable()->m_visible);
  EXPECT_FALSE(m_room->GetRoundTable()->m_visible);
  EXPECT_TRUE(m_room->GetChair()->m_visible);
  m_room->SetTableSeating(RoomManager::RoundTable);
  m_room->SetChairCount(0);
  m_room->Update(0.016f);
  EXPECT_FALSE(m_room->GetTable()->m_visible);
  EXPECT_TRUE(m_room->GetRoundTable()->m_visible);
  EXPECT_FALSE(m_room->GetChair()->m_visible);
}

// The narrator sat at the round table with six chairs: its replay, played
// or paused, seats the room so whatever this user chose; after it the
// user's own seating returns.
TEST_F(RoomManagerTest, ANarrationsReplaySeatsTheRoomAsRecordedUntilItStops) {
  Core& core = *m_app.GetCore();
  m_room->SetTableSeating(RoomManager::RoundTable);
  m_room->SetChairCount(6);
  ASSERT_TRUE(testing_support::RecordNarration(core, "Seating", [] {}));
  using R = StateSync::GlobalStateRecord;
  core.GetWorldState()->SetField<uint8_t>(R::FurnitureSettingID, RoomManager::NoTable);
  core.GetWorldState()->SetField<uint8_t>(R::ChairCount, 0);
  m_room->SetTableSeating(RoomManager::ConferenceTable);
  m_room->SetChairCount(2);

  ASSERT_TRUE(testing_support::ReplayNarration(core, "Seating", 0.5f));
  NarrationPlayer& player = *core.GetNarrationPlayer();
  for (const bool paused : {false, true}) {
    if (paused) {
      ASSERT_TRUE(player.PausePlaying());
    }
    m_room->SetTableSeating(RoomManager::ConferenceTable);
    m_room->Update(0.016f);
    EXPECT_EQ(m_room->GetTableMode(), RoomManager::RoundTable) << "paused " << paused;
    EXPECT_EQ(m_room->GetChairTransforms().size(), 6u) << "paused " << paused;
    EXPECT_TRUE(m_room->GetRoundTable()->m_visible) << "paused " << paused;
  }
  ASSERT_TRUE(player.StopPlaying());
  m_room->SetTableSeating(RoomManager::ConferenceTable);
  m_room->SetChairCount(2);
  m_room->Update(0.016f);
  EXPECT_TRUE(m_room->GetTable()->m_visible);
  EXPECT_EQ(m_room->GetChairTransforms().size(), 2u);
}

TEST_F(RoomManagerTest, SeatedUsersSitOnTheConferenceTablesTenChairs) {
  m_room->SetTableSeating(RoomManager::ConferenceTable);
  m_room->SetChairCount(10);
  m_room->Update(0.016f);
  const ChairTransforms chairs = m_room->GetChairTransforms();
  ASSERT_EQ(chairs.size(), 10u);
  // Seen from slot 3: slot 4 takes seat 3 (chair 9, far side, x = 2) and
  // slot 2 seat 2 (chair 6, far side, x = -1), both 1.1 above the chair.
  glm::mat4 head(1.0f);
  PlaceInSeat(head, 4, 3, chairs);
  EXPECT_EQ(glm::vec3(head[3]), glm::vec3(2.0f, 1.0f, 1.1f));
  head = glm::mat4(1.0f);
  PlaceInSeat(head, 2, 3, chairs);
  EXPECT_EQ(glm::vec3(head[3]), glm::vec3(-1.0f, 1.0f, 1.1f));
  // A tool half a metre above the user's origin stays half a metre above the seat.
  glm::mat4 tool = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 0.5f));
  PlaceToolsInSeat(tool, 2, 3, chairs);
  EXPECT_NEAR(glm::distance(glm::vec3(tool[3]), glm::vec3(-1.0f, 1.0f, 1.6f)), 0.0f, 1e-5f);
  // Any other seating has no ten chairs to sit on.
  m_room->SetTableSeating(RoomManager::RoundTable);
  m_room->SetChairCount(12);
  m_room->Update(0.016f);
  EXPECT_EQ(GetSeatPosition(3, m_room->GetChairTransforms()), glm::vec3(0.0f));
}

TEST_F(RoomManagerTest, GreenScreenHidesTheRoomUnlessTheTVAndFloorAreKept) {
  ConfigManager::SetIntVariable("skyboxID", -2);
  EXPECT_EQ(m_room->GetNode(), nullptr);
  m_room->KeepFloorAndTV(true);
  NQ::SceneNode* room = m_room->GetNode();
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(Part("Plane007")->m_visible);
  EXPECT_TRUE(Part("Box001")->m_visible);
  EXPECT_FALSE(Part("room")->m_visible);
  EXPECT_FALSE(Part("wall_px002")->m_visible);
  // Back to a sky: everything shows again, windows open to it.
  ConfigManager::SetIntVariable("skyboxID", 1);
  m_room->KeepFloorAndTV(false);
  EXPECT_TRUE(Part("room")->m_visible);
  EXPECT_TRUE(Part("wall_px002")->m_visible);
  EXPECT_FALSE(Part("wall_px001")->m_visible);
  m_room->SetRoomVisibleState(false);
  EXPECT_EQ(m_room->GetNode(), nullptr);
}

TEST_F(RoomManagerTest, WithoutASkyTheWindowedWallGivesWayToTheSolidOne) {
  m_room->HideWindows(true);
  EXPECT_TRUE(Part("wall_px001")->m_visible);
  EXPECT_FALSE(Part("wall_px002")->m_visible);
  m_room->HideWindows(false);
  EXPECT_FALSE(Part("wall_px001")->m_visible);
  EXPECT_TRUE(Part("wall_px002")->m_visible);
}

TEST_F(RoomManagerTest, TheTVShowsSixteenBitGreyAsItsTopByteAndKeepsItForSlides) {
  Raster grey = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 2, 1));
  for (int i = 0; i < 8; ++i) reinterpret_cast<uint16_t*>(grey.GetData())[i] = 0x80FF;
  m_room->DisplayRaster(grey, true);
  EXPECT_EQ(m_room->GetDisplayState(), RoomManager::TVImage);
  int width = 0, height = 0;
  m_room->GetTVTarget()->GetSize(width, height);
  ASSERT_EQ(glm::ivec2(width, height), glm::ivec2(4, 2));
  const testing_support::GLPixels pixels =
      testing_support::GLPixels::OfTexture(m_room->GetTVTarget()->GetColorTexture()->GetId(), 4, 2);
  EXPECT_EQ(pixels.At(3, 1)[0], 0x80);
  EXPECT_EQ(pixels.At(3, 1)[2], 0x80);
  // A capture frame shows, then the TV returns to its state.
  m_room->SetDisplayState(RoomManager::TVOff);
  m_room->DisplayOffscreenCapture(Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(2, 2, 1)), 0.5f);
  EXPECT_EQ(m_room->GetDisplayState(), RoomManager::TVOff);
}

TEST_F(RoomManagerTest, AnImageShownOnTheTVIsSeenOnTheScreenInTheRoom) {
  Raster red = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(8, 8, 1));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) red.GetScanLinePtr(y)[3 * x] = 255;
  }
  m_room->DisplayRaster(red, false);
  // Standing in the room, looking at the middle of the screen.
  NQ::Camera camera;
  camera.SetUp(glm::vec3(0, 0, 1));
  camera.SetPosition(glm::vec3(0.0f, 0.0f, 1.65f));
  camera.SetDirection(glm::vec3(0, 1, 0));
  camera.SetPerspective(20.0f, 1.0f);
  camera.SetClipPlanes(0.1f, 100.0f);
  camera.UpdateViewMatrix();
  camera.UpdateProjectionMatrix();
  NQ::FBO target;
  ASSERT_EQ(target.Init(16, 16, true, false, true, false), 0);
  target.Bind();
  glViewport(0, 0, 16, 16);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  NQ::RenderQueue queue;
  queue.AddNode(*m_room->GetNode());
  queue.Draw(camera);
  target.Unbind();
  const testing_support::Rgba middle =
      testing_support::GLPixels::OfTexture(target.GetColorTexture()->GetId(), 16, 16).At(8, 8);
  EXPECT_GT(middle[0], 200);
  EXPECT_LT(middle[1], 40);
  EXPECT_LT(middle[2], 40);
}

// A replay that hides the room shows the TV floating before the user: a
// picture on it reads as it was made, its upper half red above its lower
// half blue and its left quarter green, not turned on its side.
TEST_F(RoomManagerTest, TheFloatingTVOfAHiddenRoomShowsItsPictureUpright) {
  Core& core = *m_app.GetCore();
  ASSERT_TRUE(testing_support::RecordNarration(core, "Hidden room", [&] {
    core.GetMultiplayerClient()->UpdateIsRoomOn(false);
  }));
  ASSERT_TRUE(testing_support::ReplayNarration(core, "Hidden room", 0.5f));
  Raster marked = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(64, 64, 1));
  for (int y = 0; y < 64; ++y) {
    uint8_t* row = marked.GetScanLinePtr(y);  // bottom row first
    for (int x = 0; x < 64; ++x) row[x * 3 + (x < 16 ? 1 : y >= 32 ? 0 : 2)] = 255;
  }
  m_room->DisplayRaster(marked, false);
  GeometryRenderer& renderer = *core.GetGeometryRenderer();
  renderer.Clear(false);
  m_room->Update(0.016f);
  ASSERT_EQ(renderer.GetTextured(GeometryRenderer::Planes).size(), 3u);

  // Seated behind it, facing the room's TV (along +y) with z up.
  NQ::Camera camera;
  camera.SetUp(glm::vec3(0, 0, 1));
  camera.SetPosition(glm::vec3(0.0f, -1.1f, 1.05f));
  camera.SetDirection(glm::normalize(glm::vec3(0.0f, 0.66f, -0.25f)));
  camera.SetPerspective(40.0f, 1.0f);
  camera.SetClipPlanes(0.1f, 100.0f);
  camera.UpdateViewMatrix();
  camera.UpdateProjectionMatrix();
  constexpr int kSize = 128;
  NQ::FBO target;
  ASSERT_EQ(target.Init(kSize, kSize, true, false, true, false), 0);
  target.Bind();
  glViewport(0, 0, kSize, kSize);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  renderer.Draw(camera, glm::mat4(1.0f));
  target.Unbind();
  const testing_support::GLPixels pixels =
      testing_support::GLPixels::OfTexture(target.GetColorTexture()->GetId(), kSize, kSize);
  // `across` of the way from the screen's left edge to its right, `up` of
  // the way from its lower edge to its upper one.
  const auto at = [&](float across, float up) {
    const glm::vec3 point = glm::vec3(-0.16f, -0.5f, 0.72584f) + across * glm::vec3(0.32f, 0.0f, 0.0f) +
                            up * glm::vec3(0.0f, 0.12f, 0.15416f);
    const glm::vec4 clip = camera.GetProjectionMatrix() * camera.GetViewMatrix() * glm::vec4(point, 1.0f);
    return pixels.At(static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * kSize),
                     static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * kSize));
  };
  const testing_support::Rgba upperRight = at(0.75f, 0.75f);
  const testing_support::Rgba lowerRight = at(0.75f, 0.25f);
  const testing_support::Rgba leftEdge = at(0.08f, 0.5f);
  EXPECT_GT(upperRight[0], 200) << int(upperRight[0]) << " " << int(upperRight[1]) << " " << int(upperRight[2]);
  EXPECT_LT(upperRight[2], 30);
  EXPECT_GT(lowerRight[2], 200) << int(lowerRight[0]) << " " << int(lowerRight[1]) << " " << int(lowerRight[2]);
  EXPECT_LT(lowerRight[0], 30);
  EXPECT_GT(leftEdge[1], 200) << int(leftEdge[0]) << " " << int(leftEdge[1]) << " " << int(leftEdge[2]);
  ASSERT_TRUE(core.GetNarrationPlayer()->StopPlaying());
}

TEST_F(RoomManagerTest, AnOpenProjectDimsTheRoomAndTheHUDShowsTheHostsProgress) {
  ConfigManager::SetBoolVariable("useAutoRoomBrightness", true);
  m_app.GetCore()->SetProject(new VoxelProject);
  m_room->Update(0.0f);
  m_room->Update(1.5f);
  EXPECT_NEAR(m_room->GetBrightness(), 0.7f, 1e-5f);
  m_room->Update(2.0f);
  EXPECT_NEAR(m_room->GetBrightness(), 0.4f, 1e-5f);

  CSharpCallback host;
  m_room->SetProgressBarCallback(&host);
  m_room->SetUpdateProgressBarCallback(&host);
  m_room->SetCloseProgressBarCallback(&host);
  m_room->OpenProgressBar("Exporting");
  EXPECT_TRUE(m_app.GetCore()->GetHUD()->IsProgressShown());
  m_room->CloseProgressBar();
  EXPECT_FALSE(m_app.GetCore()->GetHUD()->IsProgressShown());
}

// The projects reach the room's bar and the HUD's messages through the
// Core's progress sink.
TEST_F(RoomManagerTest, TheCoresProgressSinkIsTheRoomsBarAndTheHUDsMessages) {
  IProgressSink* sink = m_app.GetCore()->GetProgressSink();
  ASSERT_EQ(sink, static_cast<IProgressSink*>(m_room));
  CSharpCallback host;
  m_room->SetProgressBarCallback(&host);
  m_room->SetCloseProgressBarCallback(&host);
  sink->OpenProgressBar("Auto Counting");
  EXPECT_TRUE(sink->HasProgressBar());
  EXPECT_TRUE(m_app.GetCore()->GetHUD()->IsProgressShown());
  sink->CloseProgressBar();
  EXPECT_FALSE(sink->HasProgressBar());

  HUD* hud = m_app.GetCore()->GetHUD();
  EXPECT_FALSE(hud->IsMessageShowing());
  sink->ShowMessage("Exported CSV", 60000);
  EXPECT_TRUE(hud->IsMessageShowing());
  sink->ShowMessage("Exported CSV", 0);
  EXPECT_FALSE(hud->IsMessageShowing()) << "the duration is the message's";
}

TEST_F(RoomManagerTest, AnUnreadableRoomModelLeavesARoomThatDrawsNothing) {
  testing_support::TempFolder folder;
  boost::filesystem::create_directories(folder / "models/broken");
  folder.WriteFile("models/broken/room.bdae", std::string("\x05\x00\x00\x00garbage", 11));
  NQ::FileSystem::AddResourcesSearchPath(folder.Path());
  RoomManager room;
  EXPECT_FALSE(room.Init(m_app.GetCore(), "models/broken/room.bdae"));
  EXPECT_TRUE(m_log.Contains("cannot load the room model models/broken/room.bdae")) << m_log.Text();
  EXPECT_EQ(room.GetNode(), nullptr);
  room.SetBrightness(0.5f);
  room.KeepFloorAndTV(true);
  room.Update(0.016f);
  EXPECT_EQ(room.GetNode(), nullptr);
}

}  // namespace
