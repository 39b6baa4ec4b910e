#pragma once
// TrackingBoxHandle: one grab handle of a tracking box (a corner or an edge
// midpoint). Unlike a plain InteractivePoint it knows which hand holds it:
// the auto-tracking tool grabs and releases it with the hand flag (true:
// the right hand), and the handle tells its owner through the hand
// callbacks, which the AutoTracker sets when it makes the handle.
//
// Thread: render thread (the tools and the tracker's drags).
#include <functional>

#include "interactiveobject/interactivepoint.h"

class TrackingBoxHandle : public InteractivePoint {
 public:
  using HandCallback = std::function<void(bool)>;

  void SetOnHandGrab(HandCallback callback) { m_onHandGrab = std::move(callback); }
  void SetOnHandRelease(HandCallback callback) { m_onHandRelease = std::move(callback); }

  // Marks the handle held by the hand and runs the grab callback.
  void GrabWith(bool hand);
  // Marks it free of the hand and runs the release callback.
  void ReleaseFrom(bool hand);
  bool IsHeldBy(bool hand) const { return hand ? m_heldByRight : m_heldByLeft; }

 private:
  HandCallback m_onHandGrab;
  HandCallback m_onHandRelease;
  bool m_heldByRight = false;
  bool m_heldByLeft = false;
};
