// VoxelProject's mask analysis: the active mask id, the analysis requests
// to the octree driver, the mask statistics table, the multivariate plots
// (the stored table shown at opening) and the cut planes.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

#include "core.h"
#include "foundation/multivariatedata/column.h"
#include "foundation/multivariatedata/dataset.h"
#include "foundation/multivariatedata/scatterplot/multiplayerplotsync.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "interactiveobject/interactivebox.h"
#include "interactiveobject/objectscene.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/dbaccessor.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/maskstatistics.h"
#include "projects/voxelproject/voxelproject.h"
#include "foundation/meshmanager/meshset.h"
#include "virtualdisplay/tablet.h"

namespace {

// The share of the auto window cut off at the low end.
const glm::vec2 kAutoWindowSaturation(0.3f, 0.0f);
// Where the plots of an opened project stand, beside the volume.
const glm::vec3 kPlotOpeningPosition(-2.5f, 0.0f, 0.5f);
// The object scene group the plots' frames are grabbed in.
constexpr const char* kPlotSceneName = "Default";

// The set the experiment's last imported table named; an empty set when
// there is none or its record is damaged (the project opens without it).
MVD::DataSet StoredDataSet(const ProjectIO::DBAccessor& database) {
  try {
    return MVD::LoadFromProject(database, database.GetExperimentValue(MVD::kDataSetNameKey, std::string()));
  } catch (const std::exception& error) {
    LOG_ERROR("The project's multivariate data set could not be read: %s", error.what());
  }
  return MVD::DataSet();
}

void ShowAtOpening(MVD::Visualization& plot, const MVD::DataSet& set) {
  plot.SetDataSet(set);
  plot.GetFrameObject()->SetTransform(glm::mat4(1.0f), kPlotOpeningPosition);
}

}  // namespace

void VoxelProject::MakeMultivariateDataMap() {
  m_multivariateData.clear();
  m_plotSyncs.clear();
  MultiplayerClient* const client = m_pCore != nullptr ? m_pCore->GetMultiplayerClient() : nullptr;
  const StateSync::WorldState* const world = m_pCore != nullptr ? m_pCore->GetWorldState() : nullptr;
  if (client == nullptr || world == nullptr) return;
  // Labels are textures: a Core without a GL context draws the plots
  // without them.
  LabelTextureFactory* const labels = HasCurrentGLContext() ? m_pCore->GetLabelTextureFactory() : nullptr;
  for (const MVD::DataSource source :
       {MVD::DataSource::Annotation, MVD::DataSource::MaskStatistics, MVD::DataSource::MaskAnnotation}) {
    m_plotSyncs.push_back(std::make_shared<MVD::MultiplayerPlotSync>(*client, *world));
    auto plot = std::make_shared<MVD::Visualization>(MVD::DataSet(), m_plotSyncs.back().get(), m_pCore->GetObjectScene());
    plot->SetRenderer(m_pCore->GetGeometryRenderer(), labels);
    m_multivariateData[source] = std::move(plot);
  }
  ConnectMaskStatisticsPlot(*m_multivariateData.at(MVD::DataSource::MaskStatistics));
}

// Coloured by the "Mask ID" column, the statistics show each mask in its
// colour; choosing a point makes its mask the active one.
void VoxelProject::ConnectMaskStatisticsPlot(MVD::Visualization& plot) {
  plot.SetCustomizeColorsCallback(MaskStatistics::ColorPointsByMaskId);
  plot.SetPointSelectedCallback([this](const MVD::VisualizationPoint& point) {
    int id = 0;
    if (point.valid && MaskStatistics::ParseMaskLabel(point.key, id) && id > 0 && id <= UINT16_MAX)
      SetMaskID(static_cast<uint16_t>(id), false);
  });
}

void VoxelProject::UpdateCurrentPlot() {
  const auto plot = m_multivariateData.find(GetCurrentMultivariateDataSource());
  if (plot != m_multivariateData.end() && plot->second != nullptr) plot->second->Update();
}

void VoxelProject::LoadMultivariateData(const ProjectIO::DBAccessor& database) {
  MultiplayerClient* const client = m_pCore != nullptr ? m_pCore->GetMultiplayerClient() : nullptr;
  const MVD::DataSet set = StoredDataSet(database);
  const auto annotation = m_multivariateData.find(MVD::DataSource::Annotation);
  if (set.IsEmpty() || annotation == m_multivariateData.end()) {
    if (client != nullptr) client->UpdateMVDSource(0);
    return;
  }
  MVD::Visualization& plot = *annotation->second;
  ShowAtOpening(plot, set);
  plot.LoadAxisIndex(database);
  plot.Rebuild();
  if (client != nullptr) {
    client->UpdateMVDSource(static_cast<uint8_t>(MVD::DataSource::Annotation));
    client->UpdateMVDTransform(plot.GetFrameTransform());
    client->UpdateMVDAxisIndex(plot.GetAxisIndex());
  }
  if (ObjectScene* scene = m_pCore->GetObjectScene()) scene->AddObject(plot.GetFrameObject(), kPlotSceneName);
  const auto byMask = m_multivariateData.find(MVD::DataSource::MaskAnnotation);
  if (byMask != m_multivariateData.end()) {
    ShowAtOpening(*byMask->second, set);
    ConnectAnnotatedMaskPlot(*byMask->second);
  }
  m_annotatedMaskIDColumnName = set.GetColumns().front()->GetName();
}

