#pragma once
// SlideBookLibrary: the SlideBook reading library (SBReadFile), loaded from
// the path of the setting "slideBookLibraryPath". Its one function makes a
// reading object for a file; the object's operations, in the order of its
// interface, are SlideBookFile's. Captures and channels count from 0.
#include <cstdint>
#include <string>

class SlideBookFile {
 public:
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  virtual int32_t CaptureCount() = 0;
  // The values of the plane-set index of ReadImagePlaneBuf.
  virtual int32_t PlaneSetCount(int32_t capture) = 0;
  virtual int32_t XSize(int32_t capture) = 0;
  virtual int32_t YSize(int32_t capture) = 0;
  virtual int32_t ZSize(int32_t capture) = 0;
  virtual int32_t TimePointCount(int32_t capture) = 0;
  virtual int32_t ChannelCount(int32_t capture) = 0;
  virtual void VoxelSize(int32_t capture, float& x, float& y, float& z) = 0;
  // Texts: the length without a buffer; with a buffer of length + 1 bytes
  // the text is written into it.
  virtual int32_t ChannelName(char* buffer, int32_t capture, int32_t channel) = 0;
  virtual uint16_t FirstWindowValue(int32_t capture, int32_t channel) = 0;
  virtual uint16_t SecondWindowValue(int32_t capture, int32_t channel) = 0;
  virtual float ChannelContrast(int32_t capture, int32_t channel) = 0;
  virtual int32_t CaptureName(char* buffer, int32_t capture) = 0;
  virtual int32_t CaptureComments(char* buffer, int32_t capture) = 0;
  virtual int32_t CaptureDate(char* buffer, int32_t capture) = 0;
  // Writes x size x y size 16-bit values, row after row; false when the
  // plane could not be read.
  virtual bool ReadImagePlaneBuf(uint16_t* buffer, int32_t capture, int32_t planeSet, int32_t timePoint,
                                 uint16_t z, int32_t channel) = 0;
  // The object is the library's; deleting it frees it.
  virtual ~SlideBookFile() = default;
};

struct SlideBookLibrary {
  // A reading object for the file at `path`; null when none can be made.
  SlideBookFile* (*NewSBReadFile)(const char* path, int32_t flags);

  // The table of the configured library; null, with `error` set to one
  // line naming the missing library, when none can be had.
  static const SlideBookLibrary* Get(std::string& error);
  static constexpr const char* kPathSetting = "slideBookLibraryPath";
};
