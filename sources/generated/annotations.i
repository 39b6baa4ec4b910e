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
// The project keeps a running proofreading as it closes; hosts stop one.
%ignore CountingPointManager::KeepProofreadingOnClose;
// Hosts turn the counted points into a mask with CreateMaskRasterWithPoints;
// the pass's dispatch arithmetic stays engine-side.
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
%ignore MeasuringToolManager::InjectProject;

// The grab-able handles of the labels and the scale bar: hosts read and set
// their poses, scale and flags as the hand tools do. The behaviour
// callbacks (std::function) and the scenes that hold the handles stay
// engine-side.
%{
#include "foundation/measuringtoolmanager/manager/measurementlabelhandles.h"
#include "interactiveobject/interactivebox.h"
#include "interactiveobject/interactivecuboiddualtransformation.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/interactivepointdualtransformation.h"
%}
%shared_ptr(InteractiveObject)
%shared_ptr(InteractivePoint)
%shared_ptr(InteractiveBox)
%shared_ptr(InteractivePointDualTransformation)
%shared_ptr(InteractiveCuboidDualTransformation)
%ignore InteractiveObject::SetOnGrab;
%ignore InteractiveObject::SetOnHoverStart;
%ignore InteractiveObject::SetOnHoverEnd;
%ignore InteractiveObject::SetOnRelease;
%ignore InteractiveObject::SetOnClick;
%ignore InteractiveObject::SetOnDeselect;
%ignore InteractiveObject::SetOnDragStart;
%ignore InteractiveObject::SetOnDragEnd;
%nodefaultctor InteractiveObject;
%nodefaultctor InteractivePoint;
%nodefaultctor InteractiveBox;
%nodefaultctor InteractivePointDualTransformation;
%ignore InteractivePointDualTransformation::SetUpdateCallback;
%nodefaultctor InteractiveCuboidDualTransformation;
%ignore InteractiveCuboidDualTransformation::SetTransformCallback;
%include "interactiveobject/interactiveobject.h"
%include "interactiveobject/interactivepoint.h"
%include "interactiveobject/interactivebox.h"
%include "interactiveobject/interactivepointdualtransformation.h"
%include "interactiveobject/interactivecuboiddualtransformation.h"
%ignore MeasurementLabelHandles::MeasurementLabelHandles;
%ignore MeasurementLabelHandles::ModelMatrix;
%ignore MeasurementLabelHandles::StoreLabel;
%ignore MeasurementLabelHandles::Create;
%ignore MeasurementLabelHandles::Clear;
%ignore MeasurementLabelHandles::RemoveLast;
%ignore MeasurementLabelHandles::RemoveAt;
%ignore MeasurementLabelHandles::StoreFrom;
%ignore MeasurementLabelHandles::FollowProject;
%include "foundation/measuringtoolmanager/manager/measurementlabelhandles.h"
// The measuring tool's drag moves points between its own sends.
%ignore MeasuringToolManager::MoveDistanceAnchor;
%ignore MeasuringToolManager::MoveAnglePoint;
%ignore MeasuringToolManager::GetAcceptWorldState;
%include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"

// Point traces and onion tracking series, as hosts and the tracing tools
// reach them through the opened project: the seven traces with their
// frame lookups, the series with their handles, colours and ids, the
// palette and the exchange files. The Core link, the frame update and the
// handle scene stay engine-side; a handle is an opaque reference here.
%{
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/oniontracking/onioncolors.h"
#include "foundation/pointtracemanager/manager/pointtracemanager.h"
%}
%rename(PointTraceRecord) PointTrace;
struct PointTrace {
  typedef uint32_t key_type;
  typedef std::pair<bool, glm::vec3> Lookup;
  std::string name;
  std::map<uint32_t, glm::vec3> pointMap;
};
%template(PointTracePointMap) std::map<uint32_t, glm::vec3>;
%template(PointTraceList) std::vector<PointTrace>;
%template(PointTraceFrameLookup) std::pair<bool, glm::vec3>;
%template(OnionSeriesPoints) std::map<int, glm::vec3>;
%feature("flatnested") PointTraceManager::NearestPoint;
%rename(PointTraceNearestPoint) PointTraceManager::NearestPoint;
%ignore PointTraceManager::Update;
%ignore PointTraceManager::DrawTraces;
%include "foundation/pointtracemanager/manager/pointtracemanager.h"

