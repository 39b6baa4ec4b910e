/*
 * Routes each message box through one replaceable handler held in an atomic pointer. Until a host
 * sets its own, the default handler answers at once from the environment or from the button set.
 */
#include "nqframework/nqbase/messagebox.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Returns -1 for an unset or unknown value, since 0 is itself a valid answer ("none"). The
// comparison is exact, so "Yes" counts as unknown.
int AnswerFromEnvironment() {
  const char* answer = std::getenv("VELQUOR_MESSAGEBOX_ANSWER");
  if (answer == nullptr) return -1;
  if (std::strcmp(answer, "yes") == 0) return MESSAGEBOX_ANSWER_YES;
  if (std::strcmp(answer, "no") == 0) return MESSAGEBOX_ANSWER_NO;
  if (std::strcmp(answer, "cancel") == 0) return MESSAGEBOX_ANSWER_CANCEL;
  if (std::strcmp(answer, "ok") == 0) return MESSAGEBOX_ANSWER_OK;
  if (std::strcmp(answer, "none") == 0) return MESSAGEBOX_NONE;
  return -1;
}

int DefaultHandler(const char*, const char*, int buttons, const char*, const char*, const char*) {
  const int chosen = AnswerFromEnvironment();
  if (chosen >= 0) return chosen;
  switch (buttons) {
    case MESSAGEBOX_YESNOCANCEL: return MESSAGEBOX_ANSWER_CANCEL;
    case MESSAGEBOX_YESNO: return MESSAGEBOX_NONE;
    default: return MESSAGEBOX_ANSWER_OK;
  }
}

std::atomic<MessageBoxHandlerFunc> g_handler{DefaultHandler};

}  // namespace

void SetMessageBoxHandler(MessageBoxHandlerFunc handler) {
  // Null is swapped for the default here, so the stored pointer can be called without a check.
  g_handler.store(handler != nullptr ? handler : DefaultHandler);
}

int ShowMessageBoxWithButtons(const char* title, const char* text, int buttons,
                              const char* yesCaption, const char* noCaption,
                              const char* cancelCaption) {
  return g_handler.load()(title, text, buttons, yesCaption, noCaption, cancelCaption);
}
