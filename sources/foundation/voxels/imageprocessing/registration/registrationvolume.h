#pragma once
// RegistrationVolume: one 3-D scalar image of the registration, held in the
// component type of the files it was read from. It reads a slice series
// (any format the imaging library reads; DICOM with its private tags),
// writes itself rescaled to 0-65535 as unsigned 16-bit, and exchanges
// images with the registration program as files.
//
// The imaging library's headers stay inside the .cpp; nothing of it shows
// here. Every operation reports failure through its error text instead of
// throwing.
//
// Thread: an object is used by one thread at a time; distinct objects may
// be used on different threads.
#include <memory>
#include <string>
#include <vector>

class RegistrationVolume {
 public:
  ~RegistrationVolume();
  RegistrationVolume(const RegistrationVolume&) = delete;
  RegistrationVolume& operator=(const RegistrationVolume&) = delete;

  // Null with `error` set when the series cannot be read or its pixels are
  // not scalar.
  static std::unique_ptr<RegistrationVolume> ReadSeries(const std::vector<std::string>& files, std::string& error);
  // Reads one image file (the registration program's result).
  static std::unique_ptr<RegistrationVolume> ReadFile(const std::string& file, std::string& error);

  // Writes the image rescaled to 0-65535 as unsigned 16-bit, in the format
  // the path's extension names. A signed 16-bit image is first shifted by
  // 32768 (on a copy: the stored image is unchanged) and cast, so its range
  // maps onto the unsigned one; other types are rescaled, then cast.
  bool WriteRescaled16(const std::string& path, std::string& error) const;
  // Writes the image as it is (its own component type).
  bool Write(const std::string& path, std::string& error) const;

  // The component type's name as the imaging library spells it ("short",
  // "unsigned_short", "float", ...).
  std::string GetComponentTypeName() const;

 // The image and its component type; only the .cpp sees inside.
  struct Image;

 private:
  explicit RegistrationVolume(std::unique_ptr<Image> image);
  std::unique_ptr<Image> m_image;
};