%include "foundation/oniontracking/onioncolors.h"
%ignore OnionTrackingManager::OnionPointSeries;
%ignore OnionTrackingManager::OnionTrackingManager(const OnionTrackingManager&);
%ignore OnionTrackingManager::operator=;
%ignore OnionTrackingManager::InjectCore;
%ignore OnionTrackingManager::Update;
%ignore OnionTrackingManager::UpdateAtFrame;
%ignore OnionTrackingManager::GetObjectScene;
%ignore OnionTrackingManager::GetSeriesMap;
%include "foundation/oniontracking/manager/oniontrackingmanager.h"
// Placed labels, as hosts, the label tool and the label-dragging exercise
// reach them through the opened project: the available texts and the
// current one, placing, picking, moving, deleting and clearing, loading
// and the label CSV. The pictures, the frame update, the store and the
// exercise probe stay engine-side.
%{
#include "foundation/labels/manager/labelmanager.h"
%}
%rename(PlacedLeaderLabel) StateRecords::PlacedLeaderLabelInfo;
namespace StateRecords {
struct PlacedLeaderLabelInfo {
  int32_t version;
  glm::vec3 position;
  std::string text;
  float scale;
  glm::vec3 secondPosition;
};
}  // namespace StateRecords
%template(PlacedLeaderLabelList) std::vector<StateRecords::PlacedLeaderLabelInfo>;
%ignore LabelManager::LabelManager;
%ignore LabelManager::GetCurrentLabel;
%ignore LabelManager::Update;
%ignore LabelManager::RenderLabelPicture;
%ignore LabelManager::SetExerciseModeProbe;
%ignore LabelManager::IsExerciseMode;
%ignore LabelManager::FindPlacedLabel;
%ignore LabelManager::GetSizeRatio;
%include "foundation/labels/manager/labelmanager.h"
// Arrow and box decorations, as hosts and the decorations tool reach them
// through the opened project: placing, selecting by a point, deleting and
// clearing, the display flag and copies of both lists. The Core link, the
// frame update and the world-state intake stay engine-side.
%{
#include "foundation/decorations/manager/decoratortoolmanager.h"
%}
%rename(DecorationArrow) StateRecords::Arrow;
%rename(DecorationBox) StateRecords::Box;
namespace StateRecords {
struct Arrow {
  glm::vec4 a;
  glm::vec4 b;
  glm::ivec4 color;
  glm::ivec4 alternativeColor;
  float length;
  float aRadius;
  float bRadius;
  int32_t id;
  bool isSelected;
};
struct Box {
  glm::vec4 min;
  glm::vec4 max;
  glm::ivec4 color;
  glm::ivec4 alternativeColor;
  float edgeRadius;
  int32_t id;
  bool isSelected;
};
}  // namespace StateRecords
%template(DecorationArrowList) std::vector<StateRecords::Arrow>;
%template(DecorationBoxList) std::vector<StateRecords::Box>;
%ignore DecoratorToolManager::InjectCore;
%ignore DecoratorToolManager::ReceiveWorldStateDecorations;
%ignore DecoratorToolManager::Update;
%include "foundation/decorations/manager/decoratortoolmanager.h"

// Freehand drawings, as hosts, narrations and the drawing tool's menu reach
// them through the opened project: the current user's strokes with undo,
// redo, erase and clear, and the brush settings of both hands. The nodes
// are opaque; DrawingNodes reads and makes them. The render batch, the
// frame update, the room's events and the brush program stay engine-side.
%{
#include "foundation/drawings/drawingnodes.h"
#include "foundation/drawings/manager/drawingmanager.h"
%}
%template(DrawingStroke) std::vector<StateRecords::DrawingNode>;
%template(DrawingStrokeList) std::vector<std::vector<StateRecords::DrawingNode> >;
%include "foundation/drawings/drawingnodes.h"

