/*
 * Appends the xvfb-run advice only to causes starting with "No GL context" while DISPLAY is unset
 * or empty.
 */
#include "displayhint.h"

#include <cstdlib>

std::string WithDisplayHint(const std::string& cause) {
  const char* display = std::getenv("DISPLAY");
  if (cause.rfind("No GL context", 0) != 0 || (display != nullptr && *display != '\0')) return cause;
  return cause + " DISPLAY is not set: run the command under xvfb-run -a.";
}
