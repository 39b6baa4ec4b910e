#pragma once
// NQ::Texture: the engine's handle of one OpenGL texture object, shared
// through NQ::TexturePtr; the last reference deletes the GL texture. Image
// textures are filled from PVR files by NQ::PVRReader (usually through
// NQ::TextureManager), which also records the file's description in the
// header; frame buffers and other producers create empty textures with
// Create and specify their storage themselves.
//
// The GL texture belongs to the context it was made in (see
// GLContextGeneration): a texture released in a later context, or without
// a current context, leaves its name alone, since the name may by then be
// another texture's.
//
// Thread: render thread only, with the GL context current (also for the
// last release of a TexturePtr).
#include <cstdint>
#include <memory>

namespace NQ {

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

class Texture {
 public:
  // The image description taken from a PVR file.
  struct Header {
    // Low 32 bits of the PVR pixel format: 7 DXT1, 11 DXT5 (with the high
    // bits 0).
    uint32_t pixelFormat = 0;
    // High 32 bits; not 0 means uncompressed 8-bit RGBA.
    uint32_t pixelFormatHigh = 0;
    // 0 linear, 1 sRGB, as in the file.
    uint32_t colourSpace = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t mipMapCount = 0;
  };

  // A texture with a freshly generated GL name and no storage yet.
  static TexturePtr Create();
  virtual ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Makes texture unit GL_TEXTURE0 + unit active and binds this texture to
  // its target there; remembers the unit for Unbind.
  void Bind(int unit);
  // Binds texture 0 to the target on the remembered unit.
  void Unbind();

  // The GL texture name; all bits set when there is none.
  uint32_t GetId() const { return m_id; }
  // Whether the name was made in the current GL context.
  bool IsOfCurrentContext() const;
  // A fresh name, with no storage, in the current context, for a texture
  // whose name went with an earlier context; the header stays. Its owner
  // then fills it again.
  void Renew();
  bool IsCubeMap() const { return m_isCubeMap; }
  // Set by the PVR reader before it binds the texture: a cube map binds to
  // GL_TEXTURE_CUBE_MAP.
  void SetCubeMap(bool cubeMap) { m_isCubeMap = cubeMap; }
  int32_t GetUnit() const { return m_unit; }
  const Header& GetHeader() const { return m_header; }
  Header& GetHeader() { return m_header; }

 protected:
  Texture();
  // The GL binding target (GL_TEXTURE_2D, or GL_TEXTURE_CUBE_MAP for a cube
  // map); kinds with other targets override it.
  virtual unsigned int Target() const;

 private:
  Header m_header;
  uint64_t m_generation = 0;
  uint32_t m_id = 0xFFFFFFFFu;
  int32_t m_unit = 0;
  bool m_isCubeMap = false;
};

}  // namespace NQ
