/*
 * Holds a project's distance and angle measurements in two lists and keeps the metadata store, the
 * label handles, the multiplayer room and the record of this user's additions in step with them.
 * Saving or removing a measurement updates all that apply, writing only when MayStore agrees;
 * moving a point changes just the list and the additions until SaveAllMeasurements writes and
 * sends. SyncWithWorldState goes the other way and replaces the lists with the room's. List places
 * count from 0, stored numbers and handle numbers from 1, so an erased entry means renumbering.
 */
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"

#include <cmath>
#include <stdexcept>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/countingexchange.h"
#include "foundation/measuringtoolmanager/manager/measuredproject.h"
#include "foundation/measuringtoolmanager/measurementexchange.h"
#include "foundation/measuringtoolmanager/measurementrecords.h"
#include "interactiveobject/interactivepointdualtransformation.h"
#include "misc/finiteposition.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/annotationstoring.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "statesync/worldstate.h"

namespace {

// The imports replace what is stored, so a file that yields nothing is
// refused rather than taken as "delete every measurement".
bool RefuseMeasurementFileWithoutMeasurements(const std::string& path) {
  LOG_ERROR("%s: the file holds no measurements; the stored ones are kept", path.c_str());
  return false;
}

bool RefuseUnreadableMeasurementFile(const std::string& path, const std::string& why) {
  LOG_ERROR("%s: the file does not read as measurements: %s; the stored ones are kept", path.c_str(), why.c_str());
  return false;
}

bool RefuseUnstoredMeasurements(const std::string& path) {
  LOG_ERROR("%s: the measurements could not be written to the project's metadata; the stored ones are kept",
            path.c_str());
  return false;
}

// Why a measurement's lengths cannot be stored, or "" when they can. A
// measurement of one point would be dropped at the next opening, and lengths
// that are not one a point would store totals its points do not have.
std::string SegmentLengthsFault(size_t pointCount, const std::vector<float>& segmentLengths) {
  if (pointCount < 2) return "a distance needs two points";
  if (segmentLengths.size() != pointCount) return "it needs one length a point";
  // Length j belongs to the stretch that ends at point j, and none ends at the first point: points
  // at x = 0, 3 and 7 take the lengths 0, 3 and 4. A NaN differs from 0 and is refused here too.
  if (segmentLengths[0] != 0.0f) return "the first point's length must be 0";
  for (const float length : segmentLengths) {
    if (!std::isfinite(length) || length < 0.0f) return "a length is not a finite number of at least 0";
  }
  return "";
}

}  // namespace

// The callbacks look up m_project and m_store when they run, so a handle made earlier uses the
// store that InjectDB assigned last.
MeasuringToolManager::MeasuringToolManager()
    : m_distanceLabels(
          "DistanceMeasurementLabels", [this] { return ProjectModel(); },
          [this](int32_t index, const glm::vec3& position) { m_store.StoreDistanceLabel(index, position); }),
      m_angleLabels(
          "AngleMeasurementLabels", [this] { return ProjectModel(); },
          [this](int32_t index, const glm::vec3& position) { m_store.StoreAngleLabel(index, position); }) {}

// A tool can still own a handle after this object is gone; clearing takes away the callbacks that
// would reach into it.
MeasuringToolManager::~MeasuringToolManager() {
  m_distanceLabels.Clear(Scene());
  m_angleLabels.Clear(Scene());
}

void MeasuringToolManager::InjectDB(const ProjectIO::DBAccessor& db) {
  m_store = MeasurementStore(db);
  // The additions belong to the lists about to be replaced. If they stayed, a later sync could
  // append them to lists they were never part of.
  ForgetAdditions();
  const std::vector<MeasurementStore::LoadedDistance> loaded = m_store.LoadDistances();
  m_distanceMeasurements.clear();
  std::vector<int32_t> storedIndices;
  bool skippedAny = false;
  for (size_t k = 0; k < loaded.size(); ++k) {
    m_distanceMeasurements.push_back(loaded[k].anchors);
    storedIndices.push_back(loaded[k].storedIndex);
    // Tells whether a stored number differs from the list place: records 1 and 3 load as places 1
    // and 2, and the second one, 3 against 2, sets the flag.
    skippedAny = skippedAny || loaded[k].storedIndex != static_cast<int32_t>(k) + 1;
  }
  // The labels are read under their stored numbers, before renumbering.
  MakeDistanceLabels(storedIndices);
  // Catches what the loop above cannot see, a record missing at the end: numbers 1 and 2 match
  // their places, but a stored count of 3 still calls for renumbering.
  const int32_t counted = db.IsOpen() ? db.GetExperimentInt("numberOfMeasurements", 0) : 0;
  skippedAny = skippedAny || counted != static_cast<int32_t>(loaded.size());
  if (skippedAny && MayStore()) m_store.RenumberDistances(loaded);
  m_angleMeasurements = m_store.LoadAngles();
  MakeAngleLabels();
}

