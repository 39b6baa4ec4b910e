#include "pacs/dicomkeys.h"

#include <algorithm>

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

// The length of the UTF-8 sequence that `lead` starts (0: none), the bits
// of the code point it holds, and the smallest code point that length may
// carry, so that overlong forms are refused.
struct Utf8Start {
  size_t length;
  uint32_t bits;
  uint32_t smallest;
};

Utf8Start StartOf(unsigned char lead) {
  if (lead < 0x80) return {1, lead, 0};
  if (lead >= 0xc2 && lead < 0xe0) return {2, lead & 0x1fu, 0x80};
  if (lead >= 0xe0 && lead < 0xf0) return {3, lead & 0x0fu, 0x800};
  if (lead >= 0xf0 && lead <= 0xf4) return {4, lead & 0x07u, 0x10000};
  return {0, 0, 0};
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

bool IsUTF8(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    const Utf8Start start = StartOf(static_cast<unsigned char>(text[at]));
    if (start.length == 0 || text.size() - at < start.length) return false;
    uint32_t point = start.bits;
    for (size_t i = 1; i < start.length; ++i) {
      const unsigned char next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xc0) != 0x80) return false;
      point = (point << 6) | (next & 0x3f);
    }
    if (point < start.smallest || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return false;
    at += start.length;
  }
  return true;
}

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
