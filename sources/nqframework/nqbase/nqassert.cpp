/*
 * Reports failed assertions and shows error, notification and question boxes. Each box formats its
 * message, prints it to standard output and then asks the message box handler, whose answer is
 * mapped to a small result code. ReportAssertFailure also logs the failure and acts on the answer,
 * using a run counter to remember which sites are ignored.
 */
#include "nqframework/nqbase/nqassert.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>

#include "nqframework/nqbase/messagebox.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Every box formats its text into a buffer of this many characters; a
// longer text is cut to one less.
constexpr size_t kMessageBufferSize = 2048;

std::string FormatMessage(const char* format, va_list args) {
  char buffer[kMessageBufferSize];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  return buffer;
}

void PrintBox(const std::string& title, const std::string& text) {
  std::printf("%s\n%s\n", title.c_str(), text.c_str());
  std::fflush(stdout);
}

int ShowAssertDialog(const char* file, int line, const char* expression, const char* format,
                     va_list args) {
  // Only the formatted message is subject to the buffer limit; the expression is appended
  // afterwards and stays complete.
  const std::string text = FormatMessage(format, args) + "\n" + expression + " - is false\n";
  char title[kMessageBufferSize];
  std::snprintf(title, sizeof title, "VQASSERT failed at: %s(%d)", file, line);
  PrintBox(title, text);
  const int answer = ShowMessageBoxWithButtons(title, text.c_str(), MESSAGEBOX_YESNOCANCEL,
                                               "Debug", "Ignore", "Continue");
  // The captions reuse the Yes, No and Cancel slots: Yes is Debug, No is Ignore, and any other
  // answer, including none, counts as Continue.
  if (answer == MESSAGEBOX_ANSWER_YES) return 0;
  if (answer == MESSAGEBOX_ANSWER_NO) return 1;
  return 2;
}

void ShowMessageBox(const char* title, const char* format, va_list args) {
  const std::string text = FormatMessage(format, args) + "\n";
  PrintBox(title, text);
  ShowMessageBoxWithButtons(title, text.c_str(), MESSAGEBOX_OK, nullptr, nullptr, nullptr);
}

int ShowQuestionBox(const std::vector<std::string>& options, const char* format, va_list args) {
  // The assertion does not return from the function, so a wrong number of options carries on below
  // as a plain OK box, whose OK answer ends up as -1.
  VQASSERT(options.size() > 1 && options.size() < 4, "Should be 2 or 3");
  const std::string text = FormatMessage(format, args) + "\n";
  PrintBox("Question", text);
  const int buttons = options.size() == 2   ? MESSAGEBOX_YESNO
                      : options.size() == 3 ? MESSAGEBOX_YESNOCANCEL
                                            : MESSAGEBOX_OK;
  // The pointers refer to strings inside `options`, which outlives the call to the handler.
  auto caption = [&](size_t i) { return i < options.size() ? options[i].c_str() : nullptr; };
  const char* yes = buttons == MESSAGEBOX_OK ? nullptr : caption(0);
  const char* no = buttons == MESSAGEBOX_OK ? nullptr : caption(1);
  const char* cancel = buttons == MESSAGEBOX_YESNOCANCEL ? caption(2) : nullptr;
  const int answer = ShowMessageBoxWithButtons("Question", text.c_str(), buttons, yes, no, cancel);
  switch (answer) {
    case MESSAGEBOX_ANSWER_YES: return 0;
    case MESSAGEBOX_ANSWER_NO: return 1;
    case MESSAGEBOX_ANSWER_CANCEL: return 2;
    default: return -1;
  }
}

}  // namespace

// Starts at 1 because a fresh site holds 0; equal values would make every site count as ignored
// from the start.
std::atomic<uint32_t> g_assertRun{1};

// A site ignored in run 1 holds 1; once the counter is 2 they differ and it reports again, with no
// list of sites to reset.
void ForgetAssertIgnores() { g_assertRun.fetch_add(1, std::memory_order_relaxed); }

void ReportAssertFailure(AssertSite* site, const char* file, int line, const char* expression,
                         const char* format, ...) {
  Log(1, "%s(%d): %s", file, line, expression);
  PrintFunc("File:%s\nline:%d\n", file, line);
  va_list args;
  va_start(args, format);
  va_list copy;
  // The arguments are needed twice, for the log and for the box, and VLog uses up the list it is
  // given.
  va_copy(copy, args);
  VLog(1, format, copy);
  va_end(copy);
  PrintFunc("File:%s\nline:%d\n", file, line);
  // The log is written and dumped before the box appears, so the record exists even if the process
  // ends while the box is open or at the signal below.
  if (DumpLog != nullptr) DumpLog();
  const int answer = ShowAssertDialog(file, line, expression, format, args);
  va_end(args);
  if (answer == 1) {
    // Takes the run number at the time of the answer, so a run started while the box was open is
    // the one silenced.
    site->store(g_assertRun.load(std::memory_order_relaxed), std::memory_order_relaxed);
  } else if (answer == 0) {
    std::raise(SIGTRAP);
  }
}

// Shows the box alone: nothing goes to the log, and acting on the answer is left to the caller.
int AssertMessage(const char* file, int line, const char* expression, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int answer = ShowAssertDialog(file, line, expression, format, args);
  va_end(args);
  return answer;
}

int Ask(const std::vector<std::string>& options, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int answer = ShowQuestionBox(options, format, args);
  va_end(args);
  return answer;
}

// The handler's answer is dropped, so a caller cannot tell how the box was closed.
void ErrorMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ShowMessageBox("Error", format, args);
  va_end(args);
}

void NotificationMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ShowMessageBox("Notification", format, args);
  va_end(args);
}
