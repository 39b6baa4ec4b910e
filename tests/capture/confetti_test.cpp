// Confetti: a burst's flight and end, the celebration, the shared party
// time and the users' hands that throw bursts, the order bursts leave in,
// and the remote command that fires celebrations from a peer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <limits>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>

#include "capture/confettiburst.h"
#include "capture/confettimanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "ipc/channel/remoteaddress.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/logcapture.h"
#include "support/rawnngpeer.h"
#include "support/userfolders.h"
#include "taskmanager/taskmanager.h"

using testing::ElementsAre;

namespace {

using R = StateSync::GlobalStateRecord;

// Counts indices, one for each particle drawn. A burst has 20 particles, so n bursts in flight
// with none fallen give n x 20.
size_t QueuedPoints(const GeometryRenderer& renderer) { return renderer.GetIndices(GeometryRenderer::GlowPoints).size(); }

TEST(ConfettiBurstTest, AllStartAtTheOriginAndTheBurstEndsWhenItsHighestParticleFalls) {
  std::mt19937 random(7);
  GeometryRenderer renderer(0);
  ConfettiBurst burst(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 3.0f), random);
  EXPECT_FALSE(burst.Update(renderer, 0.0f));
  ASSERT_EQ(QueuedPoints(renderer), 20u);
  for (const GeometryVertex& vertex : renderer.GetVertices()) EXPECT_EQ(vertex.position, glm::vec3(0.0f));

  // Frame time at 60 Hz: the scaled time passes about 0.5012 (5.01 s).
  float before = 0.0f;
  // The cap turns a burst that never ends into a failed check instead of a hang.
  int frames = 0;
  while (frames < 1000) {
    renderer.Clear(false);
    // Read before Update, so that `before` and the elapsed time after the loop bracket the moment
    // of the fall. Elapsed time runs at a tenth of real time: 300 frames give 0.5 and frame 301
    // gives about 0.5017, with the end near 0.5012 in between.
    before = burst.GetElapsed();
    ++frames;
    if (burst.Update(renderer, 1.0f / 60.0f)) break;
    // Every queued particle is still above the floor.
    for (const GeometryVertex& vertex : renderer.GetVertices()) EXPECT_GT(vertex.position.z, -0.5f);
  }
  EXPECT_LT(before, 0.5012f);
  EXPECT_GE(burst.GetElapsed(), 0.5011f);
  EXPECT_NEAR(frames / 60.0f, 5.01f, 0.02f);
  EXPECT_LE(burst.GetParticlePosition(19).z, -0.5f);
  EXPECT_LT(QueuedPoints(renderer), 20u) << "the fallen last particle is not drawn";
}

class ConfettiManagerTest : public testing::Test {
 protected:
  ConfettiManager& Confetti() { return *core_.GetConfettiManager(); }
  GeometryRenderer& Renderer() { return *core_.GetGeometryRenderer(); }
  StateSync::WorldState& World() { return *core_.GetWorldState(); }
  // One frame as the application runs it: a snapshot arrived when
  // `remote`, the update, then the renderer is emptied; the points queued.
  size_t Frame(bool remote, float dt = 1.0f / 60.0f) {
    // The flag must be set before Update, which reads the shared fields only while it is on. It is
    // cleared at the end so that one snapshot counts for one frame.
    World().SetIsRemoteState(remote);
    Confetti().Update(dt);
    // Counted before Clear, which empties the queue.
    const size_t points = QueuedPoints(Renderer());
    Renderer().Clear(false);
    World().SetIsRemoteState(false);
    return points;
  }
  // An entry is a double time followed at byte 8 by a one-byte hand flag. The explicit uint8_t
  // matters because the conditional's own type is int. Nothing reacts to the write until the next
  // Frame(true).
  void SetUserConfetti(int slot, double time, bool secondHand) {
    World().SetField(R::ConfettiBuffer + slot * R::kConfettiEntryBytes, time);
    World().SetField<uint8_t>(R::ConfettiBuffer + slot * R::kConfettiEntryBytes + 8, secondHand ? 1 : 0);
  }

  // Declared before the Core, so the redirected folders and the log capture exist when it is built
  // and outlive it.
  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
  Core core_{glm::ivec2(96, 96), true, false};
};

