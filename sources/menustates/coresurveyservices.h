#pragma once
// CoreSurveyServices: the survey's services as the engine answers them:
// the class code of the hardware class the device joined (the classroom
// concierge), whether the headset binds to the cloud service by itself
// (the VR selector) and the title of the presentation shown (the
// presentation manager). The dashboard address and the secret stay the
// settings. Each service is looked up at the call through the machine's
// Core; a machine without a Core answers as the base does.
//
// Thread: render thread, like the menu.
#include <string>

#include "menustates/surveyservices.h"

class MenuStateMachine;

class CoreSurveyServices : public SurveyServices {
 public:
  explicit CoreSurveyServices(const MenuStateMachine* machine) : m_machine(machine) {}

  std::string GetHardwareClassCode() const override;
  bool GetAutoBindCloud() const override;
  std::string GetPresentationTitle() const override;

 private:
  const MenuStateMachine* const m_machine;
};
