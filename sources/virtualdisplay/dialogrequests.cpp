/*
 * Ties answers and pending work to a shared counter held weakly, so they can tell a changed
 * request or a destroyed dialog.
 */
#include "virtualdisplay/dialogrequests.h"

#include <utility>

std::function<bool(uint64_t)> DialogRequests::IsCurrentCheck() const {
  return [count = std::weak_ptr<uint64_t>(m_count)](uint64_t request) {
    const std::shared_ptr<uint64_t> alive = count.lock();
    return alive != nullptr && *alive == request;
  };
}

DialogRequests::Callback DialogRequests::Wrap(Callback callback, Callback close, Callback reset) const {
  return [count = std::weak_ptr<uint64_t>(m_count), callback = std::move(callback), close = std::move(close),
          reset = std::move(reset)] {
    const std::shared_ptr<uint64_t> alive = count.lock();
    if (alive == nullptr) return;
    close();
    // Read after close(), so only the callback can move it: 4 before and 5 after means a new
    // request, and reset() is skipped.
    const uint64_t before = *alive;
    if (callback) callback();
    if (*alive == before) reset();
  };
}
