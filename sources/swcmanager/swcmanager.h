#pragma once
// SWCManager: the neuron skeleton of one opened project: one graph of
// vertices and parent-child edges, the lookups that make it quick to draw
// and edit, its connected components, the display flags and the project's
// database, where every vertex and edge is a record of its own (SWCStore).
//
// Frames: stored records are voxels about the volume centre; the graph
// holds the skeleton frame (voxels times the voxel size); the scene is the
// skeleton frame under the transform. The edits take scene positions and
// store their records at once, except while the setting "demoMode" is on,
// when only memory changes. Ids the skeleton does not hold are ignored.
//
// Made by each BaseProject's constructor (hosts may make one): transform
// set, InjectDB, then edits and drawing; destroying writes nothing.
//
// Threads: the project's thread (the render thread) owns the manager and
// makes every edit. Update draws on a task worker while the render thread
// goes on; it only try-locks m_mutex and skips the frame when it is held.
// m_mutex guards the graph's vertex and edge lists, the lookups
// (m_vertexIndex, m_indexEdges, m_adjacency), the components
// (m_componentOf, m_componentMembers, m_componentCount), the helper nodes
// and the Sholl members. The plain getters read without it, on the owning
// thread. Dfs and DfsComponentPainter REQUIRE m_mutex held.
//
// The drawing half (Update, UpdateSynchronous) lives in the application
// layer (swcmanager/drawing/), as it needs the geometry renderer and the
// project.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <string>

#include <boost/filesystem/path.hpp>
#include <glm/gtc/quaternion.hpp>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"
#include "swcmanager/swcgraph.h"
#include "swcmanager/swchelpergraph.h"
#include "swcmanager/swcstore.h"

class BaseProject;
class GeometryRenderer;
namespace NQ {
class Camera;
}

class SWCManager {
 public:
  // A candidate point of assisted tracing, skeleton frame; three
  // coordinates are used.
  using point_t = std::vector<double>;
  using pointVec = std::vector<point_t>;
  // Component numbers fold into this many palette slots before the
  // palette's own wrap-around.
  static constexpr int64_t kComponentColorSlots = 255;
  // Visited vertex ids of a component walk.
  using VisitedSet = std::map<int64_t, bool>;

  // A point of a trace: its helper-node position and its coordinates,
  // skeleton frame.
  struct TracePoint {
    int64_t index = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
  };
  // What a pick found: a vertex id, a helper-node position or a node id;
  // its radius; its scene position.
  struct SkeletonPick {
    int64_t id = 0;
    float radius = 0.0f;
    glm::vec3 position{0.0f};
  };
  // A node of proofreading: a root leaf of a component, a branch point or
  // a leaf.
  struct ContractedNode {
    // The vertex the contraction walk came through (a root: itself).
    int64_t parentVertex = 0;
    // The nearest contracted ancestor; -1 for a root.
    int64_t parentNode = -1;
    bool isVisited = false;
    // The parent node is checked and this node not yet.
    bool isReady = false;
  };

  // Reads "loopControl" and "componentColoring". With `proofreadingMode`,
  // loading and every deletion build the contracted nodes.
  explicit SWCManager(bool proofreadingMode);
  SWCManager();
  SWCManager(const SWCManager&) = delete;
  SWCManager& operator=(const SWCManager&) = delete;

  // Loads the skeleton of the accessor's current experiment, replacing the
  // vertices and edges held, and recounts the components. Damaged records
  // are skipped with a warning.
  void InjectDB(ProjectIO::DBAccessor db);

  glm::mat4 GetTransform() const { return m_transform; }
  // Nothing is stored.
  void SetTransform(const glm::mat4& transform) {
    m_transform = transform;
    ++m_revision;
  }
  bool GetShowSWC() const { return m_showSWC; }
  void SetShowSWC(bool show) { m_showSWC = show; }
  bool GetLoopControl() const { return m_loopControl; }