void VoxelProject::ConnectAnnotatedMaskPlot(MVD::Visualization& plot) {
  plot.SetCustomizeColorsCallback([this](const std::string& column, std::vector<MVD::VisualizationPoint>& points) {
    return ColorAnnotatedMaskPoints(column, points);
  });
  plot.SetPointSelectedCallback([this](const MVD::VisualizationPoint& point) { SelectAnnotatedMaskPoint(point); });
}

int VoxelProject::AnnotatedMaskIdOf(const MVD::VisualizationPoint& point) const {
  const auto view = m_multivariateData.find(MVD::DataSource::MaskAnnotation);
  if (view == m_multivariateData.end() || view->second->GetDataSet().IsEmpty()) return 0;
  const MVD::Column& ids = *view->second->GetDataSet().GetColumns().front();
  if (!ids.HasKey(point.key)) return 0;
  try {
    const int32_t id = ids.GetValueAsInt(point.key);
    return id == MVD::kMissingInt ? 0 : id;
  } catch (const std::exception&) {
    return 0;  // a cell that is not a number names no mask
  }
}

bool VoxelProject::ColorAnnotatedMaskPoints(const std::string& column,
                                            std::vector<MVD::VisualizationPoint>& points) const {
  if (column != m_annotatedMaskIDColumnName) return false;
  const std::vector<uint16_t> masked = m_octree.GetMaskedTags();
  for (MVD::VisualizationPoint& point : points) {
    const int id = AnnotatedMaskIdOf(point);
    const bool present = std::find(masked.begin(), masked.end(), id) != masked.end();
    point.color = present ? MaskStatistics::MaskPaletteColor(id) : glm::ivec4(0);
  }
  return true;
}

void VoxelProject::SelectAnnotatedMaskPoint(const MVD::VisualizationPoint& point) {
  const int id = AnnotatedMaskIdOf(point);
  const std::vector<uint16_t> masked = m_octree.GetMaskedTags();
  if (std::find(masked.begin(), masked.end(), id) != masked.end()) SetMaskID(static_cast<uint16_t>(id), false);
}

void VoxelProject::RemoveMultivariatePlotsFromScene() {
  ObjectScene* scene = m_pCore != nullptr ? m_pCore->GetObjectScene() : nullptr;
  if (scene == nullptr) return;
  for (const auto& [source, plot] : m_multivariateData) {
    if (plot != nullptr) scene->RemoveObject(plot->GetFrameObject(), kPlotSceneName);
  }
}

MVD::DataSource VoxelProject::GetCurrentMultivariateDataSource() const {
  const StateSync::WorldState* const world = m_pCore != nullptr ? m_pCore->GetWorldState() : nullptr;
  if (world == nullptr) return MVD::DataSource::None;
  return static_cast<MVD::DataSource>(world->GetField<uint8_t>(StateSync::GlobalStateRecord::MVDSource));
}

void VoxelProject::ConnectStatistics() {
  OctreeDriver::StatisticsListener listener;
  listener.updateMaskMVD = [this](uint16_t id, const std::vector<glm::vec4>& histogram) {
    UpdateMaskMVD(id, histogram);
  };
  listener.createStackForMaskMVD = [this] { CreateStackForMaskMVD(); };
  listener.createMeshByIntensity = [this] { CreateMeshByIntensity(); };
  listener.maskedVolumesChanged = [this] { MarkRoiMenusDirty(); };
  listener.renderChangedByStatistics = [this] { ShareStatisticsUniforms(); };
  listener.colocChannels = [this] { return ColocChannels(); };
  // The blocks of another time point (or a finer level) change what the
  // statistics measure: a shown tablet gets them anew, and the
  // colocalisation too while its tab is the one shown.
  listener.blockUploaded = [this] {
    const Tablet* tablet = ShownTablet();
    if (tablet == nullptr) return;
    CreateHistogram();
    if (tablet->GetActiveTab() == Tablet::kColocalizationTab) CalculateColoc();
  };
  m_octree.SetStatisticsListener(std::move(listener));
}

const Tablet* VoxelProject::ShownTablet() const {
  const Tablet* tablet = m_pCore != nullptr ? m_pCore->GetTablet() : nullptr;
  return tablet != nullptr && tablet->GetIsEnabled() ? tablet : nullptr;
}

