#pragma once
// Per-hand tool settings: a setting whose name ends in "R" or "L" exists
// once per hand ("slabWidthR" and "slabWidthL"), and a tool reads and
// writes the one of the hand it sits on. Tools that keep such pairs go
// through these helpers so that every tool spells the names alike.
//
// Setting a value stores it, rewrites the user's settings and calls the
// variable-changed callback (ConfigManager). Thread: any, as ConfigManager.
#include <string>

// `base` followed by "R" for the right hand, "L" for the left.
std::string HandSettingName(const char* base, bool rightHand);
bool GetHandBoolSetting(const char* base, bool rightHand);
float GetHandFloatSetting(const char* base, bool rightHand);
void SetHandBoolSetting(const char* base, bool rightHand, bool value);
void SetHandFloatSetting(const char* base, bool rightHand, float value);
