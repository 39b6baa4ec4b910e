// GeometryRenderer's avatar head: a wire frame of lit tubes, an optional
// textured face, eyes and mouth after the emotion, and the hat. Points are
// given in the head's own frame (x right, y up, z back, metres).
#include <algorithm>

#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqtexture/nqtexturemanager.h"

namespace {

constexpr float kFrameSize = 0.006f;
constexpr float kLineSize = 0.0032f;
constexpr float kCrossSize = 0.003f;
constexpr float kEyeSize = 0.012f;
// Eyes, mouth and brows lie just in front of the face.
constexpr float kFeatureZ = -0.0072f;
constexpr float kClosedEyeZ = -0.0144f;
constexpr float kEyeX = 0.033f;
constexpr float kEyeY = 0.03f;

enum Emotion : int { OpenMouth = 1, BrowsDown = 2, BrowsUp = 3, Sleepy = 4, Crossed = 5 };

glm::vec3 Place(const glm::mat4& head, const glm::vec3& local) {
  return glm::vec3(head[3]) + local.x * glm::vec3(head[0]) + local.y * glm::vec3(head[1]) +
         local.z * glm::vec3(head[2]);
}

std::vector<glm::vec2> MirroredX(std::vector<glm::vec2> points) {
  for (glm::vec2& point : points) point.x = -point.x;
  return points;
}

}  // namespace

void GeometryRenderer::AddTube(const glm::mat4& head, const std::vector<glm::vec2>& points, float z, float size,
                               const glm::ivec4& color) {
  for (const glm::vec2& point : points) AddVertex(Place(head, glm::vec3(point, z)), size, color);
  EndTube();
}

void GeometryRenderer::DrawAvatar(const glm::ivec3& color, const glm::mat4& headTransform, float mouthOpening,
                                  bool drawFace, int emotion) {
  const glm::ivec4 halved(color / 2, 255);
  const glm::ivec4 dark(halved.r / 5, halved.g / 5, halved.b / 5, 255);
  DrawAvatarFrame(headTransform, halved, dark);
  if (!drawFace) return;
  DrawAvatarFace(headTransform);
  DrawAvatarEyes(headTransform, halved, emotion);
  DrawAvatarMouth(headTransform, halved, mouthOpening, emotion);
}

void GeometryRenderer::DrawAvatarHat(const glm::ivec3& color, const glm::mat4& headTransform) {
  AddHat(headTransform, glm::ivec4(color / 2, 255), 0.0f);
}

// Front rectangle, four edges to the smaller back rectangle, back
// rectangle: six tubes of 18 vertices.
void GeometryRenderer::DrawAvatarFrame(const glm::mat4& head, const glm::ivec4& color, const glm::ivec4& dark) {
  const glm::vec3 front[4] = {{-0.18f, -0.12f, 0.0f}, {-0.18f, 0.12f, 0.0f}, {0.18f, 0.12f, 0.0f},
                              {0.18f, -0.12f, 0.0f}};
  const glm::vec3 back[4] = {{-0.12f, -0.06f, 0.12f}, {-0.12f, 0.06f, 0.12f}, {0.12f, 0.06f, 0.12f},
                             {0.12f, -0.06f, 0.12f}};
  for (int corner = 0; corner <= 4; ++corner) AddVertex(Place(head, front[corner % 4]), kFrameSize, color);
  EndTube();
  for (int corner = 0; corner < 4; ++corner) {
    AddVertex(Place(head, front[corner]), kFrameSize, color);
    AddVertex(Place(head, back[corner]), kFrameSize, dark);
    EndTube();
  }
  for (int corner = 0; corner <= 4; ++corner) AddVertex(Place(head, back[corner % 4]), kFrameSize, dark);
  EndTube();
}

// The front rectangle as one facing the avatar sees it (the avatar's +x
// on their left): its upper left corner, the lower left one (the texture
// file's rows run down from its top) and the upper right one.
void GeometryRenderer::DrawAvatarFace(const glm::mat4& head) {
  SetBillboardTexture(NQ::TextureManager::GetInstance().GetTexture("vqGuyFace.pvr", true), glm::ivec2(0),
                      glm::ivec2(0));
  const glm::ivec3 white(255);
  AddVertex(Place(head, {0.18f, 0.12f, 0.0f}), kFrameSize, white);
  AddVertex(Place(head, {0.18f, -0.12f, 0.0f}), kFrameSize, white);
  AddVertex(Place(head, {-0.18f, 0.12f, 0.0f}), kFrameSize, white);
  EndPlanes();
}

