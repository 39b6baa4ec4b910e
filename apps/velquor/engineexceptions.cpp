/*
 * Routes the binding's exception callbacks into one exit path that prints the engine's message and
 * ends the process with status 1. Registration has to come before the engine calls it is meant to
 * cover; main does it ahead of choosing a command.
 */
#include "engineexceptions.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
typedef void (*ExceptionHandler)(const char* message);
typedef void (*ArgumentExceptionHandler)(const char* message, const char* parameter);

// Handlers are told apart by position alone and share one type, so swapped ones would still
// compile.
void SWIGRegisterExceptionCallbacks_libVelquor(ExceptionHandler application, ExceptionHandler arithmetic,
                                               ExceptionHandler divideByZero, ExceptionHandler indexOutOfRange,
                                               ExceptionHandler invalidCast, ExceptionHandler invalidOperation,
                                               ExceptionHandler io, ExceptionHandler nullReference,
                                               ExceptionHandler outOfMemory, ExceptionHandler overflow,
                                               ExceptionHandler system);
void SWIGRegisterExceptionArgumentCallbacks_libVelquor(ArgumentExceptionHandler argument,
                                                       ArgumentExceptionHandler argumentNull,
                                                       ArgumentExceptionHandler argumentOutOfRange);
}

namespace {

// Worker threads may still be running engine code: leave at once, without
// running destructors under them, once what was written is out.
[[noreturn]] void Fail(const char* message) {
  // _Exit need not flush stdio buffers, so results already printed could be lost without this.
  std::fflush(stdout);
  // Passing a null pointer to %s is undefined, hence the substitute text.
  std::fprintf(stderr, "velquor: the engine refused a call: %s\n", message != nullptr ? message : "(no reason)");
  std::fflush(stderr);
  std::_Exit(1);
}

void OnException(const char* message) { Fail(message); }

// The parameter name is dropped; only the message reaches standard error.
void OnArgumentException(const char* message, const char*) { Fail(message); }

}  // namespace

void RegisterEngineExceptionHandlers() {
  SWIGRegisterExceptionCallbacks_libVelquor(OnException, OnException, OnException, OnException, OnException,
                                            OnException, OnException, OnException, OnException, OnException,
                                            OnException);
  SWIGRegisterExceptionArgumentCallbacks_libVelquor(OnArgumentException, OnArgumentException,
                                                    OnArgumentException);
}
