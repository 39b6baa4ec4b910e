// The presenting half of the ray caster: labels, drawing and the export.
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "core.h"
#include "datalibraries/libraryfile.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqtextengine/textengine.h"
#include "pngencoder.h"
#include "projectfileio/project.h"
#include "projects/iprogresssink.h"
#include "projects/itransformation.h"
#include "projects/raycaster.h"
#include "projects/raycastproject.h"
#include "scene/labeltexturefactory.h"
#include "taskmanager/taskmanager.h"

namespace {

// Adding and removing markers both use this scene name; RemoveSiteLabels finds what
// BuildResultsText added only while the two agree.
const char* const kMarkerScene = "Default";
const glm::ivec4 kGrey(127, 127, 127, 127);
const glm::ivec4 kWhite(255, 255, 255, 255);
constexpr int kPictureSide = 1024;

struct Label {
  glm::ivec2 size{0};
  NQ::TexturePtr texture;
};

// The text rendered at 96 dots per inch whatever the display's setting, so
// that labels are the same size on every machine.
Label MakeLabel(LabelTextureFactory* factory, const std::string& text, const char* font, bool convert) {
  TextEngine& engine = TextEngine::GetInstance();
  // Without a factory or a started text engine the label comes back with zero size and no texture.
  // BuildResultsText stores it all the same, so the numbering of later labels does not shift.
  if (factory == nullptr || !engine.IsInitialised()) return {};
  // The engine is shared by the whole program, so its setting is saved here and put back after
  // measuring and rendering, which both have to run at 96.
  const glm::ivec2 dpi = engine.GetDPI();
  engine.SetDPI(96, 96);
  const int fontIndex = engine.GetFontIndex(font);
  Label label;
  label.size = engine.MeasureString(text, kWhite, fontIndex);
  label.texture =
      factory->GetLabelTexture(text, glm::vec4(kWhite), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), fontIndex, label.size, convert);
  engine.SetDPI(dpi.x, dpi.y);
  return label;
}

// The point is taken with w = 1 so that translation counts. The resulting w is dropped without a
// divide, so m has to be affine.
glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

// Writes the export's picture as "<base>.png" (1024 pixels a side, RGB),
// beside its name first: a full disk leaves no cut picture (logged).
void WriteExportImage(Raster picture, const std::string& base) {
  const Raster sized = picture.Resize(glm::ivec3(kPictureSide, kPictureSide, 1), true);
  // The channel count is the stride through a scan line. Just the first three bytes of a pixel are
  // copied, so with four channels pixel 2 supplies bytes 8 to 10 and byte 11 is dropped.
  const int channels = Raster::GetChannelCount(sized.GetDataType());
  if (sized.Valid() && Raster::GetSampleSize(sized.GetDataType()) == 1 && channels >= 3) {
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(kPictureSide) * kPictureSide * 3);
    for (int y = 0; y < kPictureSide; ++y) {
      const uint8_t* row = sized.GetScanLinePtr(y);
      for (int x = 0; x < kPictureSide; ++x) rgb.insert(rgb.end(), row + x * channels, row + x * channels + 3);
    }
    const std::string png = EncodePng(rgb.data(), kPictureSide, kPictureSide);
    const boost::filesystem::path path = NQ::FileSystem::GetAbsolutePath(base + ".png", NQ::Location::Documents);
    NQ::Storage& storage = NQ::Storage::Current();
    if (png.empty()) {
      LOG_ERROR("Ray caster: the picture %s could not be encoded", path.string().c_str());
    } else if (!storage.CreateFolders(path.parent_path()) ||
               !storage.WriteBesideAndReplace(path.string() + ".new", path, png)) {
      LOG_ERROR("Ray caster: could not write %s: %s", path.string().c_str(), NQ::Storage::LastFailureText().c_str());
    }
  } else {
    LOG_ERROR("Ray caster: the captured picture is not 8-bit colour");
  }
}

}  // namespace

