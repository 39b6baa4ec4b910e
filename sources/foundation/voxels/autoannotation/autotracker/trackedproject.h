#pragma once
// TrackedProject: an opened time-series project as its AutoTracker sees it,
// so that the tracker needs no project header. VoxelProject implements it.
//
// Coordinates are the project's bounding-box space (world units about the
// volume centre), the space of the tools' controller positions.
//
// Thread: render thread.
#include "projectfileio/project.h"
#include "projects/boundingbox.h"

class OnionTrackingManager;

class TrackedProject {
 public:
  // The box that tracking boxes must stay in.
  virtual BoundingBox GetTrackingBounds() const = 0;
  // The time point shown now.
  virtual int GetTrackingFrame() const = 0;
  // A run reads every time point: playback stops first (peers told).
  virtual void StopPlaybackForTracking() = 0;
  // Where a run's tracks go; null when the project keeps no series.
  virtual OnionTrackingManager* GetTrackingSeries() const = 0;
  // The opened file the boxes' regions are read from.
  virtual ProjectIO::Project GetTrackingSource() const = 0;

 protected:
  ~TrackedProject() = default;
};
