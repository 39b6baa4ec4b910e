#pragma once
// WebPageLauncher: opens a web address in the desktop's browser, outside
// the headset. The shell's open verb is `xdg-open`, started directly with
// the address as its one argument (no shell, so nothing in the address is
// interpreted); the call returns once the program started and a detached
// waiter collects it when it ends. A start that fails is logged.
//
// Thread: any.
#include <string>

class WebPageLauncher {
 public:
  // True when the open verb started.
  static bool Open(const std::string& address);
};
