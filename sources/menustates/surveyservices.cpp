/*
 * Reads the dashboard address and client secret from the configuration on each call, keeping no
 * copy.
 */
#include "menustates/surveyservices.h"

#include "configsettings/configmanager.h"

std::string SurveyServices::GetDashboardAddress() const {
  return ConfigManager::GetStringVariable(kDashboardSetting);
}

std::string SurveyServices::GetClientSecret() const { return ConfigManager::GetStringVariable(kClientSecretSetting); }
