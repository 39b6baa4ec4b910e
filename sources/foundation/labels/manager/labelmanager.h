#pragma once
// LabelManager: the placed labels of one opened project. It holds
//   - the available labels: the texts the user can place, in order, one of
//     them current;
//   - a picture of every text (LabelPicturePass), plain (both circles of
//     the template shown) and, for texts of leader labels, leader (both
//     hidden), each keyed by the text's exact bytes;
//   - the placed labels: texts anchored in the project, in project units.
//     A label whose second anchor differs from its first is a leader label,
//     drawn with a line from the second anchor to its picture.
//
// Storing (LabelStore): every edit is made in memory and published (the
// multiplayer client's LeaderLabels item, then the world-state key-frame
// track), but written to the database only while the setting "demoMode" is
// off, the client is not active (no room, no narration being recorded), no
// narration replays and no exercise runs or is recorded (exercise mode). In exercise mode placing
// a label also takes its text off the available list and deleting one puts
// it back at the end.
//
// The frame update takes the placed labels over from the world state while
// that comes from outside (room, playback), unless the room has yet to see
// this user's last change (a snapshot the server built before it holds the
// list without it), draws every label through the project's renderer while
// "showLabels" is on, and keeps the current index inside the available
// list. A label this user placed in the room that the room's list lacks
// although the room has seen it was lost to another user's list sent at
// the same moment: it is put back, published again and logged.
//
// Lifecycle: the project makes it with the Core and calls InjectDB when
// its file opens. The metadata import and export make one without a Core
// for one CSV call: it reads only the stored texts, makes no pictures and
// changes no stored record.
//
// Exercise mode comes from the probe the exercise host sets
// (SetExerciseModeProbe) and is off without one.
//
// Thread: the frame thread, with the GL context current for the pictures.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/labels/labelstore.h"
#include "foundation/labels/manager/labelpicturepass.h"
#include "multiplayer/roomadditions.h"
#include "multiplayer/roomchangemark.h"
#include "nqframework/nqrecords/staterecordtypes.h"
#include "projectfileio/dbaccessor.h"

class Core;
class GeometryRenderer;
class ITransformation;
class MultiplayerClient;

class LabelManager {
 public:
  using PlacedLabelInfo = StateRecords::PlacedLabelInfo;
  using PlacedLeaderLabelInfo = StateRecords::PlacedLeaderLabelInfo;

  // Only anchors nearer than this to the pointer, in world units, are picked.
  static constexpr float kPickReach = 0.04f;

  explicit LabelManager(Core* core);
  ~LabelManager();
  LabelManager(const LabelManager&) = delete;
  LabelManager& operator=(const LabelManager&) = delete;

  // Replaces the available texts, every picture and the placed labels; no
  // database access, publishes nothing, leaves the index and menu flags.
  // A placed label's text gets a picture without becoming available.
  void LoadLabels(const std::vector<std::string>& texts, const std::vector<PlacedLeaderLabelInfo>& placed = {});
  // Attaches the accessor and loads from it (LoadLabelsFromDB).
  void InjectDB(const ProjectIO::DBAccessor& db);
  // The stored texts become the available ones. With a Core also: legacy
  // records are converted, records of texts no longer available deleted,
  // and the placed labels loaded. Sets both menu flags.
  void LoadLabelsFromDB();