// The channels the user chose for colocalisation are the current project's
// (the one the tools work on); a project on its own asks its own manager.
glm::ivec2 VoxelProject::ColocChannels() const {
  const VoxelProject* current = m_pCore != nullptr ? m_pCore->GetCurrentProject() : nullptr;
  const ROIManager* roi = (current != nullptr ? current : this)->GetROIManager();
  return roi != nullptr ? roi->GetColocChannels() : glm::ivec2(0, 1);
}

// The automatic window and threshold change the current render's sliders:
// the room sees the new values, unless a narration is playing its own.
void VoxelProject::ShareStatisticsUniforms() {
  if (IsNarrationPlaying()) return;
  ShareShaderSettings();
}

// The ROI menus list the masks with their volumes.
void VoxelProject::MarkRoiMenusDirty() {
  if (ROIManager* roi = GetROIManager()) roi->SetAreMenusDirty(true, true);
}

uint16_t VoxelProject::GetActiveMaskID() const {
  const ROIManager* roi = GetROIManager();
  return roi != nullptr ? roi->GetMaskID() : ROIManager::kInitialMaskId;
}

void VoxelProject::SetMaskID(uint16_t id, bool countVolume) {
  if (ROIManager* roi = GetROIManager()) roi->SetMaskID(id);
  m_octree.SetMaskID(id);
  if (countVolume) {
    m_octree.SetCountVolume(true);
    CreateHistogram();
  } else if (m_octree.GetMaskedVolumeByID(id) != 0.0f) {
    CreateHistogram();
  } else {
    // The histogram of an empty mask is shown as it is: empty.
    m_octree.ResetHistogram();
    m_octree.SetIsHistogramReady(true);
  }
  CalculateColoc();
}

void VoxelProject::CreateHistogram() { m_octree.SetCreateHistogram(true, 0, false); }

void VoxelProject::CalculateColoc() {
  if (GetChannelCount() > 1) m_octree.SetCalculateColoc(true);
}

void VoxelProject::UpdateHistogram() {
  const Tablet* tablet = ShownTablet();
  if (tablet != nullptr && tablet->GetActiveTab() == Tablet::kHistogramTab) CreateHistogram();
}

void VoxelProject::FeedTablet() {
  Tablet* tablet = m_pCore != nullptr ? m_pCore->GetTablet() : nullptr;
  if (tablet == nullptr) return;
  // The transfer-function menu reads the same finished histogram: the flag
  // is the tablet's to clear only while it is shown.
  if (tablet->GetIsEnabled() && m_octree.GetIsHistogramReady() && m_maskStatisticsQueue.empty()) {
    const glm::mat4 colours = GetColorMatrix();
    // The averages read as the source's values, as every other readout of
    // the samples does, whatever the render's window shows.
    const glm::vec4 averages = m_octree.GetSourceAverages();
    tablet->ShowHistogramContent(m_octree.GetHistogram(), colours);
    tablet->UpdateHistogramTab({averages.x, averages.y, averages.z, averages.w},
                               {colours[0], colours[1], colours[2], colours[3]});
    tablet->UpdatePorosityTab(m_octree.GetPorosity());
    m_octree.SetIsHistogramReady(false);
  }
  if (m_octree.GetIsColocReady()) {
    const glm::vec2 coefficients = m_octree.GetColocCoeff();
    tablet->UpdateColocalizationTab(coefficients.x, coefficients.y);
    m_octree.SetIsColocReady(false);
  }
}

void VoxelProject::AutoWindow() {
  m_octree.SetCreateHistogram(true, 1, false);
  m_octree.SetAutoWindowSaturatedPercentage(kAutoWindowSaturation);
}

void VoxelProject::AutoThreshold() { m_octree.SetCreateHistogram(true, 2, false); }

void VoxelProject::CastRays() { m_octree.SetGetIntenVsDis(true); }

// A statistics pass per masked id costs a frame each: it runs only while
// the room shows the statistics; the plot by annotated masks is coloured
// again for the masks the volume now holds.
void VoxelProject::CreateStackForMaskMVD() {
  const MVD::DataSource source = GetCurrentMultivariateDataSource();
  const auto plot = m_multivariateData.find(source);
  if (source == MVD::DataSource::MaskStatistics) {
    m_maskStatisticsQueue = m_octree.GetMaskedTags();
  } else if (source == MVD::DataSource::MaskAnnotation && plot != m_multivariateData.end()) {
    const MVD::DataSet own = plot->second->GetDataSet();
    plot->second->SetDataSet(own);
    plot->second->Rebuild();
  }
}

