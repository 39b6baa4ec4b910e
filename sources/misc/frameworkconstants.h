#pragma once
// Process-wide values of the engine framework's units, built when the
// library loads and destroyed when it unloads:
// - the scene loader's cache of loaded scenes (emptied at shutdown);
// - the axis and button lists every fake hand controller reports (a
//   controller object standing in where no headset runtime supplies one);
// - the rotation from the headset runtimes' Y-up tracking space to the
//   engine's Z-up world.
// Read-only after load except for emptying the scene cache on the render
// thread at shutdown.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

namespace NQ {
class Scene;
}

// Scene file name to the scenes loaded from it, each with its node name.
using SceneLoaderCache = std::map<std::string, std::vector<std::pair<std::weak_ptr<NQ::Scene>, std::string>>>;
SceneLoaderCache& GetSceneLoaderCache();
// Called by the application's shutdown; harmless when the cache is empty.
void ClearSceneLoaderCache();

// Two axes at rest, (0, 0) each.
const std::vector<glm::vec2>& GetFakeControllerAxes();
// Five buttons, each 0: neither touched (1) nor pressed (2).
const std::vector<int32_t>& GetFakeControllerButtonStates();

// A point (x, y, z) of a Y-up tracking space becomes (x, -z, y): +Y turns
// into +Z and +Z into -Y. Each back end that includes this has its own copy.
static const glm::mat4 YUpToZUp(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, 0.0f, 1.0f, 0.0f),
                                glm::vec4(0.0f, -1.0f, 0.0f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
