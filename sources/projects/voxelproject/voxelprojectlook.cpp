// The shared look of VoxelProject: what goes to the room and in which
// order, what is taken back from the world state, and the shader presets
// stored in the project database.
//
// Everything taken from the world state may come from another user, so each
// item is checked before it is applied: palette ids, colour ids, variant
// and render indices, the uniform text's JSON, palette rasters and plane
// equations that fail their checks leave that part of the look as it was.
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "capture/saveimage.h"
#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "menustates/menustatemachine.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/cutplanes/cutplanemanager.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/renderschemes/sourcedisplaydefaults.h"
#include "misc/base64.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/metadatabatch.h"
#include "projects/voxelproject/shaderpresetkeys.h"
#include "projects/voxelproject/voxelproject.h"

#include "foundation/cutplanes/cutplanemanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {

using Record = StateSync::GlobalStateRecord;

constexpr int32_t kNothing = -1;
constexpr int kThumbnailSide = 135;

// The library's thumbnail text: the frame at kThumbnailSide pixels a side,
// as PNG in base-64; empty when the frame cannot be encoded.
std::string ThumbnailText(const Raster& frame) {
  const Raster sized = frame.Resize(glm::ivec3(kThumbnailSide, kThumbnailSide, 1), true);
  const std::vector<uint8_t> png = Raster2PNG(sized);
  if (png.empty()) return std::string();
  return Base64Encode(png.data(), static_cast<unsigned int>(png.size()));
}

// The uniforms text: the render's slider object on one line. Sender and
// receiver write it alike, so equal settings give equal text.
std::string UniformsText(const RenderSchemes::Render& render) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, render.Serialize());
}

bool ParseUniforms(const std::string& text, Json::Value& sliders) {
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &sliders, &errors) || !sliders.isObject()) {
    LOG_WARNING("The room's render settings are not a JSON object; they are not applied. %s", errors.c_str());
    return false;
  }
  return true;
}

