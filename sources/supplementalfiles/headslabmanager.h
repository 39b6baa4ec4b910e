#pragma once
// HeadSlabManager: clips a project to a slab that travels with the
// viewer's head: two parallel planes facing along the line of sight, the
// near one 0.4 room units in front of the head, the far one the configured
// width beyond it ("slabWidthR" or "slabWidthL", float settings, for a
// tool in the right or the left hand). The width grows with the project's
// scale, so the same part of the volume stays inside when it is scaled.
//
// Every project owns one, switched off; the cut-plane tool switches it and
// names the hand. Switching it off leaves the last planes with the project.
//
// Thread: render thread.

class HeadSlabTarget;
namespace NQ {
class VRWorldTransform;
}

class HeadSlabManager {
 public:
  bool GetIsEnabled() const { return m_enabled; }
  void SetIsEnabled(bool enabled) { m_enabled = enabled; }
  bool GetIsRightHand() const { return m_rightHand; }
  void SetIsRightHand(bool rightHand) { m_rightHand = rightHand; }

  // Once per frame: while enabled, replaces the project's slab planes with
  // the slab in front of the head of the last drawn view. Nothing for a
  // project without a placement.
  void Update(const NQ::VRWorldTransform* world, HeadSlabTarget* project) const;

 private:
  bool m_enabled = false;
  // Read only while enabled; written together with enabled.
  bool m_rightHand = false;
};
