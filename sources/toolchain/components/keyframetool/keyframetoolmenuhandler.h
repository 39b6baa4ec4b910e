#pragma once
// KeyFrameToolMenuHandler: the key-frame tool's timeline menu,
// "KeyFrameToolMenu.xml", over the user's world-state track (track 1) of
// the Core's key-frame manager. Every change goes through the manager and
// its track; the menu only shows them.
//
// The timeline ("keyframe_timeline", in percent of its length) carries one
// marker per key frame ("keyframe_event_<time>", 5 points wide for a hold
// of 0, else as wide as its hold; odd numbers "AccentSolid", even ones
// "AccentBrightSolid"; a label " F<n> "), a selection background behind
// the key frame under the current time, a band ("keyframe_rotation_<start>",
// from the template "RotationKeyframeTemplate.xml") over every segment that
// ends in a key frame with a rotation, and the cursor at the current time
// (pulsing off a key frame). The markers are rebuilt when this hand's
// menus-dirty flag is set, the time changed or the ticks were laid out
// again; the controls, labels and cursor are refreshed every frame.
//
// Actions: zoom (stored per hand in "timelineZoomR" for the primary hand,
// "timelineZoomL" for the other), hold (100 ms steps; a hold that would
// reach the next key frame is refused and the slider shows the stored one
// again), preview, jump, move mode, delete one or all (after a prompt),
// the 360-degree turns, export (or cancel a running export) and the
// setting "placeFramesWithControllerTransform". A press on the timeline is
// handled in the next main-thread jobs run: it sets the time (rounded down
// to 100 ms, at most 100 s past the last key frame).
//
// Actions arrive only while the tool is on a controller. Without a
// key-frame manager or a loaded menu nothing happens. Prompt choices and
// timeline presses that come after the handler went are dropped.
//
// Thread: render thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "toolchain/toolmenuhandler.h"

class KeyFrameManager;
class KeyFrameToolLogic;
class Timeline;

namespace NQ {
class MaterialInstance;
}

class KeyFrameToolMenuHandler : public ToolMenuHandler {
 public:
  static constexpr int32_t kTimeStepMs = 100;
  static constexpr int32_t kPressLimitMs = 100000;

  explicit KeyFrameToolMenuHandler(Tool* tool);
  ~KeyFrameToolMenuHandler() override;

  void Update(float seconds) override;
  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;

  // Brings the markers (when asked for), controls, labels and cursor up to
  // date.
  void Refresh();
  // The markers again when forced, when this hand's menus are dirty or the
  // ticks were laid out again; the timeline's length always.
  void RebuildTimeline(int32_t totalTime, bool force);
  void SetTimelineZoom(float zoom, bool primary);
  void OnTimelinePressed(int32_t time);

  // The time a timeline press at `time` sets, with the last key frame at
  // `lastKeyTime` (0 without key frames).
  static int32_t PressedTime(int32_t time, int32_t lastKeyTime);
  // The hold a hold slider value of `seconds` stores: whole 100 ms steps.
  static int32_t HoldOf(float seconds);

 private:
  KeyFrameManager* KeyFrames() const;
  KeyFrameToolLogic* Logic() const;
  Timeline* FindTimeline() const;
  // This hand's entry of a per-hand pair.
  bool IsMine(bool first, bool second) const;
  bool IsPrimaryHand() const;
  void MarkBothMenusDirty() const;
  void ClearMyDirtyFlag() const;
  void SetTimeOrMove(int32_t time) const;

  void LoadRotationTemplate();
  void CreateMaterials();
  void RemoveMarkers(Timeline& timeline) const;
  void AddMarkers(Timeline& timeline) const;
  void AddKeyFrameMarker(Timeline& timeline, int32_t time, int32_t hold, bool selected, int number) const;
  void AddRotationMarker(Timeline& timeline, int32_t from, int32_t to) const;
  void ShowStateLabels() const;
  void RefreshControls(bool onFrame, bool hasFrames) const;
  void RefreshRotationButtons(bool onFrame, bool notFirst) const;
  void RefreshCurrentFrame(bool onFrame, int32_t start, int32_t hold) const;
  void MoveCursor(int32_t time, int32_t length) const;

  void ChangeHold(float seconds);
  void TogglePlaying();
  void AskToDelete(const std::string& title, const std::string& message, std::function<void()> action) const;
  void DeleteCurrentKeyFrame();
  void DeleteAllKeyFrames();
  void SetRotation(const std::string& argument, bool checked);
  void ExportOrCancel() const;

  std::unique_ptr<GUIElement> m_rotationTemplate;
  std::shared_ptr<NQ::MaterialInstance> m_eventMaterial;
  std::shared_ptr<NQ::MaterialInstance> m_staticCursor;
  std::shared_ptr<NQ::MaterialInstance> m_pulsingCursor;
  // Dropped with the handler: jobs and prompt choices it posted check it.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
