/*
 * Starts confetti bursts and moves them until they end. Update first adds a burst from the local
 * source if one is set, then, for a remote world state or a playing narration, follows the shared
 * state, and last advances the list, so a burst added during an update also moves in it. Spawn is
 * the one way into the list and AdvanceBursts the one way out. Shared time stamps are compared
 * with those remembered from earlier frames, so a new stamp acts once, while a hand it switched on
 * keeps throwing frame after frame.
 */
#include "capture/confettimanager.h"

#include <cstddef>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactiveobject.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {

using R = StateSync::GlobalStateRecord;

// The celebration's 7 x 7 grid: its 24 border cells throw two bursts each.
constexpr int kGridCells = 7;
constexpr float kGridStepX = 0.6666667f;
constexpr float kGridStepY = 0.67f;
// x runs from -2 to 6 x 0.6666667 - 2 = 2; y ends slightly further, at 6 x 0.67 - 2 = 2.02.
constexpr float kGridStart = -2.0f;
constexpr int kBurstsPerCell = 2;
// Where the flag that selects the second hand sits in a slot's entry.
constexpr size_t kConfettiHandOffset = sizeof(double);

bool IsBorderCell(int i, int j) { return i == 0 || j == 0 || i == kGridCells - 1 || j == kGridCells - 1; }

}  // namespace

ConfettiManager::ConfettiManager(Core* core) : m_core(core) {}

void ConfettiManager::ShootConfetti() {
  for (int i = 0; i < kGridCells; ++i) {
    for (int j = 0; j < kGridCells; ++j) {
      if (!IsBorderCell(i, j)) continue;
      const glm::vec3 origin(i * kGridStepX + kGridStart, j * kGridStepY + kGridStart, 0.0f);
      for (int burst = 0; burst < kBurstsPerCell; ++burst) Spawn(origin, glm::vec3(0.0f, 0.0f, 1.0f));
    }
  }
}

void ConfettiManager::Update(float dt) {
  if (m_source) SpawnFromSource();
  const StateSync::WorldState* world = m_core->GetWorldState();
  const NarrationPlayer* player = m_core->GetNarrationPlayer();
  const bool playing = player != nullptr && player->GetState() == NarrationPlayer::Playing;
  if (world != nullptr && (world->GetIsRemoteState() || playing)) FollowSharedState();
  AdvanceBursts(dt);
}

void ConfettiManager::Spawn(const glm::vec3& origin, const glm::vec3& direction) {
  ConfettiBurst burst(origin, direction, m_random);
  // A zero step keeps the scaled time at 0, so the points are queued at the origin itself. The
  // result is dropped because AdvanceBursts decides when a burst leaves.
  burst.Update(*m_core->GetGeometryRenderer(), 0.0f);
  m_bursts.push_back(burst);
}

void ConfettiManager::SpawnFromHand(const glm::mat4& hand) { Spawn(glm::vec3(hand[3]), -glm::vec3(hand[2])); }

void ConfettiManager::SpawnFromSource() {
  const NQ::VRWorldTransform* world = m_core->GetVRWorldTransform();
  const glm::vec3 position = world->TransformPoint(m_source->GetPosition());
  const glm::mat4 rotation = world->RotateMatrix(m_source->GetRotation());
  Spawn(position, -glm::vec3(rotation[2]));
}

void ConfettiManager::FollowSharedState() {
  const StateSync::WorldState* world = m_core->GetWorldState();
  const double party = world->GetField<double>(R::PartyMode);
  // Zero is not remembered: the stamps 5, 0, 5 celebrate once, as the second 5 still equals the
  // last one kept.
  if (party != m_lastPartyModeTime && party != 0.0) {
    m_lastPartyModeTime = party;
    ShootConfetti();
  }
  FollowUserHands();
}

void ConfettiManager::FollowUserHands() {
  const StateSync::WorldState* world = m_core->GetWorldState();
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  const bool connected = client != nullptr && client->GetState() == MultiplayerClient::Connected;
  const int self = client != nullptr ? client->GetUserId() : -1;
  for (int slot = 0; slot < kUserSlots; ++slot) {
    const auto i = static_cast<size_t>(slot);
    const size_t entry = R::ConfettiBuffer + i * R::kConfettiEntryBytes;
    const double time = world->GetField<double>(entry);
    if (time != m_lastUserConfettiTime[i]) {
      // A changed stamp touches just the hand its flag names: nonzero switches that hand on, zero
      // switches it off, and the other hand keeps its state.
      const bool second = world->GetField<uint8_t>(entry + kConfettiHandOffset) != 0;
      (second ? m_secondHandActive : m_firstHandActive)[i] = time != 0.0;
      m_lastUserConfettiTime[i] = time;
    }
    // The local user's own hand throws through the local source.
    if (connected && slot == self) continue;
    // With both hands on, only the second throws.
    if (m_secondHandActive[i]) {
      SpawnFromHand(world->GetField<glm::mat4>(R::HandleTransformsSecond + i * R::kMat4Bytes));
    } else if (m_firstHandActive[i]) {
      SpawnFromHand(world->GetField<glm::mat4>(R::HandleTransformsFirst + i * R::kMat4Bytes));
    }
  }
}

// Oldest first; a finished burst leaves at once and the rest keep their
// order.
void ConfettiManager::AdvanceBursts(float dt) {
  GeometryRenderer& renderer = *m_core->GetGeometryRenderer();
  size_t kept = 0;
  for (size_t i = 0; i < m_bursts.size(); ++i) {
    // Update also queues the burst's points, so it has to run exactly once per burst here.
    if (m_bursts[i].Update(renderer, dt)) continue;
    if (kept != i) m_bursts[kept] = m_bursts[i];
    ++kept;
  }
  // Unlike resize, erase needs no default constructor, which ConfettiBurst lacks.
  m_bursts.erase(m_bursts.begin() + static_cast<std::ptrdiff_t>(kept), m_bursts.end());
}
