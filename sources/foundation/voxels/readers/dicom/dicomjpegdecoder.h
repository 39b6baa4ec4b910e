#pragma once
// DecodeDICOMJPEG: decodes one JPEG frame of DICOM pixel data in memory
// with libjpeg (8-bit processes; colour comes out as RGB). False, with
// libjpeg's reason in the log, when the frame cannot be decoded, among
// them the 12-bit and lossless processes, which the libjpeg here does not
// decode, and when the frame's own header claims other sides than the
// file's Columns x Rows (checked before anything is sized for it). Any
// thread.
#include <cstdint>
#include <vector>

#include "foundation/voxels/readers/dicom/dicomsamples.h"

bool DecodeDICOMJPEG(const std::vector<unsigned char>& bytes, uint32_t columns, uint32_t rows,
                     DICOMSamples& samples);
