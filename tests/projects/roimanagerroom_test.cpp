// Two engines in one room through the command line's session server (a
// child process), over loopback in a network namespace of their own (run by
// run_isolated.sh, so the server's fixed ports are this test's alone): the
// ROI box, its lock, the shader variant and the mask edits one user shares
// reach the other (mask colours on a GL context of a virtual display); and,
// without a room, what a user's box tells the room about itself.
#include <epoxy/gl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerwire.h"
#include "multiplayer/serverinfo.h"
#include "projects/roimanager.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/glmexpect.h"
#include "support/glcontext.h"
#include "support/roiboxproject.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kRoiRoomCode = "r0i5ha";
constexpr uint32_t kRoiRoomLoopback = 0x7F000001;

// A box project whose renderer is real (it needs no GL until it draws).
class RoomBoxProject : public testing_support::BoxProject {
 public:
  std::weak_ptr<DenseVoxelRenderer> GetDVR() const override { return m_renderer; }
  DenseVoxelRenderer& Renderer() { return *m_renderer; }

 private:
  std::shared_ptr<DenseVoxelRenderer> m_renderer = std::make_shared<DenseVoxelRenderer>();
};

// One user's engine without a window: its Core (world state and client)
// and a project with its ROI manager, stepped as the frame loop does.
struct RoomEngine {
  RoomEngine() {
    Client().SetSettingSource({[](const char*) { return 0; }, [](const char*) { return std::string("roi"); }});
    Client().SetEndpoints(MultiplayerClient::Endpoints());
  }
  ~RoomEngine() {
    Client().Disconnect();
    Client().Deinit();
  }
  MultiplayerClient& Client() { return *core.GetMultiplayerClient(); }
  void Join() {
    Client().Init();
    ServerInfo server;
    server.address = kRoiRoomLoopback;
    server.accessCode = MultiplayerWire::kAccessCodeRequired;
    Client().Connect(server, kRoiRoomCode);
  }
  void Step() {
    Client().Update(0.011f);
    roi.Update(nullptr);
    core.GetWorldState()->SetIsRemoteState(false);
  }

  Core core{glm::ivec2(96, 96), true, false};
  RoomBoxProject project;
  ROIManager roi{&project, &core};
};

const glm::vec3 kRoomBoxMin(-20, -10, -5);
const glm::vec3 kRoomBoxMax(30, 10, 5);

// A changed box goes out with the flag that says a box is there (the
// others lock theirs to it, and the echo keeps this user's locked): a box
// with a corner on the project's origin, as every quick ROI of a one-level
// pyramid has, is there all the same; only the zero box is not.
TEST(ROIManagerShareTest, EveryBoxButTheZeroBoxGoesToTheRoomAsPresent) {
  RoomEngine offline;  // not in a room: its client writes what it shares into its own world state
  const StateSync::WorldState& world = *offline.core.GetWorldState();
  using Record = StateSync::GlobalStateRecord;
  struct Case {
    const char* what;
    glm::vec3 minimum, maximum;
    bool present;
  };
  for (const Case& c : {Case{"the maximum on the origin", glm::vec3(-20, -10, -5), glm::vec3(0), true},
                        Case{"the minimum on the origin", glm::vec3(0), glm::vec3(10, 5, 5), true},
                        Case{"the origin inside", kRoomBoxMin, kRoomBoxMax, true},
                        Case{"the zero box", glm::vec3(0), glm::vec3(0), false}}) {
    offline.roi.SetRoiBB(c.minimum, c.maximum, true);
    offline.roi.SetPerformRoi(true);
    offline.roi.Update(nullptr);
    EXPECT_EQ(world.GetField<glm::vec3>(Record::ROI + sizeof(glm::vec3)), c.maximum) << c.what;
    EXPECT_EQ(world.GetField<uint8_t>(Record::RoiLocked) != 0, c.present) << c.what;
  }
}

