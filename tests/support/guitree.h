#pragma once
// A GUI tree for the widget tests: a root filling a 200 x 100 pixel
// viewport (layout x -2..2, y -1..1, 0.02 units per pixel and per point),
// an event manager with a recorder of what the widgets send, and the
// cursor events that drive them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include <glm/vec4.hpp>

#include "nqframework/nqgui/guielement.h"
#include "support/guirecorder.h"

namespace testing_support {

inline GUIViewport SmallViewport() {
  GUIViewport viewport;
  viewport.aspect = 2.0f;
  viewport.widthPx = 200;
  viewport.heightPx = 100;
  return viewport;
}

// Places `element` by its left edge, width, top edge and height (layout
// units from the parent's top-left corner), adds it to `parent` and
// returns it.
template <class T>
T* AddPlaced(GUIElement& parent, std::unique_ptr<T> element, const glm::vec4& leftWidthTopHeight) {
  T* raw = element.get();
  raw->AddAnchor(kAnchorLeft, kUnitAbsolute, leftWidthTopHeight.x);
  raw->AddAnchor(kAnchorWidth, kUnitAbsolute, leftWidthTopHeight.y);
  raw->AddAnchor(kAnchorTop, kUnitAbsolute, leftWidthTopHeight.z);
  raw->AddAnchor(kAnchorHeight, kUnitAbsolute, leftWidthTopHeight.w);
  parent.AddChild(std::move(element));
  return raw;
}

// A slider thumb 0.2 wide over its slider's height: its first anchor holds
// its offset, its fifth the constAspect that scrubbing changes.
inline std::unique_ptr<GUIElement> MakeThumb() {
  auto thumb = std::make_unique<GUIElement>();
  thumb->AddAnchor(kAnchorLeft, kUnitAbsolute, 0.0f);
  thumb->AddAnchor(kAnchorWidth, kUnitAbsolute, 0.2f);
  thumb->AddAnchor(kAnchorTop, kUnitAbsolute, 0.0f);
  thumb->AddAnchor(kAnchorHeight, kUnitPercent, 100.0f);
  thumb->AddAnchor(kAnchorConstAspect, kUnitAbsolute, 1.0f);
  return thumb;
}

class GUITreeTest : public testing::Test {
 protected:
  static constexpr uint64_t kMask = 8;

  GUITreeTest() : root_(std::make_unique<GUIElement>()) {
    for (int32_t kind : {kAnchorTop, kAnchorLeft, kAnchorRight, kAnchorBottom}) root_->AddAnchor(kind, kUnitAbsolute, 0);
  }
  // Lays the tree out twice (the first layout gives elements their sizes)
  // and subscribes it.
  void Register() {
    Layout(0.0f, 2);
    root_->RegisterListeners(&manager_, kMask);
  }
  void Layout(float dt = 0.0f, int frames = 1) {
    for (int i = 0; i < frames; ++i) root_->Layout(SmallViewport(), dt, true);
  }
  void Move(float x, float y, int cursor = 0) { manager_.Send(NQ::BasicEvents::GUICursorMove{x, y, cursor}, kMask); }
  void Button(bool pressed, int cursor = 0) {
    NQ::BasicEvents::GUICursorButton event;
    event.pressed = pressed;
    event.cursor = cursor;
    manager_.Send(event, kMask);
  }
  void Scroll(float delta, bool onlyWhenHovered, int cursor = 0) {
    manager_.Send(NQ::BasicEvents::GUICursorScroll{delta, onlyWhenHovered, cursor}, kMask);
  }

  NQ::EventManager manager_;
  GUIEventRecorder recorder_{manager_, kMask};
  std::unique_ptr<GUIElement> root_;
};

}  // namespace testing_support
