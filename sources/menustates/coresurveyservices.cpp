#include "menustates/coresurveyservices.h"

#include "cloudxr/cloudxrconcierge.h"
#include "core.h"
#include "menustates/menustatemachine.h"
#include "presentations/presentationmanager.h"
#include "vrselector/vrselector.h"

namespace {

const Core* CoreOf(const MenuStateMachine* machine) { return machine != nullptr ? machine->GetCore() : nullptr; }

}  // namespace

std::string CoreSurveyServices::GetHardwareClassCode() const {
  const Core* core = CoreOf(m_machine);
  const CloudXRConcierge* classroom = core != nullptr ? core->GetCloudXRConcierge() : nullptr;
  return classroom != nullptr ? classroom->GetHardwareClassCode() : SurveyServices::GetHardwareClassCode();
}

bool CoreSurveyServices::GetAutoBindCloud() const {
  const Core* core = CoreOf(m_machine);
  const VRSelector* selector = core != nullptr ? core->GetVRSelector() : nullptr;
  return selector != nullptr ? selector->GetAutoBindSteamVR() : SurveyServices::GetAutoBindCloud();
}

std::string CoreSurveyServices::GetPresentationTitle() const {
  const Core* core = CoreOf(m_machine);
  const PresentationManager* presentations = core != nullptr ? core->GetPresentationManager() : nullptr;
  return presentations != nullptr ? presentations->GetCurrentPresentation().header.title
                                  : SurveyServices::GetPresentationTitle();
}
