#include "misc/filehelpers/stringutils.h"

#include <cstdlib>

#include "nqframework/nqfilesystem/nqfilehandle.h"

uint32_t str2ip(std::string text) {
  uint32_t address = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const size_t dot = text.find('.');
    const uint32_t part = static_cast<uint32_t>(std::atoi(text.substr(0, dot).c_str())) & 0xFF;
    address |= part << shift;
    text.erase(0, dot == std::string::npos ? text.size() : dot + 1);
  }
  return address;
}

std::string ReadFileToString(const NQ::FileHandle& file) {
  const size_t position = file.Tell();
  const size_t size = file.GetSize();
  std::string bytes(position < size ? size - position : 0, '\0');
  size_t count = 0;
  file.Read(bytes.data(), bytes.size(), &count);
  bytes.resize(count);
  file.Seek(position);
  return bytes;
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find_first_of("\r\n"); end != std::string::npos; end = text.find_first_of("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    start = end + (crlf ? 2 : 1);
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}
