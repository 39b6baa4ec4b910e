#include "camerapathfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

namespace CameraPathFile {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  for (size_t i = 0; i < line.size();) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The word as a finite float; false for anything else. Locale-free.
bool ParseNumber(const std::string& word, float& value) {
  const char* first = word.data() + (word.size() > 1 && word[0] == '+' ? 1 : 0);
  const char* last = word.data() + word.size();
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && std::isfinite(value);
}

// The refusal of one line; empty when it is a position (appended) or skipped.
std::string TakeLine(const std::string& line, size_t number, std::vector<glm::vec3>& heads) {
  const std::vector<std::string> words = Words(line);
  if (words.empty() || words[0][0] == '#') return {};
  const std::string where = "line " + std::to_string(number);
  if (words.size() != 3) {
    return where + " holds " + std::to_string(words.size()) + (words.size() == 1 ? " word" : " words") +
           ", not the three numbers of \"x y z\"";
  }
  glm::vec3 head;
  for (int axis = 0; axis < 3; ++axis) {
    if (!ParseNumber(words[axis], head[axis])) return where + ": \"" + words[axis] + "\" is not a finite number";
  }
  heads.push_back(head);
  return {};
}

// Reads up to `size` bytes into `text`; the failure's cause, empty on success.
std::string ReadAll(int descriptor, size_t size, std::string& text) {
  text.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(descriptor, text.data() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::strerror(errno);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  text.resize(done);
  return {};
}

}  // namespace

Positions Parse(const std::string& text) {
  Positions positions;
  std::istringstream lines(text);
  std::string line;
  for (size_t number = 1; std::getline(lines, line); ++number) {
    positions.refusal = TakeLine(line, number, positions.heads);
    if (!positions.refusal.empty()) {
      positions.heads.clear();
      return positions;
    }
  }
  if (positions.heads.empty()) positions.refusal = "it holds no position";
  return positions;
}

Positions Read(const std::string& path) {
  Positions refused;
  // Not blocking: opening a FIFO that no one writes would wait for ever.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    refused.refusal = std::strerror(errno);
    return refused;
  }
  struct stat status {};
  std::string text;
  if (::fstat(descriptor, &status) != 0) {
    refused.refusal = std::strerror(errno);
  } else if (S_ISDIR(status.st_mode)) {
    refused.refusal = "it is a folder";
  } else if (!S_ISREG(status.st_mode)) {
    refused.refusal = "it is no regular file (a FIFO, a socket or a device)";
  } else if (static_cast<uint64_t>(status.st_size) > kMaxBytes) {
    refused.refusal = "it is " + std::to_string(status.st_size) + " bytes; a path file holds at most " +
                      std::to_string(kMaxBytes >> 20) + " MiB";
  } else {
    refused.refusal = ReadAll(descriptor, static_cast<size_t>(status.st_size), text);
  }
  ::close(descriptor);
  if (!refused.refusal.empty()) return refused;
  return Parse(text);
}

}  // namespace CameraPathFile