template <int N>
bool IsFinite(const glm::vec<N, float>& v) {
  for (int i = 0; i < N; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

bool IsFinite(float value) { return std::isfinite(value); }

template <typename Point>
bool AreFinite(const std::vector<Point>& points) {
  for (const Point& point : points) {
    if (!IsFinite(point.first) || !IsFinite(point.second)) return false;
  }
  return true;
}

// Palettes are 8-bit colour ramps; anything else from the room is not one.
bool IsPaletteRaster(const Raster& raster) {
  return raster.Valid() && (raster.GetDataType() == Raster::RGB8 || raster.GetDataType() == Raster::RGBA8);
}

bool SameRaster(const Raster& a, const Raster& b) {
  return a.GetDataType() == b.GetDataType() && a.GetSize() == b.GetSize() && a.GetLength() == b.GetLength() &&
         (a.GetLength() == 0 || std::memcmp(a.GetData(), b.GetData(), a.GetLength()) == 0);
}

template <typename T>
bool ReadItem(const StateSync::WorldState& world, int section, T& value) {
  try {
    world.GetStateBuffer().ReadSection(section, value);
    return true;
  } catch (const std::exception& error) {
    LOG_WARNING("The room's item in section %d cannot be read: %s", section, error.what());
    return false;
  }
}

// Empty where the section cannot be read.
Raster RoomPaletteRaster(const StateSync::WorldState& world, bool attached) {
  Raster raster;
  ReadItem(world, attached ? StateBuffer::AttachedPaletteRaster : StateBuffer::PaletteRaster, raster);
  return raster;
}

}  // namespace

LookSender* VoxelProject::Sender() const {
  if (m_lookSender != nullptr) return m_lookSender;
  return m_pCore != nullptr ? m_pCore->GetMultiplayerClient() : nullptr;
}

// The narration player tells the room client while it replays.
bool VoxelProject::IsNarrationPlaying() const {
  const LookSender* sender = Sender();
  return sender != nullptr && sender->IsNarrationPlaying();
}

// A running exercise owns the look the students see; the room is not told
// the settings it sets up.
bool VoxelProject::AreExercisesRunning() const {
  const LearningModuleState* modules = m_pCore != nullptr ? m_pCore->GetLearningModuleState() : nullptr;
  return modules != nullptr && modules->HasExercises();
}

void VoxelProject::ShareShaderSettings() const {
  LookSender* sender = Sender();
  RenderSchemes::Render* render = m_renderSchemes != nullptr ? m_renderSchemes->GetCurrentRender() : nullptr;
  if (sender == nullptr || render == nullptr) return;
  const int32_t renderId = m_renderSchemes->GetCurrentRenderID();
  const int32_t variant = render->GetActiveVariant();
  const std::string uniforms = UniformsText(*render);
  const glm::ivec4 colorIds = m_channels.GetIds();
  const std::string palette = m_renderSchemes->GetCurrentPaletteID();
  if (GetIsAttached()) {
    // The attached project's custom palette reaches the room by name only.
    sender->UpdateAttachedShaderRenderID(renderId);
    sender->UpdateAttachedShaderVariant(variant);
    sender->UpdateAttachedShaderUniforms(uniforms);
    sender->UpdateAttachedColorMatrix(colorIds);
    sender->UpdateNewAttachedColorPalette(palette);
    return;
  }
  sender->UpdateShaderRenderID(renderId);
  sender->UpdateShaderVariant(variant);
  sender->UpdateShaderUniforms(uniforms);
  sender->UpdateColorMatrix(colorIds);
  sender->UpdateNewColorPalette(palette);
  sender->UpdateRasterPalette(m_renderSchemes->GetRaster());
}

void VoxelProject::ShareProjectSettings() {
  LookSender* sender = Sender();
  if (sender == nullptr || m_renderSchemes == nullptr || IsNarrationPlaying() || AreExercisesRunning()) return;
  ShareShaderSettings();
  std::vector<glm::vec4> planes = m_octree.GetCutPlaneList();
  sender->UpdateCutplanes(planes);
  if (const MeshManager* meshes = GetMeshManager()) {
    sender->UpdateSurfaceTagOpacities(meshes->GetTagOpacities());
    sender->UpdateSurfaceGlobalOpacity(meshes->GetGlobalOpacity());
  }
  const TransferFunction& transfer = *m_renderSchemes->GetTransferFunction();
  sender->UpdateTransferFunctionColors(transfer.GetColorPoints());
  sender->UpdateTransferFunctionOpacity(transfer.GetOpacityPoints());
  ShareMeshSetPlacement(*sender);
  if (OnionTrackingManager* onion = GetOnionTrackingManager()) onion->UpdateWorldState();
}

// The attached project's surfaces move as one; the main project's meshes
// also carry their own transforms.
void VoxelProject::ShareMeshSetPlacement(LookSender& sender) const {
  if (m_meshSet == nullptr) return;
  if (GetIsAttached()) {
    sender.UpdateAttachedMeshTransform(m_meshSet->GetTransform());
    return;
  }
  sender.UpdateMeshTransform(m_meshSet->GetTransform());
  m_meshSet->ShareMeshTransforms(&sender);
}

void VoxelProject::ReceiveSharedProjectSettings() {
  const StateSync::WorldState* world = m_pCore != nullptr ? m_pCore->GetWorldState() : nullptr;
  if (world == nullptr || m_renderSchemes == nullptr || m_renderSchemes->GetCurrentRender() == nullptr) return;
  // The cut-plane slots exist once the file's octree does.
  if (m_octree.IsInitialised()) ReceiveCutPlanes(*world);
  ReceiveRender(*world);
  ReceiveUniforms(*world);
  ReceiveChannelColors(*world);
  ReceivePalette(*world);
  ReceiveTransferFunction(*world);
  if (MenuStateMachine* menus = m_pCore->GetMenuStateMachine()) menus->SetShouldRegenerateNarratorMenu();
}

// One list serves both projects. The selected slot is where the user's
// next plane goes, so it survives the exchange.
void VoxelProject::ReceiveCutPlanes(const StateSync::WorldState& world) {
  const int selected = m_octree.GetCutplaneIndex();
  m_octree.ResetCutplane();
  for (int i = 0; i < OctreeDriver::kMaxCutPlanes; ++i) {
    const glm::vec4 plane = world.GetField<glm::vec4>(Record::Cutplanes + i * sizeof(glm::vec4));
    if (plane == glm::vec4(0.0f) || !IsFinite(plane)) continue;
    m_octree.SetCutPlaneObject(plane, false);
    m_octree.NextCutplane();
  }
  m_octree.SelectCutplaneIndex(selected);
}

// The menus showing the render refresh here once the menu state machine
// exists.
void VoxelProject::ReceiveRender(const StateSync::WorldState& world) {
  const bool attached = GetIsAttached();
  const int32_t renderId = world.GetField<int32_t>(attached ? Record::AttachedShaderRenderID : Record::ShaderRenderID);
  if (renderId != kNothing && renderId != m_renderSchemes->GetCurrentRenderID()) {
    if (renderId < 0 || renderId >= m_renderSchemes->GetRenderCount()) {
      LOG_WARNING("The room asks for render %d of %d; the render stays.", renderId, m_renderSchemes->GetRenderCount());
    } else {
      m_renderSchemes->ActivateRender(renderId, false);
    }
  }
  RenderSchemes::Render* render = m_renderSchemes->GetCurrentRender();
  const int32_t variant = world.GetField<int32_t>(attached ? Record::AttachedShaderVariant : Record::ShaderVariant);
  if (variant == kNothing || variant == render->GetActiveVariant()) return;
  render->SetActiveVariant(variant);
  if (render->GetActiveVariant() == variant) return;
  // A variant this render cannot select: the room falls back to the first
  // render, which every user has.
  if (LookSender* sender = Sender()) {
    if (attached) {
      sender->UpdateAttachedShaderRenderID(0);
    } else {
      sender->UpdateShaderRenderID(0);
    }
  }
}

void VoxelProject::ReceiveUniforms(const StateSync::WorldState& world) {
  RenderSchemes::Render* render = m_renderSchemes->GetCurrentRender();
  std::string text;
  if (m_isAdjustingUniforms ||
      !ReadItem(world, GetIsAttached() ? StateBuffer::AttachedShaderUniforms : StateBuffer::ShaderUniforms, text) ||
      text.empty() || text == UniformsText(*render)) {
    return;
  }
  Json::Value sliders;
  if (ParseUniforms(text, sliders)) render->Deserialize(sliders);
}

void VoxelProject::ReceiveChannelColors(const StateSync::WorldState& world) {
  const glm::ivec4 ids = world.GetField<glm::ivec4>(GetIsAttached() ? Record::AttachedColorMatrix : Record::ColorMatrix);
  if (ids == glm::ivec4(kNothing) || ids == m_channels.GetIds()) return;
  if (!ChannelColors::IsValidIdList({ids.x, ids.y, ids.z, ids.w}, "The room's colour matrix")) return;
  for (int channel = 0; channel < kMaxChannels; ++channel) {
    ApplyColorId(channel, static_cast<ChannelColors::Id>(ids[channel]));
  }
}

void VoxelProject::ReceivePalette(const StateSync::WorldState& world) {
  const bool attached = GetIsAttached();
  const int32_t palette = world.GetField<int32_t>(attached ? Record::AttachedColorPalette : Record::ColorPalette);
  std::string name;
  if (!ReadItem(world, attached ? StateBuffer::AttachedPaletteHash : StateBuffer::PaletteHash, name)) return;
  if (palette != kNothing && palette != m_renderSchemes->GetCurrentPaletteIDint()) {
    m_renderSchemes->SetCurrentPalette(static_cast<int>(palette));
  }
  if (!name.empty() && name != m_renderSchemes->GetCurrentPaletteID()) {
    // The transfer function is in no palette list: a peer's ramp arrives
    // as its points (ReceiveTransferFunction), its palette by name only.
    if (name == RenderSchemes::k_transferFunctionPaletteID || m_renderSchemes->HasPalette(name)) {
      m_renderSchemes->SetCurrentPalette(name);
    } else if (const Raster raster = RoomPaletteRaster(world, attached); IsPaletteRaster(raster)) {
      m_renderSchemes->AddPalette(name, raster);
      m_roomPalette = name;
    } else if (raster.Valid()) {
      LOG_WARNING("The room's palette \"%s\" is not an 8-bit RGB or RGBA raster; it is not shown.", name.c_str());
    }
  } else if (!name.empty() && name == m_roomPalette) {
    // A palette made from the room's raster follows that raster.
    const Raster raster = RoomPaletteRaster(world, attached);
    if (IsPaletteRaster(raster) && !SameRaster(raster, m_renderSchemes->GetRaster())) {
      m_renderSchemes->AddPalette(name, raster);
    }
  }
  if (name.empty() && palette == kNothing && m_renderSchemes->GetCurrentPaletteIDint() != 1) {
    m_renderSchemes->SetCurrentPalette(0);
  }
}

void VoxelProject::ReceiveTransferFunction(const StateSync::WorldState& world) {
  std::vector<StateRecords::TransferFunctionColor> colors;
  std::vector<StateRecords::TransferFunctionOpacity> opacities;
  if (!ReadItem(world, StateBuffer::TransferFunctionColors, colors) ||
      !ReadItem(world, StateBuffer::TransferFunctionOpacity, opacities)) {
    return;
  }
  if (!AreFinite(colors) || !AreFinite(opacities)) {
    LOG_WARNING("The room's transfer function holds numbers that are not finite; it is not applied.");
    return;
  }
  m_renderSchemes->GetTransferFunction()->SetPoints(std::move(colors), std::move(opacities));
}

void VoxelProject::ApplySourceDefaults() {
  if (m_renderSchemes == nullptr || HasShaderPreset(0)) return;
  SourceDisplayDefaults(m_project).ApplyTo(*m_renderSchemes, GetChannelCount());
}

bool VoxelProject::HasShaderPreset(int preset) const {
  if (preset < 0 || preset >= kShaderPresetCount) return false;
  return ShaderPresetKeys::HasStoredPreset(m_project.GetDBAccessor(), preset);
}

void VoxelProject::SetShaderPreset(int preset) {
  if (preset < 0 || preset >= kShaderPresetCount) {
    LOG_WARNING("Shader preset %d is not 0 to %d; the preset stays %d.", preset, kShaderPresetCount - 1,
                m_shaderPreset);
    return;
  }
  m_shaderPreset = preset;
  if (!HasShaderPreset(preset) || m_renderSchemes == nullptr) return;
  m_renderSchemes->LoadShaderSettings(m_project, preset);
  const ProjectIO::DBAccessor database = m_project.GetDBAccessor();
  m_playback.RestoreFrameHzIndex(
      database.GetExperimentInt(ShaderPresetKeys::PlaybackHz(preset), m_playback.GetFrameHzIndex()));
  LoadSavedColorMatrix(false);
  ShareShaderSettings();
}

void VoxelProject::SaveShaderSettings() {
  if (m_renderSchemes == nullptr || !m_project.Valid()) return;
  ProjectIO::DBAccessor database = m_project.GetDBAccessor();
  WriteShaderSettings(database);
  ThumbnailIfMissing();
}

void VoxelProject::WriteShaderSettings(ProjectIO::DBAccessor& database) {
  m_renderSchemes->SaveShaderSettings(database, m_shaderPreset);
  const glm::ivec4 ids = m_channels.GetIds();
  database.PutExperimentValue(ShaderPresetKeys::ColorSwitch(m_shaderPreset),
                              std::vector<int32_t>{ids.x, ids.y, ids.z, ids.w});
  database.PutExperimentInt(ShaderPresetKeys::PlaybackHz(m_shaderPreset), m_playback.GetFrameHzIndex());
}

// A project listed without a thumbnail gets the next frame as one.
void VoxelProject::ThumbnailIfMissing() {
  const VolumeLibrary* library = m_pCore != nullptr ? m_pCore->GetVolumeLibrary() : nullptr;
  const std::string name = GetProjectName();
  if (library != nullptr && library->HasEntry(name) && library->GetEntry(name).thumbnail.empty()) SetAutoThumbnail();
}

// The picture is small, so it is encoded and stored right in the capture's
// callback: the library takes no lock, and the render thread is the one
// that changes it. The callback holds the Core and the name, not the
// project, which may close before the frame is drawn.
//
// A capture already under way (a video, a photo) is left alone: the next
// save takes the thumbnail instead.
void VoxelProject::SetAutoThumbnail() {
  CaptureManager* capture = m_pCore != nullptr ? m_pCore->GetCaptureManager() : nullptr;
  if (capture == nullptr || capture->GetCaptureReceiver() != nullptr) return;
  Core* core = m_pCore;
  const std::string name = GetProjectName();
  capture->SetReciever(std::make_shared<CallbackCaptureReceiver>(
      glm::ivec2(kThumbnailSide), false, [core, name](Raster frame) {
        if (CaptureManager* manager = core->GetCaptureManager()) manager->SetIsThumbnailCapture(false);
        VolumeLibrary* library = core->GetVolumeLibrary();
        if (library == nullptr || !library->HasEntry(name)) return;
        const std::string text = ThumbnailText(frame);
        if (text.empty()) return;
        VolumeLibrary::LibraryEntry entry = library->GetEntry(name);
        entry.thumbnail = text;
        library->PutEntry(entry, "", true);
      }));
  capture->SetIsThumbnailCapture(true);
}

void VoxelProject::SaveAnnotationMVDAxisIndex() {
  if (!m_project.Valid()) return;
  ProjectIO::DBAccessor database = m_project.GetDBAccessor();
  WriteAnnotationMVDAxisIndex(database);
}

void VoxelProject::WriteAnnotationMVDAxisIndex(ProjectIO::DBAccessor& database) const {
  const auto view = m_multivariateData.find(MVD::DataSource::Annotation);
  if (view == m_multivariateData.end() || view->second == nullptr) return;
  database.PutExperimentValue(MVD::kAxisIndexKey, view->second->GetAxisIndex());
}

// One batch: a disk too full for the whole look keeps the one saved before
// instead of half of each, and the user is told.
bool VoxelProject::SaveSettings() {
  if (!m_project.Valid()) return false;
  ProjectIO::DBAccessor database = m_project.GetDBAccessor();
  ProjectIO::MetadataBatch batch(database);
  if (m_renderSchemes != nullptr) WriteShaderSettings(database);
  std::vector<glm::vec4> planes;
  for (const glm::vec4& plane : m_octree.GetCutPlaneList()) {
    if (plane != glm::vec4(0.0f)) planes.push_back(plane);
  }
  database.PutVec4List("cutPlaneList", planes);
  WriteCutPlanesColorList(database);
  if (GetCurrentMultivariateDataSource() == MVD::DataSource::Annotation) WriteAnnotationMVDAxisIndex(database);
  if (!batch.Commit()) {
    LOG_ERROR("The visualisation settings of %s could not be written to its metadata; those saved before stay",
              GetProjectName().c_str());
    return false;
  }
  if (m_renderSchemes != nullptr) ThumbnailIfMissing();
  return true;
}

void VoxelProject::SaveCutPlanesColorList() {
  if (!m_project.Valid()) return;
  ProjectIO::DBAccessor database = m_project.GetDBAccessor();
  WriteCutPlanesColorList(database);
}

// Always the first ten colours: white stands in for any a shorter loaded
// list lacks, and colours past the tenth are dropped.
void VoxelProject::WriteCutPlanesColorList(ProjectIO::DBAccessor& database) const {
  const CutPlaneManager* manager = GetCutPlaneManager();
  if (manager == nullptr) return;
  std::vector<glm::vec4> colors;
  for (int index = 0; index < CutPlaneManager::kStoredColorCount; ++index) colors.push_back(manager->GetColor(index));
  database.PutExperimentValue("cutPlanesColorList", colors);
}
