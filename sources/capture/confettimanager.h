#pragma once
// ConfettiManager: the confetti of the VR room. Bursts (ConfettiBurst) come
// from three sources: ShootConfetti's celebration of 48 bursts rising
// around the world origin; the local source, a hand's interactive object
// set while the multiplayer tool's trigger is held, which throws one burst
// per frame along the hand's pointing direction; and the other users'
// hands, which the shared "ConfettiBuffer" switches on and off per user
// slot. A change of the shared "PartyMode" time stamp celebrates once.
//
// The points go into the Core's geometry renderer, drawn with the frame's
// other glow geometry.
//
// Who calls: the application's update once a frame (after the HUD), with
// the frame time in seconds; the voice and remote commands and the
// multiplayer menu call ShootConfetti; the multiplayer tool sets the
// source.
// Ownership: one per Core, made at its step; the Core outlives it.
// Thread: render thread only; nothing is locked.
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "capture/confettiburst.h"

class Core;
class InteractiveObject;

class ConfettiManager {
 public:
  static constexpr int kUserSlots = 32;
  // Bursts of one celebration.
  static constexpr int kCelebrationBursts = 48;

  explicit ConfettiManager(Core* core);

  // Adds the 48 celebration bursts and queues their first points.
  void ShootConfetti();
  void Update(float dt);

  // Empty stops the local source.
  void SetSource(std::shared_ptr<InteractiveObject> source) { m_source = std::move(source); }
  std::shared_ptr<InteractiveObject> GetSource() const { return m_source; }

  // The spread of later bursts comes from this seed (tests repeat a run).
  void SetRandomSeed(uint32_t seed) { m_random.seed(seed); }
  const std::vector<ConfettiBurst>& GetBursts() const { return m_bursts; }
  // Whether a user's hand throws; false for a slot outside 0 to kUserSlots - 1.
  bool IsFirstHandActive(int slot) const { return IsActive(m_firstHandActive, slot); }
  bool IsSecondHandActive(int slot) const { return IsActive(m_secondHandActive, slot); }

 private:
  // Builds a burst, queues its points at the origin and keeps it.
  void Spawn(const glm::vec3& origin, const glm::vec3& direction);
  // From a hand's world transform: its translation, along minus column 2.
  void SpawnFromHand(const glm::mat4& hand);
  void SpawnFromSource();
  void FollowSharedState();
  void FollowUserHands();
  void AdvanceBursts(float dt);
  static bool IsActive(const std::array<bool, kUserSlots>& hands, int slot) {
    return slot >= 0 && slot < kUserSlots && hands[static_cast<size_t>(slot)];
  }

  std::vector<ConfettiBurst> m_bursts;
  Core* m_core;
  std::array<double, kUserSlots> m_lastUserConfettiTime{};
  double m_lastPartyModeTime = 0.0;
  std::shared_ptr<InteractiveObject> m_source;
  std::array<bool, kUserSlots> m_firstHandActive{};
  std::array<bool, kUserSlots> m_secondHandActive{};
  std::mt19937 m_random;
};
