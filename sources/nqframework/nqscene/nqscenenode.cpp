/*
 * Links nodes into a transform tree where children are held by unique_ptr while parent and root
 * are plain back pointers. AddChild does the linking and renews root and dirty flag throughout the
 * moved subtree. World transforms are computed on demand by climbing the parents, and results
 * below the root are cached until MarkDirty.
 */
#include "nqframework/nqscene/nqscenenode.h"

#include <algorithm>

#include "nqframework/nqbase/nqlog.h"

namespace NQ {

SceneNode::SceneNode(const std::string& name, SceneNode* root)
    : m_localTransforms(1, glm::mat4(1.0f)), m_root(root), m_name(name) {}

SceneNode::SceneNode(const std::string& name, bool loadFlag)
    : m_localTransforms(1, glm::mat4(1.0f)), m_root(this), m_loadFlag(loadFlag), m_name(name) {}

SceneNode::~SceneNode() = default;

void SceneNode::AddChild(SceneNode* child) {
  for (const SceneNode* ancestor = this; ancestor != nullptr; ancestor = ancestor->m_parent) {
    // The walk starts at this node, so adding a node to itself is caught too. On refusal the
    // child's ownership stays as it was.
    if (ancestor == child) {
      LOG_ERROR("Scene node '%s' cannot become a child of itself or of its own subtree", child->m_name.c_str());
      return;
    }
  }
  std::unique_ptr<SceneNode> owned;
  if (child->m_parent != nullptr) {
    auto& siblings = child->m_parent->m_children;
    const auto found =
        std::find_if(siblings.begin(), siblings.end(), [&](const auto& sibling) { return sibling.get() == child; });
    // Released before the erase, which would otherwise delete the child with its slot. Adding a
    // node again to its own parent moves it to the end.
    owned.reset(found->release());
    siblings.erase(found);
  } else {
    // A child without a parent is taken over as it is, so no other smart pointer may still own it.
    owned.reset(child);
  }
  child->m_parent = this;
  child->SetRoot(m_root);
  child->MarkDirty();
  m_children.push_back(std::move(owned));
}

void SceneNode::SetRoot(SceneNode* root) {
  m_root = root;
  for (const auto& child : m_children) child->SetRoot(root);
}

SceneNode* SceneNode::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return m_children[static_cast<size_t>(index)].get();
}

SceneNode* SceneNode::FindByName(const std::string& name) {
  if (m_name == name) return this;
  for (const auto& child : m_children) {
    if (SceneNode* found = child->FindByName(name)) return found;
  }
  return nullptr;
}

// Does not stop at nodes already dirty: a root stays dirty for good, so stopping there would leave
// its descendants with stale transforms.
void SceneNode::MarkDirty() {
  m_dirty = true;
  for (const auto& child : m_children) child->MarkDirty();
}

const glm::mat4& SceneNode::GetWorldTransform() {
  if (!m_dirty) return m_worldTransform;
  // A root's dirty flag stays set: its world transform is always read
  // straight from its local one.
  static const glm::mat4 kIdentity(1.0f);
  const glm::mat4& local = m_localTransforms.empty() ? kIdentity : m_localTransforms.front();
  // The second test covers a node built for a tree but not yet attached, which has a root but no
  // parent.
  if (m_root == this || m_parent == nullptr) return local;
  // With a parent translated by (1, 0, 0) and a local translation of (0, 2, 0), the result is
  // translated by (1, 2, 0).
  m_worldTransform = m_parent->GetWorldTransform() * local;
  m_dirty = false;
  return m_worldTransform;
}

void SceneNode::SetLoadFlag(bool loadFlag) {
  m_loadFlag = loadFlag;
  if (!loadFlag) return;
  for (const auto& child : m_children) child->SetLoadFlag(true);
}

void SceneNode::UploadMeshes(bool recursive) {
  for (RenderProxy& proxy : m_renderProxies) proxy.UploadMesh(m_loadFlag);
  if (!recursive) return;
  for (const auto& child : m_children) child->UploadMeshes(true);
}

}  // namespace NQ
