/*
 * Turns one JPEG frame in memory into interleaved rows of samples. DecodeDICOMJPEG resets the
 * result and passes it to Decode, which takes libjpeg through its fixed order of calls: create,
 * source, header, start, scanlines, finish, destroy. A libjpeg error on the way jumps back to the
 * setjmp branch and comes out as false.
 */
#include "foundation/voxels/readers/dicom/dicomjpegdecoder.h"

#include <csetjmp>
#include <new>

#include "foundation/voxels/readers/shared/jpegerrors.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Decodes into `samples`. libjpeg leaves by jumping back here on an error,
// so this frame holds nothing with a destructor; the samples live in the
// caller's.
bool Decode(const std::vector<unsigned char>& bytes, uint32_t columns, uint32_t rows, DICOMSamples& samples) {
  jpeg_decompress_struct info;
  JpegErrorManager errors;
  InstallJpegErrors(info, errors, "DICOM JPEG frame");
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.image_width != columns || info.image_height != rows) {
    LOG_WARNING("DICOM JPEG frame of %u x %u pixels is unlike the file's %u x %u", info.image_width,
                info.image_height, columns, rows);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  // Bytes of one row: 512 RGB pixels take 512 * 3 = 1536, so row 2 starts at byte 3072.
  const size_t stride = size_t(info.output_width) * info.output_components;
  // Caught here because libjpeg's own memory is freed only by jpeg_destroy_decompress, which an
  // exception leaving this frame would pass by.
  try {
    samples.bytes.resize(stride * info.output_height);
  } catch (const std::bad_alloc&) {
    LOG_WARNING("DICOM JPEG frame of %u x %u pixels does not fit in memory", info.output_width,
                info.output_height);
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = samples.bytes.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  samples.width = info.output_width;
  samples.height = info.output_height;
  samples.channels = info.output_components;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool DecodeDICOMJPEG(const std::vector<unsigned char>& bytes, uint32_t columns, uint32_t rows,
                     DICOMSamples& samples) {
  samples = DICOMSamples();
  if (bytes.empty() || !Decode(bytes, columns, rows, samples)) {
    // An error midway leaves a buffer with only some rows decoded; no caller gets to see it.
    samples.bytes.clear();
    return false;
  }
  return true;
}
