#pragma once
// AutoTrackingToolMenuHandler: the auto-tracking tool's menu,
// "AutoTrackingToolMenu.xml". It chooses the channel that tracking reads,
// sets the tracker's lambda (setting "AutoTrackerLambdaTTA", shown clamped
// to 0 ... 1 but stored as it is until the slider moves), starts a tracking
// run of the current project's AutoTracker (in a headset after a 5 s notice
// to take it off, on the desktop at once) and, after a prompt, deletes
// every tracking series of the project. While the tool is current its
// update lets the tracker draw its boxes.
//
// The two hands' handlers keep each other current through the tracker's
// menus-dirty pair (the right hand's flag first). A channel argument that
// is not a decimal channel of the project is ignored. Nothing happens
// without a current project; the delayed run and the prompt's answer act
// on the project current when they run.
//
// Thread: render thread only.
#include <chrono>
#include <memory>
#include <string>

#include "toolchain/toolmenuhandler.h"

class AutoTracker;
class VoxelProject;

class AutoTrackingToolMenuHandler : public ToolMenuHandler {
 public:
  static constexpr const char* kLambdaSetting = "AutoTrackerLambdaTTA";
  static constexpr float kDefaultLambda = 0.1f;

  explicit AutoTrackingToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  void Update(float seconds) override;
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;
  void RefreshMenu();
  // The "start_tracker" action with a headset in use or not: after the
  // notice's delay or at once.
  void StartTracking(bool headsetInUse);

  int GetInferenceChannel() const { return m_inferenceChannel; }
  // The lambda as the label shows it: clamped, two decimals.
  static std::string LambdaText(float lambda);
  // How long a run waits for the user to take the headset off (5 s).
  static void SetHeadsetDelay(std::chrono::milliseconds delay);

 private:
  VoxelProject* CurrentProject() const;
  void ConfirmDeleteAllTracks(VoxelProject& project) const;

  int m_inferenceChannel = 0;
  std::shared_ptr<int> m_lifeToken = std::make_shared<int>(0);
};
