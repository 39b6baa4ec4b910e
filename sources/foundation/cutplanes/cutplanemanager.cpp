/*
 * Keeps the colour list behind the cut planes. It starts from a built-in table, can be replaced
 * whole by a list from the project database, and otherwise just changes order, so lookups must
 * cope with a list of any length.
 */
#include "foundation/cutplanes/cutplanemanager.h"

#include <exception>
#include <string>

#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/dbaccessor.h"

namespace {

const char* const kCutPlaneColorListKey = "cutPlanesColorList";
const glm::vec4 kCutPlaneColorOutsideList(255.0f, 255.0f, 255.0f, 255.0f);

std::vector<glm::vec4> DefaultCutPlaneColors() {
  return {{255, 51, 51, 255}, {0, 102, 0, 255}, {255, 153, 51, 255},  {255, 0, 255, 255}, {255, 255, 51, 255},
          {0, 255, 0, 255},   {0, 0, 255, 255}, {255, 153, 204, 255}, {0, 255, 255, 255}, {127, 0, 255, 255}};
}

}  // namespace

CutPlaneManager::CutPlaneManager(Core* core) : m_core(core), m_colors(DefaultCutPlaneColors()) {}

glm::vec4 CutPlaneManager::GetColor(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_colors.size()) return kCutPlaneColorOutsideList;
  return m_colors[static_cast<size_t>(index)];
}

void CutPlaneManager::MoveColorToBack(int index) {
  // The list can be longer than the limit. With twelve colours, moving index 2 puts that colour at
  // position 11 and pulls the one from position 10 into the first ten.
  if (index < 0 || index >= kStoredColorCount || static_cast<size_t>(index) >= m_colors.size()) return;
  const glm::vec4 moved = m_colors[static_cast<size_t>(index)];
  m_colors.erase(m_colors.begin() + index);
  m_colors.push_back(moved);
}

void CutPlaneManager::LoadColorListFromDB(const ProjectIO::DBAccessor& db) {
  std::string key;
  if (!db.MakeExperimentKey(kCutPlaneColorListKey, key)) return;
  std::vector<glm::vec4> stored;
  try {
    // Read into a local list, so a throw leaves m_colors untouched.
    stored = db.GetVec4ListOrDefault(key, {});
  } catch (const std::exception& error) {
    LOG_WARNING("The cut-plane colours under \"%s\" are damaged, keeping the current ones: %s", key.c_str(),
                error.what());
    return;
  }
  if (!stored.empty()) m_colors = std::move(stored);
}
