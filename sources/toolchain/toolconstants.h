#pragma once
// The fixed tables of the cut-plane, surface review, surface selector,
// surface mover and transformation tools, in one place so that the tools and
// their tests read the same values: names of planes and tabs, list entries,
// the eraser's colour, and the shape of the matrices a grab saves.
//
// Everything here is a compile-time constant except SavedGrabMatrices, a
// plain value type whose default is four identities (what the tools hold
// before their first grab). Thread: any (constants); see the tools for the
// saved matrices.
#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

namespace ToolConstants {

// The plane perpendicular to each axis (0 x, 1 y, 2 z), as the cut plane
// labels the slice it shows.
inline constexpr std::array<const char*, 3> kPlaneNames = {"YZ", "XZ", "XY"};

// The cut-plane menu's tab buttons and their contents, index 0 the settings
// tab and 1 the cuts tab.
inline constexpr std::array<const char*, 2> kCutPlaneTabButtons = {"settingsTab", "cutsTab"};
inline constexpr std::array<const char*, 2> kCutPlaneTabContents = {"settingsTabContent", "cutsTabContent"};

// The surface review menu's last colour entry: 130/255 grey, opaque.
inline constexpr const char* kEraserLabel = "Eraser";
inline constexpr glm::vec4 kEraserColor(0.50980395f, 0.50980395f, 0.50980395f, 1.0f);

// The surface selector's list entry that stands for every surface at once.
inline constexpr const char* kAllSurfacesName = "<b>All Surfaces</b>";

// What a grab of surfaces saves: per project the mesh-set placement taken
// when the grab starts and its inverse. A grab overwrites the pair of the
// project it grabs; the other pair keeps its last value.
struct SavedGrabMatrices {
  glm::mat4 main{1.0f};
  glm::mat4 mainInverse{1.0f};
  glm::mat4 attached{1.0f};
  glm::mat4 attachedInverse{1.0f};
};

}  // namespace ToolConstants
