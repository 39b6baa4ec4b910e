// The peripheral views of an opened project as hosts and tools reach them:
// the ray caster's sites, options and export, the block selection, the
// DVID slice view, and the reader that turns the region of interest into a
// project of its own. Drawing, the driver's side of the ray cast and the
// fetch transport stay engine-side.
%{
#include "foundation/voxels/blockselector.h"
#include "foundation/voxels/projectextractorreader.h"
#include "foundation/voxels/raycasttarget.h"
#include "projects/dvidgrabber.h"
#include "projects/raycaster.h"
#include "projects/raycastmath.h"
%}

// uint64_t is unsigned long in C++ but SWIG types it as unsigned long long
// for C#, so node lists cross as the latter.
%template(UInt64List) std::vector<unsigned long long>;

// Only the values of a measurement; its arithmetic stays engine-side.
%ignore RayCastMath::Profiles;
%ignore RayCastMath::TakeResults;
%ignore RayCastMath::FindSurfaces;
%ignore RayCastMath::LargestExtent;
%ignore RayCastMath::MedianFilter;
%ignore RayCastMath::GridTriangles;
%ignore RayCastMath::SolidTriangles;
%ignore RayCastMath::SlabCorners;
%ignore RayCastMath::SlabTriangles;
%ignore RayCastMath::kMaxGridSize;
%ignore RayCastMath::kProfileEntries;
%ignore RayCastMath::GridSize;
%ignore RayCastMath::RayPosition;
%ignore RayCastMath::SquareMetresPerSquareUnit;
%ignore RayCastMath::FactorsForUnit;
%ignore RayCastMath::UnitFactors;
%ignore RayCastMath::DeriveQuantities;
%ignore RayCastMath::ResultsText;
%ignore RayCastMath::CsvHeader;
%ignore RayCastMath::CsvRow;
%ignore RayCastMath::SafeFileNamePart;
%rename(RayCastMeasurement) RayCastMath::Measurement;
%rename(RayCastSampleInfo) RayCastMath::SampleInfo;
%rename(RayCastDerived) RayCastMath::Derived;
%include "projects/raycastmath.h"

%include "foundation/voxels/raycasttarget.h"
%ignore RayCaster::Site;
%ignore RayCaster::SiteLabel;
%ignore RayCaster::GetSites;
%ignore RayCaster::GetSiteLabels;
%ignore RayCaster::SetRayResults;
%ignore RayCaster::GetRayExtents;
%ignore RayCaster::GetRayGrid;
%ignore RayCaster::GetIntensityProfile;
%ignore RayCaster::DrawBox;
%ignore RayCaster::DrawBoxEdges;
%ignore RayCaster::DrawRays;
%ignore RayCaster::DrawSiteLabels;
%ignore RayCaster::OnExportCapture;
%ignore RayCaster::WriteExportImage;
%ignore RayCaster::EvaluateResults;
%include "projects/raycaster.h"

%ignore BlockSelector::GetSelectedNodes;
%rename(GetSelectedNodes) BlockSelector::SelectedNodeList;
%extend BlockSelector {
  std::vector<unsigned long long> SelectedNodeList() const {
    const std::vector<uint64_t> nodes = $self->GetSelectedNodes();
    return std::vector<unsigned long long>(nodes.begin(), nodes.end());
  }
}
%include "foundation/voxels/blockselector.h"

// The grabber is the project's; hosts use it through the project.
%ignore DVIDGrabber::Create;
%ignore DVIDGrabber::Init;
%ignore DVIDGrabber::SetImageFetcher;
%ignore DVIDGrabber::Draw;
%include "projects/dvidgrabber.h"

// Readers travel as shared objects (voxels.i).
%shared_ptr(ProjectExtractorReader)
%ignore ProjectExtractorReader::CopyColors;
// Hosts build the reader over the open project.
%ignore ProjectExtractorReader::ProjectExtractorReader(ProjectIO::Project, const Region&);
%feature("flatnested") ProjectExtractorReader::Region;
%rename(ExtractorRegion) ProjectExtractorReader::Region;
%include "foundation/voxels/projectextractorreader.h"
