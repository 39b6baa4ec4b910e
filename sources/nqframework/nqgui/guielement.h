#pragma once
// GUIElement: one node of a GUI tree and the base of every widget. An
// element is a coloured, optionally textured quad drawn through its own
// render proxy (a generated quad and a material instance), placed by its
// anchors inside its parent's rectangle, clipped against the clip
// rectangle it inherits, and animated by its GUIActor. Without a subclass
// it is the "Static" element of the GUI files.
//
// Each frame the owner of a tree calls Layout on the root and then Draw.
// Sizes, centres and rectangles are valid only after the first Layout.
// Widgets (Button, CheckBox, Draggable, DraggableWindow) add cursor
// listeners; RegisterListeners subscribes a whole tree, children first.
//
// Ownership: an element owns its children and its actor; whoever holds the
// root owns the tree. Elements are copied only through Clone.
//
// Thread: render thread only, with the GL context current for Draw and
// for destroying a tree whose proxies hold GL objects.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqgui/guiactor.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqscene/nqrenderproxy.h"

namespace NQ {
class EventManager;
class MaterialInstance;
}  // namespace NQ

class GUIElement {
 public:
  // Every tree listens under this mask until it is registered with another.
  static constexpr uint64_t kDefaultEventMask = 255;

  GUIElement();
  virtual ~GUIElement();
  GUIElement& operator=(const GUIElement&) = delete;

  // Draws the element (when visible and not wholly outside its clip
  // rectangle) and, with `withChildren`, its subtree over it in order.
  virtual void Draw(const glm::mat4& viewProjection, bool withChildren);
  // Forwards to the children; widgets then subscribe their own listeners
  // with `mask` and send their events to `manager` under that mask.
  virtual void RegisterListeners(NQ::EventManager* manager, uint64_t mask);
  virtual void UnregisterListeners();
  // Places the element by its anchors (a root fills the viewport), runs
  // the actor over `dt` seconds and, with `withChildren`, lays the subtree
  // out inside the result.
  virtual void Layout(const GUIViewport& viewport, float dt, bool withChildren);
  // Stops or resumes cursor input for the whole subtree.
  virtual void SetActive(bool active);
  // The visible area of an enclosing scroll window; nothing in the base.
  virtual void SetViewRect(glm::vec2 topLeft, glm::vec2 bottomRight);
  // A new element of the same class with this one's state, a clone of its
  // actor and no children; Clone adds copies of the children.
  virtual std::unique_ptr<GUIElement> CloneSelf() const;

  std::unique_ptr<GUIElement> Clone() const;

  // Takes the actor; a null one becomes the default actor.
  void SetNameAndActor(const std::string& name, std::unique_ptr<GUIActor> actor);
  void SetName(const std::string& name) { m_name = name; }
  const std::string& GetName() const { return m_name; }
  GUIActor* GetActor() const { return m_actor.get(); }

  // Copies the proxy and finds the GUI parameters of its material.
  void SetRenderProxy(const NQ::RenderProxy& proxy);
  NQ::RenderProxy& GetRenderProxy() { return m_renderProxy; }

  // Takes ownership; the child stops being a root.
  void AddChild(std::unique_ptr<GUIElement> child);
  // Depth-first, pre-order, this element first; null when nothing matches.
  GUIElement* FindChild(const std::string& name);
  GUIElement* GetElement(const std::string& name) { return FindChild(name); }
  // Detaches the first matching descendant (never this element) and hands
  // it to the caller; null when nothing matches.
  std::unique_ptr<GUIElement> RemoveChildByName(const std::string& name);
  std::unique_ptr<GUIElement> RemoveChild(const GUIElement* child);
  void DeleteChildren();
  // Calls `function` on each direct child as they were when the call began,
  // so it may add or detach children.
  void ForEachChild(const std::function<void(GUIElement*)>& function);
  // Requires 0 <= index < GetChildCount().
  void CallForChild(int index, const std::function<void(GUIElement*)>& function);
  size_t GetChildCount() const { return m_children.size(); }
  GUIElement* GetChild(size_t index) const { return m_children[index].get(); }

