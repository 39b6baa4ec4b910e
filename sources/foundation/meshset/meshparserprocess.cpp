/*
 * Runs one parse in a child process and hands back either its reply or the cause of failure. Run
 * writes the request, starts the child, then calls it with a reply size and a time limit, both
 * derived from the file's size.
 */
#include "foundation/meshset/meshparserprocess.h"

#include <algorithm>

#include "foundation/voxels/readers/shared/imagebounds.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"

namespace {

constexpr std::chrono::milliseconds kMeshParseBase = std::chrono::minutes(1);
constexpr uint64_t kMeshParseMsPerMegabyte = 10000;

}  // namespace

std::chrono::milliseconds MeshParserProcess::TimeLimit(uint64_t fileBytes) {
  // Whole megabytes count, so 3.5 MB adds 30 s to the minute, 90 s in all. The cap before the
  // multiplication keeps the product from overflowing.
  const uint64_t extra = std::min<uint64_t>(fileBytes >> 20, uint64_t(1) << 30) * kMeshParseMsPerMegabyte;
  return std::min(ReaderProcess::TimeLimit(), kMeshParseBase + std::chrono::milliseconds(extra));
}

bool MeshParserProcess::Run(const std::string& what, uint64_t fileBytes,
                            const std::function<void(NQSerialisation::Serialiser&)>& write,
                            const ReaderProcess::Handler& parse,
                            const std::function<void(NQSerialisation::Serialiser&)>& read, std::string& failure) {
  const NQ::FileHandle request(new NQ::MemoryFileAppenable());
  NQSerialisation::Serialiser arguments = NQSerialisation::Serialiser::ForWriting(request);
  write(arguments);
  // The failure is the reader's refusal of the file, which its caller
  // reports: the process does not log it as well.
  ReaderProcess process(what, ReaderProcess::Failures::kLeftToCaller);
  // When Start fails, Call is skipped; either failure is then fetched from the same process
  // object.
  if (process.Start(parse) &&
      process.Call(request, ImageBounds::SaturatingProduct(fileBytes, kReplyBytesPerFileByte), read,
                   TimeLimit(fileBytes))) {
    return true;
  }
  failure = process.GetFailure();
  return false;
}
