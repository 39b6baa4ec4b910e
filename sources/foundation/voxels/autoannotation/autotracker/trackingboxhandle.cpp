/*
 * Updates the hand's held flag before running its callback, so IsHeldBy already answers correctly
 * inside the callback.
 */
#include "foundation/voxels/autoannotation/autotracker/trackingboxhandle.h"

void TrackingBoxHandle::GrabWith(bool hand) {
  (hand ? m_heldByRight : m_heldByLeft) = true;
  if (m_onHandGrab) m_onHandGrab(hand);
}

void TrackingBoxHandle::ReleaseFrom(bool hand) {
  (hand ? m_heldByRight : m_heldByLeft) = false;
  if (m_onHandRelease) m_onHandRelease(hand);
}