%ignore DrawingManager::DrawingManager;
%ignore DrawingManager::BrushVertex;
%ignore DrawingManager::Update;
%ignore DrawingManager::ReceiveWorldStateDrawings;
%ignore DrawingManager::GetSlots;
%ignore DrawingManager::GetBrushTexture;
%ignore DrawingManager::AddStrokePoint;
%ignore DrawingManager::FinishBatchStroke;
%ignore DrawingManager::AddBatchBrushType;
%ignore DrawingManager::ResetBatch;
%ignore DrawingManager::GetBatchVertices;
%ignore DrawingManager::GetBatchIndices;
%ignore DrawingManager::GetBatchBrushTypes;
%ignore DrawingManager::Draw;
%include "foundation/drawings/manager/drawingmanager.h"
// Skeletons: SWC text read into graphs and written back, and the project's
// skeleton manager with its records, components, the five edits and the
// SWC, CSV, hoc, Mouselight and voltage imports and exports. The
// stream and text-out forms, the drawing, the lock and the component walks stay
// engine-side, as do the lists of 64-bit ids (the generator's int64_t is
// long long, the engine's long).
%{
#include "swcmanager/swcgenerator.h"
#include "swcmanager/swcmanager.h"
#include "swcmanager/swcparser.h"
%}
%ignore SWCP::Parser::ReadSWC(std::istream&, Graph&);
// Hosts write files; the text forms are the engine's.
%ignore SWCP::Generator::Write;
%rename(SWCParser) SWCP::Parser;
%rename(SWCGenerator) SWCP::Generator;
%include "swcmanager/swcparser.h"
%include "swcmanager/swcgenerator.h"
%ignore SWCManager::point_t;
%ignore SWCManager::pointVec;
%ignore SWCManager::VisitedSet;
%ignore SWCManager::kComponentColorSlots;
%ignore SWCManager::SetHelperNodes;
%ignore SWCManager::GetComponentMembers;
%ignore SWCManager::DfsComponentPainter;
%ignore SWCManager::Dfs;
%ignore SWCManager::Lock;
%ignore SWCManager::Update;
%ignore SWCManager::UpdateSynchronous;
// The walk behind the exports and the voltage table stay engine-side.
%ignore SWCManager::DfsCollect;
%ignore SWCManager::GetVoltages;
%ignore SWCManager::InFrame;
// Tracing, Sholl and proofreading: hosts link picks two at a time and set
// helper nodes as a flat list of coordinates (the engine's id lists and
// point lists stay engine-side, as above); the file forms by project name,
// the undo without the file and the branch walk are the engine's own.
%ignore SWCManager::GetHelperNodeIndex;
%ignore SWCManager::GetHelperEdges;
%ignore SWCManager::ComputeShortestPath;
%ignore SWCManager::GetTempTrace;
%ignore SWCManager::GetOnTheFlyTrace;
%ignore SWCManager::GetTraceSteps;
%ignore SWCManager::GetContractedNodes;
%ignore SWCManager::GetBranchStack;
%ignore SWCManager::RevertLastVisit;
%ignore SWCManager::GetNextBranchNode;
%ignore SWCManager::GetDirectionToUnvisitedNeighbour;
%ignore SWCManager::WriteProofreadFile;
%ignore SWCManager::ReadProofreadFile;
%ignore SWCManager::ShollTable;
%ignore SWCManager::TracePoint;
%ignore SWCManager::ContractedNode;
%feature("flatnested") SWCManager::SkeletonPick;
%rename(SkeletonPick) SWCManager::SkeletonPick;
%extend SWCManager {
  // The shortest path from `start` to `goal` (helper-node positions).
  bool ComputeShortestPathBetween(long long start, long long goal, bool onTheFly) {
    return $self->ComputeShortestPath({static_cast<int64_t>(start), static_cast<int64_t>(goal)}, onTheFly);
  }
  // Replaces the helper nodes by x, y, z triples (skeleton frame); a
  // trailing incomplete triple is dropped.
  void SetHelperNodeCoordinates(const std::vector<float>& xyz) {
    SWCManager::pointVec nodes;
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) nodes.push_back({xyz[i], xyz[i + 1], xyz[i + 2]});
    $self->SetHelperNodes(nodes);
  }
}
%include "swcmanager/swcmanager.h"
// Review markers on meshes, as the mesh review tool and hosts reach them
// through the opened project: adding, erasing and finding markers,
// committing and undoing strokes, loading the stored review and marking it
// changed after grading. The project link, the database, the frame update
// and the document codec stay engine-side.
%{
#include "foundation/meshreview/meshreviewpointmanager.h"
%}
%include <std_shared_ptr.i>
%shared_ptr(MeshTag)
%include "foundation/meshset/meshtag.h"
%include "foundation/meshreview/meshentry.h"
%feature("flatnested") MeshReviewPointManager::ReviewPoint;
%rename(MeshReviewPoint) MeshReviewPointManager::ReviewPoint;
%ignore MeshReviewPointManager::MeshReviewPointManager;
%ignore MeshReviewPointManager::InjectProject;
%ignore MeshReviewPointManager::InjectDB;
%ignore MeshReviewPointManager::ReadJSON;
%ignore MeshReviewPointManager::WriteJSON;
%ignore MeshReviewPointManager::Update;
%include "foundation/meshreview/meshreviewpointmanager.h"
%template(MeshReviewPointList) std::vector<MeshReviewPointManager::ReviewPoint>;

// The cut planes' colours and menu flags, as the cut-plane tool reads
// them. The project loads and stores the list.
%{
#include "foundation/cutplanes/cutplanemanager.h"
%}
%ignore CutPlaneManager::CutPlaneManager;
%ignore CutPlaneManager::LoadColorListFromDB;
%ignore CutPlaneManager::GetColorList;
%ignore CutPlaneManager::GetCore;
%include "foundation/cutplanes/cutplanemanager.h"

// Organ segmentation of a CT volume by the external script; the host
// creates and deletes the segmenter, with the application's Core so that
// an open project shows the new mask. The project file is a path as text
// (files.i).
%{
#include "foundation/voxels/autoannotation/scripts/ctscanorgansegmenter.h"
%}
%ignore CTScanOrganSegmenter::CTScanOrganSegmenter(Core*, ScriptRunner);
%ignore CTScanOrganSegmenter::ScriptArguments;
%ignore CTScanOrganSegmenter::ResultFile;
// The halves of a run, for the engine's own tool that keeps its frames
// going; hosts call the whole run.
%ignore CTScanOrganSegmenter::BuildMask;
%ignore CTScanOrganSegmenter::InstallMask;
%ignore CTScanOrganSegmenter::DiscardMask;
%include "foundation/voxels/autoannotation/scripts/ctscanorgansegmenter.h"
