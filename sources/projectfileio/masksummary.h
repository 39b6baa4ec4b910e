#pragma once
// MaskSummary: what the painted mask of a project's current experiment
// holds, for the project's summary (DescribeProject): whether its mask
// file (MaskFile) is there and sound, how many block records it holds and
// how many of those fail their checks (every record is read). A mask file
// that cannot be read, or blocks of it that do not read, are painting the
// project no longer holds. Inspecting writes nothing, the backup included.
//
// A plain value, made on the caller's thread.
#include <cstdint>
#include <string>

#include "projectfileio/maskfile.h"

namespace ProjectIO {

class Project;

class MaskSummary {
 public:
  explicit MaskSummary(const Project& project);

  // The summary's line: "Mask: none painted", "Mask: 9 blocks stored in
  // p.vqk (0 failing their checks)" or "Mask: p.vqk cannot be read ...".
  std::string Line() const;
  // What of the mask is missing, for the summary's "Missing: " line; ""
  // when nothing is.
  std::string Missing() const;

 private:
  std::string m_file;  // the mask file's name
  MaskFile::OpenResult m_state = MaskFile::OpenResult::kMissing;
  uint64_t m_blocks = 0;
  uint64_t m_failing = 0;
};

}  // namespace ProjectIO
