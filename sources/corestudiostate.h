#pragma once
// CoreStudioState: the audio scene's view of the Core's studio: whether a
// key-frame video is being captured (voices then reach only the capture
// sink) and whether the studio camera films.
//
// Ownership: made by the Core after the audio scene, which borrows it; the
// services are looked up at each call, so either may be gone. Thread: the
// frame thread.
#include "audio/studiostate.h"

class Core;

class CoreStudioState : public StudioState {
 public:
  explicit CoreStudioState(const Core* core) : m_core(core) {}

  bool GetIsDroneEnabled() const override;
  bool GetIsCapturing() const override;

 private:
  const Core* m_core;
};