void GeometryRenderer::DrawAvatarEyes(const glm::mat4& head, const glm::ivec4& color, int emotion) {
  if (emotion == Crossed) {
    for (float side : {-1.0f, 1.0f}) {
      const float inner = side * (kEyeX - 0.012f);
      const float outer = side * (kEyeX + 0.012f);
      AddTube(head, {{outer, 0.018f}, {inner, 0.042f}}, kFeatureZ, kCrossSize, color);
      AddTube(head, {{inner, 0.018f}, {outer, 0.042f}}, kFeatureZ, kCrossSize, color);
    }
    return;
  }
  if (emotion == Sleepy) {
    const std::vector<glm::vec2> arc = {
        {-0.0196667f, 0.0325f}, {-0.0263333f, 0.04f}, {-0.0396667f, 0.04f}, {-0.0463333f, 0.0325f}};
    AddTube(head, arc, kClosedEyeZ, kLineSize, color);
    AddTube(head, MirroredX(arc), kClosedEyeZ, kLineSize, color);
    return;
  }
  AddVertex(Place(head, {-kEyeX, kEyeY, kFeatureZ}), kEyeSize, color);
  AddVertex(Place(head, {kEyeX, kEyeY, kFeatureZ}), kEyeSize, color);
  EndSpheres();
}

void GeometryRenderer::DrawAvatarMouth(const glm::mat4& head, const glm::ivec4& color, float mouthOpening,
                                       int emotion) {
  const float m = std::clamp(mouthOpening, 0.0f, 1.0f);
  const float d = 0.03f + 0.06f * m;
  const std::vector<glm::vec2> openMouth = {{0.048f, -0.0225f}, {0.024f, -0.03f}, {-0.024f, -0.03f},
                                            {-0.048f, -0.0225f}, {-0.024f, -d},     {0.024f, -d},
                                            {0.048f, -0.0225f}};
  if (emotion == OpenMouth || emotion == Sleepy) {
    AddTube(head, openMouth, kFeatureZ, kLineSize, color);
    if (emotion == Sleepy) AddHat(head, color, 0.125f);
    return;
  }
  if (emotion == BrowsDown || emotion == BrowsUp) {
    const float low = 0.05f - 0.004999999f * m;
    const float high = 1.25f * low;
    const float outer = emotion == BrowsDown ? low : high;
    const float inner = emotion == BrowsDown ? high : low;
    AddTube(head, {{-0.0495f, outer}, {-0.0165f, inner}}, kFeatureZ, kLineSize, color);
    AddTube(head, {{0.0495f, outer}, {0.0165f, inner}}, kFeatureZ, kLineSize, color);
    std::vector<glm::vec2> mouth = {{0.048f, -0.0375f}, {0.024f, -0.03f}, {-0.024f, -0.03f}, {-0.048f, -0.0375f}};
    if (m > 0.1f) mouth.insert(mouth.end(), {{-0.048f, -d}, {0.048f, -d}, {0.048f, -0.0375f}});
    AddTube(head, mouth, kFeatureZ, kLineSize, color);
    return;
  }
  AddTube(head, {{0.036f, -0.03f}, {-0.036f, -0.03f}, {-0.024f, -d}, {0.024f, -d}, {0.036f, -0.03f}}, kFeatureZ,
          kLineSize, color);
}

// A cone from the tip down to the base, with three tassels from the tip;
// `tilt` leans it sideways.
void GeometryRenderer::AddHat(const glm::mat4& head, const glm::ivec4& color, float tilt) {
  const glm::vec2 tip(-1.55f * tilt, 0.225f);
  AddVertex(Place(head, glm::vec3(tip, kFeatureZ)), kLineSize, color);
  AddVertex(Place(head, {-tilt, 0.075f, kFeatureZ}), 0.0632f, color);
  EndLitCylinders();
  const glm::vec2 tassels[] = {
      {-1.5f * tilt, 0.255f}, {-(1.5f * tilt - 0.008f), 0.245f}, {-(1.5f * tilt + 0.02f), 0.245f}};
  for (const glm::vec2& tassel : tassels) AddTube(head, {tip, tassel}, kFeatureZ, kLineSize, color);
}
