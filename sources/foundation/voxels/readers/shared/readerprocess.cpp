#include "foundation/voxels/readers/shared/readerprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "foundation/voxels/readers/shared/imagebounds.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/rasterrecord.h"

// Address and thread sanitizer builds: the sanitizer owns the allocator
// and the address space.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELQUOR_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELQUOR_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(VELQUOR_SANITIZER_ALLOCATOR)
// The sanitizer's allocator calls these after each allocation and release.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
// Called when the sanitizer ends the process after a report.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kDefaultTimeLimit = std::chrono::minutes(5);
std::atomic<int64_t> g_timeLimitMs{0};

// The child's end of the socket, moved below every descriptor it keeps.
constexpr int kChildSocket = 3;
// Exit codes of a child that ended on its own.
constexpr int kChildHandlerFailed = 3;
constexpr int kChildOutOfMemory = 4;
// What a child may log for one request before the rest is left out.
constexpr size_t kMostLogBytes = 1 << 20;
// Ends each part of the child's log; log text holds no NUL.
constexpr char kPartEnd = '\0';
// Room for a reply's framing beyond the largest buffer a reader may hold.
constexpr uint64_t kReplySlack = 1 << 20;

// Waits until `socket` is ready for `events` or the deadline passes (no
// deadline: waits for ever). False on time-out or error.
bool WaitFor(int socket, short events, const Clock::time_point* deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline != nullptr) {
      // Rounded up, so that a wait that ends early never reads as a
      // time-out.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return false;
      timeout = static_cast<int>(std::min<int64_t>(left, INT32_MAX));
    }
    pollfd entry{socket, events, 0};
    const int ready = poll(&entry, 1, timeout);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool SendAll(int socket, const char* data, size_t size, const Clock::time_point* deadline) {
  while (size > 0) {
    if (!WaitFor(socket, POLLOUT, deadline)) return false;
    const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= size_t(sent);
  }
  return true;
}

