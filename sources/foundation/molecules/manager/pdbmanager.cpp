/*
 * Loads a project's molecular structures, makes their atoms hoverable and pickable, and feeds
 * atoms, bonds and labels to the renderer. InjectDB reads the structures and adopts them one by
 * one; Update then draws them, and UpdateSynchronous adds the labels of highlighted atoms. Hover
 * and pick handlers only change flags and highlight copies in the structure, which the next Update
 * reads. The structure list and those flags are shared under the geometry mutex; Update takes no
 * lock itself, so it has to be held around the call when handlers can run on another thread.
 */
#include "foundation/molecules/manager/pdbmanager.h"

#include <exception>

#include <boost/filesystem/path.hpp>
#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqrecords/structurerecord.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/dbiterator.h"
#include "scene/labeltexturefactory.h"

namespace {

constexpr const char* kStructureKeys = "pdb::";
constexpr const char* kEmbeddedStructureKey = "embeddedPDBs::";
constexpr const char* kCacheExtension = ".bin";
// The unit diagonal: its length through the transforms is their mean scale.
constexpr float kUnitDiagonal = 0.57735026f;
// Bonds of large structures farther than this many diagonal lengths from
// the viewer are left out.
constexpr float kFarBondDiagonals = 180.0f;
// Residue atoms are drawn at 1.5 times their normal size and the greyed ones at 0.25, a ratio of
// six to one.
constexpr float kHighlightedAtomFactor = 1.5f;
constexpr float kGreyedAtomFactor = 0.25f;
const glm::ivec3 kGreyedAtomColor(100, 100, 100);
constexpr float kPickRadiusFactor = 4.0f;
// The label stands this share of its pixel height above the atom.
constexpr float kLabelRaisePerPixel = 0.05f;
constexpr float kLabelVertexSize = 0.0005f;
constexpr const char* kLabelFont = "ScaleBar";
// Text colour is in 0..255, unlike the background below; it is also passed as integers when the
// text is measured.
const glm::vec4 kLabelTextColor(255.0f);
// The label factory takes the background in 0..1: opaque black.
const glm::vec4 kLabelBackground(0.0f, 0.0f, 0.0f, 1.0f);
// A blank second chain character counts as the digit one.
constexpr int32_t kBlankChainSecond = 49;

// The fourth component 1 lets the matrix's translation apply, as a position needs.
glm::vec3 PlacedAtom(const glm::mat4& mesh, const PDBAtom& atom) {
  return glm::vec3(mesh * glm::vec4(atom.position[0], atom.position[1], atom.position[2], 1.0f));
}

// Pick points hang on the atoms inside residues, not on the chain's own atom list, so that list is
// not visited. The same collection serves for adding to the scene and for removing from it.
std::vector<ObjectScene::ObjectPtr> StructurePickPoints(const PDBStructure& structure) {
  std::vector<ObjectScene::ObjectPtr> points;
  for (const PDBChain& chain : structure.chains) {
    for (const PDBResidue& residue : chain.residues) {
      for (const PDBAtom& atom : residue.atoms) {
        if (atom.pickPoint) points.push_back(atom.pickPoint);
      }
    }
  }
  return points;
}

// The handlers hold raw pointers to the manager and the structure, while the points are shared and
// may outlive both. Clearing the handlers before either goes away keeps a late event from reaching
// freed memory.
void DisarmPickPoints(const PDBStructure& structure) {
  for (const PDBChain& chain : structure.chains) {
    for (const PDBResidue& residue : chain.residues) {
      for (const PDBAtom& atom : residue.atoms) {
        if (!atom.pickPoint) continue;
        atom.pickPoint->SetOnHoverStart(nullptr);
        atom.pickPoint->SetOnHoverEnd(nullptr);
        atom.pickPoint->SetOnRelease(nullptr);
        atom.pickPoint->SetOnDeselect(nullptr);
      }
    }
  }
}

// A name taken from a database key becomes a file name: only a plain one
// may name a file in the program-data folder.
bool IsPlainCacheName(const std::string& file) {
  const boost::filesystem::path path(file);
  // A name with a folder part differs from its own last component: "1abc.bin" passes, "a/1abc.bin"
  // does not.
  return path.filename() == path && path != "." && path != "..";
}

// The size is passed because the fields are fixed-size arrays without a terminator to rely on;
// padding blanks are kept.
std::string FieldText(const char* text, size_t size) { return std::string(text, size); }

}  // namespace