TEST_F(ConfettiManagerTest, ACelebrationRisesFromTheSquaresBorderAndTheSharedPartyTimeFiresItOnce) {
  Renderer().Clear(false);
  Confetti().ShootConfetti();
  EXPECT_EQ(QueuedPoints(Renderer()), 960u) << "48 bursts queue their first points at once";
  ASSERT_EQ(Confetti().GetBursts().size(), 48u);
  for (const ConfettiBurst& burst : Confetti().GetBursts()) {
    const glm::vec3 origin = burst.GetParticlePosition(0);
    // A point on the left or right side passes by x alone, one on the other two sides by y alone.
    // The centre would fail both.
    EXPECT_TRUE(std::abs(origin.x) > 1.99f || std::abs(origin.y - 0.01f) > 2.0f) << origin.x << ", " << origin.y;
    EXPECT_EQ(origin.z, 0.0f);
  }
  // The 960 points queued by the shot itself are still there and would double the next count.
  Renderer().Clear(false);
  EXPECT_EQ(Frame(false), 960u);
  // Until it ends the celebration draws; then nothing is left.
  for (int frame = 0; frame < 400 && !Confetti().GetBursts().empty(); ++frame) Frame(false);
  EXPECT_TRUE(Confetti().GetBursts().empty());

  World().SetField(R::PartyMode, 0.0);
  EXPECT_EQ(Frame(true), 0u) << "a party time of 0 never celebrates";
  World().SetField(R::PartyMode, 12.5);
  EXPECT_EQ(Frame(false), 0u) << "the shared state is read only when it changed";
  // 48 bursts x 20 particles, once from firing and once from the advance, make 1920. A frame that
  // only advances them gives 960.
  EXPECT_EQ(Frame(true), 1920u) << "queued when fired and advanced in the same frame";
  EXPECT_EQ(Frame(true), 960u) << "the same time does not celebrate twice";
  World().SetField(R::PartyMode, 0.0);
  Frame(true);
  World().SetField(R::PartyMode, 12.5);
  // The 0 in between must not replace the remembered 12.5, or this frame would fire again and
  // count 2880.
  EXPECT_EQ(Frame(true), 960u) << "back to a time seen last: nothing new";
  World().SetField(R::PartyMode, 13.0);
  EXPECT_EQ(Confetti().GetBursts().size(), 48u);
  Frame(true);
  EXPECT_EQ(Confetti().GetBursts().size(), 96u);
}

TEST_F(ConfettiManagerTest, AUsersSharedTimeSwitchesTheChosenHandWhichThrowsEveryFrameAlongItsPointer) {
  const glm::mat4 first = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 1.0f));
  const glm::mat4 second = glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, 0.0f, 1.5f));
  World().SetField(R::HandleTransformsFirst + 3 * R::kMat4Bytes, first);
  World().SetField(R::HandleTransformsSecond + 3 * R::kMat4Bytes, second);

  SetUserConfetti(3, 4.0, false);
  EXPECT_EQ(Frame(true), 40u) << "one burst from the first hand, queued when thrown and advanced";
  EXPECT_TRUE(Confetti().IsFirstHandActive(3));
  ASSERT_EQ(Confetti().GetBursts().size(), 1u);
  // This reference is used only before the next Frame, which adds a burst and may move the stored
  // ones.
  const ConfettiBurst& thrown = Confetti().GetBursts()[0];
  // Minus the hand's third axis is straight down here: the burst falls
  // below its origin.
  EXPECT_LT(thrown.GetParticlePosition(19).z, 1.0f);
  EXPECT_NEAR(thrown.GetParticlePosition(19).x, 1.0f, 0.25f);

  SetUserConfetti(3, 5.0, false);
  Frame(true);
  EXPECT_TRUE(Confetti().IsFirstHandActive(3)) << "another non-zero time keeps it on";
  EXPECT_EQ(Confetti().GetBursts().size(), 2u) << "each frame with the shared state throws one more";

  SetUserConfetti(3, 6.0, true);
  Frame(true);
  EXPECT_TRUE(Confetti().IsSecondHandActive(3));
  EXPECT_NEAR(Confetti().GetBursts().back().GetParticlePosition(19).x, -1.0f, 0.25f) << "the second hand wins";

  SetUserConfetti(3, 0.0, true);
  const size_t bursts = Confetti().GetBursts().size();
  Frame(true);
  EXPECT_FALSE(Confetti().IsSecondHandActive(3));
  EXPECT_TRUE(Confetti().IsFirstHandActive(3)) << "a time of 0 switches only the hand it names off";
  EXPECT_EQ(Confetti().GetBursts().size(), bursts + 1);
  // The slot already holds 0, so a non-zero time goes in first to make the following 0 a change of
  // time.
  SetUserConfetti(3, 0.5, false);
  Frame(true);
  SetUserConfetti(3, 0.0, false);
  const size_t quiet = Confetti().GetBursts().size();
  Frame(true);
  EXPECT_EQ(Confetti().GetBursts().size(), quiet) << "both hands off: nothing more";
}

