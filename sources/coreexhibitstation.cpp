/*
 * Answers the screen saver's questions by asking the Core for the service concerned at each call,
 * with a neutral value (false, origin, empty) when that service is absent. Changes to the view go
 * through m_controls, which points at a real object at all times, so the calls need no null test.
 * The loop's cycle runs through StartAttractLoop and OpenExhibitProject, which switch the intro
 * sequence on, and HandOverToVisitor, which switches it off.
 */
#include "coreexhibitstation.h"

#include "attractloopcontrols.h"
#include "cards/cardmanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "nqframework/nqcamera/camerafreeflightcontroller.h"
#include "nqframework/nqrecords/cardrecord.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqvr/vrbackend.h"
#include "projectfileio/projectfiles.h"
#include "projects/baseproject.h"
#include "taskmanager/taskmanager.h"
#include "vrselector/vrselector.h"

namespace {

// One static object serves every station without controls of its own; being static, it outlives
// any station that points at it.
AttractLoopControls& NoControls() {
  static AttractLoopControls none;
  return none;
}

// Returned by value, so the caller's shared pointer keeps the back end alive while it is being
// queried.
std::shared_ptr<NQ::VRBackend> BackendOf(const Core& core) {
  const VRSelector* selector = core.GetVRSelector();
  return selector != nullptr ? selector->GetVR() : nullptr;
}

}  // namespace

// m_alive holds this object's own address; the station has the one lasting strong reference, so
// its destruction expires the weak ones in waiting jobs.
CoreExhibitStation::CoreExhibitStation(Core* core)
    : m_core(core), m_controls(&NoControls()), m_alive(std::make_shared<CoreExhibitStation*>(this)) {}

CoreExhibitStation::~CoreExhibitStation() = default;

void CoreExhibitStation::SetControls(AttractLoopControls* controls) {
  m_controls = controls != nullptr ? controls : &NoControls();
}

bool CoreExhibitStation::UsesHeadset() {
  const VRSelector* selector = m_core->GetVRSelector();
  return selector != nullptr && selector->ShouldUseVirtualDisplay();
}

// Without a back end the head reads as the origin, which a caller cannot tell from a real head
// there.
glm::vec3 CoreExhibitStation::GetHeadPosition() {
  const std::shared_ptr<NQ::VRBackend> backend = BackendOf(*m_core);
  return backend != nullptr ? backend->GetHeadPosition() : glm::vec3(0.0f);
}

bool CoreExhibitStation::IsHeadsetWorn() {
  const std::shared_ptr<NQ::VRBackend> backend = BackendOf(*m_core);
  return backend != nullptr && backend->IsHMDMounted();
}

bool CoreExhibitStation::IsDesktopCameraMoving() {
  const NQ::CameraFreeFlightController* controller = m_core->GetCameraController();
  return controller != nullptr && controller->IsMoving();
}

bool CoreExhibitStation::HasProject() { return m_core->GetProject() != nullptr; }

std::string CoreExhibitStation::GetProjectName() {
  const BaseProject* project = m_core->GetProject();
  return project != nullptr ? project->GetProjectName() : std::string();
}

std::vector<VolumeLibrary::LibraryEntry> CoreExhibitStation::GetLibraryEntries() {
  const VolumeLibrary* library = m_core->GetVolumeLibrary();
  return library != nullptr ? library->GetLibraryEntries() : std::vector<VolumeLibrary::LibraryEntry>();
}

std::string CoreExhibitStation::GetExhibitKeywords() { return ConfigManager::GetStringVariable("exhibitModeKeywords"); }

bool CoreExhibitStation::IsAProjectFile(const std::string& path) { return ProjectIO::IsAProjectFile(path); }

// HandOverToVisitor undoes just the intro sequence and the foveation setting; the drone stays off
// and the menu closed until something else changes them.
void CoreExhibitStation::StartAttractLoop() {
  m_controls->SetDroneEnabled(false);
  if (BaseProject* project = m_core->GetProject()) project->ResetPositionInRoom();
  m_controls->SetPlayIntroSequence(true);
  m_controls->SetFoveated(false);
  m_controls->CloseMenu();
}

void CoreExhibitStation::HandOverToVisitor() {
  m_controls->SetPlayIntroSequence(false);
  m_controls->SetFoveated(true);
}

void CoreExhibitStation::RestartKeyFramePath() { m_controls->RestartCameraPath(); }

void CoreExhibitStation::OpenExhibitProject(const std::string& name) {
  CardManager* cards = m_core->GetCardManager();
  if (cards == nullptr) {
    LOG_WARNING("The exhibit project %s cannot be opened without the card manager", name.c_str());
    return;
  }
  // The project name is the one field set here; the rest of the record keeps its defaults.
  CardRecord card;
  card.m_projectName = name;
  cards->RestoreState(card, false, false);
  // The project opens over the next frames: place it once it is there.
  TaskManager::GetInstance().RunOnMainThread([alive = std::weak_ptr<CoreExhibitStation*>(m_alive)] {
    const std::shared_ptr<CoreExhibitStation*> station = alive.lock();
    // The lock comes first because the captured pointer leads to the station itself, which may be
    // gone by the time the job runs.
    if (station == nullptr) return;
    // The project is looked up again inside the job, since the one current at the request may have
    // been replaced. The intro sequence is switched on even when there is no project.
    if (BaseProject* project = (*station)->m_core->GetProject()) project->ResetPositionInRoom();
    (*station)->m_controls->SetPlayIntroSequence(true);
  });
}

void CoreExhibitStation::PrepareForVisitors() {
  m_controls->RestoreDefaultTools();
  m_controls->HideMenuViews();
}
