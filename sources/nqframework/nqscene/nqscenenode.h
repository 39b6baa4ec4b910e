#pragma once
// NQ::SceneNode: a node of a transform tree holding render proxies. Each
// node has local transforms (entry 0 is its own; further entries are
// instance transforms that instanced renderers read) and caches its world
// transform, recomputed lazily after MarkDirty. The render queue skips
// invisible children.
//
// Ownership: a node owns its children (deleting the root deletes the
// tree); the root belongs to whoever loaded or built it. AddChild moves a
// node between parents, taking ownership.
//
// Thread: render thread only.
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "nqframework/nqscene/nqrenderproxy.h"

namespace NQ {

class SceneNode {
 public:
  // A node to go under a parent of the tree whose root is `root`.
  SceneNode(const std::string& name, SceneNode* root);
  // A root (its own root).
  SceneNode(const std::string& name, bool loadFlag);
  ~SceneNode();
  SceneNode(const SceneNode&) = delete;
  SceneNode& operator=(const SceneNode&) = delete;

  // A node cannot become a child of itself or of its own subtree (refused
  // with an error). Takes `child` from its previous parent (if any), appends it, makes this
  // node's root the root of the child's whole subtree and marks the
  // subtree dirty, so its world transforms follow the new parent.
  void AddChild(SceneNode* child);
  // Null outside 0..count - 1.
  SceneNode* GetChild(int index) const;
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  SceneNode* GetParent() const { return m_parent; }
  SceneNode* GetRoot() const { return m_root; }

  // Depth-first, pre-order, this node first; null when none matches.
  SceneNode* FindByName(const std::string& name);
  // Marks this node and every descendant; call after changing a local
  // transform.
  void MarkDirty();
  // Parent's world transform x local transform 0; a root's is its local
  // transform 0.
  const glm::mat4& GetWorldTransform();
  // True goes to every descendant, false to this node only.
  void SetLoadFlag(bool loadFlag);
  bool GetLoadFlag() const { return m_loadFlag; }
  // Every proxy uploads its mesh with the node's load flag.
  void UploadMeshes(bool recursive);

  const std::string& GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }
  bool IsDirty() const { return m_dirty; }

  std::vector<glm::mat4> m_localTransforms;
  bool m_visible = true;
  std::vector<RenderProxy> m_renderProxies;

 private:
  void SetRoot(SceneNode* root);

  SceneNode* m_root;
  SceneNode* m_parent = nullptr;
  std::vector<std::unique_ptr<SceneNode>> m_children;
  glm::mat4 m_worldTransform{1.0f};
  bool m_dirty = true;
  bool m_loadFlag = false;
  std::string m_name;
};

}  // namespace NQ
