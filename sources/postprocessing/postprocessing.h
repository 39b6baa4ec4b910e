#pragma once
// PostProcessing: the full-screen passes drawn over the finished desktop
// view. It holds an ordered list of passes (program and effect), an on/off
// switch per effect and the screen quad; fast approximate anti-aliasing
// (FXAA, effect 1) is the one effect, switched by the bool setting "FXAA",
// read every frame.
//
// The application owns one: Init at start-up, DrawFrame (below) every
// frame after the GUI, Release at shutdown.
//
// Thread: render thread only, with the GL context current.
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>

namespace NQ {
class FBO;
class GeneratedMesh;
class Shader;
}  // namespace NQ

class PostProcessing {
 public:
  static constexpr int kFXAA = 1;
  // Shader files below the shader root.
  static constexpr const char* kFXAAFragmentShader = "FxaaFilter.fs";
  static constexpr const char* kFXAAVertexShader = "FxaaFilter.vs";
  // Settings read (see ReadFXAASetting).
  static constexpr const char* kFXAASetting = "FXAA";

  PostProcessing();
  ~PostProcessing();
  PostProcessing(PostProcessing&&) noexcept;
  PostProcessing& operator=(PostProcessing&&) noexcept;

  // Gets the FXAA program from the shader manager, appends its pass and
  // builds a new screen quad (replacing an earlier one; a second call
  // appends a second pass).
  void Init();
  // The FXAA switch from the settings.
  void UpdateFromConfig();
  bool IsAnyEnabled() const;
  void SetEnabled(int effect, bool enabled) { m_enabled[effect] = enabled; }
  // Size in pixels of the texture the passes read (bound to unit 0).
  void SetTextureSize(const glm::vec2& size) { m_textureSize = size; }
  // Draws every enabled pass into the bound framebuffer, reading the
  // texture on unit 0; leaves the depth write mask as it found it. A pass
  // whose program did not build is skipped.
  void Draw();
  // Drops the quad, the switches and the passes.
  void Release();

  // One frame: UpdateFromConfig; when a pass is on, copies the colour of
  // the bound draw framebuffer (width x height) into `copy` with linear
  // filtering, binds the copy's colour texture to unit 0 and draws the
  // passes back into the framebuffer that was bound.
  void DrawFrame(NQ::FBO& copy, int width, int height);

 private:
  void SetFXAAUniforms(NQ::Shader& program) const;

  struct Pass {
    NQ::Shader* program;
    int effect;
  };
  std::vector<Pass> m_passes;
  // operator[] on a missing effect inserts it switched off.
  std::unordered_map<int, bool> m_enabled;
  std::unique_ptr<NQ::GeneratedMesh> m_quad;
  glm::vec2 m_textureSize{0.0f};
};
