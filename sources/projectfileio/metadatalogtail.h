#pragma once
// Whether a metadata database folder's newest log ends with whole records.
// A write that failed part way (a full disk) leaves a torn record at the
// log's end. LevelDB drops it when it next opens the log, as an unfinished
// write; but when it takes the log up again to append to it, the records
// written after the torn one are read back as its missing part, and lost
// at the opening after. A torn log is therefore not taken up again.
//
// The log format is LevelDB's (32 KiB blocks of records, each a 7-byte
// header and its data; a record too long for a block runs on in first,
// middle and last fragments). Only the framing is checked, not the
// checksums, which LevelDB checks itself. Any thread; nothing is written.
#include <string_view>

#include <boost/filesystem/path.hpp>

namespace ProjectIO {

class MetadataLogTail {
 public:
  // True when the highest-numbered ".log" file of `folder` ends with a
  // whole record (or there is none, or it is empty); false when it ends in
  // a torn one or cannot be read.
  static bool NewestLogEndsWhole(const boost::filesystem::path& folder);
  // The same for the bytes of one log file.
  static bool EndsWhole(std::string_view log);
};

}  // namespace ProjectIO
