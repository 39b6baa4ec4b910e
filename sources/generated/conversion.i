// Project creation and conversion as hosts drive them: open a source
// (an image file, series or folder, or the built-in sample), create a
// project, convert into it on the driver's own threads while polling the
// percentage, then open and describe the result. Reading a project's
// blocks as one box stays engine-side; the hosts get the box functions
// that answer a raster.
%{
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/samplevolumereader.h"
#include "foundation/voxels/conversion/volumeinput.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/projectstaging.h"
#include "projectfileio/projectestimates.h"
#include "projectfileio/projectmeta.h"
#include "projectfileio/projectsummary.h"
#include "projectsettings.h"
%}

%include <exception.i>

// A project that does not open is an I/O failure: the host gets its
// exception.
%exception ProjectSettings::OpenProject {
  try {
    $action
  } catch (const std::exception& error) {
    SWIG_exception(SWIG_RuntimeError, error.what());
  }
}

%ignore ProjectIO::kConversionInProgressKey;
// Hosts open, describe and convert with the project settings
// (projectsettings.h), under the same names.
%ignore ProjectIO::OpenProject;
%ignore ProjectIO::DescribeProject;
%ignore ProjectSettings::CompressionLevel;
%ignore ProjectSettings::TrustedKeys;
%ignore ProjectSettings::NewConversionDriver;
%ignore ConversionDriver::ConversionDriver;
%ignore ConversionDriver::SetCompressionLevel;

%shared_ptr(SampleVolumeReader)
%feature("notabstract") SampleVolumeReader;

%include "foundation/voxels/readers/samplevolumereader.h"
%include "foundation/voxels/conversion/volumeinput.h"
%include "projectfileio/projectcreation.h"
%include "projectfileio/projectstaging.h"
%include "projectfileio/projectsummary.h"
// Hosts start the background computations and read the stored values later.
%ignore ProjectIO::CreateBlockHash(Project, std::function<void(bool)>);
%ignore ProjectIO::EstimateHistogram(Project, std::function<void(bool)>);
%include "projectfileio/projectestimates.h"
// The frame helper of the skeleton calls; hosts pass origin and units.
%ignore ProjectMeta::GetCoordinateFrame;
%include "projectfileio/projectmeta.h"
%include "foundation/voxels/conversion/conversiondriver.h"
%include "projectsettings.h"
%rename("%s") ConversionDriver::ConversionDriver;
%extend ConversionDriver {
  ConversionDriver(bool asMask = false) { return ProjectSettings::NewConversionDriver(asMask); }
}
