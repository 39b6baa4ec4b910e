/*
 * Empty default bodies: calling one of these callbacks on the base does nothing.
 */
#include "csharpcallback.h"

CSharpCallback::~CSharpCallback() = default;
void CSharpCallback::PerformVoidCallback() {}
void CSharpCallback::PerformVoidCallbackIntArg(int value) {}
void CSharpCallback::PerformVoidCallbackFloatArg(float value) {}
void CSharpCallback::CancelCallback() {}
