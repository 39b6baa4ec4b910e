// Slices through the volume and the three orthogonal patches.
#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <set>

#include <glm/matrix.hpp>

#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/streaming/viewfrustum.h"
#include "foundation/voxels/rendering/shaderuniforms.h"
#include "geometryrenderer/dataslicerenderer.h"
#include "misc/finiteposition.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqshader/nqshader.h"

using ShaderUniforms::Set;

namespace {

constexpr int kImageSide = 512;
// Half the slab a patch shows, as a share of the patch size.
constexpr float kSlabHalfThickness = 0.01f;
constexpr int kSliceDepthUnit = 4;
constexpr const char* kColorOption = "COLORRGB";

// The patch orientations before the patch set's own rotation: identity,
// +90 degrees about z, +90 degrees about x (columns).
const std::array<glm::mat4, 3> kPatchFrames = {
    glm::mat4(1.0f),
    glm::mat4(glm::vec4(0, 1, 0, 0), glm::vec4(-1, 0, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 1)),
    glm::mat4(glm::vec4(1, 0, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, -1, 0, 0), glm::vec4(0, 0, 0, 1)),
};

float FloatSliderValue(const RenderSchemes::Render& render, const char* name, float fallback) {
  const FloatSlider* slider = render.FindFloatSlider(name);
  return slider != nullptr ? slider->GetValue() : fallback;
}

glm::vec2 Vec2SliderValue(const RenderSchemes::Render& render, const char* name, const glm::vec2& fallback) {
  const Vec2Slider* slider = render.GetVec2Slider(name);
  return slider != nullptr ? slider->GetValue() : fallback;
}

glm::vec4 Vec4SliderValue(const RenderSchemes::Render& render, const char* name, const glm::vec4& fallback) {
  const Vec4Slider* slider = render.GetVec4Slider(name);
  return slider != nullptr ? slider->GetValue() : fallback;
}

// The uniforms of the slice program that come from the volume render `r`.
// A slider the render lacks leaves the slice unaffected by it.
void SetColourSliceUniforms(const NQ::Shader& program, const RenderSchemes::Render& r, bool applyBrightness) {
  glm::vec4 intensity(1.0f);
  if (applyBrightness) {
    const Vec3Slider* rgb = r.GetVec3Slider("Brightness");
    intensity = glm::vec4(rgb != nullptr ? rgb->GetValue() : glm::vec3(1.0f),
                          FloatSliderValue(r, "Brightness  Ch. 4", 1.0f));
  }
  Set(program, "u_intensity_rgba", intensity);
  Set(program, "u_channelContrasts", Vec4SliderValue(r, "Contrast", glm::vec4(1.0f)));
  Set(program, "u_channelThresholdsLow", Vec4SliderValue(r, "RGBA Threshold Low", glm::vec4(0.0f)));
  Set(program, "u_channelThresholdsHigh", Vec4SliderValue(r, "RGBA Threshold High", glm::vec4(1.0f)));
  Set(program, "u_channelWindowsLow", Vec4SliderValue(r, "RGBA Window Low", glm::vec4(0.0f)));
  Set(program, "u_channelWindowsHigh", Vec4SliderValue(r, "RGBA Window High", glm::vec4(1.0f)));
}

// A patch set with a size above 0 and a centre and orientation of finite
// numbers.
bool IsPlacedPatch(const glm::vec3& centre, const glm::mat4& orientation, float size) {
  if (!(size > 0.0f) || !std::isfinite(size) || !AreCoordinatesFinite(centre)) return false;
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row)
      if (!std::isfinite(orientation[column][row])) return false;
  return true;
}

}  // namespace

void OctreeDriver::EnableOrthogonalPatches(bool enable) {
  m_orthogonalPatches = enable;
  m_patchSize = 0.0f;
}

void OctreeDriver::SetOrthogonalPatches(const glm::vec3& centre, const glm::mat4& orientation, float size) {
  m_patchCentre = centre;
  m_patchOrientation = orientation;
  m_patchSize = size;
}

NQ::FBO* OctreeDriver::GetPatchTarget(int patch) const {
  return patch >= 0 && patch < 3 ? m_patchTargets[static_cast<size_t>(patch)].get() : nullptr;
}

void OctreeDriver::SetSliceUniforms(NQ::Shader& program, bool applyBrightness) {
  const RenderSchemes::Render& r = *m_schemes->GetCurrentRender();
  program.Use();
  if (r.IsOptionEnabled(kColorOption)) {
    SetColourSliceUniforms(program, r, applyBrightness);
  } else {
    ShaderUniforms::SetUnsigned(program, "u_useZMap", r.IsOptionEnabled("ZMAP") ? 1u : 0u);
  }
  Set(program, "u_contrast", FloatSliderValue(r, "Contrast", 1.0f));
  Set(program, "u_intensity", applyBrightness ? FloatSliderValue(r, "Brightness", 1.0f) : 1.0f);
  Set(program, "u_select", Vec2SliderValue(r, "Window", glm::vec2(0.0f, 1.0f)));
  Set(program, "u_threshold", Vec2SliderValue(r, "Threshold", glm::vec2(0.0f, 1.0f)));
}

