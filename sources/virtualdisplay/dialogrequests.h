#pragma once
// DialogRequests: the request count of one reusable prompt dialog and the
// stored form of its answers. Each request the dialog shows (and each one
// it ends) advances the count; an answer, wrapped by Wrap, closes the
// dialog, runs the caller's callback and then resets the dialog unless
// the callback started a new request, so that a request shown from inside
// an answer stays on screen. Work the dialog hands to the task manager
// (a transcription) remembers the count it started under and is ignored
// when the count has moved on.
//
// The dialog owns this object; wrapped answers and tracked work hold it
// weakly and do nothing once the dialog is gone.
//
// Thread: render thread (the answers run as main-thread jobs).
#include <cstdint>
#include <functional>
#include <memory>

class DialogRequests {
 public:
  using Callback = std::function<void()>;

  DialogRequests() : m_count(std::make_shared<uint64_t>(0)) {}

  uint64_t Current() const { return *m_count; }
  void Advance() { ++*m_count; }
  // Whether `request` (a Current() taken earlier) is still the dialog's.
  std::function<bool(uint64_t)> IsCurrentCheck() const;

  // close(), then `callback` (an empty one is skipped), then reset() when
  // the count did not move meanwhile.
  Callback Wrap(Callback callback, Callback close, Callback reset) const;

 private:
  std::shared_ptr<uint64_t> m_count;
};
