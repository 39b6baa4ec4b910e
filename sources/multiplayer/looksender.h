#pragma once
// LookSender: where an opened project sends its look (render, variant,
// slider values, channel colours, palette, transfer function, cut planes,
// surface opacities and mesh transforms) for the other users of a room. MultiplayerClient is
// the one implementation; projects reach it through Core, and tests give a
// project a recording double to see what goes out and in which order.
//
// Each call carries the item's new value; what the implementation does with
// it (queue it for the room, keep it in the local world state, drop it in a
// state that shares nothing) is its own. Calls never throw.
//
// Thread: render thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/raster/raster.h"
#include "nqframework/nqrecords/staterecordtypes.h"

class LookSender {
 public:
  virtual ~LookSender() = default;

  // True while a narration replays the room: a project then sends no look
  // of its own.
  virtual bool IsNarrationPlaying() const = 0;

  virtual void UpdateShaderRenderID(int32_t id) = 0;
  virtual void UpdateShaderVariant(int32_t variant) = 0;
  virtual void UpdateShaderUniforms(const std::string& uniforms) = 0;
  // The four channels' palette entries (0 to 9).
  virtual void UpdateColorMatrix(const glm::ivec4& colorIds) = 0;
  virtual void UpdateNewColorPalette(const std::string& paletteName) = 0;
  virtual void UpdateRasterPalette(Raster palette) = 0;

  virtual void UpdateAttachedShaderRenderID(int32_t id) = 0;
  virtual void UpdateAttachedShaderVariant(int32_t variant) = 0;
  virtual void UpdateAttachedShaderUniforms(const std::string& uniforms) = 0;
  virtual void UpdateAttachedColorMatrix(const glm::ivec4& colorIds) = 0;
  virtual void UpdateNewAttachedColorPalette(const std::string& paletteName) = 0;

  // Ten plane equations; a shorter list is padded with zero planes.
  virtual void UpdateCutplanes(std::vector<glm::vec4>& planes) = 0;
  virtual void UpdateTransferFunctionColors(const std::vector<StateRecords::TransferFunctionColor>& colors) = 0;
  virtual void UpdateTransferFunctionOpacity(
      const std::vector<StateRecords::TransferFunctionOpacity>& opacities) = 0;

  // The surfaces' opacity per tag name, and the one all surfaces share.
  virtual void UpdateSurfaceTagOpacities(const std::map<std::string, float>& opacities) = 0;
  virtual void UpdateSurfaceGlobalOpacity(float opacity) = 0;
  // The mesh set's placement (main or attached project), and one mesh's
  // own transform within it.
  virtual void UpdateMeshTransform(const glm::mat4& transform) = 0;
  virtual void UpdateAttachedMeshTransform(const glm::mat4& transform) = 0;
  virtual void UpdateMeshTransforms(const std::string& meshName, const glm::mat4& transform) = 0;
};
