#pragma once
// Exhibit mode for unattended stations. While it is on, 15 idle seconds
// start an attract loop that opens the next library project whose notes
// carry one of the configured keywords every 38 seconds; the first
// movement of a visitor stops the loop. While no project is on show the
// loop opens one at once; one that does not open is passed over for the
// next, and once none of them opened the loop waits for its next turn.
// Render thread only.
#include <functional>
#include <glm/vec3.hpp>
#include <optional>
#include <string>
#include <vector>

#include "datalibraries/volumelibrary.h"

class ExhibitStation;

class ScreenSaver {
 public:
  static constexpr float kIdleSecondsBeforeLoop = 15.0f;
  static constexpr float kSecondsPerProject = 38.0f;
  // Head movement (scene units) between updates that counts as a visitor:
  // small while waiting, so anyone near the headset delays the loop, and
  // larger once the loop runs, so that a headset left on a table does not
  // stop it.
  static constexpr float kIdleMovementThreshold = 0.005f;
  static constexpr float kLoopMovementThreshold = 0.05f;

  // `station` must outlive the screen saver.
  explicit ScreenSaver(ExhibitStation* station);

  bool GetIsScreenSaverOn() const { return m_screenSaverOn; }
  bool GetIsExhibitMode() const { return m_exhibitMode; }
  // On: the hands get their tools back and the idle time counts from 0.
  // Off: a running loop ends as when a visitor moves.
  void SetIsExhibitMode(bool on);
  // Called every frame while exhibit mode is on.
  void Update(float dt);

 private:
  bool VisitorMoved(float threshold);
  void StopLoop();
  void UpdateLoop(float dt);
  std::optional<std::string> ChooseNext(const std::vector<VolumeLibrary::LibraryEntry>& entries,
                                        const std::string& after);
  void OpenNextExhibitProject(const std::string& after);
  void Open(const std::string& name);

  ExhibitStation* m_station;
  glm::vec3 m_lastHeadPosition{0.0f};
  float m_loopTime = 0.0f;
  float m_idleTime = 0.0f;
  bool m_screenSaverOn = false;
  bool m_exhibitMode = false;
  bool m_headsetWorn = false;
  // The project last asked for while it is not yet on show.
  std::string m_requested;
  // The first project asked for since one was last on show that did not
  // open, and whether the loop came back to it.
  std::string m_firstUnopened;
  bool m_roundUnopened = false;
};

// The keywords of the setting: split at commas (adjacent commas count as
// one), blanks trimmed. An empty keyword matches every entry.
std::vector<std::string> SplitExhibitKeywords(const std::string& setting);

// The library project to show after `current` ("" when none is shown): the
// next entry in library order, wrapping round once, whose notes contain a
// keyword and whose path is a project file. Nothing when the library has no
// such entry besides the current one, or the current project is not in the
// library.
std::optional<std::string> ChooseNextExhibitProject(
    const std::vector<VolumeLibrary::LibraryEntry>& entries, const std::string& current,
    const std::vector<std::string>& keywords,
    const std::function<bool(const std::string& path)>& isProjectFile);