NQ::FBO* OctreeDriver::RenderSlice(const glm::mat4& view, const glm::mat4& projection, bool applyBrightness) {
  if (m_renderer == nullptr) return nullptr;
  RenderSchemes::Render* current = m_schemes != nullptr ? m_schemes->GetCurrentRender() : nullptr;
  RenderSchemes::Render* slice = m_schemes != nullptr ? m_schemes->GetSliceRender() : nullptr;
  // The colour target still holds the last volume drawing: no image rather
  // than that one.
  if (current == nullptr || slice == nullptr || slice->GetShader() == nullptr) return nullptr;
  m_renderer->SetVolumeBlendMode(0);
  // The slice is coloured with the palette even when no volume was drawn
  // this frame.
  m_schemes->ApplyCurrentPalette();
  NQ::Camera camera;
  camera.SetProjectionMatrix(projection);
  camera.SetViewMatrix(view);
  const bool foveated = m_renderer->GetFoveated();
  m_renderer->SetFoveated(false);
  slice->EnableOption(kColorOption, current->IsOptionEnabled(kColorOption), false);
  NQ::Shader& program = *slice->GetShader();
  SetSliceUniforms(program, applyBrightness);
  m_renderer->BeginOffscreenRender(glm::ivec2(kImageSide));
  ClearDrawList();
  const glm::vec3 head = m_useFakeHeadPosition ? m_fakeHeadPosition : m_renderHead;
  m_drawHeadModel = glm::vec3(m_placement.inverseModel * glm::vec4(head, 1.0f));
  if (m_resolutionMode != 0) {
    std::set<int64_t> ids;
    CollectFixedLevelDrawList(0, m_rootBox, ids);
  } else {
    CollectDrawList(0, m_rootBox);
  }
  const OctreeBox& volume = m_placement.box;
  const glm::vec3 size = glm::max(volume.max - volume.min, glm::vec3(1e-20f));
  // The blocks are culled against the slab, not the head's view of the last
  // update or draw: a patch held beside the user or behind them still cuts
  // through the volume.
  const ViewFrustum headFrustum = m_frustum;
  m_frustum = ViewFrustum::FromMatrix(projection * view * m_placement.model);
  for (const DrawListEntry& entry : GetDrawList()) {
    program.Use();
    Set(program, "u_bbMin", (entry.box.min - volume.min) / size);
    Set(program, "u_bbMax", (entry.box.max - volume.min) / size);
    DrawBlock(camera, entry.node, entry, &program);
  }
  m_frustum = headFrustum;
  m_renderer->EndOffscreenRender();
  glActiveTexture(GL_TEXTURE0 + kSliceDepthUnit);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  m_renderer->SetFoveated(foveated);
  return m_renderer->GetColorTarget();
}

// A patch of size 0 or placed at no point (a value that is not a number)
// has no frame to render through, and a driver without its renderer (no
// volume yet) or slice render nothing to render: all are skipped.
void OctreeDriver::RenderOrthogonalPatches(DataSliceRenderer* slices) {
  if (!m_orthogonalPatches || slices == nullptr || !IsPlacedPatch(m_patchCentre, m_patchOrientation, m_patchSize) ||
      m_renderer == nullptr) {
    return;
  }
  GLint drawBinding = 0;
  GLint readBinding = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
  const glm::mat4& w = m_placement.model;
  auto toWorld = [&w](const glm::vec3& point) { return glm::vec3(w * glm::vec4(point, 1.0f)); };
  const glm::vec3 c = m_patchCentre;
  const float s = m_patchSize;
  for (size_t k = 0; k < kPatchFrames.size(); ++k) {
    const glm::mat4 o = m_patchOrientation * kPatchFrames[k];
    const glm::vec3 a(o[0]), n(o[1]), b(o[2]);
    const glm::vec3 centre = toWorld(c);
    const glm::mat4 frame(glm::vec4(toWorld(c + s * a / 2.0f) - centre, 0.0f),
                          glm::vec4(toWorld(c - s * b / 2.0f) - centre, 0.0f),
                          glm::vec4(toWorld(c + kSlabHalfThickness * s * n) - centre, 0.0f),
                          glm::vec4(centre, 1.0f));
    // With the brightness: the data slice renderer shows the image as it is.
    NQ::FBO* image = RenderSlice(glm::inverse(frame), glm::mat4(1.0f), true);
    if (image == nullptr) continue;
    for (const glm::vec3& corner : {c + s * (-a / 2.0f + b / 2.0f), c + s * (a / 2.0f + b / 2.0f),
                                    c + s * (-a / 2.0f - b / 2.0f)})
      slices->AddVertex(toWorld(corner), 0.0f, glm::ivec4(0));
    std::unique_ptr<NQ::FBO>& target = m_patchTargets[k];
    if (target == nullptr) {
      target = std::make_unique<NQ::FBO>();
      target->Init(kImageSide, kImageSide, false, true, true, false);
    }
    image->BindRead();
    target->BindDraw();
    glBlitFramebuffer(0, 0, kImageSide, kImageSide, 0, 0, kImageSide, kImageSide, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    slices->SetSliceTexture(target->GetColorTexture());
    slices->EndSlices();
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
}
