// Opened projects as hosts see them: the project handle with its geometry,
// metadata values, paths, block reads and cache, the RAM budget it counts
// against, and the project-file questions. Implementations, the block
// writer and the file layout stay engine-side.
%{
#include "foundation/memorymanagement/memoryreserver.h"
#include "projectfileio/floatsamplemapping.h"
#include "projectfileio/samplemapping.h"
#include "projectfileio/project.h"
#include "projectfileio/projectfiles.h"
#include "foundation/voxels/pyramid/projectblockaccess.h"
%}

// Paths come back as text.
#ifdef SWIGCSHARP
%apply std::string { boost::filesystem::path };
#endif
#ifdef SWIGPYTHON
%typemap(out, fragment="SWIG_From_std_string") boost::filesystem::path {
  $result = SWIG_From_std_string($1.string());
}
#endif

// Mask ids.
%template(UInt16List) std::vector<uint16_t>;

%ignore MemoryReservationImpl;
%ignore MemoryReservation::MemoryReservation(uint64_t, std::shared_ptr<IMemoryReserverImpl>);
%ignore MemoryReserver::MemoryReserver(std::function<void()>, std::function<void()>);
%include "foundation/memorymanagement/memoryreservation.h"
%include "foundation/memorymanagement/memoryreserver.h"

// What a float project's stored samples stand for in its source's units;
// the database side stays engine-side.
%ignore ProjectIO::FloatSampleMapping::Read;
%ignore ProjectIO::FloatSampleMapping::Write;
%include "projectfileio/floatsamplemapping.h"
// What any project's stored samples stand for in its source's units.
%ignore ProjectIO::SampleMapping::Read;
%ignore ProjectIO::SampleMapping::Write;
%include "projectfileio/samplemapping.h"

%ignore ProjectIO::Project::Project(std::shared_ptr<IProjectImpl>);
%ignore ProjectIO::Project::GetImpl;
%ignore ProjectIO::Project::operator=;
%ignore ProjectIO::Project::GetBlock(int, int64_t, bool, std::function<bool()>);
// Mask names are the ROI tool's to change.
%ignore ProjectIO::Project::RenameMask;
%ignore ProjectIO::Project::ResetMaskNames;
%include "projectfileio/project.h"
%extend ProjectIO::Project {
  // Hosts poll without a still-wanted check.
  Raster GetBlock(int frame, int64_t node, bool queue) {
    return $self->GetBlock(frame, node, queue, nullptr);
  }
}
// Opened with the trusted keys of the settings (projectsettings.h, in
// conversion.i).
%ignore ProjectIO::OpenStandardProject;
%include "projectfileio/projectfiles.h"
// A project read as one large raster at any level: a block's place, the
// block holding a point, any box as one raster. The piece-by-piece walk
// stays engine-side.
%ignore ProjectIO::AssembleCustomBlock;
%ignore FillCustomBlock;
// Python's ReadBox reads through it (pyvelquor.h) and raises its error.
%ignore GetCustomBlockOrError;
%include "foundation/voxels/pyramid/projectblockaccess.h"
