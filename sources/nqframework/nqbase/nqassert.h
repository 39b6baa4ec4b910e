#pragma once
// Assertion reports and the framework's user-facing boxes. Any thread may
// raise them; a box blocks only the calling thread (see messagebox.h).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Checks a caller's rule. A failed check logs two warning lines with their
// source locations, calls DumpLog when set and shows the assertion box with
// Debug, Ignore and Continue. Ignore silences the site for the rest of the
// run (its condition is no longer evaluated); Debug raises SIGTRAP. The macro
// never leaves the enclosing function: code after it must cope with a failed
// condition itself. A site's Ignore answer is shared by every thread passing
// it, so it is atomic; it only silences, so relaxed order suffices.
#define VQASSERT(condition, ...)                                                       \
  do {                                                                                 \
    static AssertSite vqAssertSite{0};                                                 \
    if (!IsAssertSiteIgnored(vqAssertSite) && !(condition)) {                          \
      ReportAssertFailure(&vqAssertSite, __FILE__, __LINE__, #condition, __VA_ARGS__); \
    }                                                                                  \
  } while (0)

// A site's Ignore answer: the number of the run it was given in, 0 before
// any. Runs are numbered from 1; ForgetAssertIgnores starts the next one.
using AssertSite = std::atomic<uint32_t>;
// The run under way.
extern std::atomic<uint32_t> g_assertRun;

// Whether Ignore was answered at `site` in the run under way.
inline bool IsAssertSiteIgnored(const AssertSite& site) {
  return site.load(std::memory_order_relaxed) == g_assertRun.load(std::memory_order_relaxed);
}
// Starts a new run, in which every site reports again whatever was answered
// before. The engine calls it when its last run ends, so that an engine made
// again in the same process is not silenced by the last one's answers.
void ForgetAssertIgnores();

// Behind VQASSERT: logs, calls DumpLog, shows the box and acts on the answer
// (Ignore marks `site` ignored for the run under way).
void ReportAssertFailure(AssertSite* site, const char* file, int line, const char* expression,
                         const char* format, ...) __attribute__((format(printf, 5, 6)));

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
