#pragma once
// WatchDigits: which of the wristwatch's four seven-segment displays show a
// new digit when the local time moves on. The displays are 0 tens of
// hours, 1 hours, 2 tens of minutes, 3 minutes (24-hour clock). Starting
// from 00:00, a display changes only when its own digit's number changes
// through the hour or the minute: at 09:05 after start-up only displays 1
// and 3 change, and the tens keep what the model shows until their number
// first differs from 0.
//
// Thread: render thread only (the wristwatch's).
#include <array>
#include <optional>

class WatchDigits {
 public:
  static constexpr int kDisplayCount = 4;
  // Per display, the digit it is to show now, or nothing to keep its own.
  using Changes = std::array<std::optional<int>, kDisplayCount>;

  // `hour` 0..23, `minute` 0..59; remembers them as the shown time.
  Changes Advance(int hour, int minute);

 private:
  // Fills the tens and units displays starting at `first` for a number
  // that moved from `shown` to `now`.
  static void Fill(Changes& changes, int first, int shown, int now);

  int m_hour = 0;
  int m_minute = 0;
};
