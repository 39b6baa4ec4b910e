#pragma once
// VolumeTexture: the GPU form of one Raster, a 3-D GL texture with the size
// of the data last uploaded. The voxel blocks of the octree driver live in
// these. A small value: copies share the GL texture, which goes with the
// last copy.
//
// "Holds data" is an explicit flag, set by Upload and UploadBytes and
// cleared by Create and Reset, so a genuine 4 x 4 x 4 block is valid. A
// texture without data holds a zero 4 x 4 x 4 placeholder (samples as zero)
// and reports that size.
//
// Storage by raster type: one internal format per type (32-bit unsigned
// data is kept as 16-bit normalised, like the two-channel case), and a
// swizzle so that shaders read every channel count alike: 1 channel as
// (r, r, r, 0), 2 as (r, g, 0, 0), 3 as (r, g, b, 0), 4 as (r, g, b, a).
//
// Thread: render thread only, with the GL context current.
#include <cstdint>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqtexture/nqtexture.h"

class VolumeTexture {
 public:
  // GL internal format, pixel format and pixel type of a raster type.
  struct Format {
    uint32_t internalFormat;
    uint32_t pixelFormat;
    uint32_t pixelType;
  };
  static Format FormatOf(Raster::DataType type);
  // GL_TEXTURE_SWIZZLE_RGBA for a raster type's channel count.
  static void SwizzleOf(Raster::DataType type, int32_t swizzle[4]);

  // No GL texture yet: not valid, size 4 x 4 x 4.
  VolumeTexture() = default;

  // A new GL texture holding the placeholder.
  void Create();
  // The placeholder into the existing texture (the GL name stays); without
  // a texture, nothing.
  void Reset();
  bool IsValid() const { return m_holdsData; }
  // Replaces the whole texture with the raster (creating the texture on
  // first use). Filters follow the setting "interpolateVoxels" at this
  // call; the unpack alignment is restored afterwards.
  void Upload(Raster raster);
  // The raster as raw bytes: an R8 texture (width x bytes per voxel) wide.
  void UploadBytes(Raster raster);
  void Bind(int unit);
  void Unbind();
  // The GL name; 0 without a texture.
  unsigned GetTextureID() const;
  glm::ivec3 GetSize() const { return m_size; }
  // Bytes the texture's data takes (0 for the placeholder).
  uint64_t GetDataBytes() const { return m_dataBytes; }

  // The time point of the data, kept for the owner; no operation reads it.
  int frame = 0;

 private:
  void TexImage(const glm::ivec3& size, const Format& format, const int32_t swizzle[4],
                const void* data, bool linear);

  glm::ivec3 m_size{4, 4, 4};
  NQ::TexturePtr m_texture;
  bool m_holdsData = false;
  uint64_t m_dataBytes = 0;
};
