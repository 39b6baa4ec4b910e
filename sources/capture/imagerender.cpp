/*
 * Filters a list of shared images down to the ones to draw and works out where each one's corners
 * lie. Two states decide what is drawn: the list of active types kept here and the visible flag
 * kept in each image. SetTypeActive changes both, and Update requires both before it hands an
 * image to Queue. Highlighting is likewise a flag on the image, so a change to it shows at the
 * next Update that queues that image.
 */
#include "capture/imagerender.h"

#include <algorithm>

#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivebox.h"

namespace {

const glm::ivec4 kPictureColour(255, 255, 255, 255);
const glm::ivec4 kHighlightColour(255, 153, 5, 255);
constexpr float kPictureVertexSize = 0.01f;
constexpr float kOutlineVertexSize = 0.005f;

void QueueSegment(GeometryRenderer& renderer, const glm::vec3& from, const glm::vec3& to) {
  renderer.AddVertex(from, kOutlineVertexSize, kHighlightColour);
  renderer.AddVertex(to, kOutlineVertexSize, kHighlightColour);
  renderer.EndLines();
}

}  // namespace

ImageRender::ImageRender(GeometryRenderer* renderer, std::function<bool()> headsetInUse)
    : m_renderer(renderer), m_headsetInUse(std::move(headsetInUse)) {}

void ImageRender::AddImage(const RenderImagePtr& image) {
  // Null images are turned away here, which is why the loops over the list use entry.image without
  // a check.
  if (image != nullptr) m_images.push_back({image->GetType(), image});
}

void ImageRender::RemoveImage(const RenderImagePtr& image) {
  const auto found =
      std::find_if(m_images.begin(), m_images.end(), [&image](const Entry& entry) { return entry.image == image; });
  if (found != m_images.end()) m_images.erase(found);
}

std::vector<ImageRender::Entry> ImageRender::GetActiveImages(bool includeMirror) const {
  std::vector<Entry> active;
  for (const Entry& entry : m_images) {
    if (!IsActive(entry.type)) continue;
    if (entry.type == RenderImage::DroneMirror && !includeMirror) continue;
    active.push_back(entry);
  }
  return active;
}

std::vector<ImageRender::Entry> ImageRender::GetImagesOfType(int type) const {
  std::vector<Entry> ofType;
  std::copy_if(m_images.begin(), m_images.end(), std::back_inserter(ofType),
               [type](const Entry& entry) { return entry.type == type; });
  return ofType;
}

std::vector<std::string> ImageRender::GetImageNames() const {
  std::vector<std::string> names;
  names.reserve(m_images.size());
  for (const Entry& entry : m_images) names.push_back(entry.image->GetName());
  return names;
}

int ImageRender::GetPrimaryActiveType() const {
  return m_activeTypes.size() >= 2 ? m_activeTypes[1] : m_activeTypes.front();
}

bool ImageRender::IsActive(int32_t type) const {
  return std::find(m_activeTypes.begin(), m_activeTypes.end(), type) != m_activeTypes.end();
}

void ImageRender::ShowOnly(int32_t type) {
  for (const Entry& entry : m_images) {
    // The mirror's visible flag is left as it is.
    if (entry.type != RenderImage::DroneMirror) entry.image->SetVisible(entry.type == type);
  }
}

void ImageRender::SetTypeActive(int type, bool active) {
  if (type == RenderImage::AllExceptDroneMirror) {
    // No entry that ShowOnly touches has the mirror's type, so passing it hides them all, whatever
    // `active` says. The types stay active, but their images are not queued until something makes
    // them visible again.
    ShowOnly(RenderImage::DroneMirror);
    return;
  }
  if (active) {
    // A type switched on earlier stays in the list although ShowOnly hides its images.
    if (!IsActive(type)) m_activeTypes.push_back(type);
    ShowOnly(type);
    return;
  }
  const auto found = std::find(m_activeTypes.begin(), m_activeTypes.end(), type);
  if (found == m_activeTypes.end()) return;
  m_activeTypes.erase(found);
  for (const Entry& entry : m_images) {
    if (entry.type == type) entry.image->SetVisible(false);
  }
}

