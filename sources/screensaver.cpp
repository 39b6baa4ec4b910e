/*
 * Runs the idle timer and the attract loop of an exhibit station, driven by Update. While waiting,
 * movement resets the idle time; after enough idle seconds UpdateLoop takes over and picks
 * projects until a visitor moves. Opening a project is only requested here: whether it worked
 * shows in a later update, so the requested name is kept between calls.
 */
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
  // With A, B, C in the library and B shown, start is 2: the walk tries C, then A, and gives up at
  // B. With C shown start is 3, which the modulo below turns into 0.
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
  // Only the change from off to on restarts the idle time; a repeated call with true leaves a
  // running count alone but still prepares the station.
  if (on && !m_exhibitMode) m_idleTime = 0.0f;
  m_exhibitMode = on;
  if (on) {
    m_station->PrepareForVisitors();
  } else if (m_screenSaverOn) {
    StopLoop();
  }
}

// Taking the present head position as the new reference keeps the movement that ended the loop
// from counting again in the next idle check.
void ScreenSaver::StopLoop() {
  m_lastHeadPosition = m_station->GetHeadPosition();
  m_loopTime = m_idleTime = 0.0f;
  m_screenSaverOn = false;
  m_station->HandOverToVisitor();
}

// With a headset the distance runs from the stored reference, not from the previous frame, so slow
// drift adds up: steps of 0.002 in one direction pass the idle threshold of 0.005 on the third. On
// the desktop the threshold plays no part.
bool ScreenSaver::VisitorMoved(float threshold) {
  if (!m_station->UsesHeadset()) return m_station->IsDesktopCameraMoving();
  return glm::distance(m_lastHeadPosition, m_station->GetHeadPosition()) > threshold;
}

void ScreenSaver::Update(float dt) {
  const bool worn = m_station->IsHeadsetWorn();
  // Checked before the early returns below, so putting the headset on restarts the path while the
  // loop runs too.
  if (worn && !m_headsetWorn) m_station->RestartKeyFramePath();
  m_headsetWorn = worn;

  if (m_screenSaverOn) {
    if (VisitorMoved(kLoopMovementThreshold)) {
      StopLoop();
      return;
    }
    UpdateLoop(dt);
    return;
  }
  if (VisitorMoved(kIdleMovementThreshold)) {
    m_lastHeadPosition = m_station->GetHeadPosition();
    m_idleTime = 0.0f;
    return;
  }
  m_idleTime += dt;
  if (m_idleTime < kIdleSecondsBeforeLoop) return;
  // The loop measures movement from this position until it stops. A project already on show stays
  // for a full turn first.
  m_lastHeadPosition = m_station->GetHeadPosition();
  m_loopTime = 0.0f;
  m_screenSaverOn = true;
  m_station->StartAttractLoop();
}

// A project asked for opens by the next update. One that is not on show
// then did not open: the loop asks for the one after it, until it comes
// back to the first that did not open, and then waits for the next turn.
void ScreenSaver::UpdateLoop(float dt) {
  m_loopTime += dt;
  const bool turnOver = m_loopTime >= kSecondsPerProject;
  if (m_station->HasProject()) {
    m_requested.clear();
    m_firstUnopened.clear();
    m_roundUnopened = false;
    if (!turnOver) return;
    m_loopTime = 0.0f;
    OpenNextExhibitProject(m_station->GetProjectName());
    return;
  }
  // A new turn permits another round. m_requested is kept, so that round goes on after the project
  // asked for last, not at the front of the library.
  if (turnOver) {
    m_loopTime = 0.0f;
    m_firstUnopened.clear();
    m_roundUnopened = false;
  }
  if (m_roundUnopened) return;
  const std::vector<VolumeLibrary::LibraryEntry> entries = m_station->GetLibraryEntries();
  // A project asked for that left the library meanwhile: the walk starts over.
  const bool unopened = std::any_of(entries.begin(), entries.end(),
                                    [&](const VolumeLibrary::LibraryEntry& e) { return e.name == m_requested; });
  // Trace with A, B and C, none of which opens: A is asked for and becomes the first, then B, then
  // C; after C the choice is A again, so the round ends. A lone candidate ends it too, as the
  // choice is then empty.
  if (unopened && m_firstUnopened.empty()) m_firstUnopened = m_requested;
  const std::optional<std::string> next = ChooseNext(entries, unopened ? m_requested : std::string());
  if (!next || *next == m_firstUnopened) {
    m_roundUnopened = true;
    return;
  }
  Open(*next);
}

std::optional<std::string> ScreenSaver::ChooseNext(const std::vector<VolumeLibrary::LibraryEntry>& entries,
                                                   const std::string& after) {
  return ChooseNextExhibitProject(entries, after, SplitExhibitKeywords(m_station->GetExhibitKeywords()),
                                  [this](const std::string& path) { return m_station->IsAProjectFile(path); });
}

void ScreenSaver::OpenNextExhibitProject(const std::string& after) {
  const std::optional<std::string> next = ChooseNext(m_station->GetLibraryEntries(), after);
  if (next) Open(*next);
}

void ScreenSaver::Open(const std::string& name) {
  m_loopTime = 0.0f;
  m_requested = name;
  m_station->OpenExhibitProject(name);
}
