#pragma once
// Assertion reports and the framework's user-facing boxes. Any thread may
// raise them; a box blocks only the calling thread (see messagebox.h).
#include <atomic>
#include <string>
#include <vector>

// Checks a caller's rule. A failed check logs two warning lines with their
// source locations, calls DumpLog when set and shows the assertion box with
// Debug, Ignore and Continue. Ignore silences the site for the rest of the
// run (its condition is no longer evaluated); Debug raises SIGTRAP. The macro
// never leaves the enclosing function: code after it must cope with a failed
// condition itself. A site's Ignore flag is shared by every thread passing
// it, so it is atomic; it only silences, so relaxed order suffices.
#define VQASSERT(condition, ...)                                                          \
  do {                                                                                    \
    static std::atomic<bool> vqAssertIgnored{false};                                      \
    if (!vqAssertIgnored.load(std::memory_order_relaxed) && !(condition)) {               \
      ReportAssertFailure(&vqAssertIgnored, __FILE__, __LINE__, #condition, __VA_ARGS__); \
    }                                                                                     \
  } while (0)

// Behind VQASSERT: logs, calls DumpLog, shows the box and acts on the answer.
void ReportAssertFailure(std::atomic<bool>* ignored, const char* file, int line,
                         const char* expression, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Shows the assertion box titled "VQASSERT failed at: file(line)". Returns
// 0 for Debug, 1 for Ignore, 2 for Continue (also when the box is closed).
int AssertMessage(const char* file, int line, const char* expression, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// A question with two or three answers captioned by `options`. Returns the
// index of the answer chosen, or -1 when the box closed without one.
int Ask(const std::vector<std::string>& options, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Boxes titled "Error" and "Notification" with an OK button.
void ErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NotificationMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
