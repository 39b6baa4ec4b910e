// The peripheral views of an opened project as hosts and tools reach them:
// the ray caster's sites, options and export, the block selection, the
// DVID slice view, and the reader that turns the region of interest into a
// project of its own. Drawing, the driver's side of the ray cast and the
// fetch transport stay engine-side. The mask extractor reads and writes the
// painted mask and copies mask files.
%{
#include "foundation/voxels/projectregions/blockselector.h"
#include "foundation/voxels/projectregions/maskoctreerasterextractor.h"
#include "foundation/voxels/projectregions/projectextractorreader.h"
#include "foundation/voxels/octreedriver/raycasttarget.h"
#include "projects/dvidgrabber.h"
#include "projects/raycaster.h"
#include "projects/raycastmath.h"
%}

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

%include "foundation/voxels/octreedriver/raycasttarget.h"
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

// SWIG's list of uint64_t is not the platform's; hosts read the node ids
// one at a time.
%ignore BlockSelector::GetSelectedNodes;
%include "foundation/voxels/projectregions/blockselector.h"
%extend BlockSelector {
  int GetSelectedNodeCount() const { return static_cast<int>($self->GetSelectedNodes().size()); }
  uint64_t GetSelectedNode(int index) const {
    const std::vector<uint64_t> nodes = $self->GetSelectedNodes();
    return index >= 0 && index < static_cast<int>(nodes.size()) ? nodes[static_cast<size_t>(index)] : 0;
  }
}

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
%include "foundation/voxels/projectregions/projectextractorreader.h"

// The painted mask as a reader, its boxes at any level and the background
// copy of a mask file; shared like every reader. SWIG's set of uint64_t is
// not the platform's: hosts write without the list of changed blocks.
%shared_ptr(MaskOctreeRasterExtractor)
// The worker-side listener is a C++ callback; hosts follow the room's bar.
%ignore MaskOctreeRasterExtractor::SetExportProgressListener;
%ignore MaskOctreeRasterExtractor::PutCustomBlock(VoxelProject*, int, int, glm::vec3, const Raster&,
                                                 std::set<uint64_t>&);
%ignore MaskOctreeRasterExtractor::PutCustomBlock(ProjectIO::Project, ROIManager*, int, int, glm::vec3, const Raster&,
                                                 std::set<uint64_t>&);
%include "foundation/voxels/projectregions/maskoctreerasterextractor.h"
%extend MaskOctreeRasterExtractor {
  bool PutCustomBlock(VoxelProject* project, int frame, int level, glm::vec3 offset, const Raster& raster) {
    std::set<uint64_t> changed;
    return $self->PutCustomBlock(project, frame, level, offset, raster, changed);
  }
  bool PutCustomBlock(ProjectIO::Project project, int frame, int level, glm::vec3 offset, const Raster& raster) {
    std::set<uint64_t> changed;
    return $self->PutCustomBlock(project, nullptr, frame, level, offset, raster, changed);
  }
}
