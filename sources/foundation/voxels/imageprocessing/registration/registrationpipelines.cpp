#include "foundation/voxels/imageprocessing/registration/registrationpipelines.h"

#include <cstdint>
#include <mutex>
#include <type_traits>

#include <itkBMPImageIOFactory.h>
#include <itkCastImageFilter.h>
#include <itkGDCMImageIO.h>
#include <itkGDCMImageIOFactory.h>
#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkImageSeriesReader.h>
#include <itkJPEGImageIOFactory.h>
#include <itkMetaImageIOFactory.h>
#include <itkNiftiImageIOFactory.h>
#include <itkNrrdImageIOFactory.h>
#include <itkPNGImageIOFactory.h>
#include <itkRescaleIntensityImageFilter.h>
#include <itkTIFFImageIOFactory.h>

namespace {

constexpr unsigned kRegistrationDimension = 3;
constexpr double kRegistrationOutputMaximum = 65535.0;

template <class T>
using VolumeImage = itk::Image<T, kRegistrationDimension>;
using Output16Image = VolumeImage<uint16_t>;

// Calls `visit` with a value of the C++ type of `type`; false for a type
// the registration does not handle.
template <class Visit>
bool VisitRegistrationComponent(itk::IOComponentEnum type, Visit&& visit) {
  using C = itk::IOComponentEnum;
  switch (type) {
    case C::UCHAR: visit(uint8_t{}); return true;
    case C::CHAR: visit(int8_t{}); return true;
    case C::USHORT: visit(uint16_t{}); return true;
    case C::SHORT: visit(int16_t{}); return true;
    case C::UINT: visit(uint32_t{}); return true;
    case C::INT: visit(int32_t{}); return true;
    case C::FLOAT: visit(float{}); return true;
    case C::DOUBLE: visit(double{}); return true;
    default: return false;
  }
}

template <class Image>
void WriteRegistrationImage(Image* image, const std::string& path) {
  auto writer = itk::ImageFileWriter<Image>::New();
  writer->SetFileName(path);
  writer->SetInput(image);
  writer->Update();
}

template <class In, class Out>
typename Out::Pointer RescaleRegistrationImage(In* image) {
  auto rescale = itk::RescaleIntensityImageFilter<In, Out>::New();
  rescale->SetOutputMinimum(0);
  rescale->SetOutputMaximum(static_cast<typename Out::PixelType>(kRegistrationOutputMaximum));
  rescale->SetInput(image);
  rescale->Update();
  typename Out::Pointer out = rescale->GetOutput();
  out->DisconnectPipeline();
  return out;
}

// Signed 16-bit voxels moved onto the unsigned range: v - 32768 with 16-bit
// wrap-around, read as unsigned, which is v + 32768.
Output16Image::Pointer ShiftedToUnsigned(VolumeImage<int16_t>* image) {
  auto shifted = Output16Image::New();
  shifted->CopyInformation(image);
  shifted->SetRegions(image->GetLargestPossibleRegion());
  shifted->Allocate();
  itk::ImageRegionConstIterator<VolumeImage<int16_t>> from(image, image->GetLargestPossibleRegion());
  itk::ImageRegionIterator<Output16Image> to(shifted, shifted->GetLargestPossibleRegion());
  for (; !from.IsAtEnd(); ++from, ++to) to.Set(static_cast<uint16_t>(static_cast<int32_t>(from.Get()) + 32768));
  return shifted;
}

template <class T>
void WriteRescaled16Of(VolumeImage<T>* image, const std::string& path) {
  if constexpr (std::is_same_v<T, int16_t>) {
    WriteRegistrationImage(RescaleRegistrationImage<Output16Image, Output16Image>(ShiftedToUnsigned(image)).GetPointer(),
                           path);
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    WriteRegistrationImage(RescaleRegistrationImage<Output16Image, Output16Image>(image).GetPointer(), path);
  } else {
    // Rescaled in floating point: a narrower type cannot hold 65535.
    using Wide = VolumeImage<float>;
    auto cast = itk::CastImageFilter<Wide, Output16Image>::New();
    cast->SetInput(RescaleRegistrationImage<VolumeImage<T>, Wide>(image));
    cast->Update();
    WriteRegistrationImage(cast->GetOutput(), path);
  }
}

template <class T>
VolumeImage<T>* AsVolume(itk::DataObject* image) {
  return static_cast<VolumeImage<T>*>(image);
}

}  // namespace

// The library finds readers and writers through factories that a program
// built without its CMake helper must register itself.
void RegistrationPipelines::RegisterFileFormats() {
  static std::once_flag once;
  std::call_once(once, [] {
    itk::TIFFImageIOFactory::RegisterOneFactory();
    itk::PNGImageIOFactory::RegisterOneFactory();
    itk::JPEGImageIOFactory::RegisterOneFactory();
    itk::BMPImageIOFactory::RegisterOneFactory();
    itk::GDCMImageIOFactory::RegisterOneFactory();
    itk::MetaImageIOFactory::RegisterOneFactory();
    itk::NiftiImageIOFactory::RegisterOneFactory();
    itk::NrrdImageIOFactory::RegisterOneFactory();
  });
}

bool RegistrationPipelines::Handles(itk::IOComponentEnum type) {
  return VisitRegistrationComponent(type, [](auto) {});
}

itk::DataObject::Pointer RegistrationPipelines::ReadSeries(itk::IOComponentEnum type,
                                                           const std::vector<std::string>& files, bool dicom) {
  itk::DataObject::Pointer data;
  VisitRegistrationComponent(type, [&](auto sample) {
    using Volume = VolumeImage<decltype(sample)>;
    using Series = itk::ImageSeriesReader<Volume>;
    auto reader = Series::New();
    reader->DebugOn();
    itk::Object::SetGlobalWarningDisplay(true);
    if (dicom) {
      auto io = itk::GDCMImageIO::New();
      io->LoadPrivateTagsOn();
      reader->SetImageIO(io);
    }
    reader->SetFileNames(files);
    reader->Update();
    // Held before the reader lets go of it, which would otherwise free it.
    typename Volume::Pointer output = reader->GetOutput();
    output->DisconnectPipeline();
    data = output;
  });
  return data;
}

void RegistrationPipelines::Write(itk::IOComponentEnum type, itk::DataObject* image, const std::string& path) {
  VisitRegistrationComponent(type, [&](auto sample) { WriteRegistrationImage(AsVolume<decltype(sample)>(image), path); });
}

void RegistrationPipelines::WriteRescaled16(itk::IOComponentEnum type, itk::DataObject* image,
                                            const std::string& path) {
  VisitRegistrationComponent(type, [&](auto sample) { WriteRescaled16Of(AsVolume<decltype(sample)>(image), path); });
}
