/*
 * Turns a fatal signal or an unhandled exception into report files and ends the process. The
 * setters fill the shared g_state ahead of time and HandlerGuard installs the handlers; both
 * handlers then meet in Report, which forms the file stem, makes the folder, writes the .dmp
 * report, writes the scrambled log beside it and tells the user. The functions here that run on
 * that path use fixed buffers, in g_state or on the stack, because the heap may be damaged.
 * DumpLog writes the same kind of log without a crash and does allocate.
 */
#include "misc/filehelpers/crashdump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>

#include "nqframework/nqbase/applog.h"
#include "nqframework/nqfilesystem/keystreamscrambler.h"

namespace {

// HandlerGuard::previous runs parallel to this list, so each signal gets its own old action back.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr size_t kTextCapacity = 1024;
// Holds the folder, both build strings and the 21 characters of date and
// separators, and the extension.
constexpr size_t kStemCapacity = 3 * kTextCapacity + 32;
constexpr size_t kStackSize = 64 * 1024;
// Scrambled in pieces of this size; a multiple of 8 keeps the keystream
// continuous across pieces.
constexpr size_t kChunkSize = 64 * 1024;
constexpr int kMaxFrames = 64;

// Everything the handlers touch, prepared before a crash.
struct CrashState {
  // Relative to the working directory until SetPathForSavingCrashDumps replaces it.
  char folder[kTextCapacity] = "CrashDumps";
  char build[kTextCapacity] = "";
  char describe[kTextCapacity] = "";
  NQ::KeystreamState key;
  char stem[kStemCapacity] = "";
  // Shared by CopyMemoryMaps and WriteScrambled, which Report runs one after the other; they must
  // not overlap.
  char chunk[kChunkSize];
  void* frames[kMaxFrames];
  // After a stack overflow the thread's own stack has no room for a handler, so the handler needs
  // this one.
  char alternateStack[kStackSize];
  std::atomic<bool> crashing{false};
};
CrashState g_state;

// Cuts at 1023 bytes so that the terminator fits.
void CopyText(char (&target)[kTextCapacity], const std::string& text) {
  const size_t length = std::min(text.size(), kTextCapacity - 1);
  memcpy(target, text.data(), length);
  target[length] = '\0';
}

// Appends to a fixed buffer without allocating; text that does not fit is
// cut. Safe inside a signal handler.
class FixedText {
 public:
  // Empties the buffer at once, so capacity must be at least 1; WriteReport reuses its line this
  // way for a second text.
  FixedText(char* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {
    m_buffer[0] = '\0';
  }
  FixedText& Add(const char* text) {
    while (*text && m_length + 1 < m_capacity) m_buffer[m_length++] = *text++;
    m_buffer[m_length] = '\0';
    return *this;
  }
  // Digits are produced lowest first, padded, then reversed: 7 with width 2 becomes '7', '0' and
  // finally "07". The do loop lets 0 print as "0", and the limit of 23 cuts nothing, since a
  // 64-bit value has at most 20 digits.
  FixedText& Number(unsigned long value, int width = 1) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && count < 23);
    while (count < width && count < 23) digits[count++] = '0';
    char reversed[24];
    for (int i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
    reversed[count] = '\0';
    return Add(reversed);
  }
  FixedText& Hex(unsigned long value) {
    char digits[24] = "0x";
    // Starts after the "0x" already in place; sixteen digits follow, leading zeros included.
    int count = 2;
    for (int shift = 60; shift >= 0; shift -= 4)
      digits[count++] = "0123456789abcdef"[(value >> shift) & 0xf];
    digits[count] = '\0';
    return Add(digits);
  }

 private:
  char* m_buffer;
  size_t m_capacity;
  size_t m_length = 0;
};

// A write may take part of the data or be interrupted, and both cases go round again. On false,
// some of the data may already be in the file.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Reports hold the log and the program's memory map: only their user reads
// them.
int OpenReport(const char* path) { return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }

void WriteText(int fd, const char* text) { WriteAll(fd, text, strlen(text)); }

// Fills g_state.stem; local time, as the report names promise.
const char* FormatStem() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  FixedText stem(g_state.stem, sizeof g_state.stem);
  // Fixed widths let names from one build sort by time: month 3 is written 03. The time stops at
  // the minute, so a later report in the same minute reuses the name.
  stem.Add(g_state.folder).Add("/").Number(local.tm_year + 1900, 4).Add("-");
  stem.Number(local.tm_mon + 1, 2).Add("-").Number(local.tm_mday, 2).Add("-(");
  stem.Number(local.tm_hour, 2).Add("-").Number(local.tm_min, 2).Add(")-");
  stem.Add(g_state.build).Add("-").Add(g_state.describe);
  return g_state.stem;
}

