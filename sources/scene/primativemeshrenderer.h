#pragma once
// PrimativeMeshRenderer: draws any number of coloured marker spheres
// (exercise targets, flip-menu and virtual-display indicators) in one
// instanced draw per view. Callers queue spheres while they update or
// draw; the frame clears the queue before anything is queued and each eye
// draws it.
//
// The sphere is the "Sphere" node of "models/FlipMenu/Sphere.bdae". A
// model that cannot be loaded, or lacks the node, is logged once and
// leaves the renderer drawing nothing.
//
// Core owns one. Thread: render thread, GL context current.
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

class Core;
namespace NQ {
class Camera;
class IMaterialFactory;
class RenderProxy;
class RenderQueue;
class SceneNode;
class Shader;
}  // namespace NQ

class PrimativeMeshRenderer {
 public:
  static constexpr const char* kModelFile = "models/FlipMenu/Sphere.bdae";

  // Loads the model with Core's material factory and draws with Core's
  // camera.
  explicit PrimativeMeshRenderer(Core* core);
  PrimativeMeshRenderer(NQ::IMaterialFactory* materials, const NQ::Camera* camera,
                        const char* modelFile = kModelFile);
  ~PrimativeMeshRenderer();
  PrimativeMeshRenderer(const PrimativeMeshRenderer&) = delete;
  PrimativeMeshRenderer& operator=(const PrimativeMeshRenderer&) = delete;

  // `transform` places the model's unit sphere; `colour` is sRGB RGBA in
  // 0..1 (drawn blended).
  void AddSphere(const glm::mat4& transform, const glm::vec4& colour);
  void Clear();
  // The queued spheres, through `queue`, which must hold nothing else (it
  // is drawn with the spheres' instanced program) and is left empty.
  void Draw(NQ::RenderQueue& queue);

  bool IsLoaded() const { return m_proxy != nullptr; }
  size_t GetSphereCount() const { return m_transforms.size(); }

 private:
  const NQ::Camera* m_camera;
  std::unique_ptr<NQ::SceneNode> m_root;
  NQ::SceneNode* m_sphere = nullptr;
  // The sphere's proxy; holds the queued colours, linearised.
  NQ::RenderProxy* m_proxy = nullptr;
  NQ::Shader* m_shader = nullptr;
  std::vector<glm::mat4> m_transforms;
  // Filled each Draw; the mesh reads it while it uploads.
  std::vector<glm::mat4> m_instanceMatrices;
  std::vector<glm::vec4> m_instanceColours;
};
