/*
 * Holds the exchanged pointer, null for the default disk, until destruction restores it.
 */
#include "nqframework/nqfilesystem/nqscopedstorage.h"

namespace NQ {

ScopedStorage::ScopedStorage(Storage& storage) : m_previous(Storage::Exchange(&storage)) {}

ScopedStorage::~ScopedStorage() { Storage::Exchange(m_previous); }

}  // namespace NQ
