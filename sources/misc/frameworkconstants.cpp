/*
 * Keeps the shared values at namespace scope and hands them out by reference, so callers see the
 * same objects.
 */
#include "misc/frameworkconstants.h"

namespace {
SceneLoaderCache g_sceneLoaderCache;
const std::vector<glm::vec2> g_fakeControllerAxes(2, glm::vec2(0.0f, 0.0f));
const std::vector<int32_t> g_fakeControllerButtonStates(5, 0);
}  // namespace

SceneLoaderCache& GetSceneLoaderCache() { return g_sceneLoaderCache; }

// Entries hold weak_ptrs, so emptying the map destroys no scene.
void ClearSceneLoaderCache() { g_sceneLoaderCache.clear(); }

const std::vector<glm::vec2>& GetFakeControllerAxes() { return g_fakeControllerAxes; }

const std::vector<int32_t>& GetFakeControllerButtonStates() { return g_fakeControllerButtonStates; }
