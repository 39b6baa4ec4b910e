#pragma once
// Test doubles for the engine's reporting: a log sink that records each
// call separately, and a message-box handler that records every box and
// answers from a queue. Both install themselves for their lifetime.
#include <cstdarg>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "nqframework/nqbase/nqlog.h"

namespace testing_support {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  // Each sink call, formatted.
  std::vector<std::string> Calls() const;
  // All calls joined.
  std::string Text() const;
  bool Contains(const std::string& needle) const;

 private:
  static void Sink(const char* format, va_list args);
  LogSinkFunc m_previous;
};

struct RecordedBox {
  std::string title;
  std::string text;
  int buttons;
  std::vector<std::string> captions;
};

class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  // Answers for the next boxes, in order; when empty, boxes get `fallback`.
  void QueueAnswers(std::initializer_list<int> answers);
  void SetFallback(int answer);
  std::vector<RecordedBox> Boxes() const;

 private:
  static int Handler(const char* title, const char* text, int buttons, const char* yes,
                     const char* no, const char* cancel);
};

}  // namespace testing_support
