#pragma once
// LinePointerComponent: the pointer ray out of a controller. Components
// that point (the menu action, the mesh and transformation tools) fetch
// their tool's LinePointerComponent and call Draw; a tool whose definition
// does not list one draws no ray. It has no state and keeps every
// ToolComponent default except that it is not hidden.
//
// Thread: render thread; draws into the tool's Core's geometry renderer.
#include "toolchain/toolcomponent.h"

class LinePointerComponent : public ToolComponent {
 public:
  // Beyond this length (world units) a ray given no length ends.
  static constexpr float kDefaultLength = 1000.0f;
  // Where the ray starts, ahead of the controller's position.
  static constexpr float kStartOffset = 0.05f;

  static int TypeId();

  explicit LinePointerComponent(Tool* tool) : ToolComponent(tool) {}

  bool IsHidden() const override;

  // A line of the given width and colour (components 0 to 255, alpha 255)
  // from 0.05 to `length` (kDefaultLength when not above 0) along the
  // controller's pointing direction (its negated z axis), in world
  // coordinates through the Core's VR world transform. With `share`, the
  // line also goes into the user geometry the other participants see.
  // Nothing is drawn for a tool without a Core.
  void Draw(const NQ::VR::IControllerPtr& controller, float length, float width, int red, int green, int blue,
            bool share);
};
