#pragma once
// PromptActionCallback: a host's receiver of the setter prompt's GUI
// actions ("prompt_setter"). The host derives from it (the binding forwards
// OnAction to the host's override); the machine keeps a pointer it does not
// own (the C# and Python bindings keep one handed over alive for the rest
// of the process).
// The base does nothing.
//
// Thread: the render thread, inside the GUI event.
#include "nqframework/nqgui/basicevents.h"

class PromptActionCallback {
 public:
  virtual ~PromptActionCallback();
  virtual void OnAction(const NQ::BasicEvents::GUIAction& action);
};
