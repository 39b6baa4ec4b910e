/*
 * Compares the given time with the remembered one and reports digits just for the number that
 * moved, the hour in slots 0 and 1, the minute in 2 and 3.
 */
#include "virtualdisplay/watchdigits.h"

WatchDigits::Changes WatchDigits::Advance(int hour, int minute) {
  Changes changes;
  if (hour != m_hour) {
    Fill(changes, 0, m_hour, hour);
    m_hour = hour;
  }
  if (minute != m_minute) {
    Fill(changes, 2, m_minute, minute);
    m_minute = minute;
  }
  return changes;
}

void WatchDigits::Fill(Changes& changes, int first, int shown, int now) {
  // From 9 to 10 both slots are set, to 1 and 0; from 10 to 11 the tens slot stays empty.
  if (shown / 10 != now / 10) changes[static_cast<size_t>(first)] = now / 10;
  changes[static_cast<size_t>(first) + 1] = now % 10;
}