void VoxelProject::UpdateMaskMVD(uint16_t id, const std::vector<glm::vec4>& histogram) {
  // The volume is in the project's units: over one voxel's, the number of
  // voxels (of the finest level) the histogram's shares are of.
  const float volume = m_octree.GetMaskedVolumeByID(id);
  const glm::dvec3 voxelSize(m_project.GetVoxelSize());
  const double voxelVolume = voxelSize.x * voxelSize.y * voxelSize.z;
  const double voxels = voxelVolume > 0.0 ? volume / voxelVolume : 0.0;
  // Intensities in the source's units: signed samples are stored shifted,
  // float ones mapped onto 0 to 1.
  const MaskStatistics::BinUnits units =
      MaskStatistics::BinUnitsOf(m_project.GetDataType(), m_project.GetSampleMapping());
  m_maskStatisticsRows[id] = MaskStatistics::Row(id, volume, histogram, m_octree.GetAverageIntensities(), voxels,
                                                 GetChannelCount(), units, m_octree.GetValuedShares());
  ShowMaskStatisticsRow(id);
}

// Numbers, so that the plot places the masks by value: the id an integer,
// the volume and the intensities floats.
MVD::DataSet VoxelProject::MakeMaskStatisticsTable() const {
  std::vector<MVD::ColumnPtr> columns;
  for (const std::string& name : MaskStatistics::Columns(GetChannelCount())) {
    columns.push_back(MVD::MakeColumn(static_cast<int32_t>(columns.empty() ? MVD::ColumnType::Int
                                                                           : MVD::ColumnType::Float)));
    columns.back()->SetName(name);
  }
  return MVD::DataSet("Mask Statistics", columns);
}

// The row goes into the statistics plot's table; the plot is made again
// once, when the last queued id's row has come.
void VoxelProject::ShowMaskStatisticsRow(uint16_t id) {
  const auto view = m_multivariateData.find(MVD::DataSource::MaskStatistics);
  if (view == m_multivariateData.end()) return;
  MVD::Visualization& plot = *view->second;
  MVD::DataSet table = plot.GetDataSet().IsEmpty() ? MakeMaskStatisticsTable() : plot.GetDataSet();
  table.AddRow(std::to_string(id), m_maskStatisticsRows.at(id));
  table.SetChanged(false);
  plot.SetDataSet(table);
  if (m_maskStatisticsQueue.empty()) plot.Rebuild();
}

void VoxelProject::StepMaskStatistics() {
  if (!m_maskStatisticsQueue.empty()) {
    // The driver serves one histogram request at a time: the next id waits
    // until the previous one's row is written.
    if (m_octree.GetCreateHistogram()) return;
    m_octree.SetMaskID(m_maskStatisticsQueue.back());
    m_maskStatisticsQueue.pop_back();
    m_octree.SetCreateHistogram(true, 0, true);
    m_isMaskStatisticsRunning = true;
  } else if (m_isMaskStatisticsRunning && !m_octree.GetCreateHistogram()) {
    m_octree.SetMaskID(GetActiveMaskID());
    CreateHistogram();
    m_isMaskStatisticsRunning = false;
  }
}

void VoxelProject::SetCutPlaneObject(const glm::vec4& plane, bool share) {
  if (m_isSlabActive) {
    m_octree.ResetCutplane(true);
    m_isSlabActive = false;
  }
  m_octree.SetCutPlaneObject(plane, share);
  MirrorCutPlane(plane);
}

void VoxelProject::SetSlab(const glm::vec4& front, const glm::vec4& back, bool share) {
  ResetCutPlaneObject();
  m_octree.SetCutPlaneObject(front, share);
  MirrorCutPlane(front);
  NextCutplaneObject();
  m_octree.SetCutPlaneObject(back, share);
  MirrorCutPlane(back);
  PreviousCutplaneObject();
  if (m_meshSet != nullptr) m_meshSet->SetCutPlaneCount(2);
  // The room gets the slab whatever `share` says.
  if (LookSender* sender = Sender()) {
    std::vector<glm::vec4> planes = m_octree.GetCutPlaneList();
    sender->UpdateCutplanes(planes);
  }
  m_isSlabActive = true;
}

void VoxelProject::ResetCutPlaneObject() {
  m_octree.ResetCutplane(true);
  m_isSlabActive = false;
  if (m_meshSet != nullptr) m_meshSet->SetCutPlaneCount(0);
}

void VoxelProject::NextCutplaneObject() { m_octree.NextCutplane(); }

void VoxelProject::PreviousCutplaneObject() { m_octree.PreviousCutplane(); }

void VoxelProject::SaveCutPlanes() {
  if (!m_project.Valid()) return;
  std::vector<glm::vec4> planes = m_octree.GetCutPlaneList();
  planes.erase(std::remove(planes.begin(), planes.end(), glm::vec4(0.0f)), planes.end());
  m_project.GetDBAccessor().PutVec4List("cutPlaneList", planes);
}