// Turns the current measurement into a label for the site whose box is transform. In weight mode
// the density ratio found on the way is written back to the project file.
void RayCaster::BuildResultsText(const glm::mat4& transform) {
  RayCastProject* project = CurrentProject();
  const RayCastMath::SampleInfo sample = SampleInfoOf(project);
  const RayCastMath::Measurement measurement = GetMeasurement();
  const RayCastMath::Derived derived = RayCastMath::DeriveQuantities(measurement, sample);
  // A ratio from an empty core region is not a ratio: the stored one stays.
  if (project != nullptr && !sample.useDensityRatio && std::isfinite(derived.densityRatio))
    project->GetProjectFile().SetGrayLevelDensityRatio(static_cast<float>(derived.densityRatio));

  LabelTextureFactory* factory = m_core != nullptr ? m_core->GetLabelTextureFactory() : nullptr;
  const Label text = MakeLabel(factory, RayCastMath::ResultsText(measurement, derived, sample.voxelUnit), "Small", false);
  // Taken before the push_back below, so the first label reads "1" while its marker gets priority
  // 0.
  const Label number = MakeLabel(factory, std::to_string(m_siteLabels.size() + 1), "Medium", true);
  SiteLabel label{text.size, text.texture, number.size, number.texture, transform, nullptr, glm::vec3(0.0f)};

  ObjectScene* scene = m_core != nullptr ? m_core->GetObjectScene() : nullptr;
  const ITransformation* placement = project != nullptr ? project->GetTransformation() : nullptr;
  // A label without a marker is valid: DrawSiteLabels then places its text beside the box instead
  // of at a point the user can drag.
  if (scene != nullptr && placement != nullptr && !InRoom() && !Recording() && !NarrationPlaying()) {
    // The marker starts at the box's (1, 1, 1) corner. markerPosition is kept without the
    // project's placement, and the scene object gets it with the placement applied; DrawSiteLabels
    // converts between the two.
    label.markerPosition = glm::vec3(transform * glm::vec4(1.0f));
    auto marker = std::make_shared<InteractivePoint>();
    marker->m_priority = static_cast<int32_t>(m_siteLabels.size());
    marker->SetTransform(glm::mat4(1.0f), Apply(placement->GetCorrectedTransform(), label.markerPosition));
    marker->SetRadius(0.05f);
    scene->AddObject(marker, kMarkerScene);
    label.marker = std::move(marker);
  }
  m_siteLabels.push_back(std::move(label));
}

// The markers leave the scene before the list is cleared, because the list holds the pointers
// needed to find them. With no scene, the list alone is emptied.
void RayCaster::RemoveSiteLabels() {
  ObjectScene* scene = m_core != nullptr ? m_core->GetObjectScene() : nullptr;
  if (scene != nullptr)
    for (const SiteLabel& label : m_siteLabels)
      if (label.marker != nullptr) scene->RemoveObject(label.marker, kMarkerScene);
  m_siteLabels.clear();
}

// Draws the box's edges, a post on each corner of its top face and marks at the near and far
// depths. A caller that passes no sink gets a local one, so the drawing code needs no second path.
// Each batch is closed on the share first and on the renderer second.
void RayCaster::DrawBox(const glm::mat4& box, UserGeometrySync* sink) {
  RayCastProject* project = CurrentProject();
  GeometryRenderer* renderer = m_core != nullptr ? m_core->GetGeometryRenderer() : nullptr;
  if (project == nullptr || renderer == nullptr || project->GetTransformation() == nullptr) return;
  UserGeometrySync local;
  UserGeometrySync& share = sink != nullptr ? *sink : local;
  const glm::mat4 m = project->GetTransformation()->GetCorrectedTransform() * box;
  DrawBoxEdges(renderer, &share, m, 0.003f);

  // The box's Y axis, normalised so that the posts are 0.05 long however deep the box is.
  const glm::vec3 outward = glm::normalize(glm::vec3(m[1]));
  for (const glm::vec2& xz : {glm::vec2(1, 1), glm::vec2(-1, 1), glm::vec2(1, -1), glm::vec2(-1, -1)}) {
    const glm::vec3 corner = Apply(m, glm::vec3(xz.x, 1.0f, xz.y));
    renderer->AddVertex(corner, 0.0006f, kGrey);
    renderer->AddVertex(corner + 0.05f * outward, 0.006f, kGrey);
    share.EndCylinders();
    renderer->EndCylinders();
  }
  // Near and far are fractions of the depth measured from the top: 0 is y = 1, 1 is y = -1, and
  // 0.25 gives y = 0.5. SlabCorners uses the same mapping, so the marks sit on the slab's corners.
  for (float y : {1.0f - 2.0f * m_near, 1.0f - 2.0f * m_far})
    for (const glm::vec2& xz : {glm::vec2(1, 1), glm::vec2(-1, 1), glm::vec2(1, -1), glm::vec2(-1, -1)})
      renderer->AddVertex(Apply(m, glm::vec3(xz.x, y, xz.y)), 0.006f, kGrey);
  share.EndSpheres();
  renderer->EndSpheres();
}