bool ReceiveAll(int socket, char* data, size_t size, const Clock::time_point* deadline) {
  while (size > 0) {
    if (!WaitFor(socket, POLLIN, deadline)) return false;
    const ssize_t got = recv(socket, data, size, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    data += got;
    size -= size_t(got);
  }
  return true;
}

// A frame: uint64 byte count, then the bytes.
bool SendFrame(int socket, const char* data, uint64_t size, const Clock::time_point* deadline) {
  return SendAll(socket, reinterpret_cast<const char*>(&size), sizeof(size), deadline) &&
         SendAll(socket, data, size, deadline);
}

// Receives a frame of at most `most` bytes into `buffer`, which grows to
// hold it and is kept for the next (fresh memory is slow to touch). The
// frame is a view of the buffer's first bytes.
bool ReceiveFrame(int socket, uint64_t most, std::vector<char>& buffer, NQ::FileHandle& frame,
                  const Clock::time_point* deadline) {
  uint64_t size = 0;
  if (!ReceiveAll(socket, reinterpret_cast<char*>(&size), sizeof(size), deadline) || size > most)
    return false;
  try {
    if (buffer.size() < size) buffer.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  frame = NQ::FileHandle(new NQ::MemoryFileNoCopy(buffer.data(), size));
  return ReceiveAll(socket, buffer.data(), size, deadline);
}

// Logs the parts of a child's log (CollectChildLog) one by one.
void PrintChildLog(std::string_view log) {
  for (size_t end = log.find(kPartEnd); end != std::string_view::npos; end = log.find(kPartEnd)) {
    PrintFunc("%.*s", static_cast<int>(end), log.data());
    log.remove_prefix(end + 1);
  }
}

// --- In the child ---------------------------------------------------------

// The parts the child logged, each ended by kPartEnd: the parent hands
// them on one by one, so that a line's level prefix stays a part of its
// own, which is what the console shows warnings by.
std::string& ChildLog() {
  static std::string log;
  return log;
}

void CollectChildLog(const char* format, va_list args) {
  std::string& log = ChildLog();
  if (log.size() >= kMostLogBytes) return;
  char line[1024];
  const int length = std::vsnprintf(line, sizeof(line), format, args);
  if (length <= 0) return;
  log.append(line, std::min<size_t>(size_t(length), sizeof(line) - 1));
  log += kPartEnd;
  if (log.size() >= kMostLogBytes) log += std::string("\n(further log lines of the reader left out)\n") + kPartEnd;
}

// Writes a short text to a /proc file; raw calls, since the child may not
// take locks another thread of the parent held when it forked.
void WriteProcFile(const char* path, const char* text) {
  const int file = open(path, O_WRONLY | O_CLOEXEC);
  if (file < 0) return;
  const ssize_t ignored = write(file, text, std::strlen(text));
  (void)ignored;
  close(file);
}

// What the child may allocate for the request it serves. Outside sanitizer
// builds this is an address-space limit above what the child had when it
// started (a failed allocation then fails inside the library, which
// mostly copes); the sanitizer's shadow memory rules that out, so there a
// single allocation beyond the allowance ends the child.
#if defined(VELQUOR_SANITIZER_ALLOCATOR)
std::atomic<uint64_t> g_allowance{UINT64_MAX};

void CheckAllocation(const volatile void*, size_t size) {
  if (size > g_allowance.load(std::memory_order_relaxed)) _exit(kChildOutOfMemory);
}

// The sanitizer takes hooks only in pairs.
void IgnoreRelease(const volatile void*) {}

void StartMemoryLimit() {
  __sanitizer_install_malloc_and_free_hooks(CheckAllocation, IgnoreRelease);
}

void SetAllowance(uint64_t bytes) { g_allowance.store(bytes); }
#else
uint64_t g_addressSpaceAtStart = 0;

// Bytes of address space in use, from /proc/self/statm; 0 when unknown.
uint64_t AddressSpaceInUse() {
  const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char text[128] = {};
  const ssize_t got = read(file, text, sizeof(text) - 1);
  close(file);
  if (got <= 0) return 0;
  return std::strtoull(text, nullptr, 10) * uint64_t(sysconf(_SC_PAGESIZE));
}

// Address space the child maps for itself besides what a request
// allocates: the buffers it keeps between requests, the allocator's
// bookkeeping, libraries the reader loads on first use. Without it a
// request allocating exactly its allowance would fail.
constexpr uint64_t kOwnMappings = uint64_t{64} << 20;

void StartMemoryLimit() { g_addressSpaceAtStart = AddressSpaceInUse(); }

void SetAllowance(uint64_t bytes) {
  if (g_addressSpaceAtStart == 0) return;
  const uint64_t base = g_addressSpaceAtStart + kOwnMappings;
  const rlimit limit{bytes < RLIM_INFINITY - base ? base + bytes : RLIM_INFINITY, RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
}
#endif

void PrepareChild(int socket) {
  if (socket != kChildSocket) {
    dup2(socket, kChildSocket);
    close(socket);
  }
  // Nothing of the parent's stays open here: a copy of another child's
  // socket would keep that child from seeing its parent go.
  close_range(kChildSocket + 1, ~0U, 0);
  // The parent's crash handlers (and a host's) would report the child's
  // fault as the engine's own.
  for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGPIPE})
    ::signal(signal, signal == SIGPIPE ? SIG_IGN : SIG_DFL);
#if defined(VELQUOR_SANITIZER_ALLOCATOR)
  // So would a fuzzer's death callback, filing the child's end as a finding.
  __sanitizer_set_death_callback(nullptr);
#endif
  LoggingFunc = CollectChildLog;
  PythonLoggingFunc = nullptr;
  DumpLog = nullptr;
  // The kernel's out-of-memory killer picks the child first.
  WriteProcFile("/proc/self/oom_score_adj", "1000");
  StartMemoryLimit();
}

// Serves requests until the parent goes. A request is the allowance
// (uint64) and a frame; each reply is two frames: the log lines written
// while serving, then the handler's reply.
[[noreturn]] void Serve(int socket, const ReaderProcess::Handler& handler) {
  PrepareChild(socket);
  std::vector<char> requestBuffer;
  // Each reply is written over the last from the start, so its memory is
  // touched once.
  NQ::FileHandle reply(new NQ::MemoryFileAppenable());
  for (;;) {
    uint64_t allowance = 0;
    NQ::FileHandle request;
    if (!ReceiveAll(kChildSocket, reinterpret_cast<char*>(&allowance), sizeof(allowance), nullptr) ||
        !ReceiveFrame(kChildSocket, UINT64_MAX, requestBuffer, request, nullptr))
      _exit(0);
    SetAllowance(allowance);
    reply.Seek(0);
    ChildLog().clear();
    bool served = true;
    try {
      NQSerialisation::Serialiser in = NQSerialisation::Serialiser::ForReading(request);
      NQSerialisation::Serialiser out = NQSerialisation::Serialiser::ForWriting(reply);
      handler(in, out);
    } catch (const std::exception& error) {
      Log(2, "The reader failed: %s", error.what());
      served = false;
    }
    const std::string& log = ChildLog();
    if (!SendFrame(kChildSocket, log.data(), log.size(), nullptr)) _exit(0);
    if (!served) _exit(kChildHandlerFailed);
    if (!SendFrame(kChildSocket, reply.GetPointerConst(), reply.Tell(), nullptr)) _exit(0);
  }
}

std::string DescribeStatus(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return "stopped by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kChildOutOfMemory)
    return "ended asking for more memory than the request allows";
  if (WIFEXITED(status)) return "ended with exit code " + std::to_string(WEXITSTATUS(status));
  return "ended";
}

}  // namespace

