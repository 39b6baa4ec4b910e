// The GPU half of MarchingCubes: the preparation pass that turns a loaded
// raster into the inside test the extraction reads.
#include <epoxy/gl.h>

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/marchingcubes/marchingcubes.h"
#include "foundation/voxels/rendering/volumetexture.h"
#include "nqframework/nqshader/nqshader.h"

namespace {

// Runs a compute shader over a raster and reads the result back into that raster's own memory, as
// 16-bit values when splitting by ID and as bytes otherwise. The raster is uploaded twice, once as
// the texture the shader samples and once as the image it writes, so input and output never share
// storage. The call needs a current OpenGL context, and the colour map must already be bound to
// its unit, since only the mask and the two raster textures are bound here. A null program or an
// invalid raster leaves everything as it was.
constexpr int kMaskPassColormapUnit = 5;
constexpr int kMaskPassMaskUnit = 6;
constexpr int kMaskPassVoxelsUnit = 7;
constexpr GLuint kMaskPassByteImageUnit = 1;
constexpr GLuint kMaskPassLabelImageUnit = 2;

// Setters that skip a uniform the program lacks.
class MaskPassUniforms {
 public:
  explicit MaskPassUniforms(const NQ::Shader& program) : m_program(program) {}
  void Int(const char* name, int value) const {
    const int32_t at = m_program.GetUniformLocation(name).location;
    if (at != -1) glUniform1i(at, value);
  }
  void Float(const char* name, float value) const {
    const int32_t at = m_program.GetUniformLocation(name).location;
    if (at != -1) glUniform1f(at, value);
  }
  void IVec3(const char* name, const glm::ivec3& value) const {
    const int32_t at = m_program.GetUniformLocation(name).location;
    if (at != -1) glUniform3i(at, value.x, value.y, value.z);
  }
  void Vec3(const char* name, const glm::vec3& value) const {
    const int32_t at = m_program.GetUniformLocation(name).location;
    if (at != -1) glUniform3f(at, value.x, value.y, value.z);
  }
  void Mat4(const char* name, const glm::mat4& value) const {
    const int32_t at = m_program.GetUniformLocation(name).location;
    if (at != -1) glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(value));
  }

 private:
  // Held by reference, so this object must not outlive the program. The glUniform calls reach
  // whichever program is current, so this one has to be in use first.
  const NQ::Shader& m_program;
};

// Maps normalised volume coordinates into the ROI's unit cube.
glm::mat4 RoiInverseTransform(const NodeBox& roi) {
  const glm::mat4 translate = glm::translate(glm::mat4(1.0f), roi.min);
  const glm::mat4 scale = glm::scale(glm::mat4(1.0f), roi.max - roi.min);
  // Translate times scale takes the unit cube onto the ROI, and the inverse goes back: with x from
  // 0.25 to 0.75, x = 0.375 becomes (0.375 - 0.25) / 0.5 = 0.25. Each axis needs a non-zero
  // extent, or there is no inverse.
  return glm::inverse(translate * scale);
}

// Rounds up so that a partial last group still runs: 128 voxels give 32 groups, 130 give 33.
int MaskPassGroups(int extent) { return (extent + 3) / 4; }

}  // namespace

void MarchingCubes::PrepareMaskShader(Raster& raster, NQ::Shader* program, VolumeTexture& mask, const int32_t range[6],
                                      const NodeBox& roi, const NodeBox& node, const glm::ivec3& blockStart,
                                      int32_t channel, int32_t bytesPerChannel, bool splitById, bool cullOnly,
                                      bool useMask) {
  if (program == nullptr || !raster.Valid()) return;
  mask.Bind(kMaskPassMaskUnit);
  VolumeTexture output;
  if (splitById) {
    output.Upload(raster);
    glBindImageTexture(kMaskPassLabelImageUnit, output.GetTextureID(), 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R16);
  } else {
    output.UploadBytes(raster);
    glBindImageTexture(kMaskPassByteImageUnit, output.GetTextureID(), 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R8);
  }
  VolumeTexture input;
  input.Upload(raster);
  input.Bind(kMaskPassVoxelsUnit);
  program->Use();

  const glm::ivec3 size = raster.GetSize();
  const MaskPassUniforms uniforms(*program);
  uniforms.Mat4("u_roiITransform", RoiInverseTransform(roi));
  uniforms.IVec3("u_rasterSize", size);
  uniforms.IVec3("u_blockStart", blockStart);
  // Four bytes a voxel at two a channel make 2 channels; the max keeps a channel size of 0 from
  // dividing by zero.
  uniforms.Int("u_channelCount", static_cast<int>(raster.GetBytesPerVoxel()) / std::max(bytesPerChannel, 1));
  uniforms.Vec3("u_bbMin", node.min);
  uniforms.Vec3("u_bbMax", node.max);
  uniforms.IVec3("u_rangeMin", glm::ivec3(range[0], range[1], range[2]));
  uniforms.IVec3("u_rangeMax", glm::ivec3(range[3], range[4], range[5]));
  uniforms.Int("u_colormap", kMaskPassColormapUnit);
  uniforms.Int("u_mask", kMaskPassMaskUnit);
  uniforms.Int("u_voxels", kMaskPassVoxelsUnit);
  uniforms.Float("u_positiveMask", ConfigManager::GetBoolVariable("positiveMask") ? 1.0f : 0.0f);
  uniforms.Int("u_channel", channel);
  uniforms.Int("u_bpChn", bytesPerChannel);
  uniforms.Int("u_splitByID", splitById ? 1 : 0);
  uniforms.Int("u_cullOnly", cullOnly ? 1 : 0);
  uniforms.Float("u_maskType", useMask ? 1.0f : 0.0f);

  glDispatchCompute(MaskPassGroups(size.x), MaskPassGroups(size.y), MaskPassGroups(size.z));
  // The dispatch's image writes are not ordered before the readback by themselves; the texture
  // update bit makes glGetTextureImage see them.
  glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
  mask.Unbind();
  input.Unbind();

  // The split readback stores unsigned shorts, so a raster typed RHF must be retyped to match its
  // new contents.
  if (splitById && raster.GetDataType() == Raster::RHF) raster.SetDataType(Raster::R16);
  glGetTextureImage(output.GetTextureID(), 0, GL_RED, splitById ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE,
                    static_cast<GLsizei>(raster.GetLength()), raster.GetData());
}
