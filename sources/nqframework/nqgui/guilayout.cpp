#include "nqframework/nqgui/guilayout.h"

#include <cmath>
#include <optional>

namespace {

bool KnownUnit(int32_t unit) { return unit == kUnitAbsolute || unit == kUnitPercent || unit == kUnitPoints; }

// An anchor's value in layout units along one axis; empty for an unknown
// unit.
struct AxisScale {
  float parentExtent;
  float unitsPerPixel;
  float pointsPerPixel;

  std::optional<float> operator()(const GUIAnchor& anchor) const {
    switch (anchor.unit) {
      case kUnitAbsolute:
        return anchor.value;
      case kUnitPercent:
        return parentExtent * anchor.value * 0.01f;
      case kUnitPoints:
        return anchor.value / pointsPerPixel * unitsPerPixel;
      default:
        return std::nullopt;
    }
  }
};

// One axis while it is being solved: `low`/`high` are left/right or
// top/bottom.
struct Edges {
  float low = 0.0f;
  float high = 0.0f;
  bool lowKnown = false;
  bool highKnown = false;
};

// A size along an axis whose edges grow in `direction` (+1 for x from left
// to right, -1 for y from top to bottom); `origin` is where the axis starts
// when neither edge is known.
void ApplySize(Edges& edges, std::optional<float> size, float origin, float direction) {
  if (edges.lowKnown && edges.highKnown) return;
  if (size) {
    if (edges.lowKnown) {
      edges.high = edges.low + direction * *size;
    } else if (edges.highKnown) {
      edges.low = edges.high - direction * *size;
    } else {
      edges.low = origin;
      edges.high = origin + direction * *size;
    }
  }
  edges.lowKnown = edges.highKnown = true;
}

// Extends the axis that has one known edge by `length`; false when it has
// none or both.
bool ExtendOneSided(Edges& edges, float length, float direction) {
  if (edges.lowKnown == edges.highKnown) return false;
  if (edges.lowKnown) {
    edges.high = edges.low + direction * length;
  } else {
    edges.low = edges.high - direction * length;
  }
  return true;
}

// Moves the axis so that its middle is at `centre`, keeping its length.
void CentreAxis(Edges& edges, float centre, float direction) {
  const float length = (edges.high - edges.low) * direction;
  edges.low = centre - direction * length * 0.5f;
  edges.high = edges.low + direction * length;
}

}  // namespace

bool GUIRect::ContainsStrictly(glm::vec2 point) const {
  const glm::vec2 centre = Centre();
  const glm::vec2 half = HalfSize();
  return std::fabs(centre.x - point.x) < half.x && std::fabs(centre.y - point.y) < half.y;
}

GUIRect ViewportRect(const GUIViewport& viewport) {
  const float halfWidth = viewport.halfHeight * viewport.aspect;
  return {-halfWidth, viewport.halfHeight, halfWidth, -viewport.halfHeight};
}

GUIRect SolveAnchors(const std::vector<GUIAnchor>& anchors, const GUIRect& parent, glm::vec2 unitsPerPixel,
                     glm::vec2 pointsPerPixel) {
  const AxisScale horizontal{parent.Width(), unitsPerPixel.x, pointsPerPixel.x};
  const AxisScale vertical{parent.Height(), unitsPerPixel.y, pointsPerPixel.y};
  Edges x;  // low: left, high: right
  Edges y;  // low: top, high: bottom

  for (const GUIAnchor& anchor : anchors) {
    switch (anchor.kind) {
      case kAnchorLeft:
        if (auto v = horizontal(anchor)) x.low = parent.left + *v;
        x.lowKnown = true;
        break;
      case kAnchorRight:
        if (auto v = horizontal(anchor)) x.high = parent.right - *v;
        x.highKnown = true;
        break;
      case kAnchorTop:
        if (auto v = vertical(anchor)) y.low = parent.top - *v;
        y.lowKnown = true;
        break;
      case kAnchorBottom:
        if (auto v = vertical(anchor)) y.high = parent.bottom + *v;
        y.highKnown = true;
        break;
      default:
        break;
    }
  }

  for (const GUIAnchor& anchor : anchors) {
    if (anchor.kind == kAnchorWidth) ApplySize(x, horizontal(anchor), parent.left, 1.0f);
    if (anchor.kind == kAnchorHeight) ApplySize(y, vertical(anchor), parent.top, -1.0f);
  }

  for (const GUIAnchor& anchor : anchors) {
    if (anchor.kind != kAnchorConstAspect) continue;
    const float ratio = anchor.value;
    if (ExtendOneSided(y, (x.high - x.low) / ratio, -1.0f)) continue;
    const float width = (y.low - y.high) * ratio;
    if (!ExtendOneSided(x, width, 1.0f) && !x.lowKnown) {
      x.low = 0.0f;
      x.high = width;
    }
  }

  for (const GUIAnchor& anchor : anchors) {
    if (!KnownUnit(anchor.unit)) continue;
    switch (anchor.kind) {
      case kAnchorCentreLeft:
        CentreAxis(x, parent.left + *horizontal(anchor), 1.0f);
        break;
      case kAnchorCentreRight:
        CentreAxis(x, parent.right - *horizontal(anchor), 1.0f);
        break;
      case kAnchorCentreBottom:
        CentreAxis(y, parent.bottom + *vertical(anchor), -1.0f);
        break;
      case kAnchorCentreTop:
        CentreAxis(y, parent.top - *vertical(anchor), -1.0f);
        break;
      default:
        break;
    }
  }
  return {x.low, y.low, x.high, y.high};
}
