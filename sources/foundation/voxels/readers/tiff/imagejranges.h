#pragma once
// ImageJRanges: the display range of each channel that ImageJ keeps in
// its binary metadata tag (IJMetadata, 50839, with the byte counts of its
// parts in IJMetadataByteCounts, 50838). The tag starts with a header: the
// magic "IJIJ" and one (type, count) pair of 32-bit words per kind of
// entry, all in the file's byte order; the parts follow in header order,
// `count` parts per kind, their sizes the byte counts after the header's
// own. The ranges are the doubles of the parts of type "rang": lower and
// upper bound of each channel in turn, in the samples' own values.
//
// Pure function, any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace ImageJRanges {

// The doubles of every "rang" part, in order; none when the tag holds no
// ranges. False, with the reason in `problem` and `ranges` empty, when the
// header or the byte counts do not fit the tag's bytes.
bool Read(const std::vector<uint8_t>& data, const std::vector<uint32_t>& counts, bool bigEndian,
          std::vector<double>& ranges, std::string& problem);

}  // namespace ImageJRanges
