#pragma once
// OnionTrackingManager: the onion-skin tracks of one opened time-series
// project. A series is a numbered path of positions, one per time frame,
// with a colour and a grab handle (an InteractivePoint in the manager's
// own ObjectScene, scene "Default") that the onion tracking tool picks up
// and moves. Each frame draws every series at the current frame with a
// segment fading in from its previous point, its number and a trail of
// its earlier positions.
//
// Positions are in the project's scaled frame; the database keeps voxel
// units (OnionSeriesStore). Every edit changes memory and publishes the
// whole series map to the world state (items 524 and 250: the series and
// the SHA-256 of their bytes), but writes the database only while the
// setting "demoMode" is off and the multiplayer client is not active (no
// room, no narration being recorded) and no narration replays. AddOnionSeries, the legacy
// conversion and IngestCSV always write. Update takes the room's series
// over whenever the shared hash changes, but not while a hand drags, nor
// while the room has yet to see this user's last change (a snapshot the
// server built before it holds the series without it). A series this user
// started in the room that the room's map lacks although the room has seen
// it was lost to another user's map sent at the same moment: it is put
// back, under a number the map does not use where the map holds its own,
// sent again and logged.
//
// Lifecycle: the project makes it, hands it the Core (InjectCore) and
// calls InjectDB when its file opens; automatic tracking calls LoadFromDB
// after it has stored its results. The metadata import and export make
// one without a Core for one call: it then publishes nothing.
//
// Thread: the frame thread; the exchange calls the caller's. The scene
// takes its own lock.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <glm/vec3.hpp>

#include "foundation/oniontracking/onionseriesstore.h"
#include "multiplayer/roomadditions.h"
#include "multiplayer/roomchangemark.h"
#include "nqframework/nqrecords/staterecordtypes.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class BaseProject;
class Core;
class GeometryRenderer;
class InteractiveObject;
class LabelTextureFactory;
class MultiplayerClient;
class ObjectScene;

namespace NQ {
class Texture;
}  // namespace NQ

class OnionTrackingManager {
 public:
  using InteractiveObjectPtr = std::shared_ptr<InteractiveObject>;
  // The stored series with what the tool needs beside it, never stored:
  // its handle and whether the handle still waits for its place at the
  // current frame.
  struct OnionPointSeries : StateRecords::OnionPointSeries {
    InteractiveObjectPtr m_grabHandle;
    bool m_isGrabHandleDirty = true;
  };
  using SeriesMap = std::map<int32_t, OnionPointSeries>;

  OnionTrackingManager();
  ~OnionTrackingManager();
  OnionTrackingManager(const OnionTrackingManager&) = delete;
  OnionTrackingManager& operator=(const OnionTrackingManager&) = delete;

  void InjectCore(Core* core) { m_core = core; }
  // Keeps the accessor, then LoadFromDB.
  void InjectDB(const ProjectIO::DBAccessor& db);
  // Rebuilds the series and fresh handles from the database (converting
  // legacy keys); the current series becomes the next free id.
  void LoadFromDB();

  // Per frame at the project's current frame: the room's series when the
  // shared hash changed, then the drawing (UpdateAtFrame). Nothing without
  // a time-frame view; without a label factory (no GL) no numbers.
  void Update(BaseProject* project, GeometryRenderer& renderer, LabelTextureFactory* labels);
  // The same at `currentFrame`; `labelOffset` is where a number sits from
  // its point, in project space.
  void UpdateAtFrame(GeometryRenderer& renderer, LabelTextureFactory* labels, int currentFrame,
                     const glm::vec3& labelOffset);
  // Publishes the series and their hash (also outside a room).
  void UpdateWorldState();

  // A new series with one point, under the current id when it is free,
  // else the smallest free id, which becomes current. Both refuse (logged,
  // nothing changes) a position that is not finite.
  void CreatePointSeries(int frame, const glm::vec3& position, const glm::ivec3& color);
  // The current series' point at the frame last drawn.
  void PlacePoint(const glm::vec3& position);
  // Removes the point at `frame` of the series of `handle`; the series goes
  // (in memory and the database, its handle disabled) with its last point.
  bool RemovePointFromSeries(int frame, const InteractiveObjectPtr& handle);
  void ChangeSeriesColor(const glm::ivec3& color, const InteractiveObjectPtr& handle);
  void DeleteSeries(const InteractiveObjectPtr& handle);
  void DeleteAllTracks();
  // Stores a blue series of user-frame points under the lowest id neither
  // in memory nor stored, whatever the store rule; the series appear at
  // the next LoadFromDB. False (logged, nothing stored) for a point that is
  // not finite, in the user's frame or in voxels.
  bool AddOnionSeries(const std::map<int, glm::vec3>& points, const ProjectIO::CoordinateFrame& userFrame);