ReaderProcess::ReaderProcess(std::string what, Failures failures) : m_what(std::move(what)), m_failures(failures) {}

ReaderProcess::~ReaderProcess() {
  std::lock_guard<std::mutex> lock(m_mutex);
  bool killed = false;
  if (m_pid > 0) Stop(false, killed);
}

std::chrono::milliseconds ReaderProcess::TimeLimit() {
  const int64_t set = g_timeLimitMs.load();
  return set > 0 ? std::chrono::milliseconds(set) : kDefaultTimeLimit;
}

void ReaderProcess::SetTimeLimit(std::chrono::milliseconds limit) {
  g_timeLimitMs.store(limit.count());
}

bool ReaderProcess::Running() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pid > 0;
}

bool ReaderProcess::Start(Handler handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pid > 0) return Fail("the " + m_what + " already runs its process");
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    return Fail("no process could be started for the " + m_what + ": no socket (" + std::strerror(errno) + ")");
  }
  // Nothing the child would print may sit in the parent's buffers twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(sockets[0]);
    Serve(sockets[1], handler);
  }
  close(sockets[1]);
  if (pid < 0) {
    const int error = errno;
    close(sockets[0]);
    return Fail("no process could be started for the " + m_what + ": " + std::strerror(error));
  }
  m_pid = pid;
  // Through syscall: glibc 2.36's header for it lacks C linkage.
  m_pidDescriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  m_socket = sockets[0];
  return true;
}

bool ReaderProcess::Call(const NQ::FileHandle& request, uint64_t replyBytes,
                         const std::function<void(NQSerialisation::Serialiser&)>& read) {
  return Call(request, replyBytes, read, TimeLimit());
}

bool ReaderProcess::Call(const NQ::FileHandle& request, uint64_t replyBytes,
                         const std::function<void(NQSerialisation::Serialiser&)>& read,
                         std::chrono::milliseconds limit) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pid <= 0) return false;
  std::string cause;
  bool hung = false;
  NQ::FileHandle reply;
  if (Exchange(request, Allowance(replyBytes), std::min(limit, TimeLimit()), reply, cause, hung)) {
    try {
      NQSerialisation::Serialiser in = NQSerialisation::Serialiser::ForReading(reply);
      read(in);
      return true;
    } catch (const std::exception& error) {
      cause = std::string("sent a reply that cannot be read (") + error.what() + ")";
    }
  }
  bool killed = false;
  const std::string ended = Stop(hung, killed);
  // A child that crashed as its time ran out ended on its own: the time
  // limit is not what stopped it.
  if (hung && !killed) cause = "failed while reading";
  return Fail("the " + m_what + " " + cause + "; " + ended);
}

bool ReaderProcess::Fail(std::string failure) {
  m_failure = std::move(failure);
  if (m_failures == Failures::kLogged) {
    LOG_ERROR("%c%s", std::toupper(static_cast<unsigned char>(m_failure[0])), m_failure.c_str() + 1);
  }
  return false;
}

std::string ReaderProcess::GetFailure() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_failure;
}

uint64_t ReaderProcess::Allowance(uint64_t replyBytes) {
  // The reply is built in memory beside what it copies.
  const uint64_t wanted = ImageBounds::SaturatingProduct(replyBytes, 2);
  return std::min(ImageBounds::MemoryBudget(), kWorkingMemory + std::min(wanted, UINT64_MAX / 2));
}

