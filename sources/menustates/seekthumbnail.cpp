/*
 * Renders a GUI tree of a picture and a time label into an off-screen colour texture, then shows
 * that texture as a billboard in the podium's frame. The two steps are separate: Render fills the
 * framebuffer, and Draw only shows what the last Render left there. A raster is first uploaded
 * into a texture kept for it, then takes the same path as a picture that is already a texture. The
 * constructor makes the GL objects, and later calls test for what it left null.
 */
#include "menustates/seekthumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <epoxy/gl.h>

#include "foundation/voxels/raster/raster.h"
#include "geometryrenderer/geometryrenderer.h"
#include "menustates/elementtexture.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqrender/savedtextpassstate.h"
#include "nqframework/nqtextengine/textengine.h"

namespace {

// The display's share taken by the podium, and the bar's share of it.
constexpr float kPodiumShare = 0.8f;
constexpr float kBarShare = 0.8f;
// Half the picture's width as a share of the podium's; the 0.25 in Place is the full width, so the
// two must change together.
constexpr float kHalfWidthShare = 0.125f;
// The picture's height over its width, 225 / 320.
constexpr float kAspect = 0.703125f;
constexpr float kBottom = 0.09f;
constexpr float kDepth = 0.01f;
constexpr float kBillboardSize = 0.05f;
constexpr int kTextDpi = 72;

// Linear filtering for the colour target, nearest for the picture; both
// clamped at the edges.
void SetSampling(GLint filter) {
  // The minification filter has to be set: GL's default reads mipmaps, which these textures lack,
  // and they would count as incomplete. The calls act on whichever texture is bound.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

SeekThumbnail::SeekThumbnail() {
  if (!HasCurrentGLContext()) return;
  m_root = GUILoader::GetInstance().LoadDOC("seekThumbnail.xml");
  m_tickMarkTree = GUILoader::GetInstance().LoadDOC("SceneChangeTickMark.xml");
  // Points into m_tickMarkTree, which must therefore live as long as the mark is used.
  if (m_tickMarkTree) m_tickMark = m_tickMarkTree->FindChild("tick_mark");
  m_frameBuffer.Init(kWidth, kHeight, false, true, true, false);
  // The thumbnail is stored in sRGB, as the billboard samples it.
  NQ::TexturePtr colour = NQ::Texture::Create();
  colour->Bind(0);
  // The null pointer only reserves storage; the pixels are undefined until the first render clears
  // them.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  SetSampling(GL_LINEAR);
  colour->Unbind();
  m_frameBuffer.SetColorTexture(colour);
  m_picture = NQ::Texture::Create();
}

SeekThumbnail::~SeekThumbnail() = default;

SeekThumbnail::Corners SeekThumbnail::Place(float position, float displayWidth) {
  // Example for a display 1 m wide: w is 0.8 and the margin 0.08, so positions 0 and 1 centre the
  // picture at x -0.32 and 0.32. It is 0.2 wide and reaches from y 0.09 up to 0.230625, a height
  // of 0.140625.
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
  // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined when
  // its bounds are reversed.
  const float clamped = std::clamp(seconds, 0.0f, std::max(duration, 0.0f));
  const int whole = static_cast<int>(std::floor(clamped));
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
  return text;
}

void SeekThumbnail::UploadPicture(const Raster& picture) {
  const glm::ivec3 size = picture.GetSize();
  m_picture->Bind(0);
  // Specifies the storage anew at each upload, so the picture may change size between calls while
  // the texture object stays the same.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8, size.x, size.y, 0, GL_RGB, GL_UNSIGNED_BYTE, picture.GetData());
  SetSampling(GL_NEAREST);
  m_picture->Unbind();
}

void SeekThumbnail::Render(const Raster& picture, const NQ::TexturePtr& timeLabel) {
  if (m_root == nullptr) return;
  // The upload reads three bytes a pixel, so a raster of another type would be misread.
  if (!picture.Valid() || picture.GetDataType() != Raster::RGB8) {
    LOG_WARNING("The seek thumbnail takes an 8-bit RGB picture");
    return;
  }
  UploadPicture(picture);
  RenderTree(m_picture, timeLabel);
}

void SeekThumbnail::Render(const NQ::TexturePtr& picture, const NQ::TexturePtr& timeLabel) {
  if (m_root != nullptr && picture != nullptr) RenderTree(picture, timeLabel);
}

void SeekThumbnail::RenderTree(const NQ::TexturePtr& picture, const NQ::TexturePtr& timeLabel) {
  if (GUIElement* image = m_root->FindChild("Image")) SetElementTexture(*image, picture);
  // A null label leaves whichever texture the element already has.
  if (GUIElement* time = m_root->FindChild("TimeLabel"); time != nullptr && timeLabel != nullptr) {
    SetElementTexture(*time, timeLabel);
  }
  GUIViewport viewport;
  viewport.aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
  viewport.widthPx = kWidth;
  viewport.heightPx = kHeight;
  m_root->Layout(viewport, 0.0f, true);
  // A named object, so it holds the saved state until the function returns. It has to come before
  // the changes below, or it would save those instead.
  const NQ::SavedTextPassState saved;
  glDisable(GL_CULL_FACE);
  m_frameBuffer.Bind();
  glViewport(0, 0, kWidth, kHeight);
  glClear(GL_COLOR_BUFFER_BIT);
  TextEngine& text = TextEngine::GetInstance();
  text.SetScreenSize(glm::ivec2(kWidth, kHeight));
  text.SetDPI(kTextDpi, kTextDpi);
  glm::mat4 projection(1.0f);
  // Scales x by 225 / 320, so that one unit covers as many pixels across as up; an x of 320 / 225
  // lands on the right edge.
  projection[0][0] = static_cast<float>(kHeight) / static_cast<float>(kWidth);
  m_root->Draw(projection, true);
  // Runs while the framebuffer is still bound, so the text goes into the thumbnail and not onto
  // the display.
  if (text.IsInitialised()) text.Render();
}

void SeekThumbnail::Draw(GeometryRenderer& renderer, const glm::mat4& podium, float position,
                         float displayWidth) const {
  if (m_frameBuffer.GetColorTexture() == nullptr) return;
  const Corners corners = Place(position, displayWidth);
  renderer.SetBillboardTexture(m_frameBuffer.GetColorTexture(), glm::ivec2(kWidth, kHeight),
                               glm::ivec2(kWidth / 2, kHeight / 2));
  // A plane takes its lower-left corner, the one above it (the texture's
  // rows run that way; a framebuffer's first row is its bottom) and the
  // lower-right one.
  const glm::vec3 bottomRight = corners.bottomLeft + corners.topRight - corners.topLeft;
  for (const glm::vec3& corner : {corners.bottomLeft, corners.topLeft, bottomRight}) {
    // The w of 1 lets the podium matrix's translation apply to the corner.
    renderer.AddVertex(glm::vec3(podium * glm::vec4(corner, 1.0f)), kBillboardSize, glm::ivec4(255));
  }
  renderer.EndRoundedBillboards();
}