ObjectScene* MeasuringToolManager::Scene() const { return m_core != nullptr ? m_core->GetObjectScene() : nullptr; }

glm::mat4 MeasuringToolManager::ProjectModel() const {
  return m_project != nullptr ? m_project->GetMeasuredModelMatrix() : glm::mat4(1.0f);
}

// Handle k labels measurement k + 1, stored as number storedIndices[k].
void MeasuringToolManager::MakeDistanceLabels(const std::vector<int32_t>& storedIndices) {
  m_distanceLabels.Clear(Scene());
  if (m_core == nullptr) return;
  const glm::vec3 offset = DefaultLabelOffset(ProjectModel());
  for (size_t k = 0; k < m_distanceMeasurements.size(); ++k) {
    glm::vec3 position = m_store.LoadDistanceLabel(storedIndices[k]);
    // A position of zero counts as no stored label, and the label then goes beside the
    // measurement's last anchor. A measurement without anchors has no such place and keeps the
    // zero.
    if (position == glm::vec3(0.0f) && !m_distanceMeasurements[k].empty()) {
      position = MeasurementRecords::Position(m_distanceMeasurements[k].back()) + offset;
    }
    m_distanceLabels.Create(Scene(), static_cast<int32_t>(k) + 1, position);
  }
}

void MeasuringToolManager::MakeAngleLabels() {
  m_angleLabels.Clear(Scene());
  if (m_core == nullptr) return;
  const glm::vec3 offset = DefaultLabelOffset(ProjectModel());
  for (size_t m = 0; m < m_angleMeasurements.size(); ++m) {
    glm::vec3 position = m_store.LoadAngleLabel(static_cast<int32_t>(m) + 1);
    // As for distances, zero counts as not stored; the label of an angle goes beside its vertex.
    if (position == glm::vec3(0.0f)) position = MeasurementRecords::Vertex(m_angleMeasurements[m]) + offset;
    m_angleLabels.Create(Scene(), static_cast<int32_t>(m) + 1, position);
  }
}

void MeasuringToolManager::PlaceDistanceLabel(const glm::vec3& point) {
  PlaceLabel(m_distanceLabels, m_distanceMeasurements.size(), point);
}

void MeasuringToolManager::PlaceAngleLabel(const glm::vec3& point) {
  PlaceLabel(m_angleLabels, m_angleMeasurements.size(), point);
}

// Only the newest measurement's label, and only once.
void MeasuringToolManager::PlaceLabel(MeasurementLabelHandles& handles, size_t measurementCount,
                                      const glm::vec3& point) {
  // Handle places must match measurement places, so a handle is added only when exactly the newest
  // one lacks it. With 3 measurements, 2 handles let the third be made; 3 handles mean it is
  // already there, and 1 handle would give the new one the wrong place.
  if (m_core == nullptr || IsClientActive() || handles.Size() + 1 != measurementCount) return;
  // The room offset taken into the project: the same place as moving the
  // point's room position and taking it back.
  const glm::vec3 position = point + DefaultLabelOffset(ProjectModel());
  const auto index = static_cast<int32_t>(measurementCount);
  handles.Create(Scene(), index, position);
  if (MayStore()) handles.StoreFrom(handles.Size() - 1);
}

bool MeasuringToolManager::IsClientActive() const {
  const MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  return client != nullptr && client->IsActiveState();
}

bool MeasuringToolManager::MayStore() const {
  // Asked anew at each change, since the answer depends on the configuration and the core at that
  // moment. Callers still change their lists and send them when it is false.
  return !ConfigManager::GetBoolVariable("demoMode") && MayStoreAnnotations(m_core);
}

MultiplayerClient* MeasuringToolManager::Client() const {
  return m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
}

