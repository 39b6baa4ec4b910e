#include "nqframework/nqfilesystem/nqfile.h"

namespace NQ {

IFile::~IFile() = default;

void IFile::Flush() {}

}  // namespace NQ
