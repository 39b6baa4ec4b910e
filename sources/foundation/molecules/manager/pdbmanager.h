#pragma once
// PDBManager: the molecular structures of one opened project, drawn inside
// the volume. Each structure comes from the project's metadata database:
// every key "<experiment>::pdb::NAME" names one, read from the structure
// record under "<experiment>::embeddedPDBs::NAME" or, failing that, from
// "NAME.bin" in the program-data folder (the download's cache).
//
// Atoms are lit spheres in their element's colour (or their chain's, with
// "pdbChainColoring"), bonds lit tubes. Every residue atom carries a pick
// point; while "enablePDBInteraction" is on the points stand in the object
// scene's group "PDB", and hovering or picking one highlights its residue
// (the other atoms grey and small) and shows the atom's five-line label
// beside it. Above 1,000,000 atoms added at once interaction is switched
// off (and saved), and bonds far from the viewer are left out.
//
// Threads. Update runs on a task-manager worker inside the project's
// background geometry pass, which holds the project's geometry mutex for
// the whole pass. The same mutex guards the structure list and every
// structure's view fields (highlight, flags, label text): InjectDB,
// SetTransform and the point handlers (render thread) take it while they
// change them, and UpdateSynchronous copies the label under it. The flags
// read by hosts are atomic. Everything else belongs to the render thread.
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqrecords/pdbstructure.h"

class Core;
class GeometryRenderer;
class ObjectScene;
namespace ProjectIO {
class DBAccessor;
}

class PDBManager {
 public:
  // What a geometry pass needs of its project, read on the render thread
  // when the pass is queued, so that the worker never reads a placement
  // the render thread is changing.
  struct Placement {
    glm::mat4 mesh{1.0f};     // the mesh set's transform; identity without one
    glm::mat4 model{1.0f};    // the project's model matrix (project to room)
    float scale = 1.0f;       // the project's scale in the room
    glm::vec3 viewer{0.0f};   // the viewer in project coordinates
  };

  // Above this many atoms in one InjectDB, interaction is switched off.
  static constexpr size_t kMaxInteractiveAtoms = 1000000;
  static constexpr const char* kSceneName = "PDB";

  // `core` gives the object scene and the label factory; `geometryMutex`
  // is the project's, held by its background pass. `maxInteractiveAtoms`
  // moves the limit (a test's small structures stand for large ones).
  PDBManager(Core* core, std::shared_ptr<std::mutex> geometryMutex,
             size_t maxInteractiveAtoms = kMaxInteractiveAtoms);
  // Takes the points out of "PDB" and disarms them: a tool still holding
  // one must not call back into a gone manager.
  ~PDBManager();
  PDBManager(const PDBManager&) = delete;
  PDBManager& operator=(const PDBManager&) = delete;

  // Adds the structures listed in the accessor's current experiment, in
  // key order. A structure of a name already held replaces it. A record
  // that does not decode leaves that structure out (logged); the others
  // load. More atoms in one call than the limit switch
  // "enablePDBInteraction" off (saved, the changed callback called) and
  // mark the structures large.
  void InjectDB(const ProjectIO::DBAccessor& db);
  // The skeleton transform: it scales the atoms and bonds.
  void SetTransform(const glm::mat4& transform);
  // A structure without chains counts too.
  bool HasPDBs() const;

  // Red, green, blue 0..255: the element's colour, or one made from the
  // chain identifier while chain colouring is on.
  glm::ivec3 GetAtomColor(const PDBAtom& atom) const;
  // "Atom: ", "Serial: ", "Residue: ", "Sequence: ", "Chain: " lines with
  // the fixed-width fields as they stand, without a final line feed.
  static std::string GetAtomInfoText(const PDBAtom& atom);

  // One background pass into `renderer`: every structure's spheres and
  // tubes, its pick points placed, the settings followed. REQUIRES: the
  // geometry mutex held (the pass holds it).
  void Update(GeometryRenderer& renderer, const Placement& placement);
  // Render thread, every frame: the label billboard of each hovered or
  // picked structure. Copies the labels when the mutex is free and draws
  // the last copy otherwise, so a long pass never stalls the frame. Needs
  // the text engine and a GL context for the picture; draws nothing
  // without them.
  void UpdateSynchronous(GeometryRenderer& renderer, const glm::mat4& mesh);