void MeasuringToolManager::SendDistances() const {
  MultiplayerClient* client = Client();
  if (client == nullptr) return;
  client->UpdateLengthMeasurements(m_distanceMeasurements);
  // Each send has to be marked: SyncWithWorldState takes the room's lists only once
  // m_sent.RoomHasSeen agrees, so that a state from before this change does not replace it.
  m_sent.Sent(*client);
}

void MeasuringToolManager::SendAngles() const {
  MultiplayerClient* client = Client();
  if (client == nullptr) return;
  client->UpdateAngleMeasurements(m_angleMeasurements);
  m_sent.Sent(*client);
}

bool MeasuringToolManager::SameDistance(const LengthMeasurement& x, const LengthMeasurement& y) {
  // Passing both ends makes a different number of anchors unequal as well. Values are compared
  // exactly, without a tolerance.
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](const Anchor& a, const Anchor& b) { return a.values == b.values; });
}

bool MeasuringToolManager::SameAngle(const AngleAnchor& x, const AngleAnchor& y) { return x.values == y.values; }

void MeasuringToolManager::ForgetAdditions() {
  m_distanceAdditions.Clear();
  m_angleAdditions.Clear();
}

// Appended: the room's measurements keep their places, and with them their
// label handles' numbers.
size_t MeasuringToolManager::KeepLostAdditions(std::vector<LengthMeasurement>& distances,
                                               std::vector<AngleAnchor>& angles) {
  // Both questions are put to the room's lists as received, before anything is appended. With two
  // distances from the room and one lost, the lost one becomes number 3. The returned count tells
  // the caller whether the completed lists have to be sent.
  const std::vector<LengthMeasurement> lostDistances = m_distanceAdditions.Lost(distances);
  const std::vector<AngleAnchor> lostAngles = m_angleAdditions.Lost(angles);
  distances.insert(distances.end(), lostDistances.begin(), lostDistances.end());
  angles.insert(angles.end(), lostAngles.begin(), lostAngles.end());
  return lostDistances.size() + lostAngles.size();
}

bool MeasuringToolManager::IsConnected() const {
  const MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  // Asks for exactly the Connected state, where IsClientActive relies on the client's own idea of
  // being active. SyncWithWorldState compares this answer between calls to notice the end of a
  // connection.
  return client != nullptr && client->GetState() == MultiplayerClient::Connected;
}

float MeasuringToolManager::ComputeAngle(const glm::vec3& ref1, const glm::vec3& vertex, const glm::vec3& ref2) {
  return MeasurementRecords::ComputeAngle(ref1, vertex, ref2);
}

bool MeasuringToolManager::SaveDistanceMeasurement(const std::vector<glm::vec3>& points,
                                                   const std::vector<float>& segmentLengths) {
  // All checks come before the first change, so a refused measurement leaves the list, the store
  // and the room as they were.
  for (const glm::vec3& point : points) {
    if (!IsFinitePosition(point, "A distance measurement with a point")) return false;
  }
  if (const std::string fault = SegmentLengthsFault(points.size(), segmentLengths); !fault.empty()) {
    LOG_ERROR("A distance measurement of %zu points and %zu segment lengths is refused: %s", points.size(),
              segmentLengths.size(), fault.c_str());
    return false;
  }
  LengthMeasurement measurement;
  float total = 0.0f;
  for (size_t j = 0; j < points.size(); ++j) {
    // Each anchor keeps its own length and the running total up to it: lengths 0, 3 and 4 give
    // totals 0, 3 and 7.
    total += segmentLengths[j];
    measurement.push_back(MeasurementRecords::MakeAnchor(points[j], segmentLengths[j], total));
  }
  m_distanceMeasurements.push_back(measurement);
  // The additions remember the measurement together with whether it was made in a room, so that a
  // sync can find it again if the room's lists leave it out.
  m_distanceAdditions.Add(measurement, RoomChangeMark::InRoom(Client()));
  // The size after the push is the measurement's number; the first one is stored as 1.
  if (MayStore()) m_store.StoreDistance(static_cast<int32_t>(m_distanceMeasurements.size()), measurement);
  SendDistances();
  return true;
}

