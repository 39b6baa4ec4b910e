#pragma once
// BMPImage: a decoded Windows bitmap (1, 4, 8, 16, 24 or 32 bits per pixel,
// uncompressed or with bit-field masks, bottom-up or top-down). Reading
// checks every header field and length against the file and throws
// std::runtime_error with the reason when the file cannot be decoded; pixel
// access outside the picture throws std::out_of_range. One object per
// thread; distinct objects are independent.
#include <cstdint>
#include <string>
#include <vector>

class BMPImage {
 public:
  struct Pixel {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
  };

  // Replaces the picture with the file's.
  void ReadFromFile(const std::string& path);
  // Decodes a whole file held in memory.
  void Decode(const uint8_t* bytes, uint64_t length);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  // Resolution from the header; 0 when the file does not state it.
  int XPixelsPerMetre() const { return m_xPixelsPerMetre; }
  int YPixelsPerMetre() const { return m_yPixelsPerMetre; }
  // Pixel (x, y) with y counted from the top row.
  Pixel GetPixel(int x, int y) const;

 private:
  int m_width = 0;
  int m_height = 0;
  int m_xPixelsPerMetre = 0;
  int m_yPixelsPerMetre = 0;
  std::vector<Pixel> m_pixels;  // rows top to bottom
};
