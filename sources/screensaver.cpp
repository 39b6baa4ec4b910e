#include "screensaver.h"

#include <algorithm>
#include <boost/algorithm/string.hpp>
#include <glm/geometric.hpp>
#include <set>

#include "exhibitstation.h"

namespace {

bool MentionsAny(const std::string& notes, const std::vector<std::string>& keywords) {
  for (const std::string& keyword : keywords)
    if (notes.find(keyword) != std::string::npos) return true;
  return false;
}

}  // namespace

std::vector<std::string> SplitExhibitKeywords(const std::string& setting) {
  std::vector<std::string> keywords;
  boost::algorithm::split(keywords, setting, boost::algorithm::is_any_of(","),
                          boost::algorithm::token_compress_on);
  for (std::string& keyword : keywords) boost::algorithm::trim(keyword);
  return keywords;
}

std::optional<std::string> ChooseNextExhibitProject(
    const std::vector<VolumeLibrary::LibraryEntry>& entries, const std::string& current,
    const std::vector<std::string>& keywords,
    const std::function<bool(const std::string& path)>& isProjectFile) {
  std::set<std::string> candidates;
  for (const VolumeLibrary::LibraryEntry& entry : entries)
    if (MentionsAny(entry.notes, keywords)) candidates.insert(entry.name);
  const size_t count = entries.size();
  size_t start = 0;
  if (!current.empty()) {
    const auto shown = std::find_if(entries.begin(), entries.end(),
                                    [&](const VolumeLibrary::LibraryEntry& e) { return e.name == current; });
    if (shown == entries.end()) return std::nullopt;
    start = static_cast<size_t>(shown - entries.begin()) + 1;
  }
  // One round at most: back at the project on show means there is no other.
  for (size_t step = 0; step < count; ++step) {
    const VolumeLibrary::LibraryEntry& entry = entries[(start + step) % count];
    if (!current.empty() && entry.name == current) return std::nullopt;
    if (candidates.count(entry.name) && isProjectFile(entry.path)) return entry.name;
  }
  return std::nullopt;
}

ScreenSaver::ScreenSaver(ExhibitStation* station) : m_station(station) {}

void ScreenSaver::SetIsExhibitMode(bool on) {
  if (on && !m_exhibitMode) m_idleTime = 0.0f;
  m_exhibitMode = on;
  if (on) {
    m_station->PrepareForVisitors();
  } else if (m_screenSaverOn) {
    StopLoop();
  }
}

void ScreenSaver::StopLoop() {
  m_lastHeadPosition = m_station->GetHeadPosition();
  m_loopTime = m_idleTime = 0.0f;
  m_screenSaverOn = false;
  m_station->HandOverToVisitor();
}

bool ScreenSaver::VisitorMoved(float threshold) {
  if (!m_station->UsesHeadset()) return m_station->IsDesktopCameraMoving();
  return glm::distance(m_lastHeadPosition, m_station->GetHeadPosition()) > threshold;
}

void ScreenSaver::Update(float dt) {
  const bool worn = m_station->IsHeadsetWorn();
  if (worn && !m_headsetWorn) m_station->RestartKeyFramePath();
  m_headsetWorn = worn;

  if (m_screenSaverOn) {
    if (VisitorMoved(kLoopMovementThreshold)) {
      StopLoop();
      return;
    }
    m_loopTime += dt;
    if (m_loopTime >= kSecondsPerProject || !m_station->HasProject()) {
      m_loopTime = 0.0f;
      OpenNextExhibitProject();
    }
    return;
  }
  if (VisitorMoved(kIdleMovementThreshold)) {
    m_lastHeadPosition = m_station->GetHeadPosition();
    m_idleTime = 0.0f;
    return;
  }
  m_idleTime += dt;
  if (m_idleTime < kIdleSecondsBeforeLoop) return;
  m_lastHeadPosition = m_station->GetHeadPosition();
  m_loopTime = 0.0f;
  m_screenSaverOn = true;
  m_station->StartAttractLoop();
}

void ScreenSaver::OpenNextExhibitProject() {
  const std::optional<std::string> next = ChooseNextExhibitProject(
      m_station->GetLibraryEntries(), m_station->GetProjectName(),
      SplitExhibitKeywords(m_station->GetExhibitKeywords()),
      [this](const std::string& path) { return m_station->IsAProjectFile(path); });
  if (next) m_station->OpenExhibitProject(*next);
}
