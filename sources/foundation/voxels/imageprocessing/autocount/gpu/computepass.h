#pragma once
// ComputePass: the shared conventions of compute passes over 3-D textures
// (automatic counting's volume filters, the counting points' mask
// injection "Inject.cs"). The program comes from the shader manager by
// file name and is made current only when it is not current already;
// uniforms are set by name and skipped when the program lacks them (each
// with a count of 1); images are bound at level 0, layered, layer 0; every
// dispatch is followed by a barrier on shader image access and texture
// updates (0x120); results come back with glGetTextureImage at level 0
// into a raster's memory, the raster's byte length as the buffer size.
//
// Thread: the thread that holds the GL context. The program is the shader
// manager's (never owned here).
#include <cstdint>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"

namespace NQ {
class Shader;
}
class VolumeTexture;

class ComputePass {
 public:
  // The program of `file` (for example "SeparableConv.cs"), made current;
  // a program that fails to build leaves the pass without one, and every
  // call below then does nothing.
  explicit ComputePass(const std::string& file);
  bool HasProgram() const { return m_program != nullptr; }

  void SetInt(const char* name, int32_t value) const;
  void SetUInt(const char* name, uint32_t value) const;
  void SetFloat(const char* name, float value) const;
  void SetIVec3(const char* name, const glm::ivec3& value) const;
  void SetVec3(const char* name, const glm::vec3& value) const;
  void SetMat4(const char* name, const glm::mat4& value) const;

  // glDispatchCompute with `groups`, then the 0x120 barrier.
  void Dispatch(const glm::ivec3& groups) const;

  // ceil(size / 4) per axis: the 4 x 4 x 4 work groups that cover `size`.
  static glm::ivec3 GroupsCovering(const glm::ivec3& size);
  // ceil(size / (8, 4, 2)) per axis: the 8 x 4 x 2 work groups of the
  // counting filters. Mesa's software rasteriser runs a
  // group's invocations in SIMD lanes along x only, so a group 8 wide
  // fills a vector of eight floats where one 4 wide leaves half of it idle.
  static glm::ivec3 CountingGroupsCovering(const glm::ivec3& size);
  // A new texture of `type` and `size`, zero-filled.
  static std::shared_ptr<VolumeTexture> MakeZeroTexture(Raster::DataType type, const glm::ivec3& size);
  static void BindImage(uint32_t unit, const VolumeTexture& texture, uint32_t access, uint32_t format);
  // Level 0 of `texture` in `format` and `type` into `raster`'s memory.
  static void ReadBack(const VolumeTexture& texture, uint32_t format, uint32_t type, Raster& raster);

 private:
  int32_t Location(const char* name) const;

  NQ::Shader* m_program = nullptr;
};
