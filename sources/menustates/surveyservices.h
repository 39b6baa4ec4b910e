#pragma once
// SurveyServices: what the survey menu reaches outside its menu to send the
// ratings: the classroom dashboard's address and client secret, the class
// the device joined, whether the device binds to the cloud headset service
// (the survey then names the signed-in administrator as the class), and
// the title of the presentation shown.
//
// The base class answers from the settings alone: the address and the
// secret are "classroomDashboardBaseUrl" and "classroomClientSecret"; it
// knows of no class (empty code), no cloud binding and no presentation
// (empty title). The engine's menus use CoreSurveyServices, which asks the
// classroom concierge, the VR selector and the presentation manager; tests
// override it to steer the menu.
//
// Ownership: each survey menu owns the engine's instance; services
// handed to it instead are borrowed and must outlive it.
// Thread: render thread, like the menu.
#include <string>

class SurveyServices {
 public:
  static constexpr const char* kDashboardSetting = "classroomDashboardBaseUrl";
  static constexpr const char* kClientSecretSetting = "classroomClientSecret";

  virtual ~SurveyServices() = default;

  virtual std::string GetDashboardAddress() const;
  virtual std::string GetClientSecret() const;
  virtual std::string GetHardwareClassCode() const { return {}; }
  virtual bool GetAutoBindCloud() const { return false; }
  virtual std::string GetPresentationTitle() const { return {}; }
};