  // One tube from the second atom to the first, `size` thick, placed by
  // `mesh`; left out for large structures when the first atom lies at
  // least `limit` from `focus`.
  void DrawBond(const PDBBond& bond, GeometryRenderer& renderer, const glm::mat4& mesh, float size, float limit,
                const glm::vec3& focus) const;

  // The structure record under the full `key`, or a copy of `fallback`
  // when the key is missing or empty. Throws the serialisation error for a
  // record that does not decode.
  static PDBStructure ReadStructureFromDB(const ProjectIO::DBAccessor& db, const std::string& key,
                                          const PDBStructure& fallback);
  // Every key starting with the full `prefix` whose value is not empty,
  // with the matrix it holds (identity when the value is no matrix,
  // logged: only the key names matter here).
  static std::map<std::string, glm::mat4> ReadTransformsFromDB(const ProjectIO::DBAccessor& db,
                                                               const std::string& prefix);

  bool GetInteractionEnabled() const { return m_interactionEnabled.load(); }
  bool GetLargeStructures() const { return m_largeStructures.load(); }
  bool GetChainColoring() const { return m_chainColoring.load(); }
  // Under the geometry mutex; for the render thread's checks and hosts.
  size_t GetStructureCount() const;
  // The structure at `index` in the order added, or null. The pointer is
  // valid until InjectDB replaces it.
  const PDBStructure* GetStructure(size_t index) const;

 private:
  struct Label {
    std::string text;
    glm::vec3 atomPosition{0.0f};  // as the structure holds it
  };
  // Mesh-placed sphere and bond sizes and the far-bond rule of one pass.
  struct PassSizes {
    float scale = 1.0f;     // e: the project's scale times the transforms' diagonal
    float bondSize = 0.0f;
    float bondLimit = 0.0f;
  };

  std::unique_ptr<PDBStructure> LoadStructure(const ProjectIO::DBAccessor& db, const std::string& name) const;
  void ArmPoints(PDBStructure& structure);
  void AdoptStructure(std::unique_ptr<PDBStructure> structure);
  void OnHoverBegin(PDBStructure& structure, size_t chain, size_t residue, size_t atom);
  void OnHoverEnd(PDBStructure& structure);
  void OnPick(PDBStructure& structure, size_t chain, size_t residue, size_t atom);
  void OnPickReleased(PDBStructure& structure);
  // The atom, its residue and its label become the structure's highlight.
  // REQUIRES: the geometry mutex held.
  static void Highlight(PDBStructure& structure, size_t chain, size_t residue, size_t atom);

  void DrawHighlighted(const PDBStructure& structure, GeometryRenderer& renderer, const Placement& placement,
                       const PassSizes& sizes) const;
  void DrawNormal(const PDBStructure& structure, GeometryRenderer& renderer, const Placement& placement,
                  const PassSizes& sizes, bool placePoints) const;
  void DrawBonds(const std::vector<PDBBond>& bonds, GeometryRenderer& renderer, const Placement& placement,
                 const PassSizes& sizes) const;
  void CopyLabels();

  Core* m_core = nullptr;
  ObjectScene* m_scene = nullptr;
  std::shared_ptr<std::mutex> m_geometryMutex;
  // GUARDED_BY(*m_geometryMutex)
  std::vector<std::unique_ptr<PDBStructure>> m_structures;
  glm::mat4 m_transform{1.0f};
  // Render thread: the labels last copied under the mutex.
  std::vector<Label> m_labels;
  std::atomic<bool> m_interactionEnabled{false};
  std::atomic<bool> m_chainColoring{false};
  std::atomic<bool> m_largeStructures{false};
  size_t m_maxInteractiveAtoms = kMaxInteractiveAtoms;
  float m_atomScale = 0.3f;
  float m_bondScale = 0.1f;
};