// The mutex must be given, as the locking methods dereference it unconditionally. The core may be
// null: then there is no scene, and no points are added to one or removed from it.
PDBManager::PDBManager(Core* core, std::shared_ptr<std::mutex> geometryMutex, size_t maxInteractiveAtoms)
    : m_core(core),
      m_scene(core != nullptr ? core->GetObjectScene() : nullptr),
      m_geometryMutex(std::move(geometryMutex)),
      m_interactionEnabled(ConfigManager::GetBoolVariable("enablePDBInteraction")),
      m_chainColoring(ConfigManager::GetBoolVariable("pdbChainColoring")),
      m_maxInteractiveAtoms(maxInteractiveAtoms) {}

PDBManager::~PDBManager() {
  for (const std::unique_ptr<PDBStructure>& structure : m_structures) {
    // The points leave the scene before their handlers are cleared, and both happen before the
    // structure is freed.
    if (m_scene != nullptr) m_scene->RemoveObjects(StructurePickPoints(*structure), kSceneName);
    DisarmPickPoints(*structure);
  }
}

// The transform affects sizes alone, through the diagonal computed in Update; atoms are placed by
// the mesh matrix passed to Update.
void PDBManager::SetTransform(const glm::mat4& transform) {
  std::lock_guard<std::mutex> lock(*m_geometryMutex);
  m_transform = transform;
}

bool PDBManager::HasPDBs() const { return GetStructureCount() != 0; }

size_t PDBManager::GetStructureCount() const {
  std::lock_guard<std::mutex> lock(*m_geometryMutex);
  return m_structures.size();
}

// The lock covers the lookup, not the use of the result. The pointer stays valid until a structure
// of the same name is adopted in its place or the manager is destroyed.
const PDBStructure* PDBManager::GetStructure(size_t index) const {
  std::lock_guard<std::mutex> lock(*m_geometryMutex);
  return index < m_structures.size() ? m_structures[index].get() : nullptr;
}

std::map<std::string, glm::mat4> PDBManager::ReadTransformsFromDB(const ProjectIO::DBAccessor& db,
                                                                 const std::string& prefix) {
  std::map<std::string, glm::mat4> transforms;
  for (ProjectIO::DBIterator it(db, prefix.c_str()); it.IsValid(); it.Next()) {
    // InjectDB takes its list of structures from this map's keys, so an entry with an empty value
    // is not loaded at all.
    if (it.IsValueEmpty()) continue;
    glm::mat4 transform(1.0f);
    try {
      NQSerialisation::Deserialise(it.GetValueAsFile(), transform);
    } catch (const std::exception& error) {
      Log(1, "The structure placement %s is no matrix: %s\n", it.GetKey().c_str(), error.what());
      // A failed read may have filled part of the matrix, so it is set back to identity. The
      // structure stays listed despite its bad placement.
      transform = glm::mat4(1.0f);
    }
    transforms[it.GetKey()] = transform;
  }
  return transforms;
}

PDBStructure PDBManager::ReadStructureFromDB(const ProjectIO::DBAccessor& db, const std::string& key,
                                             const PDBStructure& fallback) {
  std::string bytes;
  if (!db.Get(key, bytes) || bytes.empty()) return fallback;
  PDBStructure structure;
  // The memory file reads bytes in place, so the string has to live until the record is read; the
  // temporary handle is gone by the end of this statement.
  ReadStructureRecord(NQ::FileHandle(new NQ::MemoryFileNoCopy(bytes.data(), bytes.size())), structure);
  return structure;
}

