/*
 * Gives IFile its destructor and a default Flush that simply succeeds.
 */
#include "nqframework/nqfilesystem/nqfile.h"

namespace NQ {

IFile::~IFile() = default;

bool IFile::Flush() { return true; }

}  // namespace NQ
