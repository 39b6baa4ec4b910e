#pragma once
// ToolchainAttractControls: the attract loop's controls that the toolchain
// serves: restoring the hands' default tools when exhibit mode starts. The
// intro camera path is the key-frame timeline's, handed in as `keyFrames`
// (null: none); the other controls keep their defaults until their
// services exist.
//
// Ownership: the toolchain is held weakly, so the controls may outlive it;
// the key-frame controls are borrowed and outlive these. Render thread
// only.
#include <memory>

#include "attractloopcontrols.h"

class Toolchain;

class ToolchainAttractControls : public AttractLoopControls {
 public:
  ToolchainAttractControls(std::weak_ptr<Toolchain> toolchain, AttractLoopControls* keyFrames,
                           AttractLoopControls* drone = nullptr)
      : m_toolchain(std::move(toolchain)), m_keyFrames(keyFrames), m_drone(drone) {}

  void RestoreDefaultTools() override;
  void SetPlayIntroSequence(bool play) override;
  void RestartCameraPath() override;
  void SetDroneEnabled(bool enabled) override;

 private:
  std::weak_ptr<Toolchain> m_toolchain;
  AttractLoopControls* m_keyFrames;
  AttractLoopControls* m_drone;
};
