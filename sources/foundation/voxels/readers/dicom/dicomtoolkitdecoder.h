#pragma once
// DecodeDICOMJPEG: decodes one JPEG or JPEG-LS frame of DICOM pixel data in
// memory through DCMTK's codecs (the IJG 8-, 12- and 16-bit decoders for the
// baseline, extended and lossless processes, CharLS for JPEG-LS): the frame
// becomes the pixel data of a one-frame data set of the file's attributes,
// which DCMTK decompresses; YBR colour comes out as RGB, interleaved. The
// samples keep the file's Bits Allocated and Bits Stored, for
// MapDICOMSamples. Answers "" when decoded, else why the frame cannot be:
// it cannot be decoded, or its own header claims other sides than the
// file's Columns x Rows (checked before anything is sized for it). Any
// thread.
#include <string>
#include <vector>

#include "foundation/voxels/readers/dicom/dicomfileinfo.h"
#include "foundation/voxels/readers/dicom/dicomsamples.h"

// Registers the JPEG and JPEG-LS codecs with DCMTK, once per process (the
// first decode does it too); they leave again when the process ends.
void RegisterDICOMJPEGCodecs();

std::string DecodeDICOMJPEG(const std::vector<unsigned char>& bytes, const DICOMFileInfo& info,
                            DICOMSamples& samples);
