#pragma once
// NQ::RenderQueue: copies of the render proxies of scene-node trees,
// drawn in the order they were added with one camera, then dropped. There
// is no sorting and no pass logic: callers add and draw once per group.
// The application's queue also owns the sky box, drawn first in a frame.
//
// Proxies drawn take the queue's time as u_time; owners whose proxies
// animate call UpdateTime once per frame.
//
// Thread: render thread only, with the GL context current for the draws.
#include <vector>

#include "nqframework/nqscene/nqrenderproxy.h"
#include "nqframework/nqscene/nqskybox.h"

namespace NQ {

class Camera;
class SceneNode;
class Shader;

class RenderQueue {
 public:
  RenderQueue();

  // Queues the node's proxies and those of its visible descendants; an
  // invisible node passed in queues only its own proxies. Each copy carries
  // the node's world transform once per local transform.
  RenderQueue& AddNode(SceneNode& node);
  // Draws every queued proxy with its material, then empties the queue.
  void Draw(const Camera& camera);
  // Makes `shader` current and draws every queued proxy with it; empties the queue only when
  // `clear` is true.
  void DrawWithShader(const Camera& camera, Shader* shader, bool clear);
  void Clear() { m_proxies.clear(); }
  // Advances the time by the clock since the last call (or construction).
  void UpdateTime();

  void LoadSkybox(bool createResources, int id) { m_skybox.Load(createResources, id); }
  void DrawSkybox(const Camera& camera, int id) { m_skybox.Draw(camera, id); }

  const std::vector<RenderProxy>& GetProxies() const { return m_proxies; }
  float GetTime() const { return m_time; }
  const Skybox& GetSkybox() const { return m_skybox; }

 private:
  std::vector<RenderProxy> m_proxies;
  float m_time = 0.0f;
  double m_lastClock;
  Skybox m_skybox;
};

}  // namespace NQ
