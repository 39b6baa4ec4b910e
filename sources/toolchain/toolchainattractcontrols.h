#pragma once
// ToolchainAttractControls: the attract loop's controls in the running
// engine. The toolchain restores the hands' default tools when exhibit
// mode starts; the intro camera path is the key-frame timeline's, handed
// in as `keyFrames`, and the studio camera `drone` (null: none); `core`
// (null: none) gives the menu that the loop closes, the in-VR display
// whose menu views exhibit mode hides, and the main project whose
// foveation the loop switches.
//
// Ownership: the toolchain is held weakly, so the controls may outlive it;
// the key-frame controls, the drone and the Core are borrowed and outlive
// these. Render thread only.
#include <memory>

#include "attractloopcontrols.h"

class Core;
class Toolchain;

class ToolchainAttractControls : public AttractLoopControls {
 public:
  ToolchainAttractControls(std::weak_ptr<Toolchain> toolchain, AttractLoopControls* keyFrames,
                           AttractLoopControls* drone = nullptr, Core* core = nullptr)
      : m_toolchain(std::move(toolchain)), m_keyFrames(keyFrames), m_drone(drone), m_core(core) {}

  void RestoreDefaultTools() override;
  void SetPlayIntroSequence(bool play) override;
  void RestartCameraPath() override;
  void SetDroneEnabled(bool enabled) override;
  // Closed with its position reset.
  void CloseMenu() override;
  void HideMenuViews() override;
  // The main project's volume renderer, when the main project is a volume.
  void SetFoveated(bool foveated) override;

 private:
  std::weak_ptr<Toolchain> m_toolchain;
  AttractLoopControls* m_keyFrames;
  AttractLoopControls* m_drone;
  Core* m_core;
};