// The record embedded in the project comes first, and the cache file is tried only when that
// yields no chains. When neither source has the structure, the result is an empty one that still
// carries its name.
std::unique_ptr<PDBStructure> PDBManager::LoadStructure(const ProjectIO::DBAccessor& db,
                                                        const std::string& name) const {
  auto structure = std::make_unique<PDBStructure>();
  std::string key;
  if (db.MakeExperimentKey(kEmbeddedStructureKey + name, key)) {
    *structure = ReadStructureFromDB(db, key, PDBStructure());
  }
  if (structure->chains.empty()) {
    const std::string file = name + kCacheExtension;
    if (!IsPlainCacheName(file)) {
      Log(1, "The structure name %s names no cache file\n", name.c_str());
    } else if (NQ::FileHandle cache = NQ::FileSystem::OpenFile(file, NQ::IFile::FILE_READ, NQ::Location::ProgramData);
               cache.Valid()) {
      Log(0, "Deserializing %s. File size is %d\n", name.c_str(), static_cast<int>(cache.GetSize()));
      ReadStructureRecord(cache, *structure);
    }
  }
  // The name is set last because the assignment from the database record above replaces the whole
  // structure.
  structure->name = name;
  return structure;
}

void PDBManager::InjectDB(const ProjectIO::DBAccessor& db) {
  std::string prefix;
  if (!db.MakeExperimentKey(kStructureKeys, prefix)) return;
  size_t total = 0;
  // For a key ending in "pdb::1abc" the name is "1abc". Without a colon rfind gives npos, which
  // wraps to 0 when one is added, and the whole key is the name.
  for (const auto& listed : ReadTransformsFromDB(db, prefix)) {
    // Only the part after the last colon names the structure.
    const std::string name = listed.first.substr(listed.first.rfind(':') + 1);
    std::unique_ptr<PDBStructure> structure;
    // Catching inside the loop loses one structure to a bad record, not the ones after it.
    try {
      structure = LoadStructure(db, name);
    } catch (const std::exception& error) {
      LOG_WARNING("The structure %s is left out: %s", name.c_str(), error.what());
      continue;
    }
    // The atoms are counted before the move, which leaves this pointer null.
    total += structure->CountChainAtoms();
    AdoptStructure(std::move(structure));
  }
  // The total covers the structures of this call, not those held before, and a total equal to the
  // limit still keeps interaction on.
  if (total <= m_maxInteractiveAtoms) return;
  // From here on DrawBond leaves out distant bonds. The points already in the scene are removed by
  // the next Update, which notices that the setting differs from m_interactionEnabled.
  m_largeStructures = true;
  // Saves the settings and tells the host, as a menu's change does.
  ConfigManager::SetBoolVariable("enablePDBInteraction", false);
}

// Gives every residue atom its pick point and handlers, and puts the
// structure in place of one of the same name or after the others.
void PDBManager::AdoptStructure(std::unique_ptr<PDBStructure> structure) {
  // The structure is not shared yet, so its points can be armed without the lock. Moving the
  // unique_ptr later does not move the structure, and the address the handlers captured stays
  // right.
  ArmPoints(*structure);
  std::lock_guard<std::mutex> lock(*m_geometryMutex);
  // m_interactionEnabled is the state Update last acted on. If it is off, the points wait until
  // Update sees the setting switched on and adds them.
  if (m_scene != nullptr && m_interactionEnabled) m_scene->AddObjects(StructurePickPoints(*structure), kSceneName);
  structure->picked = false;
  structure->hovered = false;
  for (std::unique_ptr<PDBStructure>& held : m_structures) {
    if (held->name != structure->name) continue;
    // The old structure's points are withdrawn and disarmed before the assignment below frees it.
    if (m_scene != nullptr) m_scene->RemoveObjects(StructurePickPoints(*held), kSceneName);
    DisarmPickPoints(*held);
    held = std::move(structure);
    // The pointer has been moved into the list; going on would append a null entry.
    return;
  }
  m_structures.push_back(std::move(structure));
}

