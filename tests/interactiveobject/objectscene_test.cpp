// The object registry: the closest-object rule, removal and pruning.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"

namespace {

// The default radius of 10 makes a point near the origin a hit from there, so that distance and
// priority alone decide the lookup. A test about misses passes a small radius.
std::shared_ptr<InteractivePoint> PointAt(float x, int priority = 0, float radius = 10.0f) {
  auto point = std::make_shared<InteractivePoint>();
  point->SetTransform(glm::mat4(1.0f), glm::vec3(x, 0, 0));
  point->SetRadius(radius);
  point->m_priority = priority;
  return point;
}

TEST(ObjectSceneTest, EmptySceneFindsNothing) {
  ObjectScene scene;
  EXPECT_EQ(scene.GetClosestObject(glm::vec3(0.0f), 1.0f), nullptr);
  EXPECT_FALSE(scene.RemoveObject(PointAt(0), "Default"));
}

TEST(ObjectSceneTest, PriorityWinsButANearerObjectFoundLaterWinsAgain) {
  ObjectScene scene;
  auto near = PointAt(1.0f);
  auto important = PointAt(2.0f, 1);
  auto nearest = PointAt(0.5f);
  scene.AddObjects({near, important}, "Default");
  EXPECT_EQ(scene.GetClosestObject(glm::vec3(0.0f), 0.0f), important);
  scene.AddObject(nearest, "Default");
  EXPECT_EQ(scene.GetClosestObject(glm::vec3(0.0f), 0.0f), nearest);
}

TEST(ObjectSceneTest, EqualDistanceAndPriorityKeepsTheFirst) {
  ObjectScene scene;
  auto first = PointAt(1.0f);
  // At x = -1 this point is as far from the origin as the first, so a tie must not replace the
  // object already found.
  auto second = PointAt(-1.0f);
  scene.AddObjects({first, second}, "Default");
  EXPECT_EQ(scene.GetClosestObject(glm::vec3(0.0f), 0.0f), first);
}

TEST(ObjectSceneTest, DisabledAndMissedObjectsAreSkipped) {
  ObjectScene scene;
  // A radius of 0.1 at x = 5 is out of reach from the origin, so this point is missed even while
  // its scene is enabled.
  auto far = PointAt(5.0f, 0, 0.1f);
  auto disabled = PointAt(0.0f);
  scene.AddObjects({far, disabled}, "Labels");
  scene.SetSceneEnabled("Labels", false);
  EXPECT_EQ(scene.GetClosestObject(glm::vec3(0.0f), 0.0f), nullptr);
  scene.SetSceneEnabled("Labels", true);
  EXPECT_EQ(scene.GetClosestObject(glm::vec3(0.0f), 0.0f), disabled);
  scene.SetSceneEnabled("Missing", false);  // harmless
}

TEST(ObjectSceneTest, RemoveMovesTheLastIntoTheHoleAndClearKeepsTheScene) {
  ObjectScene scene;
  auto a = PointAt(1.0f);
  auto b = PointAt(2.0f);
  auto c = PointAt(3.0f);
  scene.AddObjects({a, b, c}, "Default");
  // Taking out b moves c into its place. The removal of c further down shows that it is still
  // found after the move.
  EXPECT_TRUE(scene.RemoveObject(b, "Default"));
  EXPECT_FALSE(scene.RemoveObject(b, "Default"));
  EXPECT_EQ(scene.GetObjectCount("Default"), 2u);
  EXPECT_TRUE(scene.RemoveObject(a, "Default"));
  EXPECT_TRUE(scene.RemoveObject(c, "Default"));
  EXPECT_EQ(scene.GetObjectCount("Default"), 0u);
  scene.AddObject(a, "Default");
  // Clearing drops the object although the test still holds a pointer to it; the last lookup is
  // made exactly at its position and finds nothing.
  scene.ClearScene("Default");
  scene.ClearScene("Missing");
  EXPECT_EQ(scene.GetClosestObject(glm::vec3(1.0f, 0, 0), 0.0f), nullptr);
}

TEST(ObjectSceneTest, UpdateDropsObjectsOnlyTheSceneStillHolds) {
  ObjectScene scene;
  auto kept = PointAt(1.0f);
  scene.AddObject(kept, "Default");
  // The temporary pointer dies at the end of the statement, which leaves the scene as the only
  // owner, whereas kept has a second one in this test.
  scene.AddObject(PointAt(2.0f), "Default");
  scene.AddObject(PointAt(3.0f), "Other");
  // Objects are not dropped as their last outside owner goes but here, when Update looks for them.
  scene.Update();
  EXPECT_EQ(scene.GetObjectCount("Default"), 1u);
  EXPECT_EQ(scene.GetObjectCount("Other"), 0u);
  EXPECT_EQ(scene.GetClosestObject(glm::vec3(1.0f, 0, 0), 0.0f), kept);
}

TEST(ObjectSceneTest, ConcurrentAddsAndLookupsKeepEveryObject) {
  ObjectScene scene;
  std::vector<std::shared_ptr<InteractivePoint>> held;
  // The vector is filled before the threads start and only read by them, so it needs no lock; the
  // scene is the only thing they change together.
  for (int i = 0; i < 400; ++i) held.push_back(PointAt(static_cast<float>(i)));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&scene, &held, t] {
      // Thread t takes t, t + 4, t + 8 and so on: 100 objects each, with no overlap, so the final
      // count must be 400.
      for (int i = t; i < 400; i += 4) {
        scene.AddObject(held[i], "Default");
        // The result is not checked. The lookup is there to walk the scene while other threads add
        // to it.
        scene.GetClosestObject(glm::vec3(0.0f), 0.0f);
      }
    });
  }
  // The threads use the scene and the vector by reference, so they must have ended before the
  // count is read and before both go out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(scene.GetObjectCount("Default"), 400u);
}

}  // namespace
