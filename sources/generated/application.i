// The application core: the execution driver, the application object and
// the Core with its project slots.
%{
#include "aboutjsonparser.h"
#include "core.h"
#include "misc/csharpcallback.h"
#include "executiondriver.h"
#include "misc/constants.h"
#include "nqframework/nqrender/screenbuffersizes.h"
#include "projects/baseproject.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "vqapplication.h"
%}

%ignore vqApplication::vqApplication(vqApplication&&);
%ignore vqApplication::operator=;
// The host works with the pose as a position and a direction.
%ignore vqApplication::SetCameraTransformation(const glm::vec3&, const glm::quat&);
%ignore vqApplication::GetTextOverlay;
%ignore vqApplication::GetSceneQueue;
%ignore vqApplication::GetSelectorPanel;
// The toolchain is the render thread's; hosts equip tools through the menus.
%ignore vqApplication::GetToolchain;
%ignore CoreBuildNumber;
%ignore Core::SetLifecycleObserver;
%ignore Core::LifecycleObserver;
%ignore Core::CreationSteps;
// The octree drivers budget with it; hosts do not.
%ignore Core::GetVideoMemoryQuery;
// The exhibit station's scene controls and the profiler window are the
// engine's; hosts switch exhibit mode and press Alt+P (OnHotKey).
%ignore Core::GetExhibitStation;
// The projects' view of the room; hosts reach the room itself.
%ignore Core::GetProgressSink;
// Hosts register the volume callback; the settings menu calls it.
%ignore Core::GetVolumeCallback;
// Previews are installed by the engine (the podium), which owns the one
// swapped out.
%ignore Core::SetPreview;
%ignore vqApplication::GetProfilerWindow;
// Steps of the frame drawing and the back end behind them, not host calls.
%ignore vqApplication::DrawGUI;
%ignore vqApplication::DrawPostProcessing;
%ignore vqApplication::DrawRoom;
%ignore vqApplication::DrawPodium;
%ignore vqApplication::DrawDroneModel;
%ignore vqApplication::NonGUIDraw;
// A project's and the menus' drawing for one eye, with the eye's camera.
%ignore BaseProject::OnNonUIRender;
%ignore VoxelProject::OnNonUIRender;
%ignore MenuStateMachine::OnUIRender;
%ignore MenuStateMachine::OnNonUIRender;
%ignore vqApplication::SetCaptureViewRender;
%ignore vqApplication::GetVR;
%ignore vqApplication::SetVR;

// Hosts derive their callbacks from CSharpCallback.
%feature("director") CSharpCallback;
%include "misc/csharpcallback.h"
// Before the Core and the application, which hand these objects out.
%include "online.i"
// Before the Core, which hands the runner and the command manager out.
%include "voice.i"
%include "aws.i"
// Before the Core, which hands the relay, the suppliers and the launch
// handler out.
%include "sharing.i"

%include "misc/constants.h"
// Before the Core, which hands the displays out.
%include "menus.i"
%include "nqframework/nqrender/screenbuffersizes.h"
// The licence records reach the hosts as classes of their own.
%feature("flatnested") AboutJSONParser::AboutLicenseEntry;
%feature("flatnested") AboutJSONParser::LicenseJson;
%include "aboutjsonparser.h"
%template(AboutLicenseList) std::vector<AboutJSONParser::AboutLicenseEntry>;

