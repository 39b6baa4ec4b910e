#pragma once
// FileDialogHost: the file dialogs of a host (the C# front end, a Python
// script) that cannot hand the engine a std::function. The host derives
// from it, overrides ShowDialog and installs the object with
// SetFileDialogHost; every later ShowNativeFileDialog asks it.
//
// Ownership: the host's; it stays installed until replaced, so the host
// keeps it alive (or installs null) for as long as the engine may ask (the
// C# and Python bindings keep one handed over alive themselves).
// Threads: ShowDialog runs on the engine thread that asks, modally.
#include "nativefiledialog.h"

class FileDialogHost {
 public:
  virtual ~FileDialogHost() = default;
  // The outcome of the dialog the request describes; an exception counts as
  // a failed dialog (not ok).
  virtual NativeFileDialog ShowDialog(const FileDialogRequest& request) = 0;
};

// Installs `host` for every later dialog; null restores the "no dialog"
// default.
void SetFileDialogHost(FileDialogHost* host);