bool ReaderProcess::Exchange(const NQ::FileHandle& request, uint64_t allowance, std::chrono::milliseconds limit,
                             NQ::FileHandle& reply, std::string& cause, bool& hung) {
  const Clock::time_point deadline = Clock::now() + limit;
  if (!SendAll(m_socket, reinterpret_cast<const char*>(&allowance), sizeof(allowance), &deadline) ||
      !SendFrame(m_socket, request.GetPointerConst(), request.GetSize(), &deadline)) {
    cause = "took no request";
    return false;
  }
  NQ::FileHandle log;
  const bool logged = ReceiveFrame(m_socket, kMostLogBytes * 2, m_logBuffer, log, &deadline);
  if (logged) PrintChildLog(std::string_view(log.GetPointerConst(), log.GetSize()));
  if (logged && ReceiveFrame(m_socket, ImageBounds::MemoryBudget() + kReplySlack, m_replyBuffer,
                             reply, &deadline))
    return true;
  hung = Clock::now() >= deadline;
  cause = hung ? "did not answer within " + std::to_string(limit.count()) + " ms"
               : "failed while reading";
  return false;
}

std::string ReaderProcess::Stop(bool hung, bool& killed) {
  close(m_socket);
  m_socket = -1;
  // A child leaves when its socket closes, and one that crashed may still
  // be writing its core: give it a second before it is killed.
  if (!hung && m_pidDescriptor >= 0) {
    pollfd ended{m_pidDescriptor, POLLIN, 0};
    while (poll(&ended, 1, 1000) < 0 && errno == EINTR) {
    }
  }
  int status = 0;
  pid_t reaped = waitpid(m_pid, &status, WNOHANG);
  killed = reaped == 0;
  if (killed) {
    kill(m_pid, SIGKILL);
    reaped = waitpid(m_pid, &status, 0);
  }
  if (m_pidDescriptor >= 0) close(m_pidDescriptor);
  m_pidDescriptor = -1;
  m_pid = -1;
  return reaped > 0 ? DescribeStatus(status) : "its end is unknown";
}

namespace ReaderMessages {

NQ::FileHandle Request(int32_t operation, NQSerialisation::Serialiser& arguments) {
  NQ::FileHandle request(new NQ::MemoryFileAppenable());
  arguments = NQSerialisation::Serialiser::ForWriting(request);
  NQSerialisation::WriteInt(arguments, operation);
  return request;
}

void WriteChannels(NQSerialisation::Serialiser& s, const std::vector<int>& channels) {
  NQSerialisation::WriteList(s, channels, [](NQSerialisation::Serialiser& s, int channel) {
    NQSerialisation::WriteInt(s, channel);
  });
}

std::vector<int> ReadChannels(NQSerialisation::Serialiser& s) {
  std::vector<int> channels;
  NQSerialisation::ReadList(s, channels, sizeof(int32_t),
                            [](NQSerialisation::Serialiser& s, int& channel) {
                              NQSerialisation::ReadInt(s, channel);
                            });
  return channels;
}

void WriteIVec3(NQSerialisation::Serialiser& s, const glm::ivec3& value) {
  for (int axis = 0; axis < 3; ++axis) NQSerialisation::WriteInt(s, value[axis]);
}

glm::ivec3 ReadIVec3(NQSerialisation::Serialiser& s) {
  glm::ivec3 value;
  for (int axis = 0; axis < 3; ++axis) NQSerialisation::ReadInt(s, value[axis]);
  return value;
}

void WriteRaster(NQSerialisation::Serialiser& s, const Raster& raster) {
  NQSerialisation::WriteBool(s, raster.Valid());
  if (raster.Valid()) NQSerialisation::WriteRaster(s, raster);
}

Raster ReadRaster(NQSerialisation::Serialiser& s, Raster::DataType type, const glm::ivec3& size) {
  bool sent = false;
  NQSerialisation::ReadBool(s, sent);
  if (!sent) return Raster();
  Raster raster;
  NQSerialisation::ReadRaster(s, raster);
  if (raster.GetDataType() != type || raster.GetSize() != size)
    throw std::runtime_error("a block of another type or size than asked for");
  return raster;
}

Raster CallForRaster(ReaderProcess& process, const NQ::FileHandle& request, Raster::DataType type,
                     const glm::ivec3& size) {
  Raster raster;
  process.Call(request, Raster::GetLengthFor(type, size), [&](NQSerialisation::Serialiser& reply) {
    raster = ReadRaster(reply, type, size);
  });
  return raster;
}

}  // namespace ReaderMessages
