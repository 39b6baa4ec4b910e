#pragma once
// NQ::Skybox: the background drawn first in a frame: a cube-map texture
// ("skybox_<id>.pvr" in the texture root) on a unit cube around the camera,
// moving with 2.5 % of the camera's translation, or a flat green-screen
// colour. Ids: 0 and above select the texture, kNone draws nothing,
// kGreenScreen clears to the "greenScreenColorARGB" setting.
//
// Owned by the render queue of the application's scene draw. The shader
// belongs to the shader manager; the texture is shared with the texture
// manager's cache and stays referenced while another id (or none) is shown.
//
// Thread: render thread only, with the GL context current.
#include <cstdint>

#include "nqframework/nqtexture/nqtexture.h"

namespace NQ {

class Camera;
class Shader;

class Skybox {
 public:
  static constexpr int kNone = -1;
  static constexpr int kGreenScreen = -2;
  // 36 vertices of three floats: two triangles per face.
  static constexpr int kCubeVertexCount = 36;
  static const float kCubeVertices[kCubeVertexCount * 3];

  Skybox() = default;
  ~Skybox();
  Skybox(const Skybox&) = delete;
  Skybox& operator=(const Skybox&) = delete;

  // With `createResources`, gets the sky-box program and fills the cube
  // buffer. Then stores the id; a non-negative id takes its cube map.
  void Load(bool createResources, int id);
  // Switches to `id` first when it differs from the stored one.
  void Draw(const Camera& camera, int id);

  int GetId() const { return m_id; }
  const TexturePtr& GetTexture() const { return m_texture; }

 private:
  void DrawGreenScreen() const;
  void DrawCube(const Camera& camera) const;

  Shader* m_shader = nullptr;
  TexturePtr m_texture;
  uint32_t m_vertexBuffer = 0;
  int m_id = kNone;
};

}  // namespace NQ