void RayCaster::DrawBoxEdges(GeometryRenderer* renderer, UserGeometrySync* sink, const glm::mat4& model, float size) {
  if (renderer == nullptr) return;
  UserGeometrySync local;
  UserGeometrySync& share = sink != nullptr ? *sink : local;
  // The colour shows the corner's place in the box: a positive coordinate turns its channel fully
  // on, so (1, -1, 1) is drawn as (255, 0, 255).
  const auto corner = [&](float x, float y, float z) {
    renderer->AddVertex(Apply(model, glm::vec3(x, y, z)), size,
                        glm::ivec4(x > 0 ? 255 : 0, y > 0 ? 255 : 0, z > 0 ? 255 : 0, 255));
  };
  const auto end = [&] {
    share.EndLines();
    renderer->EndLines();
  };
  // The first corner is repeated to close each loop. Two loops of four edges and the four joining
  // edges below make up the box's twelve.
  for (float z : {-1.0f, 1.0f}) {
    corner(-1, -1, z);
    corner(1, -1, z);
    corner(1, 1, z);
    corner(-1, 1, z);
    corner(-1, -1, z);
    end();
  }
  for (const glm::vec2& xy : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
    corner(xy.x, xy.y, -1);
    corner(xy.x, xy.y, 1);
    end();
  }
}

// Draws one line per ray. In m_rayExtents, x is the starting height in the box, y the length along
// m_surfaceNormal and z the colour fraction; a negative z hides the ray.
void RayCaster::DrawRays() {
  RayCastProject* project = CurrentProject();
  GeometryRenderer* renderer = project != nullptr ? project->GetGrFront() : nullptr;
  if (renderer == nullptr) return;
  const glm::vec4 shallow(63, 0, 0, 255);
  const glm::vec4 deep(255, 255, 127, 255);
  for (size_t i = 0; i < m_rayExtents.size() && i < m_profiles.grid.size(); ++i) {
    const glm::vec3& e = m_rayExtents[i];
    if (e.z < 0.0f) continue;
    const glm::vec3 start = Apply(m_transform, glm::vec3(m_profiles.grid[i].x, e.x, m_profiles.grid[i].y));
    // A z of 0.5 gives (159, 127, 63, 255), the fractions being cut off. Values above 1 would
    // leave the range of a colour channel.
    const glm::ivec4 colour(shallow + (deep - shallow) * e.z);
    renderer->AddVertex(start, 0.005f, colour);
    renderer->AddVertex(start + e.y * m_surfaceNormal, 0.005f, colour);
    renderer->EndLines();
  }
}

// Draws each site's text, or its number while an export is pending, and keeps the markers in step
// with the project's placement. Unlike DrawBox, it hands positions to the renderer without
// applying that placement.
void RayCaster::DrawSiteLabels(GeometryRenderer* renderer) {
  RayCastProject* project = CurrentProject();
  const ITransformation* placement = project != nullptr ? project->GetTransformation() : nullptr;
  if (renderer == nullptr || placement == nullptr) return;
  const glm::mat4 model = placement->GetCorrectedTransform();
  // Markers live in the scene with the placement applied, so they are set again just when it
  // differs from the one seen by the last call.
  const bool moved = model != m_cachedModelMatrix;
  m_cachedModelMatrix = model;
  // At the fit scale this is 0.001; at twice that scale it is 0.002, so labels grow with the
  // model.
  const float size = placement->GetScale() / placement->GetFitScale() * 0.001f;
  const bool numbers = m_exportPending->load();
  for (SiteLabel& label : m_siteLabels) {
    glm::vec3 anchor = Apply(label.transform, glm::vec3(1.3f, 1.0f, 1.3f));
    if (label.marker != nullptr) {
      // A dragged marker is read back before the placement is applied again. In the other order,
      // the old markerPosition would overwrite the user's move.
      if (label.marker->m_moved) {
        label.markerPosition = Apply(placement->GetInverseCorrectedTransform(), label.marker->GetPosition());
        label.marker->m_moved = false;
      }
      if (moved) label.marker->SetTransform(glm::mat4(1.0f), Apply(model, label.markerPosition));
      renderer->AddVertex(Apply(label.transform, glm::vec3(1.0f)), size, kWhite);
      renderer->AddVertex(label.markerPosition, size, glm::ivec4(55));
      renderer->EndLines();
      anchor = label.markerPosition;
    }
    const glm::ivec2 pixels = numbers ? label.numberSize : label.textSize;
    renderer->AddVertex(anchor, size, kWhite);
    renderer->SetBillboardTexture(numbers ? label.numberTexture : label.textTexture, pixels, pixels / 2);
    renderer->EndBillboards();
  }
}

