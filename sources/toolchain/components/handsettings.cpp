/*
 * Maps a base name and a hand to one configuration variable: every getter and setter here builds
 * its name through HandSettingName, so "slabWidth" with rightHand false reaches "slabWidthL" for
 * reading and writing alike.
 */
#include "toolchain/components/handsettings.h"

#include "configsettings/configmanager.h"

std::string HandSettingName(const char* base, bool rightHand) { return std::string(base) + (rightHand ? "R" : "L"); }

bool GetHandBoolSetting(const char* base, bool rightHand) {
  // The temporary string lives until the end of the full expression, so the pointer stays valid
  // during the call.
  return ConfigManager::GetBoolVariable(HandSettingName(base, rightHand).c_str());
}

float GetHandFloatSetting(const char* base, bool rightHand) {
  return ConfigManager::GetFloatVariable(HandSettingName(base, rightHand).c_str());
}

void SetHandBoolSetting(const char* base, bool rightHand, bool value) {
  ConfigManager::SetBoolVariable(HandSettingName(base, rightHand).c_str(), value);
}

void SetHandFloatSetting(const char* base, bool rightHand, float value) {
  ConfigManager::SetFloatVariable(HandSettingName(base, rightHand).c_str(), value);
}
