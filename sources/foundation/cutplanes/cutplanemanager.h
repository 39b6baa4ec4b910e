#pragma once
// CutPlaneManager: the colours in which an opened project's cut planes are
// shown, and the refresh flags of the cut-plane tool's two menus. Plane i
// is shown in colour i; deleting plane i moves colour i to the back, so the
// planes after it keep their colours as they move down and the freed colour
// waits behind those not yet in use.
//
// Colours are RGBA on the 0 to 255 scale. The project stores the first ten
// under the experiment key "cutPlanesColorList" (an int32 count, then four
// float32 per colour, little-endian) when it saves its settings; opening
// the project file loads whatever list is stored, of any length.
//
// Ownership: the project owns it (BaseProject::GetCutPlaneManager); the
// Core is borrowed. Thread: the frame thread.
#include <utility>
#include <vector>

#include <glm/vec4.hpp>

class Core;
namespace ProjectIO {
class DBAccessor;
}

class CutPlaneManager {
 public:
  // How many colours the project stores, and how far MoveColorToBack
  // reaches.
  static constexpr int kStoredColorCount = 10;

  // The ten default colours; both menus refresh once.
  explicit CutPlaneManager(Core* core);

  // The colour at `index`; opaque white outside the current list (a loaded
  // list may be shorter than ten).
  glm::vec4 GetColor(int index) const;
  const std::vector<glm::vec4>& GetColorList() const { return m_colors; }
  // Moves colour `index` to the end of the list, which keeps its length.
  // An index outside the list, or of kStoredColorCount or more, is ignored.
  void MoveColorToBack(int index);
  // Replaces the colours by the list stored in the accessor's current
  // experiment. A missing or empty list keeps the current colours; so does
  // a damaged one (one warning). The accessor is not kept.
  void LoadColorListFromDB(const ProjectIO::DBAccessor& db);

  // First: the tool on the right-hand controller; second: the left-hand
  // one. Whoever may have changed the planes raises both; each menu lowers
  // its own after refreshing.
  std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
  void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_menusDirty = dirty; }

  Core* GetCore() const { return m_core; }

 private:
  Core* m_core = nullptr;
  std::pair<bool, bool> m_menusDirty{true, true};
  std::vector<glm::vec4> m_colors;
};
