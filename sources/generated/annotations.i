// Counting points and their proofreading, and the mask proofreading log, as
// hosts and the counting tools reach them through the opened project:
// placing and erasing points, temporary points and their acceptance, the
// display flags, proofreading and its regions, the stored session and the
// exchange files. The frame update, the Core and project links and the
// proofreader's steps that the manager drives stay engine-side.
%{
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "foundation/countingpointmanager/proofsession.h"
#include "foundation/voxels/maskproofing/maskprooflogger.h"
#include "projectfileio/coordinateframe.h"
%}

%include <std_map.i>
%include <std_pair.i>

// The frame a host exports in and imports from.
%include "projectfileio/coordinateframe.h"

// One counting point, as the world state carries it.
%rename(CountingColorPoint) StateRecords::ColorPoint;
namespace StateRecords {
struct ColorPoint {
  glm::vec3 position;
  int32_t color;
  int32_t uniqueID;
};
}  // namespace StateRecords
%template(CountingColorPointList) std::vector<StateRecords::ColorPoint>;
%template(CountingCountMap) std::map<int, int>;
%template(CountingBox) std::pair<glm::vec3, glm::vec3>;
%template(ProofPoint) std::pair<int, glm::vec3>;
%template(ProofRegionTimes) std::map<int32_t, float>;

// The session's record codecs are the database's.
%ignore NQSerialisation::WriteProofSession;
%ignore NQSerialisation::ReadProofSession;
%ignore NQSerialisation::WriteRegionTimes;
%ignore NQSerialisation::ReadRegionTimes;
%ignore Serialise(const NQ::FileHandle&, const ProofSession&);
%ignore Deserialise(const NQ::FileHandle&, ProofSession&);
%include "foundation/countingpointmanager/proofsession.h"

%ignore CountingPointManager::InjectCore;
%ignore CountingPointManager::InjectProject;
%ignore CountingPointManager::Update;
%ignore CountingPointManager::PointsInside;
%ignore CountingPointManager::MaskInjectionGrid;
%include "foundation/countingpointmanager/manager/countingpointmanager.h"

%feature("flatnested") CountProofreader::Statistics;
%rename(ProofStatistics) CountProofreader::Statistics;
%ignore CountProofreader::CountProofreader;
%ignore CountProofreader::SeedGenerator;
%ignore CountProofreader::InjectDB;
%ignore CountProofreader::SetBox;
%ignore CountProofreader::SetupRegions;
%ignore CountProofreader::Start;
%ignore CountProofreader::Resume;
%ignore CountProofreader::Finish;
%ignore CountProofreader::AdjustAdditions;
%ignore CountProofreader::AdjustDeletions;
%ignore CountProofreader::PrintSessionResults;
%ignore CountProofreader::Update;
%include "foundation/countingpointmanager/manager/countproofreader.h"

// The logger is the volume renderer's; the clock is for tests.
%ignore MaskProofLogger::MaskProofLogger;
%ignore MaskProofLogger::Clock;
%include "foundation/voxels/maskproofing/maskprooflogger.h"

// Distance and angle measurements, as hosts and the measuring tool reach
// them through the opened project: saving, removing and deleting, the
// mode and display flags, the copies of both lists and the exchange files.
// The records are opaque here; MeasurementRecords reads their fields. The
// Core link, the frame update and world-state sync, the hand selection and
// the database records stay engine-side.
%{
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
#include "foundation/measuringtoolmanager/measurementrecords.h"
%}
%rename(MeasurementAnchor) StateRecords::Anchor;
%rename(MeasurementAngleAnchor) StateRecords::AngleAnchor;
namespace StateRecords {
struct Anchor {};
struct AngleAnchor {};
typedef std::vector<Anchor> LengthMeasurement;
}  // namespace StateRecords
%template(MeasurementAnchorList) std::vector<StateRecords::Anchor>;
%template(MeasurementDistanceList) std::vector<std::vector<StateRecords::Anchor> >;
%template(MeasurementAngleList) std::vector<StateRecords::AngleAnchor>;
%ignore MeasurementRecords::Scaled;
%include "foundation/measuringtoolmanager/measurementrecords.h"

%ignore MeasuringToolManager::HandSelection;
%ignore MeasuringToolManager::kSelectionReach;
%ignore MeasuringToolManager::UpdateHandSelection;
%ignore MeasuringToolManager::Update;
%ignore MeasuringToolManager::DefaultLabelOffset;
%ignore MeasuringToolManager::InjectCore;
%ignore MeasuringToolManager::SyncWithWorldState;
%ignore MeasuringToolManager::GetScaleBar;
%include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