bool MeasuringToolManager::SaveAngleMeasurement(const glm::vec3& ref1, const glm::vec3& vertex,
                                                const glm::vec3& ref2) {
  for (const glm::vec3& point : {ref1, vertex, ref2}) {
    if (!IsFinitePosition(point, "An angle measurement with a point")) return false;
  }
  const AngleAnchor angle = MeasurementRecords::MakeAngle(ref1, vertex, ref2);
  // A reference point on the vertex leaves an arm without direction, which shows as a NaN angle.
  // The test runs on the finished record, before anything is kept.
  if (std::isnan(MeasurementRecords::Angle(angle))) {
    LOG_ERROR("An angle measurement with a reference point on its vertex (%g, %g, %g) is refused: it has no angle",
              vertex.x, vertex.y, vertex.z);
    return false;
  }
  m_angleMeasurements.push_back(angle);
  m_angleAdditions.Add(angle, RoomChangeMark::InRoom(Client()));
  if (MayStore()) m_store.StoreAngle(static_cast<int32_t>(m_angleMeasurements.size()), m_angleMeasurements.back());
  SendAngles();
  return true;
}

void MeasuringToolManager::SaveAllMeasurements() {
  if (MayStore()) {
    // Rewriting starts from an empty store because numbers may have moved: after one of three
    // measurements is erased, writing only 1 and 2 would leave the old record 3 behind. Label
    // positions are not written here; DeleteSelectedMeasurement shifts those itself.
    m_store.ClearDistances();
    // The list is set aside and rebuilt entry by entry, so that its growing size supplies the
    // numbers from 1 on.
    const std::vector<LengthMeasurement> distances = std::move(m_distanceMeasurements);
    m_distanceMeasurements.clear();
    for (const LengthMeasurement& measurement : distances) {
      m_distanceMeasurements.push_back(measurement);
      m_store.StoreDistance(static_cast<int32_t>(m_distanceMeasurements.size()), measurement);
    }
    m_store.ClearAngles();
    for (size_t m = 0; m < m_angleMeasurements.size(); ++m) {
      m_store.StoreAngle(static_cast<int32_t>(m) + 1, m_angleMeasurements[m]);
    }
  }
  // Both lists are sent even when nothing may be stored, which is how a deletion reaches the room
  // in that case.
  SendAngles();
  SendDistances();
}

void MeasuringToolManager::DeleteAllDistances() {
  m_distanceMeasurements.clear();
  // Without this a later sync would find the deleted measurements missing from the room's lists,
  // take them for lost and append them again.
  m_distanceAdditions.Clear();
  m_distanceLabels.Clear(Scene());
  if (MayStore()) {
    // Measurements and their labels are cleared by separate calls; labels left behind would be
    // read for new measurements with the same numbers.
    m_store.ClearDistances();
    m_store.ClearDistanceLabels();
  }
  SendDistances();
}

void MeasuringToolManager::DeleteAllAngles() {
  m_angleMeasurements.clear();
  m_angleAdditions.Clear();
  m_angleLabels.Clear(Scene());
  if (MayStore()) {
    m_store.ClearAngles();
    m_store.ClearAngleLabels();
  }
  SendAngles();
}

void MeasuringToolManager::RemoveLastDistanceMeasurement() {
  // The number has to be taken before the list shrinks: with three measurements, record 3 is the
  // one to remove.
  if (MayStore()) m_store.RemoveDistance(static_cast<int32_t>(m_distanceMeasurements.size()));
  if (!m_distanceMeasurements.empty()) {
    // Forgotten while the entry still exists, as the additions find it by its values.
    m_distanceAdditions.Forget(m_distanceMeasurements.back());
    m_distanceMeasurements.pop_back();
  }
  m_distanceLabels.RemoveLast(Scene());
  SendDistances();
}

void MeasuringToolManager::RemoveLastAngleMeasurement() {
  // As for distances, the size still includes the angle being removed and so is its stored number.
  if (MayStore()) m_store.RemoveAngle(static_cast<int32_t>(m_angleMeasurements.size()));
  if (!m_angleMeasurements.empty()) {
    m_angleAdditions.Forget(m_angleMeasurements.back());
    m_angleMeasurements.pop_back();
  }
  m_angleLabels.RemoveLast(Scene());
  SendAngles();
}

namespace {

// The point of an angle record that a selection's point number names.
glm::vec3 SelectedAnglePoint(const StateRecords::AngleAnchor& angle, int32_t point) {
  // Number 1, like any value other than 2 and 3, gives the vertex. MoveAnglePoint uses the same
  // numbers when it writes a point back.
  if (point == 2) return MeasurementRecords::Ref1(angle);
  if (point == 3) return MeasurementRecords::Ref2(angle);
  return MeasurementRecords::Vertex(angle);
}

}  // namespace

