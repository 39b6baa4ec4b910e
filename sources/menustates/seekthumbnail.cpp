#include "menustates/seekthumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/gldiagnostics.h"

namespace {

// The display's share taken by the podium, and the bar's share of it.
constexpr float kPodiumShare = 0.8f;
constexpr float kBarShare = 0.8f;
constexpr float kHalfWidthShare = 0.125f;
// The picture's height over its width, 225 / 320.
constexpr float kAspect = 0.703125f;
constexpr float kBottom = 0.09f;
constexpr float kDepth = 0.01f;

}  // namespace

SeekThumbnail::SeekThumbnail() {
  if (!HasCurrentGLContext()) return;
  m_root = GUILoader::GetInstance().LoadDOC("seekThumbnail.xml");
  m_tickMarkTree = GUILoader::GetInstance().LoadDOC("SceneChangeTickMark.xml");
  if (m_tickMarkTree) m_tickMark = m_tickMarkTree->FindChild("tick_mark");
  m_frameBuffer.Init(kWidth, kHeight, false, true, true, false);
}

SeekThumbnail::~SeekThumbnail() = default;

SeekThumbnail::Corners SeekThumbnail::Place(float position, float displayWidth) {
  const float w = kPodiumShare * displayWidth;
  const float margin = w * (1.0f - kBarShare) * 0.5f;
  const float centre = position * w * kBarShare + margin - w * 0.5f;
  const float halfWidth = w * kHalfWidthShare;
  const float top = w * 0.25f * kAspect + kBottom;
  Corners corners;
  corners.topLeft = glm::vec3(centre - halfWidth, top, kDepth);
  corners.bottomLeft = glm::vec3(centre - halfWidth, kBottom, kDepth);
  corners.topRight = glm::vec3(centre + halfWidth, top, kDepth);
  return corners;
}

std::string SeekThumbnail::TimeText(float seconds, float duration) {
  const float clamped = std::clamp(seconds, 0.0f, std::max(duration, 0.0f));
  const int whole = static_cast<int>(std::floor(clamped));
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
  return text;
}
