/*
 * Defines the virtual members out of line, which under the platform's C++ ABI also places the
 * class's vtable in this one unit.
 */
#include "misc/csharpcallback.h"

CSharpCallback::~CSharpCallback() = default;
void CSharpCallback::PerformVoidCallback() {}
void CSharpCallback::PerformVoidCallbackStringArg(const std::string&) {}
void CSharpCallback::PerformVoidCallbackIntArg(int value) {}
void CSharpCallback::PerformVoidCallbackFloatArg(float value) {}
void CSharpCallback::CancelCallback() {}