TEST_F(ConfettiManagerTest, ASlotNoUserHasHasNoActiveHand) {
  for (const int slot : {1, 31}) SetUserConfetti(slot, 2.0, slot == 31);
  Frame(true);
  // Both hands must really be on in valid slots, or the false results below would prove nothing.
  // Slot 31 is the last one, so -1 and 32 lie just outside, and the extreme ints would overflow in
  // offset arithmetic done ahead of a range check.
  ASSERT_TRUE(Confetti().IsFirstHandActive(1) && Confetti().IsSecondHandActive(31));
  for (const int slot : {-1, 32, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
    EXPECT_FALSE(Confetti().IsFirstHandActive(slot)) << slot;
    EXPECT_FALSE(Confetti().IsSecondHandActive(slot)) << slot;
  }
}

TEST_F(ConfettiManagerTest, FinishedBurstsLeaveAndTheOthersKeepTheirOrder) {
  Confetti().SetRandomSeed(3);
  // Four bursts from hands at heights 0, 5, 0 and 5: the low ones fall to
  // the floor first and leave from between the high ones.
  for (int slot = 0; slot < 4; ++slot) {
    const float height = slot % 2 == 0 ? 0.0f : 5.0f;
    // Each burst's x is its slot number, which identifies it after others have left.
    World().SetField(R::HandleTransformsFirst + slot * R::kMat4Bytes,
                     glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(slot), 0.0f, height)));
    SetUserConfetti(slot, 1.0, false);
  }
  Frame(true);
  // Switched off before the second shared frame, so each hand throws exactly once and four bursts
  // remain.
  for (int slot = 0; slot < 4; ++slot) SetUserConfetti(slot, 0.0, false);
  Frame(true);
  ASSERT_EQ(Confetti().GetBursts().size(), 4u);
  for (int frame = 0; frame < 2000 && Confetti().GetBursts().size() == 4u; ++frame) Frame(false);
  // Both low bursts must leave in the same frame, since the loop stops at the first change. Order
  // 0, 1, 2, 3 becomes 1, 3; filling each gap with the last burst would give 3, 1.
  ASSERT_EQ(Confetti().GetBursts().size(), 2u);
  EXPECT_NEAR(Confetti().GetBursts()[0].GetParticlePosition(0).x, 1.0f, 0.5f);
  EXPECT_NEAR(Confetti().GetBursts()[1].GetParticlePosition(0).x, 3.0f, 0.5f);
}

TEST_F(ConfettiManagerTest, APeersCommandFiresItsCountOfCelebrations) {
  testing_support::RawNNGPeer peer(RemoteChannel::Address());
  ASSERT_TRUE(peer.Dialed());
  std::vector<std::string> replies;
  std::atomic<bool> done{false};
  // The peer waits for its replies on its own thread while this one runs the task manager that
  // carries out the command.
  std::thread caller([&] {
    if (peer.SendCommand(7, "3")) replies = peer.ReceiveUntilClosing();
    // Set even when sending fails, so the loop below ends and the empty replies fail the check.
    done = true;
  });
  while (!done) {
    TaskManager::GetInstance().Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Joined before `replies` is read, as the vector itself has no lock.
  caller.join();
  // The reply carries its terminating zero as a real byte, which a std::string made from the
  // literal would leave out.
  EXPECT_THAT(replies, ElementsAre(std::string("Shooting confetti.") + '\0', testing_support::RawNNGPeer::Closing()));
  Renderer().Clear(false);
  EXPECT_EQ(Frame(false), 2880u) << "3 x 48 bursts";
}

}  // namespace