// Creates the crash folder and any missing folder above it.
void MakeFolders(const char* folder) {
  char path[kTextCapacity];
  FixedText(path, sizeof path).Add(folder);
  // Starting at the second character keeps a leading slash from being cut to an empty path. For
  // /a/b/c the loop makes /a and /a/b, and the last call makes /a/b/c.
  for (char* at = path + 1; *at != '\0'; ++at) {
    if (*at != '/') continue;
    *at = '\0';
    // The result is ignored because a folder that already exists also counts as a failure; one
    // that is really absent shows when the report cannot be opened.
    mkdir(path, 0755);
    *at = '/';
  }
  mkdir(path, 0755);
}

int CreateReportFile(const char* extension) {
  char path[kStemCapacity + 8];
  FixedText(path, sizeof path).Add(g_state.stem).Add(extension);
  return OpenReport(path);
}

// Carries the descriptor and the keystream state through the callback's untyped context, so a
// further piece or call goes on from where the last one stopped.
struct ScrambleTarget {
  int fd;
  NQ::KeystreamState state;
};

void WriteScrambled(const char* text, size_t size, void* context) {
  auto* target = static_cast<ScrambleTarget*>(context);
  while (size > 0) {
    const size_t piece = std::min(size, kChunkSize);
    // Scrambling works on a copy, so the log's own text stays as it was.
    memcpy(g_state.chunk, text, piece);
    NQ::XorKeystream(g_state.chunk, piece, target->state);
    WriteAll(target->fd, g_state.chunk, piece);
    text += piece;
    size -= piece;
  }
}

void CopyMemoryMaps(int fd) {
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  for (;;) {
    const ssize_t count = read(maps, g_state.chunk, sizeof g_state.chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    WriteAll(fd, g_state.chunk, static_cast<size_t>(count));
  }
  close(maps);
}

void WriteReport(int signal, const siginfo_t* info) {
  const int fd = CreateReportFile(".dmp");
  if (fd < 0) return;
  char line[256];
  FixedText header(line, sizeof line);
  if (signal != 0) {
    header.Add("Signal: ").Number(static_cast<unsigned long>(signal)).Add(" (");
    // sigabbrev_np returns null for a number it does not know.
    header.Add(sigabbrev_np(signal) ? sigabbrev_np(signal) : "?").Add(")\n");
  } else {
    header.Add("Terminate: an exception left a thread unhandled\n");
  }
  WriteText(fd, line);
  // For abort() the origin would name only this process itself, so the line is left out.
  if (info != nullptr && signal != SIGABRT) {
    FixedText origin(line, sizeof line);
    // A signal a process sent (kill, sigqueue) carries that process, not an
    // address the program touched.
    if (info->si_code <= 0) {
      origin.Add("Sent by process ").Number(static_cast<unsigned long>(info->si_pid));
      origin.Add(" (user ").Number(static_cast<unsigned long>(info->si_uid)).Add(")\n");
    } else {
      origin.Add("Fault address: ").Hex(reinterpret_cast<unsigned long>(info->si_addr)).Add("\n");
    }
    WriteText(fd, line);
  }
  WriteText(fd, "Build: ");
  WriteText(fd, g_state.build);
  WriteText(fd, "\nDescribe: ");
  WriteText(fd, g_state.describe);
  WriteText(fd, "\n\nBacktrace:\n");
  const int frames = backtrace(g_state.frames, kMaxFrames);
  // Writes straight to the descriptor, whereas backtrace_symbols would allocate its result.
  backtrace_symbols_fd(g_state.frames, frames, fd);
  WriteText(fd, "\nMemory maps:\n");
  CopyMemoryMaps(fd);
  close(fd);
}

void WriteScrambledLog() {
  const int fd = CreateReportFile(".txt");
  if (fd < 0) return;
  // Copies the seeded state, so g_state.key stays at the start of the stream.
  ScrambleTarget target{fd, g_state.key};
  AppLog::GetInstance().ReadTextForCrash(&WriteScrambled, &target);
  close(fd);
}

void TellTheUser() {
  WriteText(STDERR_FILENO, "Something went wrong...\n");
  WriteText(STDERR_FILENO,
            "Velquor encountered an error and is about to close.\n\nWe have saved debugging "
            "information for this crash into a file:\n\n");
  // The stem has no extension and so stands for both the .dmp and the .txt file.
  WriteText(STDERR_FILENO, g_state.stem);
  WriteText(STDERR_FILENO,
            "\n\nPlease send us that file, along with a detailed description of what you did "
            "before the crash occurred.\n\nHaving this information will help us make Velquor "
            "better. Thanks!\n");
}

[[noreturn]] void Report(int signal, const siginfo_t* info) {
  // A crash inside the report itself ends the process at once.
  if (g_state.crashing.exchange(true)) _exit(255);
  // The order matters: the files and the message need the stem, and the files need the folder. The
  // .dmp is closed before the log is touched, so a second crash while reading the log does not
  // cost the report.
  FormatStem();
  MakeFolders(g_state.folder);
  WriteReport(signal, info);
  WriteScrambledLog();
  TellTheUser();
  // Unlike exit, this runs no destructors or atexit handlers, which could trip over the broken
  // state.
  _exit(255);
}

void SignalHandler(int signal, siginfo_t* info, void*) { Report(signal, info); }

// 0 is no real signal; WriteReport takes it to mean an unhandled exception. A terminate handler
// must not return, and Report does not.
void TerminateHandler() { Report(0, nullptr); }

}  // namespace