  // With `isVertexId`: (radius, scene position) of that vertex, or
  // (0.000001, 0, 0, 0) for an unknown id. Without: (1, coordinates) of the
  // helper node at that position, skeleton frame, or (0.000001, 0, 0, 0)
  // outside the list.
  glm::vec4 GetVertex(int64_t idOrIndex, bool isVertexId = true) const;
  // A copy of the skeleton (skeleton frame), taken under the lock.
  SWCP::Graph GetGraph() const;
  // Holds m_mutex for a caller that works on the skeleton in several steps
  // (the drawing skips its frames meanwhile). No edit may be made on the
  // holding thread while it is held.
  std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(m_mutex); }

  // The five edits. Positions are scene positions; radii skeleton-frame
  // units. InsertPoint returns the new id: one more than the largest held,
  // 0 for an empty skeleton (or after -2), the smallest free id from 0 up
  // once the largest is the largest 64-bit id; -1, nothing made, for a
  // position or radius that
  // is not finite (logged), which UpdatePosition refuses too. InsertEdge
  // takes the child first; it refuses (false, logged, nothing changed) an
  // edge from a vertex to itself, one to an id the skeleton does not hold
  // and, with loop control on, one inside one component.
  int64_t InsertPoint(const glm::vec3& position, float radius, int32_t type);
  bool InsertEdge(int64_t child, int64_t parent);
  void UpdatePosition(int64_t id, const glm::vec3& position);
  void UpdateType(int64_t id, int32_t type);
  void DeletePoint(int64_t id);

  // Components: numbers 1, 2, ... in the order of their first vertex.
  void ComputeComponents();
  // Moves everything reachable from `vertex` (not through `excluded`) into
  // `component`. REQUIRES: m_mutex held.
  void DfsComponentPainter(SWCP::Vertex vertex, VisitedSet& visited, int64_t component, int64_t excluded);
  // Marks everything reachable as visited. REQUIRES: m_mutex held.
  void Dfs(SWCP::Vertex vertex, VisitedSet& visited, int64_t excluded);
  // The palette colour of (component mod 255); an id without a component
  // reads as component 0.
  glm::ivec3 GetColorByComponent(int64_t id) const;
  // 0 for an id without a component.
  int64_t GetComponentOf(int64_t id) const;
  std::vector<int64_t> GetComponentMembers(int64_t component) const;
  int64_t GetComponentCount() const { return m_componentCount; }
  // The NEURON section an imported vertex came from; -1 for none.
  int32_t GetSectionOf(int64_t id) const;

  // Candidate points of assisted tracing (skeleton frame), drawn as helper
  // spheres; the helper graph over them is built by the tracing.
  void SetHelperNodes(const pointVec& nodes);
  int64_t GetHelperNodeCount() const { return static_cast<int64_t>(m_helperNodes.size()); }

  // Sholl spheres: the centre vertex and the distance between spheres
  // (skeleton frame). Setting the distance counts the spheres needed to
  // enclose the centre's component, none beyond 125.
  void SetShollOrigin(int64_t id) { m_shollOrigin = id; }
  // A copy of the centre vertex; every field zero when it names none.
  SWCP::Vertex GetShollOrigin() const;
  void SetShollRadius(float radius);
  int32_t GetShollSphereCount() const { return m_shollSphereCount; }
  float GetShollRadius() const { return m_shollRadius; }

  // Drawing, in swcmanager/drawing/. Update draws one frame into the
  // project's back renderer (a task worker; see the thread notes).
  // UpdateSynchronous, on the render thread, clips the renderer by the
  // volume's cut planes while "cutSWC" is on and clears the clip planes
  // otherwise; `project` must then be a voxel project.
  void Update(GeometryRenderer& renderer, BaseProject& project);
  void UpdateSynchronous(GeometryRenderer& renderer, BaseProject* project) const;

  // Exports, in swcmanagerexport.cpp. Positions and radii are written in
  // `frame`; the SWC and CSV files hold one component each (numbered
  // depth-first from the first member, so a parent precedes its children):
  // "<path without .swc>00000.swc", "...00001.swc" (more digits past
  // 99999), and "<path>", "<path without .csv> (1).csv", ... A folder path
  // (an existing folder, or one ending in "/") writes into the folder, as
  // if the path were "<folder>/<project>.swc", "<folder>/skeleton.csv" or
  // "<folder>/<project>.hoc" ("skeleton" for a project without a name). An
  // empty skeleton writes no component file. The positions table lists every
  // vertex (ids plus one); the adjacency table every vertex with edges.
  // False, logged with the reason, when a file cannot be written whole (a
  // missing folder, a full disk); files written before it stay.
  bool DumpSWC(const boost::filesystem::path& path, const ProjectIO::CoordinateFrame& frame,
               const std::string& project) const;
  bool DumpCSV(const boost::filesystem::path& path, const ProjectIO::CoordinateFrame& frame) const;
  bool DumpPositionsCSV(const boost::filesystem::path& path, const ProjectIO::CoordinateFrame& frame) const;
  bool DumpAdjListCSV(const boost::filesystem::path& path) const;
  // The skeleton as one NEURON hoc file (HocExporter), each tree walked
  // from the root of its SWC file, its points carrying their numbers there.
  bool DumpHOC(const boost::filesystem::path& path, const ProjectIO::CoordinateFrame& frame,
               const std::string& projectName) const;
  // Appends to `out`, depth-first in adjacency order, every vertex reached
  // from `vertex` that `visited` lacks (marking it), with its parent's
  // number in `parents`; `number` is `vertex`'s own number and a vertex's
  // number is its position in `out` plus one.
  void DfsCollect(SWCP::Vertex vertex, VisitedSet& visited, int64_t excluded, std::vector<SWCP::Vertex>& out,
                  int64_t number, std::map<int64_t, int64_t>& parents) const;
  // A skeleton-frame vertex in `frame` (`intoFrame`), or a vertex given in
  // `frame` in the stored voxels about the centre; visited false.
  static SWCP::Vertex InFrame(SWCP::Vertex vertex, const ProjectIO::CoordinateFrame& frame, bool intoFrame);

  // Imports, in swcmanagerimport.cpp. The SWC, Vaa3D and hoc imports read
  // and convert every file first and replace the stored vertices and edges
  // only when all succeeded (false, logged, leaves them as they were).
  // Positions are taken in `frame` (SWCImportReader gives the formats).
  // A file without samples, or whose samples do not form trees, is
  // refused like one that does not read, and so is an empty list of files.
  // SWC: the files' ids follow one another (the second file's 1 is the
  // first file's count plus one, or past its largest id when that would
  // meet one); removes the proofreading file.
  bool IngestSWCs(const std::vector<std::string>& paths, const std::string& projectName,
                  const ProjectIO::CoordinateFrame& frame);
  bool IngestSWCFromVaa3D(const std::string& path, const glm::vec3& size, const std::string& projectName);
  // Stores the graph's vertices and edges beside what is stored, in one
  // atomic write (false, logged, nothing stored, when it fails); an empty
  // graph, a vertex id twice, a position or radius that is no finite float
  // or an edge from a vertex to itself is refused (false, logged, nothing
  // stored), an edge to a vertex that neither the graph nor the skeleton
  // holds is left out with a warning.
  bool IngestSWCGraph(const SWCP::Graph& graph, const ProjectIO::CoordinateFrame& frame);
  // Stores the files' skeleton (HocImporter) with its section numbers,
  // then loads the stored skeleton again.
  bool IngestHOCs(const std::vector<std::string>& paths, const std::string& unused,
                  const ProjectIO::CoordinateFrame& frame);
  // Replaces the skeleton in memory only (nothing is stored) with the
  // neurons of a Mouselight JSON file (MouseLightReader); false, with the
  // skeleton held before, for a file that the reader refuses or that holds
  // no sample.
  bool ImportDragAndDroppedMouseLightJSON(const std::string& path);
  // Reads the voltage traces of the folder "voltageDataFolder" (empty: the
  // folder "voltages" under the Documents location): per file, named by
  // its item number, one finite value per line and time step (blanks about
  // it passed over); files in name order. A folder, file or line that cannot
  // be read is logged and ends it, leaving the traces read before as they
  // were; a folder read whole replaces them.
  void ImportVoltageData();
  // Per time step, item number to voltage.
  const std::vector<std::map<int32_t, float>>& GetVoltages() const { return m_voltages; }
  float GetVoltageMin() const { return m_voltageMin; }
  float GetVoltageMax() const { return m_voltageMax; }
  bool GetVoltagesLoaded() const { return m_voltagesLoaded; }
  // Assisted tracing, in swcmanagertracing.cpp. Helper-node positions in
  // the graph and the traces refer to the node list as it was when the
  // graph was built.
  //
  // Appends the point (scene position) and returns the position of the
  // first node standing at its place: an older node there wins.
  int64_t InsertHelperNode(const glm::vec3& position);
  // The first node with exactly these coordinates; the node count when
  // there is none.
  int64_t GetHelperNodeIndex(point_t point) const;
  float GetHelperGraphRadius() const { return m_helperGraphRadius; }
  void SetHelperGraphRadius(float radius) { m_helperGraphRadius = radius; }
  // Links every node to every other within the radius (border included),
  // once from each side, holding the lock throughout; returns the number
  // of helper edges. Hosts may run it on a worker and poll the progress.
  int64_t RecalculateHelperGraph();
  int64_t GetNumberOfNodesCalculated() const { return m_numberOfNodesCalculated; }
  // Empties the graph, the nodes and both traces.
  void ClearHelperGraph();
  const std::vector<std::pair<int32_t, int32_t>>& GetHelperEdges() const { return m_helperEdges; }
  bool GetVisualizeHelperGraph() const { return m_visualizeHelperGraph; }
  void SetVisualizeHelperGraph(bool visualize) { m_visualizeHelperGraph = visualize; }
  bool GetVisualizeAllHelperGraphEdges() const { return m_visualizeAllHelperGraphEdges; }
  void SetVisualizeAllHelperGraphEdges(bool visualize) { m_visualizeAllHelperGraphEdges = visualize; }
  bool GetIsDirectLinkingEnabled() const { return m_isDirectLinkingEnabled; }
  void SetIsDirectLinkingEnabled(bool enabled) { m_isDirectLinkingEnabled = enabled; }
  // Links the last two picks: by the shortest path of the helper graph
  // (true), or by a straight segment with direct linking or when no path
  // exists (false). On the fly, the preview is replaced; otherwise the
  // temporary trace grows by the points it lacks and records the step.
  // Fewer than two picks, or picks outside the graph: false, no change.
  // A preview searched on another thread is written only while
  // `stillWanted` (asked under the traces' lock, when given) says so, so a
  // search that ends after its preview was cleared leaves the trace alone.
  bool ComputeShortestPath(const std::vector<int64_t>& picks, bool onTheFly,
                           const std::function<bool()>& stillWanted = nullptr);
  void ClearOnTheFlyTrace();
  void ClearTempTrace();
  // Takes off the points of the last step.
  void UndoTempTrace();
  bool IsTempTraceEmpty() const { return m_tempTrace.empty(); }
  std::vector<TracePoint> GetTempTrace() const;
  std::vector<TracePoint> GetOnTheFlyTrace() const;
  std::vector<int64_t> GetTraceSteps() const;
  // Turns the temporary trace into vertices of `type`, each the parent of
  // the next; its first and last points join vertices standing there.
  void TempTracingToSWC(int32_t type);
  // The vertex (or, without `searchSkeleton`, the helper node) nearest to
  // the scene position; id 0, radius 0 at the frame's origin with none.
  SkeletonPick GetNearestPoint(const glm::vec3& position, bool searchSkeleton = true) const;
  void SetHoveredNode(bool hovered, const glm::vec3& position) {
    m_isNodeHovered = hovered;
    m_hoveredNode = position;
  }

  // Sholl analysis, in swcmanagersholl.cpp: writes "sholl_<date-time>.csv"
  // in the Documents location, the crossings of each sphere around the
  // origin by the edges of the origin's component. Answers the base name
  // (no extension), under which the caller saves the view's snapshot as
  // ".png"; "" when the origin has no component and nothing was written,
  // or when the table could not be written whole (logged; no file left).
  // The snapshot is the engine's (the SWC tool takes it): this layer has
  // no capture of the view.
  std::string ComputeShollAnalysis(const std::string& units);
  // The table text itself, lines ended by CR LF; empty when the origin has
  // no component.
  std::string ShollTable(const std::string& units) const;

  // Proofreading, in swcmanagerproofread.cpp (and, for what needs the
  // project, swcmanager/project/).
  bool GetProofreadingMode() const { return m_proofreadingMode; }
  // Marks the node checked, with the chain back to its parent node, and
  // makes its children ready. Other ids are ignored.
  void SetVisited(int64_t id);
  // Takes back the last visit (never a root's) and rewrites the project's
  // proofreading file; false when there is nothing to take back.
  bool UndoLastVisit(BaseProject* project);
  // UndoLastVisit without the file.
  bool RevertLastVisit();
  // Turns and moves the project so that the next unexplored branch starts
  // 0.25 in front of `viewer` (world) and points along the camera's up.
  void TeleportToNextNode(BaseProject* project, NQ::Camera* camera, const glm::vec3& viewer);
  // The most recent visited branch point with an unchecked neighbour; -1.
  int64_t GetNextBranchNode();
  // World direction from `id` to its first unchecked neighbour; zero.
  glm::vec3 GetDirectionToUnvisitedNeighbour(int64_t id, BaseProject* project) const;
  // Exactly one neighbour.
  bool IsLeaf(int64_t id) const;
  bool IsReady(int64_t id) const;
  bool IsVisited(int64_t id) const;
  SkeletonPick GetNearestNode(const glm::vec3& position) const;
  int32_t GetVisitedCount() const { return m_visitedCount; }
  int32_t GetContractedNodeCount() const { return static_cast<int32_t>(m_contractedNodes.size()); }
  std::map<int64_t, ContractedNode> GetContractedNodes() const { return m_contractedNodes; }
  std::vector<int64_t> GetBranchStack() const { return m_branchStack; }
  // The project's proofreading file, "<project>_proofread.json" in the
  // LocalAppData location.
  void WriteJSON(BaseProject* project);
  bool ReadJSON(BaseProject* project);
  // The same by project name. Writing goes beside the file and renames it
  // there once whole; a failure is logged with the file and the cause, and
  // the file saved before stays. Reading: false when the file is missing or
  // not JSON (nothing changes); ids that are not integers are skipped.
  void WriteProofreadFile(const std::string& projectName) const;
  bool ReadProofreadFile(const std::string& projectName);
  static std::string ProofreadFileName(const std::string& projectName) { return projectName + "_proofread.json"; }
  // The turn taking `from` onto `to`; opposite directions turn by 180
  // degrees about an axis perpendicular to `from`.
  static glm::quat RotationBetweenVectors(glm::vec3 from, glm::vec3 to);

 private:
  // REQUIRES: m_mutex held.
  void RebuildIndices();
  // Component bookkeeping of a new edge; false when loop control refuses
  // it. REQUIRES: m_mutex held.
  bool JoinComponents(int64_t child, int64_t parent);
  void MoveComponent(int64_t from, int64_t to);
  // Takes the id off its component's member list; its number stays.
  void LeaveComponent(int64_t id);
  static void RemoveFirst(std::vector<int64_t>& ids, int64_t id);
  void SplitAfterDeletion(int64_t id, const std::vector<int64_t>& neighbours);
  void DeleteEdgesOf(int64_t id, bool storeChanges);
  // Walks depth-first (adjacency order, an explicit stack) from `start`,
  // calling `reached(id, from)` for each vertex first reached, `from` the
  // vertex it was reached from. REQUIRES: m_mutex held.
  template <typename Reached>
  void WalkComponent(const SWCP::Vertex& start, VisitedSet& visited, int64_t excluded, Reached reached) const;
  glm::vec3 ToSkeletonFrame(const glm::vec3& scenePosition) const;
  glm::vec3 ToScene(const SWCP::Vertex& vertex) const;
  const SWCP::Vertex* FindVertex(int64_t id) const;
  // The id InsertPoint hands out. REQUIRES: m_mutex held.
  int64_t FreeVertexId() const;
  // A vertex at a skeleton-frame position, made and stored as InsertPoint
  // does.
  int64_t InsertSkeletonFramePoint(const glm::vec3& local, float radius, int32_t type);

  // Tracing steps. REQUIRE: m_mutex held.
  void AddHelperNodeLocked(const point_t& point);
  TracePoint MakeTracePoint(int64_t index) const;
  // The first vertex at the point's float coordinates.
  std::optional<int64_t> FindVertexAt(const TracePoint& point) const;

  // Proofreading set-up after a load or a deletion. REQUIRES: m_mutex held.
  void SetUpProofreading();
  void ResetProofreading();
  void ContractGraph(int64_t root);
  // Records the node of `id` reached from `parentVertex` under the parent
  // node `parentNode`; returns the parent node its children get.
  int64_t ContractVertex(int64_t id, int64_t parentVertex, int64_t parentNode);
  int64_t WalkChainToParent(int64_t id, const ContractedNode& node, bool mark);
  void SetChildrenReady(int64_t id, bool ready);
  SWCP::Vertex* FindMutableVertex(int64_t id);
  const std::vector<int64_t>& NeighboursOf(int64_t id) const;

  // Drawing steps, in swcmanager/drawing/. REQUIRE: m_mutex held.
  struct SkeletonFrameLook {
    std::vector<glm::vec3> scene;
    std::vector<glm::ivec3> colors;
    // What the look was worked out from.
    uint64_t revision = 0;
    bool componentColoring = false;
  };
  // The look of this frame: the last one while nothing it depends on
  // changed.
  const SkeletonFrameLook& CurrentLook();
  SkeletonFrameLook LookOfVertices() const;
  void DrawEdges(GeometryRenderer& renderer, float size, const SkeletonFrameLook& look) const;
  void DrawVertices(GeometryRenderer& renderer, float size, const SkeletonFrameLook& look) const;
  void DrawShollSpheres(GeometryRenderer& renderer, float projectScale) const;
  // The helper edges and both traces, in swcmanager/drawing/
  // swcmanagertracedraw.cpp with the proofreading looks.
  void DrawHelperGraph(GeometryRenderer& renderer, float size) const;
  void DrawTrace(GeometryRenderer& renderer, const std::vector<TracePoint>& trace, float size,
                 const glm::ivec3& color) const;
  bool IsHelperEdgeShown(const point_t& first, const point_t& second) const;
  // Checked vertices grey, the others brown.
  static glm::ivec3 ProofreadColor(const SWCP::Vertex& vertex);
  // Nodes twice as large, visited grey or ready violet; nodes neither
  // visited nor ready are left out.
  void DrawProofreadVertex(GeometryRenderer& renderer, float size, const SkeletonFrameLook& look, size_t at) const;

  glm::mat4 m_transform{1.0f};
  bool m_showSWC = true;
  bool m_loopControl = false;
  bool m_componentColoring = false;
  SWCStore m_store;

  mutable std::mutex m_mutex;
  // Guarded by m_mutex:
  SWCP::Graph m_graph;
  std::map<int64_t, std::vector<int64_t>> m_adjacency;
  std::map<int64_t, int32_t> m_vertexIndex;
  // Positions in m_graph.vertices of each drawable edge's ends.
  std::vector<std::pair<int64_t, int64_t>> m_indexEdges;
  int64_t m_componentCount = 0;
  std::map<int64_t, int64_t> m_componentOf;
  std::map<int64_t, std::vector<int64_t>> m_componentMembers;
  std::map<int64_t, int32_t> m_sectionMapping;
  pointVec m_helperNodes;
  std::optional<int64_t> m_shollOrigin;
  float m_shollRadius = 0.0f;
  int32_t m_shollSphereCount = 0;
  // The first position of each helper node's coordinates.
  struct HelperPointHash {
    size_t operator()(const point_t& point) const;
  };
  std::unordered_map<point_t, int64_t, HelperPointHash> m_helperNodeIndex;
  SWCHelperGraph m_helperGraph;
  std::vector<std::pair<int32_t, int32_t>> m_helperEdges;
  float m_helperGraphRadius = 15.0f;
  std::atomic<int64_t> m_numberOfNodesCalculated{0};
  bool m_isDirectLinkingEnabled = false;
  bool m_visualizeHelperGraph = false;
  bool m_visualizeAllHelperGraphEdges = true;
  std::vector<TracePoint> m_tempTrace;
  std::vector<int64_t> m_traceSteps;
  std::vector<TracePoint> m_onTheFlyTrace;
  glm::vec3 m_hoveredNode{0.0f};
  bool m_isNodeHovered = false;
  // Proofreading; the vertex flags and the nodes change under m_mutex.
  bool m_proofreadingMode = false;
  std::map<int64_t, ContractedNode> m_contractedNodes;
  int32_t m_visitedCount = 0;
  std::vector<int64_t> m_branchStack;
  std::vector<int64_t> m_visitHistory;
  // The roots the set-up added to m_graph.rootIDs.
  std::vector<int64_t> m_proofreadRoots;
  // Advanced by every change of the vertices, the components or the
  // transform; the drawing keeps its per-vertex look until it moves.
  std::atomic<uint64_t> m_revision{1};
  SkeletonFrameLook m_look;

  // Exports and imports. A component's vertices from its first member,
  // with each one's parent number (-1 for the root).
  struct NumberedComponent {
    std::vector<SWCP::Vertex> vertices;
    std::vector<int64_t> parentNumbers;
  };
  NumberedComponent NumberComponent(const std::vector<int64_t>& members) const;
  // Every component with members, in ascending component number.
  std::vector<NumberedComponent> NumberedComponents() const;
  void StoreImported(const std::vector<SWCP::Vertex>& voxelVertices, const std::vector<SWCP::Edge>& edges);
  // The stored skeleton (vertices and edges; sections added) replaced by an
  // import's in one atomic write; false (logged) when it failed and the
  // stored one stays.
  bool ReplaceStoredSkeleton(const std::vector<SWCP::Vertex>& voxelVertices, const std::vector<SWCP::Edge>& edges,
                             const std::vector<SWCP::SectionMapping>& sections);
  // Adds the file's values to `voltages`; false, logged, when it does not read.
  bool ReadVoltageFile(const boost::filesystem::path& file, std::vector<std::map<int32_t, float>>& voltages);

  std::vector<std::map<int32_t, float>> m_voltages;
  float m_voltageMin = 0.0f;
  float m_voltageMax = 0.0f;
  bool m_voltagesLoaded = false;
};