// A changed box is recorded again into the user's key frame covering the
// current time: playing the story back to it shows the edited box.
TEST(ROIManagerShareTest, AChangedBoxReRecordsTheKeyFrameCoveringTheTime) {
  RoomEngine offline;
  const StateSync::WorldState& world = *offline.core.GetWorldState();
  using Record = StateSync::GlobalStateRecord;
  KeyFrameManager& keyFrames = *offline.core.GetKeyFrameManager();
  const auto place = [&offline](const glm::vec3& minimum, const glm::vec3& maximum) {
    offline.roi.SetRoiBB(minimum, maximum, true);
    offline.roi.SetPerformRoi(true);
    offline.roi.Update(nullptr);
  };
  place(kRoomBoxMin, kRoomBoxMax);
  keyFrames.GetKeyFrameTrack(1)->AddKeyFrame(1000, 500, true);
  keyFrames.SetAreKeyFramesActive(true);
  keyFrames.SetTime(1200, false);
  const glm::vec3 edited = kRoomBoxMax * 0.5f;
  place(kRoomBoxMin, edited);
  // Something else moves the shared box; the key frame brings the edit back.
  offline.Client().UpdateROI({kRoomBoxMin, kRoomBoxMax * 2.0f}, true, false);
  keyFrames.SetTime(1000, true);
  EXPECT_EQ(world.GetField<glm::vec3>(Record::ROI + sizeof(glm::vec3)), edited);
  keyFrames.SetAreKeyFramesActive(false);
}

class ROIManagerRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    m_server = fork();
    ASSERT_GE(m_server, 0);
    if (m_server == 0) {
      execl(VELQUOR_CLI, VELQUOR_CLI, "serve", "--name", "roi", "--code", kRoiRoomCode, "--seconds", "100",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    a_.Join();
    b_.Join();
    ASSERT_TRUE(StepUntil([this] { return Connected(a_) && Connected(b_); }, "both users joining"));
  }
  void TearDown() override {
    if (m_server > 0) {
      kill(m_server, SIGTERM);
      waitpid(m_server, nullptr, 0);
    }
  }

  // In the room: a slot and the server's snapshots.
  static bool Connected(RoomEngine& engine) {
    return engine.Client().GetState() == MultiplayerClient::Connected && engine.Client().GetUserId() > 0 &&
           engine.core.GetWorldState()->GetField<uint32_t>(StateSync::GlobalStateRecord::word0) > 0;
  }

  // Steps both engines, about 90 times a second, until `condition` holds
  // after a step (at most 15 seconds).
  testing::AssertionResult StepUntil(const std::function<bool()>& condition, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      a_.Step();
      b_.Step();
      if (condition()) return testing::AssertionSuccess();
      std::this_thread::sleep_for(11ms);
    }
    return testing::AssertionFailure() << what << " did not happen within 15 s";
  }

  static bool HoldsBox(const ROIManager& roi, const glm::vec3& minimum, const glm::vec3& maximum) {
    return roi.GetMin() == minimum && roi.GetMax() == maximum;
  }

  testing_support::FreshSettings m_settings;
  pid_t m_server = -1;
  RoomEngine a_;
  RoomEngine b_;
};


TEST_F(ROIManagerRoomTest, ASavedROIShowsForTheOtherUserAndLimitsItsRenderer) {
  a_.roi.SetRoiBB(kRoomBoxMin, kRoomBoxMax, true);
  a_.roi.SaveRoiMeta(true);
  ASSERT_TRUE(StepUntil([this] { return HoldsBox(b_.roi, kRoomBoxMin, kRoomBoxMax) && b_.roi.GetShowRoi(); },
                        "the box reaching the other user"));
  EXPECT_TRUE(b_.roi.GetIsRoiDrawn());
  // The box's share of the 100 x 40 x 20 volume.
  DenseVoxelRenderer normalised;
  normalised.SetRoiTransform(glm::vec3(0.3f, 0.25f, 0.25f), glm::vec3(0.8f, 0.75f, 0.75f), false);
  const glm::mat4 shown = b_.project.Renderer().GetRoiTransform();
  for (int column = 0; column < 4; ++column)
    testing_support::ExpectNear(glm::vec3(shown[column]), glm::vec3(normalised.GetRoiTransform()[column]));
}

// A box the room no longer locks takes a locked user's selection away.
TEST_F(ROIManagerRoomTest, AnUnlockedDifferentBoxClearsALockedUsersSelectionAndHidesIt) {
  a_.roi.SetRoiBB(glm::vec3(-1), glm::vec3(1), true);
  a_.roi.SaveRoiMeta(true);
  ASSERT_TRUE(StepUntil([this] { return HoldsBox(b_.roi, glm::vec3(-1), glm::vec3(1)) && b_.roi.GetLocked(); },
                        "the locked box reaching the other user"));
  b_.roi.SetSelectedRoiID(4);
  a_.Client().UpdateROI({kRoomBoxMin, kRoomBoxMax}, false, false);
  ASSERT_TRUE(StepUntil([this] { return b_.roi.GetSelectedRoiID() == 0; }, "the selection clearing"));
  EXPECT_TRUE(HoldsBox(b_.roi, kRoomBoxMin, kRoomBoxMax));
  EXPECT_FALSE(b_.roi.GetShowRoi());
  EXPECT_FALSE(b_.roi.GetLocked());
}

