#pragma once
// One formatted line to standard output, whole: it leaves the process in a
// single write, after whatever stdout held, so that lines written at the
// same time by other threads, or by standard error into the same file,
// never cut into it. For the messages that go to the console directly, not
// through the log (the sockets' failures). The line end is added.
//
// Thread: any.
void PrintConsoleLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
