#pragma once
// FreePictureFileName: the name of a picture saved by the date and time,
// "<folder>/<stamp>.png", or "<stamp>-2.png", "-3" ... when a file of that
// name is there or was given out before by this process (its write may be
// queued still), so that two pictures of the same second keep both.
//
// Thread: any; the names given out are kept under a lock.
#include <cstdint>
#include <string>

// `folder` is relative to `location` (an NQ::Location; "" for its root);
// the answer too.
std::string FreePictureFileName(const std::string& folder, const std::string& stamp, int32_t location);