TEST_F(ROIManagerRoomTest, TheSharedVariantSwitchesWhichVoxelsTheOtherUserSees) {
  const DenseVoxelRenderer& renderer = b_.project.Renderer();
  const auto shows = [&renderer](bool masked, bool unmasked, bool layer) {
    return renderer.GetShowMaskedVoxels() == masked && renderer.GetShowUnmaskedVoxels() == unmasked &&
           renderer.GetShowMaskLayer() == layer;
  };
  // Variant 1 is shader variant 60: every kind of voxel and the mask layer.
  a_.Client().UpdateShaderVariant(1);
  ASSERT_TRUE(StepUntil([&] { return shows(true, true, true); }, "the first shared variant"));
  a_.Client().UpdateShaderVariant(2);
  // Variant 2 is shader variant 44: masked voxels and the mask layer.
  EXPECT_TRUE(StepUntil([&] { return shows(true, false, true); }, "the shared variant"));
}

TEST_F(ROIManagerRoomTest, AResetBoxClearsTheOtherUsersSelection) {
  a_.roi.SetRoiBB(kRoomBoxMin, kRoomBoxMax, true);
  a_.roi.SaveRoiMeta();
  ASSERT_TRUE(StepUntil([this] { return HoldsBox(b_.roi, kRoomBoxMin, kRoomBoxMax); }, "the box arriving"));
  b_.roi.SetSelectedRoiID(3);
  a_.roi.ResetROI();
  ASSERT_TRUE(StepUntil([this] { return b_.roi.GetSelectedRoiID() == 0; }, "the selection clearing"));
  EXPECT_TRUE(HoldsBox(b_.roi, glm::vec3(0), glm::vec3(0)));
  EXPECT_FALSE(b_.roi.GetShowRoi());
}

uint32_t MaskColorTexel(const NQ::Texture& texture, int x, int y) {
  std::vector<uint32_t> texels(256 * 256);
  glGetTextureImage(texture.GetId(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    static_cast<GLsizei>(texels.size() * sizeof(uint32_t)), texels.data());
  return texels[static_cast<size_t>(y) * 256 + static_cast<size_t>(x)];
}

// A stroke one user paints and an id recoloured reach the other user's
// renderer, and the shared sections are emptied once applied.
TEST_F(ROIManagerRoomTest, AStrokeAndARecolouredIdReachTheOtherUsersRenderer) {
  testing_support::HiddenGLContext context;
  if (!context.Valid()) GTEST_SKIP() << "no display for GL";
  DenseVoxelRenderer& renderer = b_.project.Renderer();
  renderer.GetMaskEdit().SetMaskVolumeSize(glm::ivec3(8));
  NQ::TexturePtr colors = NQ::Texture::Create();
  colors->Bind(0);
  const std::vector<uint32_t> black(256 * 256, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
  colors->Unbind();
  renderer.SetMaskColorTexture(colors);

  StateRecords::MaskStroke stroke;
  stroke.head = {1.0f, 2.0f, 3.0f, 0.25f};
  stroke.flags = 5;
  stroke.tail[0] = 3.0f;
  const uint32_t green = 0xFF00FF00u;
  a_.Client().UpdateMaskTexelByID({{3, green}});
  // Strokes live for one step of the server: a painting user sends each
  // frame's stroke, so this one goes again until it is seen.
  ASSERT_TRUE(StepUntil(
      [&] {
        if (renderer.GetMaskEdit().HasRemoteMaskStrokes()) return true;
        a_.Client().UpdateRoiMask(stroke);
        return false;
      },
      "the stroke arriving"));
  ASSERT_TRUE(StepUntil([&] { return MaskColorTexel(*colors, 3, 0) == green; }, "the colour arriving"));
  EXPECT_EQ(MaskColorTexel(*colors, 4, 0), 0u);
  uint32_t flags = 0;
  ASSERT_TRUE(renderer.GetMaskEdit().TakeRemoteMaskStroke(flags));
  EXPECT_EQ(flags, 5u);
  StateBuffer& sections = b_.core.GetWorldState()->GetStateBuffer();
  std::vector<StateRecords::MaskStroke> strokes;
  sections.ReadSection(StateBuffer::MaskStrokes, strokes);
  EXPECT_TRUE(strokes.empty());
  std::vector<StateRecords::MaskTexel> texels;
  sections.ReadSection(StateBuffer::MaskIdTexelPairs, texels);
  EXPECT_TRUE(texels.empty());
}

}  // namespace
