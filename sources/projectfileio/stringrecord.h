#pragma once
// The string record (int32 byte count, then the bytes) for the metadata
// store's own keys ("::projectId", "currentExp", "::dirs::<name>"), which the
// store must write and read before any typed layer exists. Same bytes as the
// serialisation layer's string; unlike it, decoding never throws: the store
// treats an unreadable value of its own as missing. Stateless, any thread.
#include <string>
#include <string_view>

namespace ProjectIO {

std::string EncodeStringRecord(std::string_view text);
// False when the bytes are shorter than their count says or the count is
// negative; `text` is then left alone.
bool DecodeStringRecord(std::string_view bytes, std::string& text);

}  // namespace ProjectIO
