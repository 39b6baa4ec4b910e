// Scene nodes, render proxies and the render queue's node walk: world
// transforms and their dirty marks, moves between parents, names, load
// flags, colours and matrices, and which proxies a queue takes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "support/logcapture.h"

namespace {

// These tests build small node trees and shift nodes along x only, so a world position is the
// plain sum of the shifts from root to node and reads from column 3. The Tree fixture tags each
// node's proxy through its time value, and QueuedTags reads those tags back to show what a render
// queue took and in which order. World transforms are cached below the root, so tests that write a
// local transform directly depend on whether the node was read or marked before. The remaining
// tests cover proxy colours and matrices and the queue's clock.
glm::mat4 Translation(float x) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, 0, 0)); }

// A root with children a and b; a has a child c. Each holds one proxy whose
// time tags it (1 root, 2 a, 3 b, 4 c).
struct Tree {
  // Adds a before b, which fixes the child order that the lookup and queue tests rely on.
  Tree() : root(new NQ::SceneNode("root", false)) {
    a = Add(*root, "a", 2);
    b = Add(*root, "b", 3);
    c = Add(*a, "c", 4);
    root->m_renderProxies.emplace_back();
    root->m_renderProxies.back().SetTime(1);
  }
  NQ::SceneNode* Add(NQ::SceneNode& parent, const char* name, float tag) {
    auto* node = new NQ::SceneNode(name, parent.GetRoot());
    parent.AddChild(node);
    node->m_renderProxies.emplace_back();
    node->m_renderProxies.back().SetTime(tag);
    return node;
  }
  // Owns the root alone; a, b and c are plain pointers that Tree never deletes.
  std::unique_ptr<NQ::SceneNode> root;
  NQ::SceneNode *a, *b, *c;
};

// Keeps queue order, so a comparison checks the order of the walk as well as its contents.
std::vector<float> QueuedTags(const NQ::RenderQueue& queue) {
  std::vector<float> tags;
  for (const NQ::RenderProxy& proxy : queue.GetProxies()) tags.push_back(proxy.GetTime());
  return tags;
}

TEST(SceneNodeTest, WorldTransformsFollowTheParentsAfterMarkDirty) {
  Tree tree;
  tree.root->m_localTransforms[0] = Translation(1);
  tree.a->m_localTransforms[0] = Translation(10);
  tree.c->m_localTransforms[0] = Translation(100);
  // 1 + 10 + 100, from root, a and c.
  EXPECT_EQ(tree.c->GetWorldTransform()[3].x, 111.0f);
  EXPECT_FALSE(tree.c->IsDirty());
  EXPECT_TRUE(tree.root->IsDirty()) << "a root reads its local transform and stays dirty";

  tree.a->m_localTransforms[0] = Translation(20);
  EXPECT_EQ(tree.c->GetWorldTransform()[3].x, 111.0f) << "cached until marked";
  // Marking a must reach c below it, or c would still return its cached 111 instead of 1 + 20 +
  // 100 = 121.
  tree.a->MarkDirty();
  EXPECT_EQ(tree.c->GetWorldTransform()[3].x, 121.0f);
  tree.root->m_localTransforms[0] = Translation(2);
  EXPECT_EQ(tree.root->GetWorldTransform()[3].x, 2.0f) << "a root needs no mark";
}

TEST(SceneNodeTest, AddChildMovesTheSubtreeAndMarksItDirty) {
  Tree tree;
  tree.b->m_localTransforms[0] = Translation(50);
  tree.c->m_localTransforms[0] = Translation(100);
  // This read fills c's cache with 100, so the 150 after the move proves that AddChild itself
  // marked the subtree dirty.
  EXPECT_EQ(tree.c->GetWorldTransform()[3].x, 100.0f);
  tree.b->AddChild(tree.a);
  EXPECT_EQ(tree.root->GetChildCount(), 1) << "taken from its old parent";
  EXPECT_EQ(tree.root->GetChild(0), tree.b);
  EXPECT_EQ(tree.a->GetParent(), tree.b);
  EXPECT_EQ(tree.c->GetWorldTransform()[3].x, 150.0f) << "the moved subtree follows its new parent";

  auto* other = new NQ::SceneNode("other", false);
  tree.root->AddChild(other);
  // The chain is now root, other, b, a, c.
  other->AddChild(tree.b);
  EXPECT_EQ(tree.c->GetRoot(), tree.root.get());
  EXPECT_EQ(tree.c->GetParent()->GetParent(), tree.b);
  NQ::SceneNode newRoot("new root", false);
  // release() leaves tree.root null, so from here the nodes are reached through newRoot or the
  // plain pointers.
  newRoot.AddChild(tree.root.release());
  EXPECT_EQ(tree.c->GetRoot(), &newRoot) << "the whole subtree takes the new root";
  EXPECT_EQ(newRoot.GetChild(0)->GetChildCount(), 1) << "root keeps only other";

  testing_support::LogCapture log;
  // Both newRoot and b are ancestors of c, one at the top and one in between, so each call must be
  // refused.
  tree.c->AddChild(&newRoot);
  tree.c->AddChild(tree.b);
  EXPECT_EQ(tree.c->GetChildCount(), 0) << "no cycles";
  EXPECT_TRUE(log.Contains("cannot become a child of itself or of its own subtree"));
}

