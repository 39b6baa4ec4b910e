/*
 * Records log calls and message boxes in lists shared by the whole file, since the installed hooks
 * are static functions with no object to write to. One mutex guards the lists. Each constructor
 * empties its own before it installs its hook, so two recorders of one kind alive at once share
 * their records.
 */
#include "support/logcapture.h"

#include <cstdio>

#include "nqframework/nqbase/messagebox.h"

namespace testing_support {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_calls;
std::vector<RecordedBox> g_boxes;
std::deque<int> g_answers;
int g_fallback = MESSAGEBOX_ANSWER_CANCEL;

}  // namespace

LogCapture::LogCapture() : m_previous(LoggingFunc) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
  LoggingFunc = &LogCapture::Sink;
}

// Restores the sink found at construction, so nested captures must end in reverse order.
LogCapture::~LogCapture() { LoggingFunc = m_previous; }

void LogCapture::Sink(const char* format, va_list args) {
  // A longer message is cut to 4095 characters.
  char buffer[4096];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.emplace_back(buffer);
}

std::vector<std::string> LogCapture::Calls() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}

std::string LogCapture::Text() const {
  std::string text;
  for (const std::string& call : Calls()) text += call;
  return text;
}

bool LogCapture::Contains(const std::string& needle) const {
  // Searches the joined calls, so a text logged in two pieces is found too.
  return Text().find(needle) != std::string::npos;
}

MessageBoxRecorder::MessageBoxRecorder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_boxes.clear();
  g_answers.clear();
  g_fallback = MESSAGEBOX_ANSWER_CANCEL;
  SetMessageBoxHandler(&MessageBoxRecorder::Handler);
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHandler(nullptr); }

void MessageBoxRecorder::QueueAnswers(std::initializer_list<int> answers) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers.insert(g_answers.end(), answers);
}

void MessageBoxRecorder::SetFallback(int answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fallback = answer;
}

std::vector<RecordedBox> MessageBoxRecorder::Boxes() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_boxes;
}

int MessageBoxRecorder::Handler(const char* title, const char* text, int buttons, const char* yes,
                                const char* no, const char* cancel) {
  std::lock_guard<std::mutex> lock(g_mutex);
  RecordedBox box{title, text, buttons, {}};
  for (const char* caption : {yes, no, cancel}) {
    // A null caption is left out, so a position in the list does not tell which button it belongs
    // to.
    if (caption != nullptr) box.captions.emplace_back(caption);
  }
  g_boxes.push_back(box);
  // With two answers queued, the third box gets the fallback, which is cancel unless SetFallback
  // changed it.
  if (g_answers.empty()) return g_fallback;
  const int answer = g_answers.front();
  g_answers.pop_front();
  return answer;
}

}  // namespace testing_support
