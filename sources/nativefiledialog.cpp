/*
 * Hands file requests to the installed handler and reduces the answer to either a confirmed path
 * or an empty result. ShowNativeFileDialog parses the filter, fetches the handler and judges its
 * answer; OpenProjectJsonWithFileDialog builds on it. The handler is shared between threads and is
 * read and replaced under the mutex.
 */
#include "nativefiledialog.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "nqframework/nqbase/nqlog.h"

namespace {

std::mutex g_handlerMutex;
FileDialogHandler g_handler;  // guarded by g_handlerMutex

NativeFileDialog NoDialog(const FileDialogRequest& request) {
  Log(0, "%s: no dialog", request.title.c_str());
  return {};
}

// Returns a copy, so the mutex is free again before the handler runs; a modal dialog would
// otherwise hold it until the user answers.
FileDialogHandler CurrentHandler() {
  std::lock_guard<std::mutex> lock(g_handlerMutex);
  return g_handler ? g_handler : FileDialogHandler(NoDialog);
}

}  // namespace

void SetFileDialogHandler(FileDialogHandler handler) {
  std::lock_guard<std::mutex> lock(g_handlerMutex);
  g_handler = std::move(handler);
}

bool ParseFileDialogFilter(const std::string& filter, std::vector<FileDialogFilter>& out) {
  out.clear();
  if (filter.size() > kMaxFileDialogFilterLength) return false;
  std::vector<std::string> parts;
  size_t start = 0;
  // "a|b|" gives the parts a and b: after the last bar start equals the size, so no empty part
  // follows. "a||b" does give an empty middle part, which ends the pairing below.
  while (start < filter.size()) {
    size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  // An empty part ends the list, as a double terminator would.
  for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty() && !parts[i + 1].empty(); i += 2)
    out.push_back({parts[i], parts[i + 1]});
  return true;
}

void ShowNativeFileDialog(NativeFileDialog& result, const std::string& filter, bool save) {
  FileDialogRequest request;
  request.save = save;
  request.title = save ? "Save dialog" : "Open dialog";
  if (!ParseFileDialogFilter(filter, request.filters)) {
    LOG_WARNING("%s: filter of %zu characters refused", request.title.c_str(), filter.size());
    result = {};
    return;
  }
  // Starts as not ok, so a handler that throws a std::exception leaves a cancelled outcome; other
  // exception types pass through to the caller.
  NativeFileDialog answer;
  try {
    answer = CurrentHandler()(request);
  } catch (const std::exception& error) {
    // A host's dialog that fails (a script's exception included) is a
    // dialog not confirmed.
    LOG_WARNING("%s failed: %s", request.title.c_str(), error.what());
  }
  // A handler that says ok without a path has not chosen anything.
  result = answer.IsOk() && !answer.GetPath().empty() ? answer : NativeFileDialog();
}

bool OpenProjectJsonWithFileDialog(std::string& path) {
  NativeFileDialog dialog;
  ShowNativeFileDialog(dialog, "Project file (*.json)|*.json|", false);
  if (!dialog.IsOk()) return false;
  path = dialog.GetPath();
  std::printf("Opening file: %s\n", path.c_str());
  return true;
}
