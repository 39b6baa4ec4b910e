#pragma once
// DecodeJ2KImage: decodes the JPEG 2000 code stream (or JP2 file) at the
// start of `bytes` with OpenJPEG, in memory, and maps its samples as every
// DICOM image is mapped (MapDICOMSamples, with `info`'s window, rescale
// and the reader's scale). Every component must share
// size and precision; there may be up to four. Precision up to 8 gives
// 8-bit samples unless `info` allocates 16 bits, more gives 16-bit. The
// samples hold the bits `info` stores (Bits Stored), whatever precision the
// encoder gave the code stream, so 12 bits stored are stretched to 16 bits
// in a 16-bit code stream too; a code stream of more bits than the header
// allocates keeps its precision. Samples are signed when the code stream
// or `info` (Pixel Representation 1) says so: the header wins over a code
// stream marked unsigned.
//
// Failures throw std::logic_error with one of: "input data is null",
// "fail to ceate stream:opj_stream_create", "invalid decod_format",
// "[ERROR] openjpeg - failed to setup the decoder", "[ERROR] openjpeg -
// failed to read the header", "[ERROR] openjpeg - failed to decode image",
// "[ERROR] openjpeg - failed to decode tile", "Components have different
// sizes or precisions.", "Too many components or bits per component.".
// OpenJPEG's own messages go to the log. Any thread.
#include <cstddef>

#include "foundation/voxels/readers/dicom/dicomfileinfo.h"
#include "foundation/voxels/readers/dicom/dicomreader.h"
#include "foundation/voxels/readers/dicom/dicomsamples.h"

DICOMReader::Description DecodeJ2KImage(const char* bytes, size_t length, const DICOMFileInfo& info,
                                        const DICOMSeriesScale& scale = {});
