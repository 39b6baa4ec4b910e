/*
 * Wraps a host object in a dialog handler that holds only its raw pointer.
 */
#include "filedialoghost.h"

void SetFileDialogHost(FileDialogHost* host) {
  if (host == nullptr) {
    SetFileDialogHandler(FileDialogHandler());
    return;
  }
  SetFileDialogHandler([host](const FileDialogRequest& request) { return host->ShowDialog(request); });
}