  int GetNextID() const;
  bool DoesMapContainID(int id) const { return m_seriesMap.count(id) != 0; }
  // -1 when no series has the handle.
  int GetSeriesID(const InteractiveObjectPtr& handle) const;
  void SetCurrentSeriesID(int id) { m_currentSeriesID = id; }
  void SetCurrentSeriesID(const InteractiveObjectPtr& handle);
  int GetCurrentSeriesID() const { return m_currentSeriesID; }
  InteractiveObjectPtr GetCurrentGrabHandle() const;
  std::shared_ptr<ObjectScene> GetObjectScene() const { return m_objectScene; }
  const SeriesMap& GetSeriesMap() const { return m_seriesMap; }
  const std::string& GetMultiTrackingHash() const { return m_multiTrackingHash; }

  void SetHighlightedPoint(const InteractiveObjectPtr& point) { m_highlightedPoint = point; }
  // `first` names the hand.
  void SetIsDragging(bool value, bool first);
  std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }
  void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_areMenusDirty = dirty; }
  bool GetShowPoints() const { return m_showPoints; }
  void SetShowPoints(bool show) { m_showPoints = show; }

  // Exchange file (path used unchanged): false when it cannot be opened or,
  // for the import, does not convert, which then changes nothing. The
  // import replaces every series, stored and in memory (fresh handles, the
  // current series the next free id, as LoadFromDB), and publishes them.
  bool DumpCSV(const std::string& path, const ProjectIO::CoordinateFrame& userFrame) const;
  bool IngestCSV(const std::string& path, const ProjectIO::CoordinateFrame& userFrame);

 private:
  InteractiveObjectPtr MakeHandle(float radius);
  // The series become `scaledSeries` with fresh handles; the current
  // series becomes the next free id.
  void TakeSeries(const OnionSeriesStore::SeriesMap& scaledSeries);
  bool MayStore() const;
  void StoreSeries(int32_t id);
  SeriesMap::iterator FindSeries(const InteractiveObjectPtr& handle);
  std::map<int32_t, StateRecords::OnionPointSeries> SharedSeries() const;
  // The hash the room announces beside a set of series: the SHA-256 of
  // their serialised form, as hex.
  static std::string HashOfSeries(const std::map<int32_t, StateRecords::OnionPointSeries>& series);
  void TakeSharedSeries(int currentFrame);
  // The series become `shared`, with fresh handles at `currentFrame`.
  void ReplaceSeries(const std::map<int32_t, StateRecords::OnionPointSeries>& shared, int currentFrame);
  // Whether this user's series were of `hash` lately.
  bool SentEarlier(const std::string& hash) const;
  // Puts the series this user started that `shared` lacks back into it;
  // how many went back.
  size_t KeepLostAdditions(std::map<int32_t, StateRecords::OnionPointSeries>& shared);
  MultiplayerClient* Client() const;
  // The same path in the same colour, whatever the number.
  static bool SameSeries(const std::pair<int32_t, StateRecords::OnionPointSeries>& x,
                         const std::pair<int32_t, StateRecords::OnionPointSeries>& y);
  void DrawOneSeries(GeometryRenderer& renderer, LabelTextureFactory* labels, int32_t id, OnionPointSeries& series,
                     int currentFrame, const glm::vec3& labelOffset);
  void DrawNumber(GeometryRenderer& renderer, LabelTextureFactory& labels, int32_t id, const glm::vec3& cur);
  void DrawTrails(GeometryRenderer& renderer, int currentFrame) const;

  OnionSeriesStore m_store;
  std::shared_ptr<ObjectScene> m_objectScene;
  SeriesMap m_seriesMap;
  int32_t m_currentSeriesID = 1;
  std::map<int32_t, std::shared_ptr<NQ::Texture>> m_labelTextures;
  InteractiveObjectPtr m_highlightedPoint;
  bool m_showPoints = true;
  int32_t m_lastFrame = -1;
  std::pair<bool, bool> m_areMenusDirty{false, false};
  std::pair<bool, bool> m_isDragging{false, false};
  std::string m_multiTrackingHash;
  // The hashes of this user's series as it last sent them to the room (or
  // would have, outside one), newest at the back.
  std::deque<std::string> m_sentHashes;
  static constexpr size_t kSentHashesKept = 16;
  // The datagram carrying this user's last change, and the series this
  // user started in the room (as edited since) that another user's may yet
  // replace.
  RoomChangeMark m_sent;
  RoomAdditions<std::pair<int32_t, StateRecords::OnionPointSeries>> m_additions{&SameSeries};
  Core* m_core = nullptr;
};