struct CrashDump::HandlerGuard {
  HandlerGuard() {
    // backtrace loads its unwinder on first use, which allocates: do it now.
    backtrace(g_state.frames, 1);
    // Sets the time zone up ahead of the localtime_r call in FormatStem.
    tzset();
    // The alternate stack belongs to the installing thread (the render
    // thread) and is kept when the guard goes: another thread may hold the
    // guard's last copy, and a sanitizer may already have given the thread a
    // stack of its own, which is left alone.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
      stack_t stack{};
      stack.ss_sp = g_state.alternateStack;
      stack.ss_size = sizeof g_state.alternateStack;
      sigaltstack(&stack, nullptr);
    }
    struct sigaction action {};
    action.sa_sigaction = &SignalHandler;
    // SA_SIGINFO delivers the sender or fault address that WriteReport prints; SA_ONSTACK moves
    // the handler to the alternate stack where the thread has one.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // With nothing extra blocked, a different listed signal raised during the report still reaches
    // Report, where the crashing flag ends the process.
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &previous[i]);
    previousTerminate = std::set_terminate(&TerminateHandler);
  }
  ~HandlerGuard() {
    std::set_terminate(previousTerminate);
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &previous[i], nullptr);
  }
  // A copy would put the previous handlers back twice, the first time too early.
  HandlerGuard(const HandlerGuard&) = delete;
  HandlerGuard& operator=(const HandlerGuard&) = delete;

  struct sigaction previous[kSignalCount];
  std::terminate_handler previousTerminate = nullptr;
};

// The handlers stay installed until the last holder of this guard lets go.
CrashDump::CrashDump() : m_guard(std::make_shared<HandlerGuard>()) {}

CrashDump::~CrashDump() = default;

void CrashDump::SetBuildNumber(const std::string& buildNumber, const std::string& describe) {
  CopyText(g_state.build, buildNumber);
  CopyText(g_state.describe, describe);
}

void CrashDump::SetPathForSavingCrashDumps(const std::string& path) {
  CopyText(g_state.folder, path);
}

// The key is turned into a state here, so the crash path has only to copy it.
void CrashDump::SetLogKey(const std::string& key) { g_state.key = NQ::SeedFromKey(key.c_str()); }

std::string CrashDump::MakeDumpStem() { return FormatStem(); }

// The folder must already exist: unlike Report, this makes none, and a failed open gives false.
bool CrashDump::DumpLog() {
  const std::string path = MakeDumpStem() + ".txt";
  const int fd = OpenReport(path.c_str());
  if (fd < 0) return false;
  std::string text = AppLog::GetInstance().GetText();
  // A fresh copy starts each log at the beginning of the keystream, so every file can be
  // unscrambled on its own.
  NQ::KeystreamState state = g_state.key;
  NQ::XorKeystream(text.data(), text.size(), state);
  const bool written = WriteAll(fd, text.data(), text.size());
  // close comes first in the expression so that the descriptor is released even after a failed
  // write; its own error counts as a failure too.
  return close(fd) == 0 && written;
}
