#include "foundation/meshset/meshparserprocess.h"

#include "foundation/voxels/readers/shared/imagebounds.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"

bool MeshParserProcess::Run(const std::string& what, uint64_t fileBytes,
                            const std::function<void(NQSerialisation::Serialiser&)>& write,
                            const ReaderProcess::Handler& parse,
                            const std::function<void(NQSerialisation::Serialiser&)>& read, std::string& failure) {
  const NQ::FileHandle request(new NQ::MemoryFileAppenable());
  NQSerialisation::Serialiser arguments = NQSerialisation::Serialiser::ForWriting(request);
  write(arguments);
  ReaderProcess process(what);
  if (!process.Start(parse)) {
    failure = "no process could be started for the " + what;
    return false;
  }
  if (process.Call(request, ImageBounds::SaturatingProduct(fileBytes, kReplyBytesPerFileByte), read)) return true;
  failure = process.GetFailure();
  return false;
}
