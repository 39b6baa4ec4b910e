#pragma once
// The number an annotation record's key ends in ("default::multiTracking::7"
// gives 7): its last ':'-separated part read as a whole decimal int. Keys
// are written by older versions, crashes and peers, so a part that is not
// such a number (empty, "x", "2x", out of the int range) gives false and
// the store skips the record. Any thread.
#include <cstdint>
#include <string>

bool ParseRecordKeyId(const std::string& key, int32_t& id);
