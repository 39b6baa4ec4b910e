/*
 * Keeps one uploaded tree per path and load flag and answers requests with deep copies of its
 * nodes. Instance gets the kept tree from Original, which loads and uploads on a miss, and Copy
 * then rebuilds it node by node. Kept trees leave Original only as const, so posing a copy leaves
 * them as they were.
 */
#include "nqframework/nqscene/nqscenecache.h"

#include "nqframework/nqscene/nqscene.h"
#include "nqframework/nqscene/nqscenenode.h"

namespace NQ {

namespace {

// The world transform is left out: a new node starts dirty and computes its own on first read.
void CopyNodeState(const SceneNode& from, SceneNode& to) {
  to.m_localTransforms = from.m_localTransforms;
  to.m_visible = from.m_visible;
  to.m_renderProxies = from.m_renderProxies;
}

// Copies the children of `from` under `to`, whose tree has root `root`.
void CopyChildren(const SceneNode& from, SceneNode& to, SceneNode* root) {
  for (int index = 0; index < from.GetChildCount(); ++index) {
    const SceneNode& child = *from.GetChild(index);
    auto* copy = new SceneNode(child.GetName(), root);
    // Before the children exist, so the flag stays this node's own.
    copy->SetLoadFlag(child.GetLoadFlag());
    // Attached while still childless, so AddChild's root and dirty passes visit one node, not a
    // whole subtree.
    to.AddChild(copy);
    CopyNodeState(child, *copy);
    CopyChildren(child, *copy, root);
  }
}

}  // namespace

SceneCache::SceneCache(IMaterialFactory* factory) : m_factory(factory) {}

SceneCache::~SceneCache() = default;

std::unique_ptr<SceneNode> SceneCache::Copy(const SceneNode& tree) {
  auto copy = std::make_unique<SceneNode>(tree.GetName(), tree.GetLoadFlag());
  CopyNodeState(tree, *copy);
  CopyChildren(tree, *copy, copy.get());
  return copy;
}

std::unique_ptr<SceneNode> SceneCache::Instance(const std::string& path, bool loadFlag) {
  const SceneNode* const original = Original(path, loadFlag);
  return original != nullptr ? Copy(*original) : nullptr;
}

const SceneNode* SceneCache::Original(const std::string& path, bool loadFlag) {
  // One path requested with both flag values is loaded twice and kept as two trees.
  const auto key = std::make_pair(path, loadFlag);
  const auto found = m_trees.find(key);
  if (found != m_trees.end()) return found->second.get();
  Scene loader;
  loader.SetMaterialFactory(m_factory);
  // An empty path skips the loader and is stored as null, like a failed load.
  std::unique_ptr<SceneNode> tree(path.empty() ? nullptr : loader.Load(path, loadFlag));
  if (tree) tree->UploadMeshes(true);
  return m_trees.emplace(key, std::move(tree)).first->second.get();
}

}  // namespace NQ