// The name carries the time in seconds, so ExportCsv calls this once and passes the result on; a
// second call could give the picture a different name from its table.
std::string RayCaster::ExportBase(const std::string& projectName) {
  return "RayCaster/" + RayCastMath::SafeFileNamePart(projectName) + NQ::FileSystem::GenDateTimeSecStr();
}

std::string RayCaster::CsvText(const std::string& projectName, const RayCastMath::SampleInfo& sample) const {
  std::string text = RayCastMath::CsvHeader(sample.voxelUnit);
  for (const auto& [number, site] : m_sites) {
    // The values are matched to Measurement's fields by position, so the order here has to follow
    // the order of that struct.
    const RayCastMath::Measurement m{site.averageThickness, site.averageGrayLevel, site.porosity, site.slabGraySum,
                                     site.crossSectionArea, site.coreCount,        site.coreGraySum};
    text += RayCastMath::CsvRow(projectName, number, m, sample);
  }
  return text;
}

// Writes the table at once and leaves the picture to a later capture. The return value speaks for
// the table alone; trouble with the picture goes to the log. Without a project the name is empty,
// which SafeFileNamePart turns into "project".
bool RayCaster::ExportCsv() {
  RayCastProject* project = CurrentProject();
  const std::string name = project != nullptr ? project->GetProjectName() : std::string();
  const std::string base = ExportBase(name);
  const bool picture = ArmExportCapture(base);
  const std::string text = CsvText(name, SampleInfoOf(project));
  bool written = true;
  try {
    LibraryFile::WriteThroughTemporary(base + ".csv", NQ::Location::Documents, [&text](const NQ::FileHandle& handle) {
      NQ::FileHandle file = handle;
      file.Write(text.data(), text.size());
    });
  } catch (const std::exception& e) {
    LOG_ERROR("Ray caster: %s", e.what());
    written = false;
  }
  if (written && m_progress != nullptr) m_progress->ShowMessage("Exported CSV", 2000);
  // With no capture armed, no task will clear the flag, and DrawSiteLabels would go on showing
  // numbers instead of results.
  if (!picture) *m_exportPending = false;
  return written;
}

bool RayCaster::ArmExportCapture(const std::string& base) {
  CaptureManager* capture = m_core != nullptr ? m_core->GetCaptureManager() : nullptr;
  if (capture == nullptr) return false;
  // The callback keeps a plain pointer to this object, so the object has to outlive the armed
  // receiver or call DisarmExportCapture first. The base is copied, as the caller's string is gone
  // by then.
  auto receiver = std::make_shared<CallbackCaptureReceiver>(
      glm::ivec2(kPictureSide), false, [this, base](Raster picture) { OnExportCapture(std::move(picture), base); });
  if (!capture->SetReciever(receiver)) return false;
  m_exportCapture = receiver;
  capture->SetIsThumbnailCapture(true);
  return true;
}

void RayCaster::DisarmExportCapture() {
  CaptureManager* capture = m_core != nullptr ? m_core->GetCaptureManager() : nullptr;
  const std::shared_ptr<CaptureReciever> armed = m_exportCapture.lock();
  // Another capture may have replaced this one since it was armed; its receiver and thumbnail
  // setting must stay as they are.
  if (capture == nullptr || armed == nullptr || capture->GetCaptureReceiver() != armed) return;
  capture->SetReciever(nullptr);
  capture->SetIsThumbnailCapture(false);
}

void RayCaster::OnExportCapture(Raster picture, const std::string& base) {
  if (CaptureManager* capture = m_core != nullptr ? m_core->GetCaptureManager() : nullptr)
    capture->SetIsThumbnailCapture(false);
  m_exportCapture.reset();
  // The task holds the flag, the picture and the name but not this object, so it can still finish
  // after the ray caster is gone. It is mutable so that the picture can be moved out of it.
  auto* task = new TaskManager::Task(
      [pending = m_exportPending, picture = std::move(picture), base]() mutable {
        // Failures end in the log inside this call, so the flag is cleared after a failed write as
        // well as a good one.
        WriteExportImage(std::move(picture), base);
        *pending = false;
      });
  TaskManager::GetInstance().AddTaskToFront(task);
}

