#include "pacs/dicomkeys.h"

#include <algorithm>

#include <utf8cpp/utf8.h>

namespace DicomKeys {
namespace {

// Not std::isdigit: a byte above 127 in user text must not be undefined.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(const std::string& text) { return std::all_of(text.begin(), text.end(), IsDigit); }

bool IsPrintable(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; });
}

// PN and LO values: one value (no "\"), printable UTF-8, within
// `maxLength` bytes; wildcards allowed.
bool IsSingleValue(const std::string& text, size_t maxLength) {
  return text.size() <= maxLength && IsPrintable(text) && text.find('\\') == std::string::npos &&
         IsUTF8(text);
}

// DA: YYYYMMDD, or a range "YYYYMMDD-", "-YYYYMMDD", "YYYYMMDD-YYYYMMDD".
bool IsDateKey(const std::string& text) {
  if (text.empty()) return true;
  const auto isDate = [](const std::string& part) {
    return part.size() == 8 && AllDigits(part);
  };
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return isDate(text);
  const std::string from = text.substr(0, dash);
  const std::string to = text.substr(dash + 1);
  return (from.empty() || isDate(from)) && (to.empty() || isDate(to)) &&
         !(from.empty() && to.empty());
}

// CS values joined by "\": upper-case letters, digits, blank, "_", and the
// wildcards; each at most 16 characters.
bool IsCodeStringKey(const std::string& text) {
  size_t valueLength = 0;
  for (char c : text) {
    if (c == '\\') {
      valueLength = 0;
      continue;
    }
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                         c == '_' || c == '*' || c == '?';
    if (!allowed || ++valueLength > 16) return false;
  }
  return true;
}

}  // namespace

bool ParsePort(const std::string& text, uint16_t& port) {
  if (text.empty() || text.size() > 5 || !AllDigits(text))
    return false;
  const unsigned long value = std::stoul(text);
  if (value < 1 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

bool IsUID(const std::string& text) {
  return !text.empty() && text.size() <= 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || c == '.'; });
}

bool IsUTF8(const std::string& text) { return utf8::is_valid(text.begin(), text.end()); }

bool IsAETitle(const std::string& text) {
  return !text.empty() && text.size() <= 16 && IsPrintable(text) &&
         text.find('\\') == std::string::npos;
}

bool IsValidFilter(const DicomEntry& filter, std::string& error) {
  // A person name has up to three component groups of 64 characters.
  if (!IsSingleValue(filter.name, 3 * 64 + 2))
    error = "the patient name must be one printable value of at most 194 characters";
  else if (!IsSingleValue(filter.id, 64))
    error = "the patient ID must be one printable value of at most 64 characters";
  else if (!IsDateKey(filter.studyDate))
    error = "the study date must be YYYYMMDD or a range of such dates joined by \"-\"";
  else if (!IsCodeStringKey(filter.modality))
    error = "modalities must be upper-case codes of at most 16 characters joined by \"\\\"";
  else
    return true;
  return false;
}

}  // namespace DicomKeys
