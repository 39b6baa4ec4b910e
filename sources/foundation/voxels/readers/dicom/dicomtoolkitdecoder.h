#pragma once
// Decodes one compressed frame of DICOM pixel data in memory through
// DCMTK's codecs: JPEG (the IJG 8-, 12- and 16-bit decoders for the
// baseline, extended and lossless processes), JPEG-LS (CharLS) and RLE
// Lossless. The frame becomes the pixel data of a one-frame data set of the
// file's attributes, which DCMTK decompresses; YBR colour comes out as RGB,
// and colour of any planar configuration interleaved. The samples keep the
// file's Bits Allocated and Bits Stored, for MapDICOMSamples. Each answers
// "" when decoded, else why the frame cannot be: it cannot be decoded, or
// its own header does not fit the file's attributes (a JPEG frame claiming
// other sides than the file's Columns x Rows, an RLE frame of another
// number of segments than its samples have bytes), which is checked before
// anything is sized for it. Any thread.
#include <string>
#include <vector>

#include "foundation/voxels/readers/dicom/dicomfileinfo.h"
#include "foundation/voxels/readers/dicom/dicomsamples.h"

// Registers the JPEG, JPEG-LS and RLE decoders with DCMTK, once per
// process (the first decode does it too); they leave again when the
// process ends.
void RegisterDICOMToolkitCodecs();

// A JPEG or JPEG-LS frame.
std::string DecodeDICOMJPEG(const std::vector<unsigned char>& bytes, const DICOMFileInfo& info,
                            DICOMSamples& samples);
// An RLE Lossless frame: its 64-byte header of segment offsets, then the
// segments.
std::string DecodeDICOMRLE(const std::vector<unsigned char>& bytes, const DICOMFileInfo& info,
                           DICOMSamples& samples);