// The handlers find their atom by place: the structure's lists do not
// change once it is held.
void PDBManager::ArmPoints(PDBStructure& structure) {
  PDBStructure* s = &structure;
  for (size_t c = 0; c < structure.chains.size(); ++c) {
    std::vector<PDBResidue>& residues = structure.chains[c].residues;
    for (size_t r = 0; r < residues.size(); ++r) {
      for (size_t a = 0; a < residues[r].atoms.size(); ++a) {
        auto point = std::make_shared<InteractivePoint>();
        // The indices are captured by value, one set for each atom. The handlers lock the geometry
        // mutex, which is not recursive, so they must not be run from within a scene call made
        // while it is held.
        point->SetOnHoverStart([this, s, c, r, a](bool) { OnHoverBegin(*s, c, r, a); });
        point->SetOnHoverEnd([this, s](bool) { OnHoverEnd(*s); });
        point->SetOnRelease([this, s, c, r, a] { OnPick(*s, c, r, a); });
        point->SetOnDeselect([this, s] { OnPickReleased(*s); });
        residues[r].atoms[a].pickPoint = std::move(point);
      }
    }
  }
}

void PDBManager::OnHoverBegin(PDBStructure& structure, size_t chain, size_t residue, size_t atom) {
  std::lock_guard<std::mutex> lock(*m_geometryMutex);
  // A picked atom keeps the highlight; hovering over others changes nothing until it is
  // deselected.
  if (structure.picked) return;
  Highlight(structure, chain, residue, atom);
  structure.hovered = true;
}

void PDBManager::OnHoverEnd(PDBStructure& structure) {
  std::lock_guard<std::mutex> lock(*m_geometryMutex);
  // The highlight copies stay in place, because a pick may still be showing them.
  structure.hovered = false;
}

void PDBManager::OnPick(PDBStructure& structure, size_t chain, size_t residue, size_t atom) {
  std::lock_guard<std::mutex> lock(*m_geometryMutex);
  // Unlike hovering, a pick replaces the highlight even when another atom is already picked.
  Highlight(structure, chain, residue, atom);
  structure.picked = true;
}

// The caller must hold the geometry mutex and pass indices that exist. Residue and atom are
// copied, so drawing and labelling need no search for them.
void PDBManager::Highlight(PDBStructure& structure, size_t chain, size_t residue, size_t atom) {
  const PDBResidue& held = structure.chains[chain].residues[residue];
  structure.highlightResidue = held;
  structure.highlightAtom = held.atoms[atom];
  structure.infoText = GetAtomInfoText(held.atoms[atom]);
}

void PDBManager::OnPickReleased(PDBStructure& structure) {
  std::lock_guard<std::mutex> lock(*m_geometryMutex);
  structure.picked = false;
}

glm::ivec3 PDBManager::GetAtomColor(const PDBAtom& atom) const {
  if (!m_chainColoring) {
    return glm::ivec3(static_cast<int>(atom.element.red), static_cast<int>(atom.element.green),
                      static_cast<int>(atom.element.blue));
  }
  // Signed characters widened, then mixed in wrapping unsigned arithmetic.
  const auto a = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(atom.chainId[0])));
  uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(atom.chainId[1])));
  if (atom.chainId[1] == ' ') b = kBlankChainSecond;
  // Chain "A" with a blank second character has a = 65 and b = 49. Red is 207025 % 255 = 220,
  // green is 78032 % 255 = 2 and blue is 103488 % 255 = 213. The chain "A1" gets the same colour,
  // and no component exceeds 254.
  const uint32_t red = (a * a * b) % 255u;
  const uint32_t green = ((a * b * b) >> 1) % 255u;
  const uint32_t blue = (((a * a) >> 1) * b) % 255u;
  return glm::ivec3(static_cast<int>(red), static_cast<int>(green), static_cast<int>(blue));
}

std::string PDBManager::GetAtomInfoText(const PDBAtom& atom) {
  return "Atom: " + FieldText(atom.name.data(), atom.name.size()) + "\nSerial: " + std::to_string(atom.serial) +
         "\nResidue: " + FieldText(atom.residueName.data(), atom.residueName.size()) +
         "\nSequence: " + std::to_string(atom.residueSequence) +
         "\nChain: " + FieldText(atom.chainId.data(), atom.chainId.size());
}

void PDBManager::DrawBond(const PDBBond& bond, GeometryRenderer& renderer, const glm::mat4& mesh, float size,
                          float limit, const glm::vec3& focus) const {
  const glm::vec3 first = PlacedAtom(mesh, bond.first);
  // The distance is tested for large structures only, and from the bond's first atom: a bond whose
  // second atom is nearer is still left out.
  if (m_largeStructures && glm::distance(focus, first) >= limit) return;
  renderer.AddVertex(PlacedAtom(mesh, bond.second), size, GetAtomColor(bond.second));
  renderer.AddVertex(first, size, GetAtomColor(bond.first));
  // The tube is closed after its two ends, so that consecutive bonds are not joined into one line.
  renderer.EndTube();
}

