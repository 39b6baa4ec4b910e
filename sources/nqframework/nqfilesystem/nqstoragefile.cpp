/*
 * Appends by writing at Size; the two steps need a single appender.
 */
#include "nqframework/nqfilesystem/nqstoragefile.h"

namespace NQ {

bool StorageFile::Append(const void* data, size_t length) { return WriteAt(Size(), data, length); }

}  // namespace NQ
