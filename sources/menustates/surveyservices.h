#pragma once
// SurveyServices: what the survey menu reaches outside its menu to send the
// ratings: the classroom dashboard's address and client secret, the class
// the device joined, whether the device binds to the cloud headset service
// (the survey then names the signed-in administrator as the class), and
// the title of the presentation shown.
//
// The base class is the engine's answer today: the address and the secret
// are the settings "classroomDashboardBaseUrl" and "classroomClientSecret";
// without the cloud classroom service the device joins no class (empty
// code) and does not bind to it, and without the presentation manager no
// presentation is shown (empty title). Those services override it once
// they exist; tests override it to steer the menu.
//
// Ownership: each survey menu owns an instance of this base; services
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
