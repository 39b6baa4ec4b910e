/*
 * Turns rasters into PNG, JPEG and TIFF files. The PNG and JPEG writers check the raster on the
 * calling thread, then pass on a closure that owns it; the closure encodes into memory, and
 * WriteImageBytes resolves the path and stores the bytes. An empty byte vector is how the encoders
 * signal failure, and WriteImageBytes turns it into a logged cause. The TIFF writers skip that
 * path and give the raw voxels and their path straight to the stack writers.
 */
#include "capture/saveimage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

// jpeglib.h needs stdio's FILE declared first.
#include <jpeglib.h>
#include <stb_image_resize.h>

#include "foundation/countingpointmanager/countingexchange.h"
#include "foundation/voxels/writers/pngwriter.h"
#include "foundation/voxels/writers/tiffstackwriter.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "taskmanager/taskmanager.h"

namespace {

// Channels the TIFF writer can choose from.
constexpr int32_t kTiffChannelMaskBits = 8;

void CheckIsImage(const Raster& r) { VQASSERT(r.GetSize().z == 1, "This function is only for images"); }

// Where `path` of `location` lies; a user folder's missing folders are made.
boost::filesystem::path ImagePath(const std::string& path, NQ::Location::Type location) {
  // A working directory path is returned as given, and no folder is made for it here.
  if (location == NQ::Location::WorkingDir) return path;
  const boost::filesystem::path file = NQ::FileSystem::GetAbsolutePath(path, location);
  NQ::Storage::Current().CreateFolders(file.parent_path());
  return file;
}

// Writes the bytes beside the path at its location and gives them its name
// once whole, so a failed write (logged) leaves an earlier file whole.
// Nothing is written for bytes the encoder could not make (logged too).
// "" when written, else the file and why not.
std::string WriteImageBytes(const std::vector<uint8_t>& bytes, const std::string& path, int32_t location) {
  std::string file = path;
  std::string cause = "the picture could not be encoded";
  if (!bytes.empty()) {
    file = ImagePath(path, static_cast<NQ::Location::Type>(location)).string();
    // The string is only a carrier for binary data: built from iterators, it keeps zero bytes
    // inside the picture.
    if (CountingExchange::WriteTextFile(file, std::string(bytes.begin(), bytes.end()))) return "";
    cause = NQ::Storage::LastFailureText();
  }
  LOG_ERROR("The image %s could not be written: %s", file.c_str(), cause.c_str());
  return file + ": " + cause;
}

// Runs `write` now, or on a worker at the front of the task queue.
void RunImageWrite(bool async, std::function<void()> write) {
  if (!async) {
    write();
    return;
  }
  TaskManager::GetInstance().AddTaskToFront(new TaskManager::Task(std::move(write)));
}

// The library's error exit, which would end the process, jumps back to the
// encoder instead.
struct JpegErrorJump {
  // Must stay the first member: info->err points at it, and JpegErrorExit casts that pointer back
  // to the whole struct to reach the jump buffer.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg expects this handler not to return; longjmp resumes at the setjmp in EncodeJpegRows,
// which then yields 1.
void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrorJump*>(info->err)->jump, 1);
}

