#pragma once
// PointTraceManager: the seven point traces (Red to Violet, colour ids 0
// to 6 of the counting colours) of one opened time-series project, each a
// position per time frame of one tracked object. The point-tracing tool
// places and erases the current trace's points and asks where a trace is
// at, before or after a frame; the project draws every trace each frame
// as a glow polyline with a marker at the current frame.
//
// Positions are in the project's scaled frame; the database keeps voxel
// units (PointTraceStore). Every edit is stored at once unless the setting
// "demoMode" is on; traces are not shared with a room. Any operation given
// a colour id outside 0 to 6 changes nothing and answers (false, 0).
//
// Lifecycle: the project makes it and calls InjectDB when its file opens.
// The metadata import and export make one for one exchange-file call. An
// import replaces the stored traces and the manager's alike.
//
// Thread: the frame thread; the exchange calls the caller's.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/pointtracemanager/pointtrace.h"
#include "foundation/pointtracemanager/pointtracestore.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class BaseProject;
class GeometryRenderer;

class PointTraceManager {
 public:
  using Trace = PointTrace;
  using key_type = PointTrace::key_type;
  using FrameLookup = PointTrace::Lookup;
  struct NearestPoint {
    key_type frame = 4294967295u;
    int32_t colorID = 7;
    glm::vec3 position{0.0f};
  };

  PointTraceManager();

  // Keeps the accessor and loads the traces (converting legacy keys);
  // traces without a record keep their points.
  void InjectDB(const ProjectIO::DBAccessor& db);
  // Draws at the project's current frame (DrawTraces); a project without a
  // time-frame view draws at frame -1 of -1 frames.
  void Update(GeometryRenderer& renderer, BaseProject* project);
  // Each trace with points: its points, joined by a glow line with a
  // marker at `currentFrame` when there is more than one frame; points
  // alone otherwise. Nothing while the points are hidden.
  void DrawTraces(GeometryRenderer& renderer, int currentFrame, int frameCount) const;

  // Nothing for a colour that is no trace's or a position that is not
  // finite (logged).
  void InsertPoint(int colorID, key_type frame, const glm::vec3& position);
  // Stores the trace also when no point was at the frame; nothing for a
  // colour that is no trace's (logged).
  void ErasePoint(int colorID, key_type frame);
  // In memory only: the database keeps the points until the next store.
  void ClearAllTrace();

  FrameLookup GetPositionAtFrame(int colorID, key_type frame) const;
  FrameLookup GetPositionLowerBoundAtFrame(int colorID, key_type frame) const;
  FrameLookup GetPositionUpperBoundAtFrame(int colorID, key_type frame) const;
  // The stored point nearest to `position`; on a tie the lower colour id,
  // then the lower frame. (4294967295, 7, 0) without points.
  NearestPoint GetNearestPoint(const glm::vec3& position) const;

  float GetDefaultPointRadius() const { return kDefaultPointRadius; }
  bool GetShowPoints() const { return m_showPoints; }
  void SetShowPoints(bool show) { m_showPoints = show; }
  std::vector<Trace>& GetTraces() { return m_traces; }

  static glm::ivec3 GetColorByID(int colorID);
  static std::string GetColorNameByID(int colorID);
  // The id of a colour name, "Eraser" 7 included; -1 for any other text.
  static int GetIDNameByColor(const std::string& name);

  // Exchange files (paths used unchanged): false when the file cannot be
  // opened or, for the imports, when a value does not convert or the file
  // holds no point (logged with its path); a failed import leaves the
  // traces as they were. An import replaces every trace, stored and in
  // memory, with the file's (a trace it does not hold becomes empty); it is
  // stored also in demo mode.
  bool DumpCSV(const std::string& path, const ProjectIO::CoordinateFrame& userFrame) const;
  bool DumpJSON(const std::string& path, const ProjectIO::CoordinateFrame& userFrame) const;
  bool IngestCSV(const std::string& path, const ProjectIO::CoordinateFrame& userFrame);
  bool IngestJSON(const std::string& path, const ProjectIO::CoordinateFrame& userFrame);

 private:
  static constexpr float kDefaultPointRadius = 0.001f;
  static bool IsTraceColor(int colorID);
  // The same, logging the refusal of any other id.
  static bool IsTraceColorOrSaid(int colorID);
  void StoreTrace(int colorID);
  // The seven traces become the import's (voxel units), scaled; traces of
  // other names are left out, as InjectDB leaves them.
  void TakeImportedTraces(const std::vector<PointTrace>& voxelTraces);
  bool ImportTraces(const std::string& path, const ProjectIO::CoordinateFrame& userFrame,
                    bool (*parse)(const std::string&, const ProjectIO::CoordinateFrame&, std::vector<PointTrace>&));

  bool m_showPoints = true;
  std::vector<Trace> m_traces;
  PointTraceStore m_store;
};