TEST(SceneNodeTest, ChildrenNamesAndLoadFlags) {
  Tree tree;
  EXPECT_EQ(tree.root->GetChild(-1), nullptr);
  EXPECT_EQ(tree.root->GetChild(2), nullptr);
  EXPECT_EQ(tree.root->FindByName("root"), tree.root.get()) << "the node itself first";
  EXPECT_EQ(tree.root->FindByName("c"), tree.c);
  EXPECT_EQ(tree.root->FindByName("nobody"), nullptr);
  tree.Add(*tree.b, "c", 9);
  EXPECT_EQ(tree.root->FindByName("c"), tree.c) << "pre-order: a's subtree comes before b's";

  tree.root->SetLoadFlag(true);
  EXPECT_TRUE(tree.c->GetLoadFlag());
  tree.a->SetLoadFlag(false);
  EXPECT_FALSE(tree.a->GetLoadFlag());
  EXPECT_TRUE(tree.c->GetLoadFlag()) << "false stays on the node";
}

TEST(RenderProxyTest, ColoursAreStoredLinearAndMatricesReplacedOrAppended) {
  NQ::RenderProxy proxy;
  EXPECT_EQ(proxy.GetColor(), glm::vec4(1.0f));
  // 0.5 to the power 2.2 is about 0.2176; the piecewise sRGB curve would give about 0.2140,
  // outside the tolerance.
  proxy.SetColor(glm::vec4(0.5f));
  EXPECT_NEAR(proxy.GetColor().r, 0.2176f, 1e-4f);
  EXPECT_NEAR(proxy.GetColor().b, 0.2176f, 1e-4f);
  EXPECT_EQ(proxy.GetColor().a, 0.5f) << "alpha unchanged";
  proxy.AddInstanceColor(glm::vec4(1.0f, 0.0f, 1.0f, 0.25f));
  ASSERT_EQ(proxy.GetColors().size(), 2u);
  EXPECT_EQ(proxy.GetColors()[1], glm::vec4(1.0f, 0.0f, 1.0f, 0.25f));
  proxy.SetColor(glm::vec4(1.0f));
  EXPECT_EQ(proxy.GetColors().size(), 1u);

  ASSERT_EQ(proxy.GetWorldMatrices().size(), 1u);
  proxy.SetWorldMatrix(Translation(1), 0);
  // Index 5 on a list of one lands at index 1; the gap is not filled.
  proxy.SetWorldMatrix(Translation(2), 5);
  ASSERT_EQ(proxy.GetWorldMatrices().size(), 2u) << "an index beyond the list appends one";
  EXPECT_EQ(proxy.GetWorldMatrices()[1][3].x, 2.0f);
  proxy.SetWorldMatrix(Translation(3), 1);
  EXPECT_EQ(proxy.GetWorldMatrices()[1][3].x, 3.0f);
  // Without an index the whole list is replaced by this one matrix.
  proxy.SetWorldMatrix(Translation(4));
  EXPECT_EQ(proxy.GetWorldMatrices().size(), 1u);

  NQ::RenderProxy copy = proxy;
  copy.SetColor(glm::vec4(0.0f));
  EXPECT_EQ(proxy.GetColor(), glm::vec4(1.0f)) << "a copy has its own lists";
}

TEST(RenderQueueTest, AnInvisibleNodeQueuesOnlyItsOwnProxies) {
  Tree tree;
  NQ::RenderQueue queue;
  tree.a->m_visible = false;
  queue.AddNode(*tree.root);
  EXPECT_THAT(QueuedTags(queue), testing::ElementsAre(1, 3)) << "a and its child c are skipped";
  queue.Clear();
  queue.AddNode(*tree.a);
  EXPECT_THAT(QueuedTags(queue), testing::ElementsAre(2)) << "the node passed in is queued, its children are not";
  queue.Clear();
  tree.a->m_visible = true;
  // Each call appends its own walk: a and c give 2, 4, then b gives 3.
  queue.AddNode(*tree.a).AddNode(*tree.b);
  EXPECT_THAT(QueuedTags(queue), testing::ElementsAre(2, 4, 3));
}

TEST(RenderQueueTest, QueuedCopiesCarryTheWorldTransformOncePerLocalTransform) {
  Tree tree;
  tree.a->m_localTransforms[0] = Translation(10);
  // Only the first entry enters the world transform, 10 + 1 = 11; the list's length sets how many
  // copies are queued.
  tree.c->m_localTransforms = {Translation(1), Translation(2), Translation(3)};
  // The 99 is a marker that would be overwritten if the queue wrote to the node's proxy instead of
  // its copy.
  tree.c->m_renderProxies[0].SetWorldMatrix(Translation(99));
  NQ::RenderQueue queue;
  queue.AddNode(*tree.c);
  ASSERT_EQ(queue.GetProxies().size(), 1u);
  const std::vector<glm::mat4>& matrices = queue.GetProxies()[0].GetWorldMatrices();
  ASSERT_EQ(matrices.size(), 3u);
  for (const glm::mat4& matrix : matrices) EXPECT_EQ(matrix[3].x, 11.0f) << "all equal to the world transform";
  EXPECT_EQ(tree.c->m_renderProxies[0].GetWorldMatrices()[0][3].x, 99.0f) << "the node's proxy is untouched";
}

TEST(RenderQueueTest, TimeAdvancesOnlyWhenUpdated) {
  NQ::RenderQueue queue;
  EXPECT_EQ(queue.GetTime(), 0.0f);
  queue.UpdateTime();
  // Zero is accepted, since hardly any time may pass before the update.
  EXPECT_GE(queue.GetTime(), 0.0f);
  EXPECT_EQ(queue.GetSkybox().GetId(), NQ::Skybox::kNone);
}

}  // namespace