const MeasuringToolManager::HandSelection& MeasuringToolManager::UpdateHandSelection(const glm::vec3& handWorld,
                                                                                     const glm::mat4& model,
                                                                                     int hand) {
  HandSelection selection;
  // Distances are measured in the room, after the model matrix, so the reach stays the same for
  // the hand however large the project is shown.
  float best = kSelectionReach;
  const auto consider = [&](const glm::vec3& projectPoint, const HandSelection& candidate) {
    const float distance = glm::distance(handWorld, glm::vec3(model * glm::vec4(projectPoint, 1.0f)));
    // Strictly nearer: a point exactly at the reach is not selected, and of two equally near
    // points the first considered stays, which puts distances before angles.
    if (distance < best) {
      best = distance;
      selection = candidate;
    }
  };
  for (size_t i = 0; i < m_distanceMeasurements.size(); ++i) {
    for (size_t j = 0; j < m_distanceMeasurements[i].size(); ++j) {
      consider(MeasurementRecords::Position(m_distanceMeasurements[i][j]),
               {1, static_cast<int32_t>(i), static_cast<int32_t>(j), 0});
    }
  }
  for (size_t m = 0; m < m_angleMeasurements.size(); ++m) {
    for (int32_t point = 1; point <= 3; ++point) {
      // An angle is selected as kind 2 with its place in the list, no anchor (-1) and a point
      // number from 1 to 3; a distance above is kind 1 with an anchor place and point 0.
      consider(SelectedAnglePoint(m_angleMeasurements[m], point), {2, static_cast<int32_t>(m), -1, point});
    }
  }
  // The lowest bit picks the slot, so any hand number stays within the two entries. The other
  // hand's selection is left as it was.
  m_handSelections[hand & 1] = selection;
  m_hasSelection = m_handSelections[0].kind != 0 || m_handSelections[1].kind != 0;
  return m_handSelections[hand & 1];
}

void MeasuringToolManager::MoveDistanceAnchor(int32_t measurement, int32_t anchor, const glm::vec3& position) {
  if (measurement < 0 || measurement >= static_cast<int32_t>(m_distanceMeasurements.size())) return;
  LengthMeasurement& anchors = m_distanceMeasurements[static_cast<size_t>(measurement)];
  if (anchor < 0 || anchor >= static_cast<int32_t>(anchors.size())) return;
  std::vector<glm::vec3> points = MeasurementRecords::Positions(anchors);
  points[static_cast<size_t>(anchor)] = position;
  // The additions know the measurement by its old values, so a copy is taken before the rebuild
  // and passed on with the new ones; otherwise an edited addition would no longer be recognised.
  const LengthMeasurement before = anchors;
  // The whole measurement is rebuilt, since one moved anchor changes the lengths on both sides of
  // it. With points at x = 0, 3 and 7, moving the middle one to 4 turns the lengths 0, 3, 4 into
  // 0, 4, 3.
  anchors = MeasurementRecords::MakeMeasurement(points);
  m_distanceAdditions.Edited(before, anchors);
}

void MeasuringToolManager::MoveAnglePoint(int32_t measurement, int32_t point, const glm::vec3& position) {
  if (measurement < 0 || measurement >= static_cast<int32_t>(m_angleMeasurements.size())) return;
  AngleAnchor& angle = m_angleMeasurements[static_cast<size_t>(measurement)];
  glm::vec3 vertex = MeasurementRecords::Vertex(angle);
  glm::vec3 ref1 = MeasurementRecords::Ref1(angle);
  glm::vec3 ref2 = MeasurementRecords::Ref2(angle);
  if (point == 1) {
    vertex = position;
  } else if (point == 2) {
    ref1 = position;
  } else if (point == 3) {
    ref2 = position;
  } else {
    // An unknown point number leaves the angle and the additions untouched.
    return;
  }
  const AngleAnchor before = angle;
  angle = MeasurementRecords::MakeAngle(ref1, vertex, ref2);
  m_angleAdditions.Edited(before, angle);
}

