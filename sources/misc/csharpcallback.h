#pragma once
// CSharpCallback: a function of the host handed to the engine. The host
// derives from it (the binding forwards the virtual operations to the
// host's overrides); the engine keeps a pointer it does not own and calls
// it on the thread of the engine operation that needs it (the C# and
// Python bindings keep each one handed over alive for the rest of the
// process, and log an exception an override throws or raises instead of
// letting it through the engine).
// Every operation of this base does nothing, so a host overrides only what
// it uses.
#include <string>

class CSharpCallback {
 public:
  virtual ~CSharpCallback();
  virtual void PerformVoidCallback();
  virtual void PerformVoidCallbackStringArg(const std::string& value);
  virtual void PerformVoidCallbackIntArg(int value);
  virtual void PerformVoidCallbackFloatArg(float value);
  virtual void CancelCallback();
};
