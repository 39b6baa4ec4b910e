#pragma once
// RegistrationPipelines: the imaging library's typed pipelines behind
// RegistrationVolume, one instantiation per voxel type the registration
// handles (reading a series, writing, rescaling to unsigned 16-bit).
//
// Only registrationvolume.cpp includes this header; RegistrationVolume
// checks what it is given and turns what these throw into its error texts.
// The functions throw what the library throws (itk::ExceptionObject, or a
// std::exception).
//
// Thread: as RegistrationVolume; distinct images may be used on different
// threads.
#include <string>
#include <vector>

#include <itkDataObject.h>
#include <itkImageIOBase.h>

class RegistrationPipelines {
 public:
  // Registers the file formats the registration reads and writes (once per
  // process; later calls do nothing).
  static void RegisterFileFormats();

  // True for the component types an image of the registration may hold.
  static bool Handles(itk::IOComponentEnum type);

  // Reads `files` as one 3-D image of `type`, which Handles() accepted;
  // `dicom` reads them with DICOM's private tags.
  static itk::DataObject::Pointer ReadSeries(itk::IOComponentEnum type, const std::vector<std::string>& files,
                                             bool dicom);

  // Write `image`, a 3-D image of `type` as ReadSeries returns it, to
  // `path` as it is or rescaled to 0-65535 as unsigned 16-bit (a signed
  // 16-bit image shifted by 32768 first, on a copy).
  static void Write(itk::IOComponentEnum type, itk::DataObject* image, const std::string& path);
  static void WriteRescaled16(itk::IOComponentEnum type, itk::DataObject* image, const std::string& path);
};
