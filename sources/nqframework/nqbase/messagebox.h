#pragma once
// The framework's message boxes on Linux. There is no system-modal box here,
// so every box goes through one host-settable handler instead. The default
// handler never blocks: it answers from the environment variable
// VELQUOR_MESSAGEBOX_ANSWER ("yes", "no", "cancel", "ok" or "none") and
// otherwise like a box closed with Escape (Cancel where the box has one,
// OK for a single-button box, no answer for a Yes/No box).
//
// Any thread may show a box; the handler runs on the calling thread. The
// button captions travel with each call, so concurrent boxes never see each
// other's captions.

// Button sets, as the Windows message-box styles number them.
enum MessageBoxButtons { MESSAGEBOX_OK = 0, MESSAGEBOX_YESNOCANCEL = 3, MESSAGEBOX_YESNO = 4 };

// Answers, as the Windows dialog item ids number them; 0 is no answer.
enum MessageBoxAnswer {
  MESSAGEBOX_NONE = 0,
  MESSAGEBOX_ANSWER_OK = 1,
  MESSAGEBOX_ANSWER_CANCEL = 2,
  MESSAGEBOX_ANSWER_YES = 6,
  MESSAGEBOX_ANSWER_NO = 7
};

// title, text, buttons (MessageBoxButtons), then the captions of the Yes, No
// and Cancel buttons (null for the standard captions). Returns a
// MessageBoxAnswer.
typedef int (*MessageBoxHandlerFunc)(const char* title, const char* text, int buttons,
                                     const char* yesCaption, const char* noCaption,
                                     const char* cancelCaption);

// Replaces the handler; null restores the default one.
void SetMessageBoxHandler(MessageBoxHandlerFunc handler);

// Shows one box through the current handler.
int ShowMessageBoxWithButtons(const char* title, const char* text, int buttons,
                              const char* yesCaption, const char* noCaption,
                              const char* cancelCaption);
