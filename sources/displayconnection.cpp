#include "displayconnection.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include "nqframework/nqbase/nqlog.h"

namespace {

// Called on the thread whose X call found the connection gone; Xlib ends
// the process itself should this return.
int EndOnLostDisplay(Display* display) {
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  Log(2, "The connection to the X display %s was lost (its server stopped or the session ended): the engine ends "
      "here",
      name != nullptr ? name : "");
  ::_exit(DisplayConnection::kLostExitCode);
}

}  // namespace

void DisplayConnection::EndProcessWhenLost() { XSetIOErrorHandler(EndOnLostDisplay); }