void PDBManager::Update(GeometryRenderer& renderer, const Placement& placement) {
  // The fourth component 0 makes this a direction, so translation does not count. A uniform scale
  // of 2 turns the unit diagonal into a vector of length 2, and the bond limit below then becomes
  // 360.
  const float diagonal =
      glm::length(glm::vec3(placement.mesh * m_transform * glm::vec4(glm::vec3(kUnitDiagonal), 0.0f)));
  PassSizes sizes;
  sizes.scale = placement.scale * diagonal;
  sizes.bondSize = sizes.scale * m_bondScale;
  sizes.bondLimit = diagonal * kFarBondDiagonals;
  m_chainColoring = ConfigManager::GetBoolVariable("pdbChainColoring");
  const bool enabled = ConfigManager::GetBoolVariable("enablePDBInteraction");
  // Compares the setting with the state at the end of the last Update, so points enter or leave
  // the scene once per change and not at every call.
  const bool switchedOn = enabled && !m_interactionEnabled;
  for (const std::unique_ptr<PDBStructure>& structure : m_structures) {
    if (!enabled && m_interactionEnabled && m_scene != nullptr) {
      m_scene->RemoveObjects(StructurePickPoints(*structure), kSceneName);
    }
    if (switchedOn) {
      // Flags left from before the switch-off would show a highlight at once, as no hover end or
      // deselect is awaited for points that were out of the scene.
      structure->picked = false;
      structure->hovered = false;
      if (m_scene != nullptr) m_scene->AddObjects(StructurePickPoints(*structure), kSceneName);
    }
    if (enabled && (structure->hovered || structure->picked)) {
      DrawHighlighted(*structure, renderer, placement, sizes);
    } else {
      DrawNormal(*structure, renderer, placement, sizes, enabled);
    }
    renderer.SaveLitGeometryCounts();
  }
  // Set after the loop, so that all structures see the same change of state.
  m_interactionEnabled = enabled;
}

void PDBManager::DrawBonds(const std::vector<PDBBond>& bonds, GeometryRenderer& renderer, const Placement& placement,
                           const PassSizes& sizes) const {
  for (const PDBBond& bond : bonds) {
    // The far limit is measured from the viewer's position, in the same space that the mesh matrix
    // places the atoms in.
    DrawBond(bond, renderer, placement.mesh, sizes.bondSize, sizes.bondLimit, placement.viewer);
  }
}

// The residue's bonds and atoms large, then every atom small and grey.
void PDBManager::DrawHighlighted(const PDBStructure& structure, GeometryRenderer& renderer,
                                 const Placement& placement, const PassSizes& sizes) const {
  DrawBonds(structure.highlightResidue.bonds, renderer, placement, sizes);
  const float atomSize = sizes.scale * m_atomScale;
  // An atom that is also in the chain's list gets a second, grey sphere at the same centre, which
  // is hidden inside this larger one.
  for (const PDBAtom& atom : structure.highlightResidue.atoms) {
    renderer.AddVertex(PlacedAtom(placement.mesh, atom), atomSize * atom.element.radius * kHighlightedAtomFactor,
                       GetAtomColor(atom));
  }
  for (const PDBChain& chain : structure.chains) {
    for (const PDBAtom& atom : chain.atoms) {
      renderer.AddVertex(PlacedAtom(placement.mesh, atom), atomSize * atom.element.radius * kGreyedAtomFactor,
                         kGreyedAtomColor);
    }
  }
  renderer.EndSpheres();
}