// Only plain values live across the jump. The destination's buffer is
// the library's (malloc'd); the caller frees it.
bool EncodeJpegRows(const Raster& r, int quality, unsigned char** out, unsigned long* length) {
  jpeg_compress_struct info;
  JpegErrorJump error;
  // jpeg_std_error fills in every handler, so the override has to follow it. Both come before
  // jpeg_create_compress, which can already report an error through info.err.
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  // The direct call yields 0 and encoding goes on; an error in a later library call comes back
  // here with 1.
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, length);
  info.image_width = static_cast<JDIMENSION>(r.GetSize().x);
  info.image_height = static_cast<JDIMENSION>(r.GetSize().y);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults are chosen from in_color_space and include a quality, so the colour space is set
  // before this call and the quality after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Raster rows start at the bottom, JPEG rows at the top: with a height of 4, scanline 0 reads
    // row 3 and scanline 3 reads row 0. Fetching a pointer for each row also steps over the row
    // padding.
    JSAMPROW row = const_cast<JSAMPROW>(r.GetScanLinePtr(r.GetSize().y - 1 - static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::vector<uint8_t> Raster2PNG(Raster r) {
  CheckIsImage(r);
  const std::string bytes = EncodeRasterPng(r);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> Raster2JPEG(Raster r, uint8_t quality) {
  CheckIsImage(r);
  // EncodeJpegRows takes three bytes per pixel for granted and needs at least one row and one
  // column, so everything else is turned away first.
  if (r.GetDataType() != Raster::RGB8 || !r.Valid() || r.GetSize().x <= 0 || r.GetSize().y <= 0) {
    LOG_ERROR("A JPEG file takes an 8-bit RGB picture");
    return {};
  }
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  const bool encoded = EncodeJpegRows(r, quality, &buffer, &length);
  std::vector<uint8_t> bytes;
  if (encoded && buffer != nullptr) bytes.assign(buffer, buffer + length);
  std::free(buffer);
  if (!encoded) LOG_ERROR("The JPEG encoder refused the picture");
  return bytes;
}

Raster Resize(Raster r, glm::ivec2 size) {
  CheckIsImage(r);
  // Made before the checks, so each return hands back a raster constructed for the requested size,
  // resampled or not.
  Raster result = Raster::ConstructEmpty(r.GetDataType(), glm::ivec3(size.x, size.y, 1));
  const Raster::DataType type = r.GetDataType();
  const bool resampled = type == Raster::R8 || type == Raster::RGB8 || type == Raster::RGBA8;
  if (!resampled || !r.Valid() || !result.Valid() || r.GetSize().x <= 0 || r.GetSize().y <= 0) return result;
  // The strides include the row padding: an RGB row 5 pixels wide holds 15 bytes but occupies 16.
  // Without them the resampler would take the rows as packed and skew the picture.
  stbir_resize_uint8(r.GetData(), r.GetSize().x, r.GetSize().y, static_cast<int>(r.GetScanLineSizeAligned()),
                     result.GetData(), size.x, size.y, static_cast<int>(result.GetScanLineSizeAligned()),
                     Raster::GetChannelCount(type));
  return result;
}

void WritePngFile(Raster r, const std::string& path, int32_t location, bool async) {
  CheckIsImage(r);
  // The encoding is part of the closure, so an asynchronous call spares the caller that work as
  // well as the disk write.
  RunImageWrite(async, [r = std::move(r), path, location] { WriteImageBytes(Raster2PNG(r), path, location); });
}

void WritePngFile(Raster r, const std::string& path, int32_t location, std::function<void(const std::string&)> done) {
  CheckIsImage(r);
  // Shared by both closures: the task stores its result here and the completion reads it, after
  // this function has returned.
  auto failure = std::make_shared<std::string>();
  auto* task = new TaskManager::Task(
      [r = std::move(r), path, location, failure] { *failure = WriteImageBytes(Raster2PNG(r), path, location); });
  // Set before the task is queued, since a worker may take it up at once.
  task->SetCompletion([done = std::move(done), failure] { done(*failure); });
  TaskManager::GetInstance().AddTaskToFront(task);
}

void WriteJpegFile(Raster r, const std::string& path, int32_t location, uint8_t quality) {
  CheckIsImage(r);
  RunImageWrite(true, [r = std::move(r), path, location, quality] {
    WriteImageBytes(Raster2JPEG(r, quality), path, location);
  });
}

void WriteTiffFile(Raster r, int32_t channels, const std::string& path, bool async) {
  RunImageWrite(async, [r = std::move(r), channels, path] {
    if (!r.Valid()) return;
    const glm::ivec3 size = r.GetSize();
    WriteTIFFStack(r.GetData(), size.x, size.y, size.z, static_cast<int>(r.GetBytesPerVoxel()), channels, path,
                   TIFFSampleFormatOf(r.GetDataType()));
  });
}

void WriteTiffFile(Raster r, int32_t channels, const std::vector<int32_t>& channelList, const std::string& path,
                   bool async) {
  // A channel listed twice is chosen once; the mask has room for 8.
  int channelMask = 0;
  for (const int32_t channel : channelList) {
    // With 3 channels the list {0, 2} gives the mask 1 | 4 = 5, while a 3 in the list refuses the
    // whole call before anything is queued.
    if (channel < 0 || channel >= std::min(channels, kTiffChannelMaskBits)) {
      LOG_ERROR("The TIFF file %s is refused: channel %d is not one of the picture's %d", path.c_str(), channel,
                channels);
      return;
    }
    channelMask |= 1 << channel;
  }
  RunImageWrite(async, [r = std::move(r), channels, channelMask, path] {
    if (!r.Valid()) return;
    const glm::ivec3 size = r.GetSize();
    WriteTIFFStackWidePath(r.GetData(), size.x, size.y, size.z, static_cast<int>(r.GetBytesPerVoxel()), channels,
                           channelMask, path, TIFFSampleFormatOf(r.GetDataType()));
  });
}

void WriteTiffFileWithExclusion(Raster r, const std::vector<uint8_t>* excluded, const std::string& path,
                                bool async) {
  // An invalid raster passes this check and ends quietly in the closure, without this message.
  if (r.Valid() && r.GetBytesPerVoxel() != 2) {
    LOG_ERROR("The labels of %s are not 16-bit: nothing is written", path.c_str());
    return;
  }
  // Copied now because the write may run after the caller has freed its set; null becomes an empty
  // set.
  std::vector<uint8_t> bits = excluded != nullptr ? *excluded : std::vector<uint8_t>();
  RunImageWrite(async, [r = std::move(r), bits = std::move(bits), path] {
    if (!r.Valid()) return;
    const glm::ivec3 size = r.GetSize();
    WriteTIFFStack16(reinterpret_cast<const uint16_t*>(r.GetData()), size.x, size.y, size.z, bits, path);
  });
}
