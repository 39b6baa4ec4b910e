#pragma once
// RadialMenuBase: a radial menu beside a tool's controller. Tools give the
// items their meaning (callbacks, icons, labels); the component opens the
// menu on a touchpad press, finds the item pointed at (the thumb on the pad
// in touchpad mode, the controller tip touching an item's button in space
// in point mode), highlights it, runs its callbacks, selects it when the
// pad or the trigger is released, closes the menu, and reports the open
// state and the selection to the room and to narration recordings. The
// virtual display draws the panel in the hand's radial view (10 left, 11
// right) from the layout root handed to the menu state machine.
//
// The concrete classes choose the layout file, the items that have a button
// in space and how the touchpad picks an item.
//
// Each hand reads its mode on every use: "primaryRadialMenuTouchpadMode"
// (right) and "secondaryRadialMenuTouchpadMode" (left), true for touchpad
// mode. In demo mode presses are ignored, so the menu never opens.
//
// Ownership: the component owns its layout root and its private scene; the
// menu state machine only watches the root, so component and machine may go
// in either order.
//
// Thread: render thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/toolcomponent.h"

class GUIElement;
class InteractiveObject;
class InteractivePoint;
class ObjectScene;
class VirtualDisplay;

class RadialMenuBase : public ToolComponent {
 public:
  using Callback = std::function<void()>;
  static constexpr float kButtonRadius = 0.075f;
  // A tip farther than this from a point-mode menu's centre closes it.
  static constexpr float kCloseDistance = 0.5f;
  static constexpr float kCenterRadius = 0.33f;
  static constexpr float kPulseMilliseconds = 1.0f;

  // `buttonItems`: the items that get a button in space.
  RadialMenuBase(Tool* tool, const std::vector<int>& buttonItems);
  ~RadialMenuBase() override;

  // Item interface (an item is a RadialDirection value). Kind 0..3 picks
  // the RadialItemEvent table: a callback replaces the item's entry, an
  // empty one erases it; any other kind does nothing.
  void SetItemCallback(int item, int kind, Callback callback);
  // Whether the item has a callback of that kind.
  bool HasItemCallback(int item, int kind) const;
  // An empty icon means the blank icon. Puts the icon on every child of the
  // root's elements named after the item, then hands the root to the menu
  // state machine. Does nothing where there is no layout (no GL context).
  void SetItemIcon(int item, NQ::TexturePtr icon);
  void SetItemLabel(int item, const std::string& label);
  // "" for an item never labelled.
  std::string GetItemLabel(int item) const;
  // Blank icon, no callbacks, empty label.
  void RemoveItem(int item);
  // Hands the layout root to the menu state machine for a hand.
  void SetMenuRoot(bool rightHand);
  // The layout, loaded at the first call that needs it; null without a GL
  // context at Init.
  GUIElement* GetMenuRoot();

  virtual std::string GetMenuFile() const = 0;
  // Recomputes the active set (items 0..7 with any callback), passes it to
  // the virtual display and answers whether any item is active.
  virtual bool UpdateActiveItems();
  int GetActiveItems() const { return m_activeItems; }
  int GetCurrentItem() const { return m_currentItem; }
  bool IsOpen() const;

  // The item the touchpad axis points at: Center inside kCenterRadius.
  virtual int ItemFromTouchpad(float x, float y) const = 0;

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // Notes whether the layout and the blank icon can be loaded (with a GL
  // context only); they are loaded when first used, since most tools'
  // menus are never opened. The element is not read.
  void Init(const pugi::xml_node& element) override;
  void Update(float seconds) override;

 protected:
  // The direction of greatest score; on equal scores the one listed later.
  static int BestScoredItem(const std::vector<std::pair<float, int>>& scores);

 private:
  bool IsRightHand() const;
  int View() const;
  bool IsTouchpadMode() const;
  VirtualDisplay* GetDisplay() const;
  void RunCallback(int item, int kind) const;
  void HighlightItem(int item, bool rightHand);
  void Select();
  void Pulse() const;
  void PlaceMenu();
  glm::mat4 FacingOrientation() const;
  void SendTouchpadTransform() const;
  void PlaceButtons();
  int ItemFromPointing();
  void FollowCurrentItem();
  void EnableButtons(bool activeOnly);
  void SendMenuState() const;
  void NotifySwipe() const;
  bool TouchpadBelongsToTeleport() const;
  void Open();
  bool PressTouchpad();
  // Pulse, Select, close, disarm the trigger.
  void SelectAndClose();
  glm::vec3 Tip() const;

  glm::mat4 m_orientation{1.0f};
  glm::vec3 m_center{0.0f};
  glm::mat4 m_appliedOrientation{1.0f};
  glm::vec3 m_appliedCenter{0.0f};
  int m_currentItem = RadialDirection::None;
  int m_previousItem = RadialDirection::None;
  bool m_triggerArmed = false;
  bool m_pressedWhileOpen = false;
  int m_activeItems = 0;
  std::map<int, Callback> m_callbacks[RadialItemEvent::kEventCount];
  // Loads the layout and the blank icon once, where Init allowed it.
  const std::shared_ptr<GUIElement>& LoadedMenuRoot();

  bool m_canLoadLayout = false;
  std::shared_ptr<GUIElement> m_menuRoot;
  NQ::TexturePtr m_blankIcon;
  std::map<int, std::string> m_labels;
  std::unique_ptr<ObjectScene> m_scene;
  std::vector<std::pair<int, std::shared_ptr<InteractivePoint>>> m_buttons;
  std::shared_ptr<InteractiveObject> m_lastHit;
};
