#pragma once
// Asking the desktop user for a file. On this platform the front end owns
// the dialogs, so the engine hands the request to a handler the host
// installs; without one the request is answered "no dialog" (not ok, empty
// path) and logged. Modal on the calling thread: the handler returns when
// the user has chosen or cancelled.
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The outcome of one dialog. A cancelled, refused or failed dialog is not ok
// and has an empty path.
class NativeFileDialog {
 public:
  NativeFileDialog() = default;
  NativeFileDialog(std::string path, bool ok) : m_path(std::move(path)), m_ok(ok) {}
  std::string GetPath() const { return m_path; }
  bool IsOk() const { return m_ok; }

 private:
  std::string m_path;
  bool m_ok = false;
};

// One entry of a dialog's type list: what the user reads and the pattern
// the shown files match, e.g. {"Project file (*.json)", "*.json"}.
struct FileDialogFilter {
  std::string description;
  std::string pattern;
  bool operator==(const FileDialogFilter&) const = default;
};

// What the host receives. A save dialog accepts names that do not exist yet;
// an open dialog only existing files.
struct FileDialogRequest {
  std::vector<FileDialogFilter> filters;
  bool save = false;
  std::string title;  // "Save dialog" or "Open dialog"
};

using FileDialogHandler = std::function<NativeFileDialog(const FileDialogRequest&)>;

// Installs the host's handler for every later dialog; an empty function
// restores the "no dialog" default. Not for use while a dialog is showing.
void SetFileDialogHandler(FileDialogHandler handler);

// The longest filter text accepted: longer ones are refused (not ok) rather
// than cut, since a cut pattern would offer the wrong files.
constexpr size_t kMaxFileDialogFilterLength = 2047;

// Splits "description|pattern|description|pattern|" into its pairs; the last
// "|" may be missing. A description without a pattern is dropped. Returns
// false (and no pairs) when the text is longer than kMaxFileDialogFilterLength.
bool ParseFileDialogFilter(const std::string& filter, std::vector<FileDialogFilter>& out);

// Shows the open (save false) or save dialog with `filter` (see above) and
// stores its outcome in `result`.
void ShowNativeFileDialog(NativeFileDialog& result, const std::string& filter, bool save);

// Lets the user pick a project's JSON file. On confirmation stores the path
// in `path`, prints "Opening file: <path>" and returns true; otherwise
// returns false and leaves `path` as it was.
bool OpenProjectJsonWithFileDialog(std::string& path);