void ImageRender::HighlightImage(int index) {
  // Positions count from the entry after the mirror.
  const int64_t position = static_cast<int64_t>(index) + 1;
  const auto count = static_cast<int64_t>(m_images.size());
  // With three entries, index 0 and 1 highlight entries 1 and 2, index 2 gives position 3, which
  // matches no entry and clears all, and index 3 returns. The sum is made in 64 bits, so the
  // largest int cannot overflow.
  if (index < 0 || m_images.empty() || position > count) return;
  for (int64_t i = 0; i < count; ++i) m_images[i].image->SetHighlighted(i == position);
}

void ImageRender::ClearHighlights() {
  for (const Entry& entry : m_images) entry.image->SetHighlighted(false);
}

void ImageRender::Update() {
  // Calling an empty std::function throws, so it is tested before it is asked.
  if (m_renderer == nullptr || !m_headsetInUse || !m_headsetInUse()) return;
  for (const Entry& entry : m_images) {
    if (entry.image->GetVisible() && IsActive(entry.type)) Queue(*entry.image);
  }
}

void ImageRender::Queue(RenderImage& image) const {
  const glm::vec2 size = image.GetSize();
  const float longer = std::max(size.x, size.y);
  // A picture without a size yet has no extent to draw or to grab.
  if (!(longer > 0.0f)) return;
  // A landscape or square picture keeps the full width (1920 x 1080 gives 1), a portrait one is
  // narrowed (1080 x 1920 gives 0.5625).
  const float widthShare = size.x / longer;
  const float farEdge = image.GetFarEdgeOffset();
  const glm::mat4& transform = image.GetTransform();
  // GLM matrices are indexed by column: the first three are the image's axes, the fourth its
  // translation.
  const glm::vec3 c0(transform[0]);
  const glm::vec3 c1(transform[1]);
  const glm::vec3 c2(transform[2]);
  const glm::vec3 translation(transform[3]);
  const float scale = image.GetScale();

  if (const std::shared_ptr<InteractiveBox>& handle = image.GetInteractive()) {
    handle->SetSize(glm::vec3(0.1f * widthShare, farEdge + 0.02f, 0.1f));
  }
  // With identity axes at the origin, a width share and scale of 1 and a far edge of 0.05, a is
  // (-0.05, 0.1, -0.1), b is (0.05, 0.1, -0.1) and c is (-0.05, 0.1, 0.05).
  const glm::vec3 base = image.GetPosition() + translation + 0.1f * c1;
  const glm::vec3 halfWidth = 0.05f * widthShare * scale * c0;
  const glm::vec3 nearEdge = -0.1f * scale * c2;
  const glm::vec3 farEdgeAt = farEdge * scale * c2;
  const glm::vec3 a = base - halfWidth + nearEdge;
  const glm::vec3 b = base + halfWidth + nearEdge;
  const glm::vec3 c = base - halfWidth + farEdgeAt;
  const glm::vec3 d = base + halfWidth + farEdgeAt;
  if (const std::shared_ptr<InteractiveBox>& handle = image.GetInteractive()) {
    glm::mat4 rotation = transform;
    // Corner a already includes the translation, so the matrix passes on the axes alone.
    rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    handle->SetTransform(rotation, a);
  }

  // A plane takes a lower-left corner, the one above it (the texture's rows
  // run that way) and the lower-right one. The edge a-b is the mirror's
  // lower edge and the upper edge of a slide on its mirrored arc: either
  // way the picture's bottom row lies on the lower edge.
  const bool abIsLower = c.z >= a.z;
  m_renderer->AddVertex(abIsLower ? a : c, kPictureVertexSize, kPictureColour);
  m_renderer->AddVertex(abIsLower ? c : a, kPictureVertexSize, kPictureColour);
  m_renderer->AddVertex(abIsLower ? b : d, kPictureVertexSize, kPictureColour);
  m_renderer->SetBillboardTexture(image.GetTexture(), glm::ivec2(0), glm::ivec2(0));
  m_renderer->EndPlanes();
  if (!image.GetHighlighted()) return;
  // The four sides are queued separately, so the outline does not depend on which edge is the
  // lower one.
  QueueSegment(*m_renderer, a, b);
  QueueSegment(*m_renderer, a, c);
  QueueSegment(*m_renderer, c, d);
  QueueSegment(*m_renderer, b, d);
}
