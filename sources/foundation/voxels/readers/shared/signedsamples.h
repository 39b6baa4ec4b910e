#pragma once
// What a reader's signed integer samples stand for once it has shifted them
// onto the unsigned range of their width (Raster::FixSigned flips the top
// bit, so signed order becomes unsigned order): a stored 0 is the least
// value the width holds. The reader reports it as its
// IReader::GetStoredSampleMapping, so that a project converted from it
// reports the source's values.
#include "foundation/voxels/raster/datatype.h"
#include "projectfileio/samplemapping.h"

// -128, -32768 or -2^31 + stored for UINT8, UINT16 or UINT32 samples that
// are `isSigned`; the identity for unsigned and float samples.
ProjectIO::SampleMapping SignedSampleMapping(ProjectIO::DataType type, bool isSigned);
