#include "nqframework/nqgui/avatarviewrenderer.h"

#include "geometryrenderer/geometryrenderer.h"

AvatarViewRenderer::AvatarViewRenderer(std::unique_ptr<GeometryRenderer> geometry) : m_geometry(std::move(geometry)) {}

AvatarViewRenderer::~AvatarViewRenderer() = default;

void AvatarViewRenderer::DrawView(const glm::mat4& panel) {
  FramePreview(panel);
  m_geometry->Draw(GetPreviewCamera(), MirrorModel());
}

void AvatarViewRenderer::DrawAvatarPlain(const glm::ivec3& colour, const glm::mat4& headTransform) {
  m_geometry->DrawAvatar(colour, headTransform, 0.0f, false, 0);
}