void MeasuringToolManager::DeleteSelectedMeasurement(int hand) {
  const HandSelection& selection = m_handSelections[hand & 1];
  const int32_t index = selection.measurement;
  // With nothing selected the call ends before SaveAllMeasurements, so nothing is rewritten or
  // sent.
  if (selection.kind != 1 && selection.kind != 2) return;
  // The lists may have been replaced since the selection was made, so its place is checked against
  // the present size. A place out of range deletes nothing, but the selection is still reset
  // below.
  if (selection.kind == 1 && index >= 0 && index < static_cast<int32_t>(m_distanceMeasurements.size())) {
    // Taken before the erase, because the stored labels still run up to the old number of
    // measurements.
    const auto count = static_cast<int32_t>(m_distanceMeasurements.size());
    m_distanceAdditions.Forget(m_distanceMeasurements[static_cast<size_t>(index)]);
    m_distanceMeasurements.erase(m_distanceMeasurements.begin() + index);
    const bool hadHandle = m_distanceLabels.RemoveAt(Scene(), static_cast<size_t>(index));
    if (MayStore()) {
      // For place 1 of four measurements this passes 2, the deleted number, and 4, the old count,
      // so the labels behind it move along with their measurements.
      m_store.ShiftDistanceLabelsDown(index + 1, count);
      // Comes after the shift, so the handles' present positions have the last word. RemoveAt has
      // already given them their new numbers.
      if (hadHandle) m_distanceLabels.StoreFrom(static_cast<size_t>(index));
    }
  } else if (selection.kind == 2 && index >= 0 && index < static_cast<int32_t>(m_angleMeasurements.size())) {
    const auto count = static_cast<int32_t>(m_angleMeasurements.size());
    m_angleAdditions.Forget(m_angleMeasurements[static_cast<size_t>(index)]);
    m_angleMeasurements.erase(m_angleMeasurements.begin() + index);
    const bool hadHandle = m_angleLabels.RemoveAt(Scene(), static_cast<size_t>(index));
    if (MayStore()) {
      m_store.ShiftAngleLabelsDown(index + 1, count);
      if (hadHandle) m_angleLabels.StoreFrom(static_cast<size_t>(index));
    }
  }
  m_handSelections[hand & 1] = HandSelection{};
  SaveAllMeasurements();
}

void MeasuringToolManager::InitScaleBar() {
  LabelTextureFactory* labels = m_core != nullptr ? m_core->GetLabelTextureFactory() : nullptr;
  m_scaleBar.Init(m_project, labels);
}

void MeasuringToolManager::PlaceScaleBar() {
  const NQ::VRWorldTransform* world = m_core != nullptr ? m_core->GetVRWorldTransform() : nullptr;
  if (world == nullptr) {
    InitScaleBar();
    return;
  }
  // The head's third axis points back.
  const glm::vec3 back = glm::normalize(glm::vec3(world->GetRotatedHeadPose()[2]));
  // The axis is normalised, so subtracting it puts the bar one room unit in front of the head
  // whatever scale the pose carries.
  m_scaleBar.PlaceAt(m_project, m_core->GetLabelTextureFactory(), world->GetWorldHeadPosition() - back);
}

void MeasuringToolManager::SyncWithWorldState() {
  const StateSync::WorldState* world = m_core != nullptr ? m_core->GetWorldState() : nullptr;
  const MultiplayerClient* client = Client();
  if (m_acceptWorldState && world != nullptr && world->GetIsRemoteState() && m_sent.RoomHasSeen(client)) {
    // A replayed narration's lists, or another room's, were never sent this
    // user's measurements.
    if (!RoomChangeMark::InRoom(client)) ForgetAdditions();
    // Read into fresh lists: a damaged section keeps the lists as they were.
    std::vector<AngleAnchor> angles;
    // Both sections are read before either member list is assigned, so a failure in the second
    // leaves the angles unchanged as well.
    std::vector<LengthMeasurement> distances;
    try {
      world->GetStateBuffer().ReadSection(StateBuffer::AngleMeasurements, angles);
      world->GetStateBuffer().ReadSection(StateBuffer::LengthMeasurements, distances);
      const size_t kept = KeepLostAdditions(distances, angles);
      m_angleMeasurements = std::move(angles);
      m_distanceMeasurements = std::move(distances);
      // The room's measurements have no handles of this machine.
      m_angleLabels.Clear(Scene());
      // A handle left from the old lists would carry the number of a measurement that may now be a
      // different one, and releasing it would store its position under that number.
      m_distanceLabels.Clear(Scene());
      if (kept > 0) {
        Log(0, "Kept %zu measurements of this user that another user's change at the same moment left out", kept);
        // The room lacks the additions just restored, so the completed lists go back to it.
        // Sending also marks the change, which holds off further reading until the room has seen
        // it.
        SendAngles();
        SendDistances();
      }
    } catch (const std::runtime_error& error) {
      LOG_WARNING("Keeping the measurements; the room's could not be read: %s", error.what());
    }
  }
  const bool connected = IsConnected();
  // Runs once, on the call that first finds the connection gone: the room's lists are dropped and
  // the project's own measurements are loaded again from its metadata.
  if (m_wasConnected && !connected) InjectDB(m_store.GetDB());
  m_wasConnected = connected;
}

