#pragma once
// TransformationSharedState: what the transformation tools of both hands
// share, one copy per engine (its Core), so that a grab started with one hand
// and completed with the other works on one reference, both hands' menus
// show the same switches and one list of registration pairs is built
// whichever hand places the points.
//
// Grab reference: per held object (index kMain, kAttached) its world
// matrix at the last anchoring; per hand (index 0 the right hand) the
// controller's world pose at that moment; with both hands holding one
// object, the hands' tip midpoint and the vector from the left tip to the
// right tip at that moment (world coordinates). Every change of who holds
// what re-anchors, so that nothing jumps.
//
// Registration pairs: the last pair is always the open one being built; a
// fresh list holds one pair of zeros.
//
// Thread: each engine's render thread (tool events and updates); finding
// an engine's copy is locked, since engines may run on threads of their own.
#include <array>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "misc/pointsetregistration.h"

class Core;

struct TransformationSharedState {
  static constexpr int kMain = 0;
  static constexpr int kAttached = 1;

  // The engine's copy (made at the first call); the two engines of a room
  // test, or of one host, hold and anchor apart.
  static TransformationSharedState& Of(const Core* core);
  // Back to nothing held, no switches on, one open pair.
  void Reset();
  // Empties the pair list down to one open pair.
  void StartNewPointSet();

  std::array<glm::mat4, 2> heldWorld{glm::mat4(1.0f), glm::mat4(1.0f)};
  std::array<glm::mat4, 2> handPose{glm::mat4(1.0f), glm::mat4(1.0f)};
  glm::vec3 pivot{0.0f};
  glm::vec3 handAxis{0.0f};
  bool projectLock = false;
  bool surfacesOnly = false;
  // Per hand (0 right): that hand's menu must re-read the two switches.
  std::array<bool, 2> menuRefresh{false, false};
  std::vector<PointPair> registrationPairs{PointPair{}};
  bool secondPointPending = false;
};