// The project's engine-side parts (renderers, file handle, frame, render
// state) stay with the engine: hosts reach the project through its own
// operations, the octree driver and the path of its file.
%ignore BaseProject::GetTransformation;
%ignore BaseProject::GetGrFront;
%ignore BaseProject::GetCountingVolume;
// Where the measurements' handles and scale bar find the project.
%ignore BaseProject::GetSharedSWCManager;
%ignore BaseProject::SetSWCManager;
%ignore BaseProject::GetMeasuredModelMatrix;
%ignore BaseProject::GetMeasuredScale;
%ignore BaseProject::GetMeasuredBounds;
%ignore BaseProject::GetIsMeasuredCurrent;
// The interfaces the project's parts see it through are the engine's too.
%warnfilter(402) BaseProject;
%warnfilter(402) VoxelProject;
%ignore VoxelProject::GetDVR;
%ignore VoxelProject::GetDataSliceRenderer;
%ignore VoxelProject::GetRenderSchemes;
%ignore VoxelProject::GetProjectFile;
// The room client is the Core's; a sender of the host's own is for tests.
%ignore VoxelProject::SetLookSender;
// The ray caster's forced cast runs inside the frame.
%ignore VoxelProject::CastRaysNow;
// The count's progress reaches the host through the room's progress bar.
%ignore VoxelProject::GetAutoCounter;
// The tracking boxes are the auto-tracking tool's; the project's view for
// its tracker is the engine's.
%ignore VoxelProject::GetAutoTracker;
%ignore VoxelProject::GetTrackingBounds;
%ignore VoxelProject::GetTrackingFrame;
%ignore VoxelProject::StopPlaybackForTracking;
%ignore VoxelProject::GetTrackingSeries;
%ignore VoxelProject::GetTrackingSource;
// The colocalisation request follows the menus' histogram requests.
%ignore VoxelProject::CalculateColoc;
%ignore VoxelProject::UpdateHistogram;
// The tablet's statistics are handed over inside the frame.
%ignore VoxelProject::FeedTablet;
// The scatterplots are the multivariate tools' and the ROI tool's.
%ignore VoxelProject::GetMultivariateDataMap;
%ignore VoxelProject::GetCurrentMultivariateDataSource;
%ignore VoxelProject::MultivariateDataMap;
// The ROI manager shows and hides the meshes by its box.
%ignore VoxelProject::ApplyMeshRoiVisibility;
// Hosts ask for meshes through the project and watch the manager's state;
// the extraction's results are the engine's.
%ignore MeshManager::MeshManager;
%ignore MeshManager::SetCore;
%ignore MeshManager::GetCore;
%ignore MeshManager::Update;
%ignore MeshManager::CreateMesh;
%ignore MeshManager::GetRasterResultStore;
%ignore MeshManager::SaveNewMeshesAndReport;
// Hosts change opacities, tags, colours, the selection and stored meshes;
// the project's attachment, the mesh work, hover and the label cache are
// the engine's.
%ignore MeshManager::InjectDB;
%ignore MeshManager::GetDB;
%ignore MeshManager::GetMeshFolder;
%ignore MeshManager::GetMeshStorePath;
%ignore MeshManager::AddMeshIOProgress;
%ignore MeshManager::GetPendingCount;
%ignore MeshManager::GetTaskManager;
%ignore MeshManager::GetStopFlag;
%ignore MeshManager::GetMeshIOItemizedProgress;
// The file jobs take engine paths; hosts reach them through ProjectMeta.
%ignore MeshManager::ImportMeshFiles;
%ignore MeshManager::ImportMeshFilesSync;
%ignore MeshManager::ExportMeshOBJs;
%ignore MeshManager::ExportMeshOBJsSync;
%ignore MeshManager::SetMeshIOName;
%ignore MeshManager::SetMeshIOProgress;
%ignore MeshManager::TakeMeshIOCancel;
%ignore MeshManager::AdvanceMeshIO;
%ignore MeshManager::OpenMeshArchive;
%ignore MeshManager::MakeSurfaceMesh;
%ignore MeshManager::ClearNewMeshColors;
%ignore MeshManager::SetHoveredMesh;
%ignore MeshManager::GetHoveredMesh;
%ignore MeshManager::GetMenuRefreshFlags;
%ignore MeshManager::SetMenuRefreshFlags;
%ignore MeshManager::GetSurfaceLabelTexture;
%ignore MeshManager::SetSurfaceLabelTexture;
%ignore MeshManager::GetSurfaceLabelSize;
%ignore MeshManager::SetSurfaceLabelSize;
%ignore MeshManager::SetMeshSetView;
%ignore MeshManager::GetMeshSetView;
%ignore MeshManager::GetTagRecords;
%ignore MeshManager::SetStoredMeshColor;
%ignore MeshManager::SetNewMeshColor;
%ignore MeshManager::SaveEditedMesh;
// Opening a project loads its stored meshes; hosts do not.
%ignore MeshManager::LoadMeshTransforms;
%ignore MeshManager::AdjustMeshOnlyTransform;
%ignore MeshManager::LoadMeshColorsAndMeta;
// Hosts set the creation parameters and save the new meshes of the mesh
// set they hold; handing made meshes to the set is the engine's.
%ignore MeshManager::AddCreatedMesh;
%ignore MeshManager::AddCreatedMeshByIndex;
%include <std_shared_ptr.i>
%shared_ptr(MeshSet)
%include <std_map.i>
%template(MeshTagOpacityMap) std::map<std::string, float>;
%include "foundation/meshmanager/meshmanager.h"
// Opening a file that cannot be opened raises the host's runtime error.
%exception VoxelProject::OpenProjectFile {
  try {
    $action
  } catch (const std::exception& error) {
    SWIG_exception(SWIG_RuntimeError, error.what());
  }
}
// A project's ROI manager is the project's: hosts reach it through
// BaseProject::GetROIManager.
%ignore ROIManager::ROIManager;
// The database and the frame loop drive these; hosts do not.
%ignore ROIManager::InjectDB;
%ignore ROIManager::Update;
%ignore ROIManager::SetBoxChangeListener;
// The octree driver and the project drive the mask file work; hosts do not.
%ignore ROIManager::AppendMaskBlock;
%ignore ROIManager::SaveMaskBlock;
%ignore ROIManager::SavePendingMaskBlocks;
%ignore ROIManager::LoadMaskColorMap;
%ignore ROIManager::ThresholdMask;
%ignore ROIManager::CacheMaskResolutionSettings;
%ignore ROIManager::GetCachedMaskResolutionSettings;
%ignore ROIManager::MeshToMask;
%ignore RoiRecords::ReadRoiMeta;
%ignore RoiRecords::WriteRoiMeta;
%ignore RoiRecords::Serialise;
%ignore RoiRecords::Deserialise;
%include "foundation/roimanager/roimeta.h"
%template(RoiMetaList) std::vector<RoiRecords::RoiMeta>;
%template(RoiEdge) std::pair<glm::vec3, glm::vec3>;
%template(RoiEdgeList) std::vector<std::pair<glm::vec3, glm::vec3> >;
// The mesh set of a project (VoxelProject::GetMeshSetPtr): hosts read its
// contents, expected and missing meshes, walk the review, set cut planes,
// pick and bound meshes. The frame's drawing, the announcements of the
// loading jobs, painting and the room's transform exchange are the
// engine's.
%warnfilter(402) MeshSet;
%ignore MeshSet::MeshSet;
// The room's look goes through the engine's own sender.
%ignore MeshSet::ShareMeshTransforms(LookSender*);
%ignore MeshSet::Update;
%ignore MeshSet::Render;
%ignore MeshSet::DrawHighlighted;
%ignore MeshSet::AddMesh;
%ignore MeshSet::AddPendingMeshName;
%ignore MeshSet::AddPendingMesh;
%ignore MeshSet::AddPendingMeshes;
%ignore MeshSet::AddMissingMeshName;
%ignore MeshSet::OnMeshArrived;
%ignore MeshSet::ClearNewMeshCount;
%ignore MeshSet::GetStoredBoxes;
%ignore MeshSet::SetEditStroke;
%ignore MeshSet::GetEditStroke;
%ignore MeshSet::ResetMeshEdit;
%ignore MeshSet::ShareMeshTransforms;
%ignore MeshSet::GetIsTransformDirty;
%ignore MeshSet::SetIsTransformDirty;
%ignore MeshSet::GetPlanePoints;
%ignore MeshSet::GetPlaneDirections;
%ignore MeshSet::GetActiveTag;
%ignore MeshSet::SetActiveTag;
%ignore MeshSet::ApplyRoiVisibility;
%template(MeshHit) std::pair<float, std::shared_ptr<SurfaceMesh> >;
%include "foundation/meshmanager/meshset.h"
%include "projects/roimanager.h"
// The project's structures as hosts reach them: whether there are any, and
// an atom's label text and colour; hosts fill an atom field by field. The
// loading, drawing and picking stay engine-side.
%{
#include <algorithm>
#include "foundation/molecules/manager/pdbmanager.h"
namespace {
// Blank-padded, or cut to the field's width.
template <size_t N>
void SetStructureField(std::array<char, N>& field, const std::string& text) {
  field.fill(' ');
  std::copy_n(text.begin(), std::min(N, text.size()), field.begin());
}
}  // namespace
%}
struct PDBElement {
  uint32_t red;
  uint32_t green;
  uint32_t blue;
  float radius;
};
struct PDBAtom {
  int64_t serial;
  int64_t residueSequence;
  PDBElement element;
};
%extend PDBAtom {
  void SetName(const std::string& text) { SetStructureField($self->name, text); }
  void SetResidueName(const std::string& text) { SetStructureField($self->residueName, text); }
  void SetChainId(const std::string& text) { SetStructureField($self->chainId, text); }
  void SetPosition(float x, float y, float z) { $self->position = {x, y, z}; }
}
%ignore PDBManager::PDBManager;
%ignore PDBManager::Placement;
%ignore PDBManager::kMaxInteractiveAtoms;
%ignore PDBManager::kSceneName;
%ignore PDBManager::InjectDB;
%ignore PDBManager::SetTransform;
%ignore PDBManager::Update;
%ignore PDBManager::UpdateSynchronous;
%ignore PDBManager::DrawBond;
%ignore PDBManager::ReadStructureFromDB;
%ignore PDBManager::ReadTransformsFromDB;
%ignore PDBManager::GetStructure;
%include "foundation/molecules/manager/pdbmanager.h"
%include "projects/baseproject.h"
%include "projects/voxelproject/voxelproject.h"
// Projects placed in a slot become the Core's: the host proxy lets go.
#ifdef SWIGCSHARP
%typemap(csin) BaseProject* project, VoxelProject* project "$csclassname.swigRelease($csinput)"
#else
%apply SWIGTYPE *DISOWN { BaseProject* project, VoxelProject* project };
#endif
// A service the Core, the application or the driver hands out is theirs:
// its proxy keeps the proxy it came from alive, so that a host holding only
// the service (new Core(...).GetCardManager()) does not have the collector
// delete the Core under it.
%define %csout_pointer(KEEP)
%typemap(csout, excode=SWIGEXCODE) SWIGTYPE * {
    global::System.IntPtr cPtr = $imcall;
    $csclassname ret = (cPtr == global::System.IntPtr.Zero) ? null : new $csclassname(cPtr, $owner);$excode
    KEEP
    return ret;
  }
%enddef
#ifdef SWIGCSHARP
%csout_pointer(%arg($module.KeepOwner(ret, swigCPtr.Wrapper, $owner);))
#endif
%include "core.h"
%clear BaseProject* project, VoxelProject* project;
// The input records hosts hand to the application's input handlers.
%{
#include "nqframework/nqgui/basicevents.h"
%}
// Two records share their names with the handlers that take them.
%rename(CharEvent) NQ::BasicEvents::OnCharEvent;
%rename(ScrollEvent) NQ::BasicEvents::OnScrollEvent;
%include "nqframework/nqgui/basicevents.h"
%include "vqapplication.h"
%include "executiondriver.h"
#ifdef SWIGCSHARP
%csout_pointer()
#endif

// Which GUI actor classes layouts may name.
%{
#include "nqframework/nqgui/guiactorregistry.h"
%}
%ignore GUIActorRegistry::Register;
%ignore GUIActorRegistry::Create;
// Registries of their own and the engine's registrations are engine-side.
%ignore GUIActorRegistry::GUIActorRegistry;
%ignore GUIActorRegistry::RegisterButtonActors;
%include "nqframework/nqgui/guiactorregistry.h"