// Chain by chain: the residues' bonds (their atoms' pick points placed
// where the atoms stand in the room), then the chain's atoms; the file's
// own bonds last.
void PDBManager::DrawNormal(const PDBStructure& structure, GeometryRenderer& renderer, const Placement& placement,
                            const PassSizes& sizes, bool placePoints) const {
  const float atomSize = sizes.scale * m_atomScale;
  // The renderer gets atoms placed by the mesh matrix alone, while pick points need the model
  // matrix as well.
  const glm::mat4 room = placement.model * placement.mesh;
  for (const PDBChain& chain : structure.chains) {
    for (const PDBResidue& residue : chain.residues) {
      DrawBonds(residue.bonds, renderer, placement, sizes);
      // With interaction off the points are not in the scene, and placing them would be wasted
      // work.
      if (!placePoints) continue;
      for (const PDBAtom& atom : residue.atoms) {
        if (!atom.pickPoint) continue;
        glm::mat4 pose = room;
        // The pose keeps the room matrix's rotation and scale and takes the atom's place as its
        // translation column. With a room matrix that only shifts by (1, 0, 0), an atom at (2, 0,
        // 0) gets the translation (3, 0, 0).
        pose[3] = room * glm::vec4(atom.position[0], atom.position[1], atom.position[2], 1.0f);
        // The radius is four times the size the atom is drawn with, which makes small atoms easier
        // to hit.
        atom.pickPoint->SetRadius(atom.element.radius * kPickRadiusFactor * sizes.scale * m_atomScale);
        atom.pickPoint->SetWorldTransform(pose);
      }
    }
    for (const PDBAtom& atom : chain.atoms) {
      renderer.AddVertex(PlacedAtom(placement.mesh, atom), atomSize * atom.element.radius, GetAtomColor(atom));
    }
    // Closes this chain's spheres before the next chain's bonds start their tubes.
    renderer.EndSpheres();
  }
  DrawBonds(structure.bonds, renderer, placement, sizes);
}

// Copies what the labels need, so that text is measured and drawn without holding the geometry
// mutex.
void PDBManager::CopyLabels() {
  std::unique_lock<std::mutex> lock(*m_geometryMutex, std::try_to_lock);
  // Does not wait for a busy mutex: the labels of the previous call stay and are drawn again.
  if (!lock.owns_lock()) return;
  m_labels.clear();
  if (!m_interactionEnabled) return;
  for (const std::unique_ptr<PDBStructure>& structure : m_structures) {
    if ((!structure->hovered && !structure->picked) || structure->infoText.empty()) continue;
    const std::array<float, 3>& p = structure->highlightAtom.position;
    // The position is stored untransformed; UpdateSynchronous applies the mesh matrix of its own
    // call.
    m_labels.push_back({structure->infoText, glm::vec3(p[0], p[1], p[2])});
  }
}

void PDBManager::UpdateSynchronous(GeometryRenderer& renderer, const glm::mat4& mesh) {
  CopyLabels();
  if (!m_interactionEnabled || m_labels.empty() || m_core == nullptr) return;
  TextEngine& text = TextEngine::GetInstance();
  LabelTextureFactory* factory = m_core->GetLabelTextureFactory();
  // Label textures need an initialised text engine and a current GL context on this thread;
  // without them the labels are skipped for this call.
  if (factory == nullptr || !text.IsInitialised() || !HasCurrentGLContext()) return;
  const int font = text.GetFontIndex(kLabelFont);
  for (const Label& label : m_labels) {
    const glm::ivec2 size = text.MeasureString(label.text, glm::ivec4(kLabelTextColor), font);
    const NQ::TexturePtr texture =
        factory->GetLabelTexture(label.text, kLabelTextColor, kLabelBackground, font, size, true);
    // A label without a texture is passed over before any vertex is added, so no unfinished
    // billboard is left behind.
    if (!texture) continue;
    glm::vec3 position(mesh * glm::vec4(label.atomPosition, 1.0f));
    // A label 40 pixels high is raised by 40 * 0.05 = 2 along z, after the mesh transform, so the
    // shift does not turn or scale with the structure.
    position.z += static_cast<float>(size.y) * kLabelRaisePerPixel;
    renderer.AddVertex(position, kLabelVertexSize, glm::ivec4(255));
    // Half the size anchors the label at its centre; the division is in integers, so 81 by 40
    // pixels gives 40 and 20. Each label has its own texture and therefore closes its own
    // billboard.
    renderer.SetBillboardTexture(texture, size, size / 2);
    renderer.EndBillboards();
  }
}
