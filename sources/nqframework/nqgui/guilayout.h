#pragma once
// The layout vocabulary of GUI trees: the viewport a tree is laid out for,
// one anchor (a constraint on an edge, a size or a centre), and the solver
// that turns a list of anchors into a rectangle inside the parent's.
//
// Layout space: y grows upwards; a viewport spans x from
// -halfHeight * aspect to +halfHeight * aspect and y from -halfHeight to
// +halfHeight, centred on (0, 0). Rectangles are left, top, right, bottom.
//
// Pure arithmetic; any thread.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

struct GUIViewport {
  float halfHeight = 1.0f;  // layout units; 1 for menu views and panels
  float aspect = 1.0f;      // width / height in pixels
  int32_t widthPx = 1;
  int32_t heightPx = 1;
  // Typographic points per pixel (72 / dots per inch); 1 without a DPI.
  float pointsPerPixelX = 1.0f;
  float pointsPerPixelY = 1.0f;
};

// Anchor kinds; the GUI files name them by the prefixes in brackets.
enum GUIAnchorKind : int32_t {
  kAnchorIgnored = 0,
  kAnchorLeft = 1,         // "left.": from the parent's left edge, rightwards
  kAnchorRight = 2,        // "right.": from the parent's right edge, leftwards
  kAnchorWidth = 3,        // "width."
  kAnchorTop = 4,          // "top.": from the parent's top edge, downwards
  kAnchorBottom = 5,       // "bottom.": from the parent's bottom edge, upwards
  kAnchorHeight = 6,       // "height."
  kAnchorConstAspect = 7,  // "constAspect.": width / height; the unit is ignored
  kAnchorCentreLeft = 8,   // "cleft.": horizontal centre from the parent's left
  kAnchorCentreRight = 9,  // "cright.": horizontal centre from the parent's right
  kAnchorCentreBottom = 10,  // "cbottom.": vertical centre from the parent's bottom
  kAnchorCentreTop = 11,     // "ctop.": vertical centre from the parent's top
};

// Anchor units.
enum GUIAnchorUnit : int32_t {
  kUnitAbsolute = 0,  // layout units
  kUnitPercent = 1,   // percent of the parent's extent on that axis
  kUnitPoints = 2,    // typographic points
};

struct GUIAnchor {
  int32_t kind = kAnchorIgnored;
  int32_t unit = kUnitAbsolute;
  float value = 0.0f;
};

struct GUIRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;

  float Width() const { return right - left; }
  float Height() const { return top - bottom; }
  glm::vec2 Centre() const { return {(left + right) * 0.5f, (top + bottom) * 0.5f}; }
  glm::vec2 HalfSize() const { return {Width() * 0.5f, Height() * 0.5f}; }
  // Strictly inside: a point on an edge is outside.
  bool ContainsStrictly(glm::vec2 point) const;
};

// The whole viewport as a rectangle.
GUIRect ViewportRect(const GUIViewport& viewport);

// The rectangle the anchors give inside `parent`, in four passes: edges
// (a later anchor of a kind wins), then sizes (a size whose axis has both
// edges is ignored), then the aspect ratio, then centres, which keep the
// size found so far. An axis nothing constrains stays at 0, so an element
// without anchors has no size and sits at (0, 0). An anchor with an
// unknown unit counts as given but moves nothing. Points become layout
// units through `unitsPerPixel` and `pointsPerPixel`.
GUIRect SolveAnchors(const std::vector<GUIAnchor>& anchors, const GUIRect& parent, glm::vec2 unitsPerPixel,
                     glm::vec2 pointsPerPixel);
