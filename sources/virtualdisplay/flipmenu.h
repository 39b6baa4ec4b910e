#pragma once
// FlipMenu: four buttons shown above the hand that wears the wristwatch
// while the user turns that hand towards the eyes: "GrabMove" (grab to
// move, unless mirror mode is on), "Podium" (the presentation podium),
// "CutSurfaces" (the setting "cutMesh", shared with the room) and "Mute"
// (the microphone, unless "demoMode" is set). Touching a button's point
// runs its action.
//
// Each frame the toolchain copies the wristwatch's
// frame in (SetTransform); Update places the buttons and decides whether
// the menu shows: only while menus go to the virtual display (a headset),
// and only while the hand faces the eyes (facing above 0.8), growing from
// nothing at 0.8 to full size at 0.9. A hidden menu's points are disabled
// from the next Update on, so it cannot be pressed.
//
// While the hand that wears it presses its trigger on nothing (the
// object mover tells it, SetEnabled), the menu is locked: from the next
// Update on its points are disabled and it stays where it was instead of
// following the wrist, so a hand busy with its trigger (dragging the
// world, working a tool) neither presses a button nor carries the menu
// about; the trigger's release unlocks it.
//
// "Podium" starts disabled; its press shows or hides the Core's podium
// (none without a GL context) and follows its state, except in demo mode,
// which keeps the podium as the exhibit set it.
//
// Core owns one and calls Init once. Thread: render thread, GL context
// current for construction and NonGUIDraw. Core must outlive the menu.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <glm/mat4x4.hpp>

#include "nqframework/nqscene/nqrenderqueue.h"
#include "virtualdisplay/flipmenubutton.h"

class Core;

class FlipMenu {
 public:
  // Below this facing the menu hides; it reaches full size 0.1 above it.
  static constexpr float kFacingThreshold = 0.8f;
  // Whether the menus go to the virtual display (a headset runs); by
  // default Core's VR selector answers.
  using HeadsetQuery = std::function<bool()>;

  explicit FlipMenu(Core* core);
  ~FlipMenu();
  FlipMenu(const FlipMenu&) = delete;
  FlipMenu& operator=(const FlipMenu&) = delete;

  // GrabMove's state from grab-to-move and mirror mode; the hand shows
  // "Open" or "Closed" to match.
  void Init();
  // The wrist frame (world space).
  void SetTransform(const glm::mat4& transform) { m_transform = transform; }
  const glm::mat4& GetTransform() const { return m_transform; }
  void SetHeadsetQuery(HeadsetQuery query) { m_inHeadset = std::move(query); }
  // The named button's state and colour; a name that is not one of the
  // four does nothing.
  void SetButtonState(const std::string& name, bool on);
  void Update();
  void NonGUIDraw();

  bool IsVisible() const { return m_visible; }
  // The lock above: false locks, true unlocks (the state at construction).
  void SetEnabled(bool enabled) { m_enabled = enabled; }
  bool IsEnabled() const { return m_enabled; }
  bool GetGrabToMove() const { return m_grabToMove; }
  // GrabMove on or off, with its button and hand to match (mirror mode is
  // the toggle's check, not this one's).
  void SetGrabToMove(bool on);
  float GetFacing() const { return m_facing; }
  // Null for a name that is not one of the four.
  FlipMenuButton* GetButton(const std::string& name) const;

 private:
  FlipMenuButton& AddButton(const std::string& name, const char* model, const glm::vec3& offset,
                            const char* label);
  void ToggleGrabMove();
  void TogglePodium();
  void ToggleCutSurfaces();
  void ToggleMute();
  void ShowHand(bool grab) const;
  void RefreshStates();
  void PlaceButtons();

  Core* m_core;
  glm::mat4 m_transform{1.0f};
  bool m_visible = false;
  bool m_enabled = true;
  bool m_grabToMove = false;
  float m_facing = 0.0f;
  std::unordered_map<std::string, std::unique_ptr<FlipMenuButton>> m_buttons;
  NQ::RenderQueue m_queue;
  HeadsetQuery m_inHeadset;
};
