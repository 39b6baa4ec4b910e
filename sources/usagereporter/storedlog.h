#pragma once
// The JSON text of a log the engine keeps between runs (the usage log, the
// voice command log), read back after unscrambling.
#include <string>

namespace Json {
class Value;
}

// Parses `text` into `document` (comments not kept). On failure it warns
// "Failed to parse log file: " with the reader's messages and "Any existing
// log data has been lost", and answers false; `document` then holds what
// the reader left in it.
bool ParseStoredLog(const std::string& text, Json::Value& document);
