/*
 * Turns a percentage and the time since construction into progress text, rewritten in place or
 * printed per decile.
 */
#include "progressline.h"

#include <cstdio>

ProgressLine::ProgressLine(bool terminal, uint64_t totalBytes)
    : m_terminal(terminal), m_totalBytes(totalBytes), m_start(Clock::now()) {}

// At 25% of 400 MB after 10 s this prints 10.0 MB/s and 30 s left; at zero progress it would
// divide by zero, so it returns early.
void ProgressLine::PrintRate(float percentage) const {
  const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
  const double done = percentage / 100.0;
  if (seconds <= 0.0 || done <= 0.0) return;
  if (m_totalBytes != 0) std::printf(", %.1f MB/s", done * m_totalBytes / seconds / 1e6);
  if (done < 1.0) std::printf(", %.0f s left", seconds / done - seconds);
}

void ProgressLine::Update(float percentage) {
  if (m_terminal) {
    std::printf("\r\033[K%5.1f%%", percentage);
    PrintRate(percentage);
    m_printed = true;
  } else {
    // 37.5 gives decile 3, printed as 30%; starting from -1 lets 0% print too.
    const int decile = static_cast<int>(percentage) / 10;
    if (decile == m_lastDecile) return;
    m_lastDecile = decile;
    std::printf("%d%%", decile * 10);
    PrintRate(percentage);
    std::printf("\n");
  }
  std::fflush(stdout);
}

void ProgressLine::Finish() {
  if (m_terminal && m_printed) std::printf("\n");
  std::fflush(stdout);
}
