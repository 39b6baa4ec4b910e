#pragma once
// VariableConfigurations: one typed settings store. It keeps one ordered map
// per value type, keyed by the XXH32 hash (seed 0x01234567) of the setting's
// name, and the names of the keys for writing the store back to a file.
//
// Settings documents are XML with the root element `config`; each child is
// one setting, its element name the type tag ("bool", "int", "float",
// "vec2", "vec3", "vec4", "quat", "mat3", "mat4", "string"), its attributes
// "name" and "value" (value texts as NQ::ParameterReader reads them; see
// ParseEntry for those refused). Loading merges into the store; saving
// writes the types in that order, each by ascending key. An element of a
// whole document with another tag (a type a later version of the engine
// keeps) is no setting here, but it is kept as it stands and written after
// the settings, so that saving a file another version wrote leaves that
// version's settings in it.
//
// Threads: any thread may get and set. m_mutex guards every map, the kept
// elements and the reported-missing set; whole-document loads and saves
// hold it while they apply or walk the maps, so a concurrent set never
// lands half way through.
// A get that misses releases the lock before it calls the missing handler
// (which may load into this store) and takes it again afterwards.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace pugi {
class xml_document;
class xml_node;
}
namespace NQ {
class FileHandle;
}

class VariableConfigurations {
 public:
  // The value types, in the order a saved document lists them.
  enum Type { Bool, Int, Float, Vec2, Vec3, Vec4, Quat, Mat3, Mat4, String, TypeCount };

  // Asked by a get that misses to bring the setting `name` of `type` into
  // the store (for the user's settings: from the defaults file). Runs on the
  // getter's thread with no lock of the store held.
  using MissingHandler = std::function<void(const char* name, Type type)>;

  explicit VariableConfigurations(MissingHandler onMissing = {});
  ~VariableConfigurations();
  VariableConfigurations(const VariableConfigurations&) = delete;
  VariableConfigurations& operator=(const VariableConfigurations&) = delete;

  // XXH32 of the name's bytes, seed 0x01234567.
  static uint32_t Key(const char* name);
  // The element name of a type; null for TypeCount.
  static const char* TypeTag(Type type);

  // A name missing from the map of the type asked for logs "Trying to get a
  // variable ... Trying to reset it" and asks the missing handler; when the
  // setting is still missing it logs "Reset of settings didn't help.
  // Stopping" and yields false, 0, 0.0, a zero vector or an empty string.
  // Such a name is reported once; later gets yield the zero value silently.
  bool GetBool(const char* name);
  int GetInt(const char* name);
  float GetFloat(const char* name);
  glm::vec2 GetVec2(const char* name);
  glm::vec3 GetVec3(const char* name);
  std::string GetString(const char* name);

  // Insert or replace; neither saves nor notifies. A name the store has not
  // seen is recorded so that a save can name the setting. A float or vector
  // with a component that is not finite is refused (logged; the setting
  // keeps what it held), since no settings file can hold it: answers false.
  bool SetBool(const char* name, bool value);
  bool SetInt(const char* name, int value);
  bool SetFloat(const char* name, float value);
  bool SetVec2(const char* name, const glm::vec2& value);
  bool SetVec3(const char* name, const glm::vec3& value);
  bool SetString(const char* name, const std::string& value);

  // The same as the text forms below, for a file opened for reading; a
  // handle without a valid file changes nothing.
  void LoadFromFile(const NQ::FileHandle& file);
  bool LoadVariableFromFile(const NQ::FileHandle& file, const char* name,
                            Type onlyType = TypeCount);

  // Whether `document` parses as XML with the `config` root; when it does
  // not, `problem` (when given) says why, with the byte where parsing
  // stopped.
  static bool IsSettingsDocument(std::string_view document, std::string* problem = nullptr);
  // Merges every setting of a settings document, and keeps its elements of
  // other tags (a later one of a tag and name replacing an earlier one). A
  // document that does not parse or has no `config` root adds nothing.
  void LoadFromText(std::string_view document);
  // Merges the settings of a document that the store does not hold yet
  // (by name and type); what it holds keeps its value.
  void LoadMissingFromText(std::string_view document);
  // Merges only the first `config` child whose "name" equals `name` byte for
  // byte and, unless `onlyType` is TypeCount, whose tag is that type.
  // Returns whether a setting was taken.
  bool LoadVariableFromText(std::string_view document, const char* name,
                            Type onlyType = TypeCount);
  // The whole store as a tab-indented UTF-8 document with an XML declaration,
  // the kept elements of other tags last, in the order first read.
  std::string SaveToText() const;

  // One setting element: its tag picks the type, other tags are skipped,
  // and a value that does not read as that type as it stands ("yes" for a
  // bool, "many" or "99999999999" for an int, "nan" or two numbers for a
  // float) is reported and skipped, so that the setting's default stands.
  // Returns whether the setting was taken.
  bool ParseEntry(const pugi::xml_node& element);

  // Whether the store holds `name` as `type`.
  bool Contains(const char* name, Type type) const;

  // Back to an empty store: no settings, no names, no kept elements, and no
  // name counted as reported missing, so a name missing again is reported
  // again.
  void Clear();

 private:
  using Maps = std::tuple<std::map<uint32_t, bool>, std::map<uint32_t, int>,
                          std::map<uint32_t, float>, std::map<uint32_t, glm::vec2>,
                          std::map<uint32_t, glm::vec3>, std::map<uint32_t, glm::vec4>,
                          std::map<uint32_t, glm::quat>, std::map<uint32_t, glm::mat3>,
                          std::map<uint32_t, glm::mat4>, std::map<uint32_t, std::string>>;

  template <typename T>
  T Get(const char* name);
  template <typename T>
  bool Set(const char* name, const T& value);
  template <typename T>
  bool Find(uint32_t key, T* value) const;
  // REQUIRES: m_mutex held.
  bool ApplyEntry(const pugi::xml_node& element);
  // REQUIRES: m_mutex held.
  bool HoldsLocked(uint32_t key, Type type) const;
  // REQUIRES: m_mutex held.
  void KeepForeign(const pugi::xml_node& element);
  template <typename T>
  void AppendEntries(pugi::xml_node& config) const;

  const MissingHandler m_onMissing;
  mutable std::mutex m_mutex;
  // Guarded by m_mutex:
  Maps m_maps;
  std::map<uint32_t, std::string> m_names;
  // (type, key) pairs already reported as missing.
  std::set<std::pair<int, uint32_t>> m_reportedMissing;
  // The `config` element holding copies of the elements of other tags.
  std::unique_ptr<pugi::xml_document> m_foreign;
};