bool MeasuringToolManager::DumpCSV(const std::string& path, const ProjectIO::CoordinateFrame& frame) const {
  // The CSV form carries distances only; DumpJSON writes the angles as well.
  return CountingExchange::ExportTextFile(path, MeasurementExchange::CsvText(m_distanceMeasurements, frame));
}

bool MeasuringToolManager::DumpJSON(const std::string& path, const ProjectIO::CoordinateFrame& frame) const {
  return CountingExchange::ExportTextFile(
      path, MeasurementExchange::JsonText(m_distanceMeasurements, m_angleMeasurements, frame));
}

bool MeasuringToolManager::IngestCSV(const std::string& path, const ProjectIO::CoordinateFrame& frame) {
  std::string text;
  if (!CountingExchange::ImportTextFile(path, text)) return false;
  std::vector<LengthMeasurement> voxelDistances;
  std::string why;
  if (!MeasurementExchange::ParseCsv(text, frame, voxelDistances, why)) {
    return RefuseUnreadableMeasurementFile(path, why);
  }
  if (voxelDistances.empty()) return RefuseMeasurementFileWithoutMeasurements(path);
  // The store is replaced before the lists in memory, so a failed write leaves both as they were.
  // Angles are not touched by a CSV import.
  if (!m_store.ReplaceDistances(voxelDistances)) return RefuseUnstoredMeasurements(path);
  TakeImportedDistances(voxelDistances);
  return true;
}

bool MeasuringToolManager::IngestJSON(const std::string& path, const ProjectIO::CoordinateFrame& frame) {
  std::string text;
  std::vector<LengthMeasurement> voxelDistances;
  std::vector<AngleAnchor> voxelAngles;
  if (!CountingExchange::ImportTextFile(path, text)) return false;
  std::string why;
  if (!MeasurementExchange::ParseJson(text, frame, voxelDistances, voxelAngles, why)) {
    return RefuseUnreadableMeasurementFile(path, why);
  }
  // One kind is enough for the file to be accepted. The import replaces both lists, so a file with
  // distances only leaves no angles.
  if (voxelDistances.empty() && voxelAngles.empty()) return RefuseMeasurementFileWithoutMeasurements(path);
  if (!m_store.ReplaceMeasurements(voxelDistances, voxelAngles)) return RefuseUnstoredMeasurements(path);
  TakeImportedDistances(voxelDistances);
  TakeImportedAngles(voxelAngles);
  return true;
}

void MeasuringToolManager::TakeImportedDistances(const std::vector<LengthMeasurement>& voxelDistances) {
  // The import is in voxels while the lists are in project units: with a voxel size of (0.5, 0.5,
  // 2) the point (10, 10, 3) becomes (5, 5, 6).
  const glm::vec3 voxelSize = m_store.GetVoxelSize();
  m_distanceMeasurements.clear();
  m_distanceAdditions.Clear();
  for (const LengthMeasurement& measurement : voxelDistances) {
    m_distanceMeasurements.push_back(MeasurementRecords::Scaled(measurement, voxelSize));
  }
  // The imported distances were just stored in list order, so each stored number is simply the
  // place plus one, with no gaps as there can be in InjectDB.
  std::vector<int32_t> numbers(m_distanceMeasurements.size());
  for (size_t k = 0; k < numbers.size(); ++k) numbers[k] = static_cast<int32_t>(k) + 1;
  MakeDistanceLabels(numbers);
}

void MeasuringToolManager::TakeImportedAngles(const std::vector<AngleAnchor>& voxelAngles) {
  const glm::vec3 voxelSize = m_store.GetVoxelSize();
  m_angleMeasurements.clear();
  // Earlier additions were replaced along with the list and must not come back through a later
  // sync.
  m_angleAdditions.Clear();
  for (const AngleAnchor& angle : voxelAngles) {
    m_angleMeasurements.push_back(MeasurementRecords::Scaled(angle, voxelSize));
  }
  MakeAngleLabels();
}
