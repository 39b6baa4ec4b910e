/*
 * Flattens scene-node trees into a list of proxy copies and draws that list with one camera.
 * AddNode walks the tree depth first, stamping each copy with its node's world transform; the draw
 * calls compute view-projection and eye once and give each proxy the queue's time.
 */
#include "nqframework/nqscene/nqrenderqueue.h"

#include <algorithm>

#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqbase/nqclock.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqshader/nqshader.h"

namespace NQ {

namespace {

double NowSeconds() { return static_cast<double>(GetTimeMilliseconds()) * 0.001; }

glm::mat4 ViewProjection(const Camera& camera) { return camera.GetProjectionMatrix() * camera.GetViewMatrix(); }

// The fourth column of the inverse view matrix is the camera's position in the world.
glm::vec3 Eye(const Camera& camera) { return glm::vec3(camera.GetInverseViewMatrix()[3]); }

}  // namespace

RenderQueue::RenderQueue() : m_lastClock(NowSeconds()) {}

RenderQueue& RenderQueue::AddNode(SceneNode& node) {
  const glm::mat4& world = node.GetWorldTransform();
  // At least one matrix. A node with three local transforms gives its copies three equal matrices,
  // and RenderProxy::Draw then leaves the mesh's instance data alone.
  const size_t matrices = std::max<size_t>(node.m_localTransforms.size(), 1);
  for (const RenderProxy& proxy : node.m_renderProxies) {
    m_proxies.push_back(proxy);
    m_proxies.back().SetWorldMatrix(world);
    for (size_t i = 1; i < matrices; ++i) m_proxies.back().SetWorldMatrix(world, i);
  }
  // A hidden node passed in still shows its own proxies (callers hide a
  // group's parts, not the group), never its subtree.
  if (!node.m_visible) return *this;
  for (int i = 0; i < node.GetChildCount(); ++i) {
    SceneNode* child = node.GetChild(i);
    if (child->m_visible) AddNode(*child);
  }
  return *this;
}

void RenderQueue::Draw(const Camera& camera) {
  const glm::mat4 viewProjection = ViewProjection(camera);
  const glm::vec3 eye = Eye(camera);
  for (RenderProxy& proxy : m_proxies) {
    proxy.SetTime(m_time);
    proxy.Draw(viewProjection, eye);
  }
  m_proxies.clear();
}

void RenderQueue::DrawWithShader(const Camera& camera, Shader* shader, bool clear) {
  const glm::mat4 viewProjection = ViewProjection(camera);
  const glm::vec3 eye = Eye(camera);
  // Must come before the loop, since the proxies set uniforms on the current program.
  if (shader != nullptr && !m_proxies.empty()) shader->Use();
  for (RenderProxy& proxy : m_proxies) {
    proxy.SetTime(m_time);
    proxy.DrawWithShader(shader, viewProjection, eye);
  }
  if (clear) m_proxies.clear();
}

void RenderQueue::UpdateTime() {
  const double now = NowSeconds();
  // Subtracted in double and narrowed afterwards, so a large clock value does not swallow a small
  // step: 5.000 to 5.016 adds 0.016.
  m_time += static_cast<float>(now - m_lastClock);
  m_lastClock = now;
}

}  // namespace NQ