  std::vector<std::string> GetAvailableLabels() const { return m_availableLabels; }
  int GetAvailableLabelsSize() const { return static_cast<int>(m_availableLabels.size()); }
  int GetCurrentLabelIndex() const { return m_currentLabelIndex; }
  // Clamped into the list: with n texts to n - 1 when above, else to 0
  // when below (so -1 for i >= 0 with no texts). Sets both menu flags.
  void SetCurrentLabelIndex(int index);
  // Wrapping steps; with no texts nothing changes.
  void SwitchToNextLabel();
  void SwitchToPreviousLabel();
  // The plain picture and the text of the current label; empty when the
  // index is outside the list.
  LabelPicture GetCurrentLabel() const;
  std::string GetCurrentLabelText() const;
  std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirtyFlags; }
  void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_menusDirtyFlags = dirty; }
  std::vector<PlacedLeaderLabelInfo> GetPlacedLabels() const { return m_placedLabels; }

  // The placed label with an anchor nearest to `worldPosition` within the
  // reach; at equal distances the one placed first, and of one label its
  // first anchor. The pointer is valid until the placed list changes.
  PlacedLeaderLabelInfo* GetNearestLabel(const glm::vec3& worldPosition, const ITransformation& transformation);
  // The first placed label of `text` and `scale` whose first anchor (or,
  // with `secondAnchor`, second anchor) is exactly `anchor`; null when
  // none. Tools holding a label across frames find it again with this
  // instead of keeping a pointer. Valid until the placed list changes.
  PlacedLeaderLabelInfo* FindPlacedLabel(const std::string& text, float scale, const glm::vec3& anchor,
                                         bool secondAnchor);
  // World size over placed-label size: the project's scale over the
  // largest side of its box (1 for null), the ratio every label is drawn
  // with.
  static float GetSizeRatio(const ITransformation* transformation);
  // Whether the second anchor of a leader label is strictly nearer; false
  // for a plain label.
  static bool GetIsNearestSecondAnchor(const PlacedLeaderLabelInfo* label, const glm::vec3& worldPosition,
                                       const ITransformation& transformation);

  // Places the current text (clamped into the list) at `position` with
  // `scale`; nothing at all with no available text. A position or scale
  // that is not finite is refused in one logged line and nothing happens:
  // such a label would be stored and sent, drawn nowhere and loaded with
  // every opening. The moves below refuse such a position in the same way.
  void PlaceLabel(const glm::vec3& position, float scale);
  // Moves the second anchor (`secondAnchor`) or the first of `label`;
  // publishes, also for null; never stores.
  void MoveLabel(PlacedLeaderLabelInfo* label, bool secondAnchor, const glm::vec3& position);
  // Moves both anchors; publishes; never stores.
  void MoveLabelExercise(PlacedLeaderLabelInfo* label, const glm::vec3& position);
  // The end of a drag: under the store rule the record under the old first
  // anchor goes, the label is stored under its present key and published;
  // outside it, or for a label whose anchors or scale are not finite
  // (refused, logged), nothing happens.
  void SaveMovedLabel(const PlacedLeaderLabelInfo& label, const glm::vec3& oldPosition);
  // Removes the first placed label equal in first anchor, text and scale.
  void DeleteLabel(const PlacedLeaderLabelInfo& label);
  void ClearLabels();

  // Per frame: world-state intake, drawing while "showLabels" is on, index
  // clamp. `transformation` is the project's (null: drawn at ratio 1).
  void Update(GeometryRenderer& renderer, const ITransformation* transformation);

  // The label-text CSV (LabelCsv), paths used unchanged; false when the
  // file cannot be opened. The import stores each new text under the
  // current time and changes only the database.
  bool DumpCSV(const std::string& path) const;
  bool IngestCSV(const std::string& path);

  // Exercise mode until the Core holds the learning-module states: true
  // while a module runs or an exercise is recorded. Null: never.
  void SetExerciseModeProbe(std::function<bool()> probe) { m_exerciseModeProbe = std::move(probe); }
  bool IsExerciseMode() const;
  // Makes the picture of `text` and keeps it in the plain or leader map.
  void RenderLabelPicture(const std::string& text, bool leader);

 private:
  bool MayStore() const;
  MultiplayerClient* Client() const;
  // The same text, size and anchors.
  static bool SameLabel(const PlacedLeaderLabelInfo& x, const PlacedLeaderLabelInfo& y);
  // False, logged, when an anchor or the scale is not finite.
  static bool IsFiniteLabel(const glm::vec3& first, const glm::vec3& second, float scale);
  // Moves one anchor or both of `label` (null: none) to `position`.
  void MoveAnchors(PlacedLeaderLabelInfo* label, bool first, bool second, const glm::vec3& position);
  void Publish();
  void ClearLists();
  void AddAvailableText(const std::string& text);
  void AddPlacedLabel(const PlacedLeaderLabelInfo& label);
  void TakeOverWorldState();
  void DrawLabel(GeometryRenderer& renderer, const PlacedLeaderLabelInfo& label, float sizeRatio);
  const LabelPicture& PictureToDraw(const PlacedLeaderLabelInfo& label);
  void ClampCurrentIndex();

  LabelStore m_labelDatabase;
  Core* m_ownerCore = nullptr;
  std::vector<PlacedLeaderLabelInfo> m_placedLabels;
  std::vector<std::string> m_availableLabels;
  std::map<std::string, LabelPicture> m_plainPictures;
  std::map<std::string, LabelPicture> m_leaderPictures;
  std::pair<bool, bool> m_menusDirtyFlags{true, true};
  int m_currentLabelIndex = 0;
  std::unique_ptr<LabelPicturePass> m_picturePass;
  std::function<bool()> m_exerciseModeProbe;
  // The datagram carrying this user's last change, and the labels this
  // user placed in the room (as moved since) that the room has yet to show.
  RoomChangeMark m_sent;
  RoomAdditions<PlacedLeaderLabelInfo> m_additions{&SameLabel};
};
