#include "foundation/voxels/imageprocessing/registration/registrationvolume.h"

#include <itkGDCMImageIO.h>
#include <itkImageIOFactory.h>

#include "foundation/voxels/imageprocessing/registration/registrationpipelines.h"

struct RegistrationVolume::Image {
  itk::IOComponentEnum type = itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE;
  itk::DataObject::Pointer data;
};

RegistrationVolume::RegistrationVolume(std::unique_ptr<Image> image) : m_image(std::move(image)) {}

RegistrationVolume::~RegistrationVolume() = default;

std::unique_ptr<RegistrationVolume> RegistrationVolume::ReadSeries(const std::vector<std::string>& files,
                                                                   std::string& error) {
  if (files.empty()) {
    error = "The series holds no files.";
    return nullptr;
  }
  RegistrationPipelines::RegisterFileFormats();
  try {
    itk::ImageIOBase::Pointer probe =
        itk::ImageIOFactory::CreateImageIO(files.front().c_str(), itk::IOFileModeEnum::ReadMode);
    if (!probe) {
      error = "No reader knows " + files.front();
      return nullptr;
    }
    probe->SetFileName(files.front());
    probe->ReadImageInformation();
    if (probe->GetNumberOfComponents() != 1) {
      error = files.front() + " holds " + std::to_string(probe->GetNumberOfComponents()) +
              " components a voxel; only scalar images are registered.";
      return nullptr;
    }
    const bool dicom = dynamic_cast<itk::GDCMImageIO*>(probe.GetPointer()) != nullptr;
    auto image = std::make_unique<Image>();
    image->type = probe->GetComponentType();
    if (!RegistrationPipelines::Handles(image->type)) {
      error = files.front() + " holds " + itk::ImageIOBase::GetComponentTypeAsString(image->type) +
              " voxels, which are not registered.";
      return nullptr;
    }
    image->data = RegistrationPipelines::ReadSeries(image->type, files, dicom);
    return std::unique_ptr<RegistrationVolume>(new RegistrationVolume(std::move(image)));
  } catch (const itk::ExceptionObject& e) {
    error = "Could not read " + files.front() + ": " + e.GetDescription();
  } catch (const std::exception& e) {
    error = "Could not read " + files.front() + ": " + e.what();
  }
  return nullptr;
}

std::unique_ptr<RegistrationVolume> RegistrationVolume::ReadFile(const std::string& file, std::string& error) {
  return ReadSeries({file}, error);
}

namespace {

using RegistrationWriter = void (*)(itk::IOComponentEnum, itk::DataObject*, const std::string&);

// Runs `write` (one of RegistrationPipelines' writers) on the stored image;
// what it throws becomes `error`, naming `path`.
bool WriteRegistrationVolume(const RegistrationVolume::Image& image, const std::string& path, std::string& error,
                             RegistrationWriter write) {
  try {
    write(image.type, image.data.GetPointer(), path);
    return true;
  } catch (const itk::ExceptionObject& e) {
    error = "Could not write " + path + ": " + e.GetDescription();
  } catch (const std::exception& e) {
    error = "Could not write " + path + ": " + e.what();
  }
  return false;
}

}  // namespace

bool RegistrationVolume::WriteRescaled16(const std::string& path, std::string& error) const {
  return WriteRegistrationVolume(*m_image, path, error, RegistrationPipelines::WriteRescaled16);
}

bool RegistrationVolume::Write(const std::string& path, std::string& error) const {
  return WriteRegistrationVolume(*m_image, path, error, RegistrationPipelines::Write);
}

std::string RegistrationVolume::GetComponentTypeName() const {
  return itk::ImageIOBase::GetComponentTypeAsString(m_image->type);
}
