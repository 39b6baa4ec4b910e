#pragma once
// Nd2Library: the functions of the ND2 reading library (Nd2ReadSdk) the
// ND2 reader calls, as a table filled from the library named by the
// setting "nd2LibraryPath". Any thread may ask for the table; the library's
// own functions are called under the reader's lock.
#include <cstddef>
#include <cstdint>
#include <string>

// A frame as the library fills it. Only the pixel pointer is read by the
// engine; the other fields are the library's. Rows are (bytes per pixel x
// width, raised to a multiple of 4) bytes apart, components interleaved.
struct Nd2Picture {
  uint32_t width;
  uint32_t height;
  uint32_t bitsPerComponent;
  uint32_t components;
  uint64_t rowBytes;
  uint64_t byteSize;
  void* pixels;
};
static_assert(offsetof(Nd2Picture, pixels) == 32, "the library writes the pixel pointer at byte 32");
static_assert(sizeof(Nd2Picture) == 40, "the picture record is 40 bytes");

struct Nd2Library {
  using Handle = void*;
  // Null when the file cannot be opened.
  Handle (*FileOpenForReadUtf8)(const char* path);
  void (*FileClose)(Handle file);
  // JSON texts owned by the library until FileFreeString; may be null.
  char* (*FileGetAttributes)(Handle file);
  char* (*FileGetMetadata)(Handle file);
  void (*FileFreeString)(char* text);
  size_t (*FileGetCoordSize)(Handle file);
  // The position count of loop `coord` (outermost first); `type` receives
  // the loop's type text ("TimeLoop", "ZStackLoop", ...).
  int32_t (*FileGetCoordInfo)(Handle file, uint32_t coord, char* type, int32_t typeSize);
  // The byte size of the picture's pixel buffer; 0 when it could not be made.
  size_t (*InitPicture)(Nd2Picture* picture, uint32_t width, uint32_t height,
                        uint32_t bitsPerComponent, uint32_t components);
  // 0 when the frame of sequence index `sequence` was written into the picture.
  int32_t (*FileGetImageData)(Handle file, uint32_t sequence, Nd2Picture* picture);
  void (*DestroyPicture)(Nd2Picture* picture);

  // The table of the configured library; null, with `error` set to one
  // line naming the missing library, when none can be had.
  static const Nd2Library* Get(std::string& error);
  static constexpr const char* kPathSetting = "nd2LibraryPath";
};