  void AddAnchor(int32_t kind, int32_t unit, float value);
  // Changes the first anchor of `kind`; nothing when there is none.
  void SetAnchor(int32_t kind, int32_t unit, float value);
  // Changes the value of the first anchor, whatever its kind; nothing for
  // an element without anchors. Sliders keep their thumbs' offsets there.
  void SetFirstAnchorValue(float value);
  void ClearAnchors() { m_anchors.clear(); }
  const std::vector<GUIAnchor>& GetAnchors() const { return m_anchors; }

  // For this element and every descendant.
  void SetClipRect(glm::vec2 leftTop, glm::vec2 rightBottom);
  void UpdateTransform();
  // Shows or hides every direct child but `keep`, and makes the element's
  // own quad transparent while collapsed, else `colour` (sRGB).
  void SetCollapsed(const std::string& keep, bool collapsed, const glm::vec4& colour);

  // Writes `value` into the instance's parameter `name`; nothing when the
  // material has no such parameter.
  static void SetMaterialFloat(NQ::MaterialInstance* material, const std::string& name, float value);
  static void SetMaterialInt(NQ::MaterialInstance* material, const std::string& name, int value);

  // Results of the last Layout, in layout units.
  glm::vec2 GetCenter() const { return m_center; }
  glm::vec2 GetHalfSize() const { return m_halfSize; }
  glm::vec2 GetHalfSizePixels() const { return m_halfSizePixels; }
  glm::vec2 GetCornerFromTopLeft() const { return m_cornerFromTopLeft; }
  glm::vec2 GetUnitsPerPixel() const { return m_unitsPerPixel; }
  glm::vec2 GetPointsPerPixel() const { return m_pointsPerPixel; }
  const GUIRect& GetClipRect() const { return m_clipRect; }
  const glm::mat3& GetTransform() const { return m_transform; }
  float GetTime() const { return m_time; }
  bool IsRoot() const { return m_isRoot; }
  uint64_t GetEventMask() const { return m_eventMask; }

  bool IsHovered(int cursor) const { return m_hovered[static_cast<size_t>(cursor)]; }
  bool IsPressed() const { return m_pressed; }
  // Menus mark the current choice; the actor sees it.
  void SetSelected(bool selected) { m_selected = selected; }
  bool IsSelected() const { return m_selected; }
  // Menus show and hide parts of a tree; a hidden subtree is still laid out.
  void SetVisible(bool visible) { m_visible = visible; }
  bool IsVisible() const { return m_visible; }
  // Rotation of the quad about its centre, as cosine and sine.
  void SetRotation(glm::vec2 cosineSine) { m_rotation = cosineSine; }

 protected:
  // Copies everything but the children; the actor is cloned.
  GUIElement(const GUIElement& other);
  // For containers that place their children themselves (scroll windows).
  static void SetParentRectOf(GUIElement& child, const GUIRect& rect) { child.m_parentRect = rect; }

  NQ::RenderProxy m_renderProxy;
  glm::vec2 m_unitsPerPixel{0.01f, 0.01f};
  glm::vec2 m_pointsPerPixel{1.0f, 1.0f};
  std::string m_name;
  std::array<bool, 2> m_hovered{false, false};  // per cursor
  bool m_pressed = false;
  bool m_selected = false;
  float m_time = 0.0f;
  GUIRect m_parentRect;
  glm::vec2 m_halfSize{0.0f};
  glm::vec2 m_halfSizePixels{0.0f};
  glm::vec2 m_center{0.0f};
  glm::vec2 m_cornerFromTopLeft{0.0f};
  std::vector<GUIAnchor> m_anchors;
  std::vector<std::unique_ptr<GUIElement>> m_children;
  glm::mat3 m_transform{1.0f};
  glm::vec2 m_rotation{1.0f, 0.0f};
  std::unique_ptr<GUIActor> m_actor;
  int32_t m_transformIndex = -1;
  int32_t m_focusIndex = -1;
  int32_t m_textureIndex = -1;
  int32_t m_texture2Index = -1;
  int32_t m_dimensionsIndex = -1;
  GUIRect m_clipRect;
  bool m_isRoot = true;
  uint64_t m_eventMask = kDefaultEventMask;
  bool m_visible = true;

 private:
  // Cuts the subtree out where `matches` first holds, searching children
  // in order and each child's subtree before its next sibling.
  std::unique_ptr<GUIElement> Detach(const std::function<bool(const GUIElement&)>& matches);
  void WriteGUIParameters();
};
