#pragma once
// Checks of the texts the PACS client puts on the wire or on disk. A query
// key is data for the server's matching: it may carry the standard's
// wildcards ("*" and "?" where the attribute allows them) and a date range,
// but nothing that would change the meaning of the element (control
// characters, a value separator "\" where one value is meant) or overrun
// the value representation's length. Stateless, any thread.
#include <cstdint>
#include <string>

#include "pacs/dicomrecords.h"

namespace DicomKeys {

// A TCP port: decimal digits only, 1 to 65535.
bool ParsePort(const std::string& text, uint16_t& port);

// A UID (UI): digits and points, 1 to 64 characters. Also the only form a
// received SOP Instance UID may have before it names a file.
bool IsUID(const std::string& text);

// The filter fields of a study search; false with the reason in `error`.
bool IsValidFilter(const DicomEntry& filter, std::string& error);

// Whether `text` is well-formed UTF-8 (ASCII included).
bool IsUTF8(const std::string& text);

// An application entity title (AE): 1 to 16 characters, printable, no "\".
bool IsAETitle(const std::string& text);

}  // namespace DicomKeys
