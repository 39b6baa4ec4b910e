/*
 * Keeps one process-wide list of window handles; Add, Remove, List and IsListed each hold the same
 * mutex for their whole body and never call one another, which matters because std::mutex cannot
 * be locked twice by one thread.
 */
#include "processwindows.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex& ProcessWindowsMutex() {
  static std::mutex mutex;
  return mutex;
}

// GUARDED_BY(ProcessWindowsMutex())
std::vector<GLFWwindow*>& ProcessWindowList() {
  static std::vector<GLFWwindow*> windows;
  return windows;
}

}  // namespace

namespace ProcessWindows {

void Add(GLFWwindow* window) {
  if (window == nullptr) return;
  std::lock_guard<std::mutex> lock(ProcessWindowsMutex());
  std::vector<GLFWwindow*>& windows = ProcessWindowList();
  // A second Add of the same window changes neither the list nor its order, so a single Remove
  // takes it out.
  if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.push_back(window);
}

void Remove(GLFWwindow* window) {
  std::lock_guard<std::mutex> lock(ProcessWindowsMutex());
  std::vector<GLFWwindow*>& windows = ProcessWindowList();
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

std::vector<GLFWwindow*> List() {
  std::lock_guard<std::mutex> lock(ProcessWindowsMutex());
  return ProcessWindowList();
}

bool IsListed(GLFWwindow* window) {
  std::lock_guard<std::mutex> lock(ProcessWindowsMutex());
  const std::vector<GLFWwindow*>& windows = ProcessWindowList();
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

}  // namespace ProcessWindows
