#include "capture/imagearc.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "capture/imagerender.h"
#include "interactiveobject/interactivebox.h"

namespace {

const std::vector<float> kRestingAngles{130.0f, 110.0f, 90.0f, 70.0f, 50.0f};
// The first slot beyond these moves the window on or back by one image.
constexpr float kScrollOnAngle = 150.0f;
constexpr float kScrollBackAngle = 130.0f;
// The angle a slot enters at when the window moves on.
constexpr float kEnteringAngle = 50.0f;
// The last slot below this re-spaces the slots, ending at this angle.
constexpr float kLowestAngle = 30.0f;
constexpr float kSlotSpacing = 20.0f;
// A drag sweeping less than this counts as a tap.
constexpr float kTapDegrees = 5.0f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDegreesPerRadian = 57.29578f;

// The signed angle in degrees from `from` to `to` about the vertical,
// both seen from `base`; 0 when a hand is on the base point.
float SweepDegrees(const glm::vec3& base, const glm::vec3& from, const glm::vec3& to) {
  const glm::vec2 u(from.x - base.x, from.y - base.y);
  const glm::vec2 w(to.x - base.x, to.y - base.y);
  if (glm::length(u) == 0.0f || glm::length(w) == 0.0f) return 0.0f;
  const glm::vec2 un = glm::normalize(u);
  const glm::vec2 wn = glm::normalize(w);
  const float sine = std::clamp(un.x * wn.y - wn.x * un.y, -1.0f, 1.0f);
  return std::asin(sine) * kDegreesPerRadian;
}

}  // namespace

ImageArc::ImageArc(ImageRender* images, std::function<bool()> mirroredArc)
    : m_images(images), m_mirroredArc(std::move(mirroredArc)), m_angles(kRestingAngles) {}

void ImageArc::BeginDrag(const glm::vec3& handPosition) {
  m_lastHandPosition = handPosition;
  m_dragAngle = 0.0f;
}

void ImageArc::ResetAngles() { m_angles = kRestingAngles; }

int ImageArc::GetFirstVisible(int type) const {
  const auto found = m_firstVisible.find(type);
  return found != m_firstVisible.end() ? found->second : 0;
}

void ImageArc::Update() {
  if (m_images == nullptr) return;
  std::vector<RenderImagePtr> list;
  for (const ImageRender::Entry& entry : m_images->GetActiveImages(false)) list.push_back(entry.image);
  const int n = static_cast<int>(list.size());
  if (!m_enabled || n == 0 || m_visibleCount <= 0 || m_angles.empty()) {
    m_images->SetTypeActive(RenderImage::AllExceptDroneMirror, true);
    ResetAngles();
    return;
  }
  const int type = m_images->GetPrimaryActiveType();
  if (n < m_visibleCount) m_visibleCount = n;
  // There is one angle per slot: a larger count would show images without one.
  const int v = std::min(m_visibleCount, static_cast<int>(m_angles.size()));
  // A shorter list than the one the window was left at still shows its
  // last images.
  int first = std::clamp(m_firstVisible[type], 0, std::max(0, n - v));
  for (int i = 0; i < n; ++i) {
    if (i < first || i >= first + v) list[i]->SetVisible(false);
  }
  first = Scroll(list, first, v);

  const bool mirrored = m_mirroredArc && m_mirroredArc();
  const glm::vec3 f1(m_frame[1]);
  const glm::vec3 f2(m_frame[2]);
  const glm::vec3 base = m_centre + glm::vec3(m_frame[3]) + (mirrored ? 0.1f : 0.3f) * f2 - 0.6f * f1;
  for (int i = first; i < std::min(n, first + v); ++i) {
    RenderImage& image = *list[i];
    const std::shared_ptr<InteractiveBox>& handle = image.GetInteractive();
    const bool held = handle != nullptr && handle->m_grabbed;
    if (held) Drag(base, image, v);
    Place(base, m_angles[i - first], image, mirrored);
    if (held) m_lastHandPosition = m_grabbingHand == 1 ? m_rightHandPosition : m_leftHandPosition;
  }
  m_firstVisible[type] = first;
}

int ImageArc::Scroll(const std::vector<RenderImagePtr>& list, int first, int v) {
  const int n = static_cast<int>(list.size());
  const int next = first + v == n ? n - 1 : first + v;
  if (m_angles[0] > kScrollOnAngle && first != n - v) {
    list[first]->SetVisible(false);
    list[next]->SetVisible(true);
    m_angles.erase(m_angles.begin());
    m_angles.push_back(kEnteringAngle);
    return first + 1;
  }
  if (m_angles[0] < kScrollBackAngle && first != 0) {
    --first;
    list[first + v]->SetVisible(false);
    list[first]->SetVisible(true);
    m_angles.pop_back();
    m_angles.insert(m_angles.begin(), kScrollOnAngle);
    return first;
  }
  if (m_angles[0] > kScrollOnAngle) {
    m_angles[0] = kScrollOnAngle;
  } else if (m_angles[v - 1] < kLowestAngle) {
    for (int k = 0; k < v; ++k) m_angles[k] = kLowestAngle + kSlotSpacing * static_cast<float>(v - 1 - k);
  }
  return first;
}

void ImageArc::Drag(const glm::vec3& base, RenderImage& image, int v) {
  const glm::vec3& hand = m_grabbingHand == 1 ? m_rightHandPosition : m_leftHandPosition;
  const float delta = SweepDegrees(base, m_lastHandPosition, hand);
  // The sweep counts once a frame, whatever the number of slots it turns.
  m_dragAngle += delta;
  image.SetTapped(std::abs(m_dragAngle) < kTapDegrees);
  for (int j = 0; j < v; ++j) {
    m_angles[j] += delta;
    // Past either end the next frame scrolls or re-spaces first.
    if (m_angles[0] > kScrollOnAngle || m_angles[v - 1] < kLowestAngle) break;
  }
}

void ImageArc::Place(const glm::vec3& base, float theta, RenderImage& image, bool mirrored) const {
  const glm::vec3 f0(m_frame[0]);
  const glm::vec3 f2(m_frame[2]);
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), theta * kRadiansPerDegree, glm::normalize(f2));
  image.SetPosition(base + m_radius * glm::vec3(turn * glm::vec4(f0, 0.0f)));
  glm::mat4 frame = m_frame;
  if (mirrored) frame[2] = -frame[2];
  image.SetTransform(frame * glm::rotate(glm::mat4(1.0f), (theta - 90.0f) * kRadiansPerDegree, glm::vec3(0, 0, 1)));
  // Every image in the window shows, whoever hid it while the arc was off.
  image.SetVisible(true);
}
