/*
 * Puts an EmptyReader in place of a null source, so filters can call m_source without testing it.
 */
#include "foundation/voxels/filters/operator.h"

#include "foundation/voxels/readers/emptyreader.h"
#include "nqframework/nqbase/nqlog.h"

IReaderPtr Operator::SourceOrEmpty(IReaderPtr source) {
  if (source) return source;
  LOG_ERROR("A reader filter has no source (a reader that never opened); it is an empty volume");
  return std::make_shared<EmptyReader>();
}
