/*
 * Holds typed settings in one map per value type and carries them to and from XML text. Loads
 * parse the document into a local tree, then check each element's text against its tag before
 * parsing it into a map; elements with unknown tags are copied into a side document that a save
 * appends at the end. Work on a type known only at run time goes through ForType, which turns the
 * enum's number into a template argument. Gets and sets hash the name and reach the same maps
 * under the one mutex, and a get that misses gives the handler a chance to fill the store before
 * it settles for zero.
 */
#include "configsettings/variableconfigurations.h"

#include <pugixml.hpp>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <type_traits>
#include <vector>

#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqbase/nqparameterreader.h"

namespace {

// The hash orders the maps and so the entries of a saved file; files carry names, not hashes, so
// another seed would still read them but would write the settings in a different order.
constexpr uint32_t kNameSeed = 0x01234567;

// Indexed by Type, so the order must follow the enum. These are also the element names in the
// files: renaming one makes existing entries of that type count as foreign elements.
constexpr const char* kTypeTags[VariableConfigurations::TypeCount] = {
    "bool", "int", "float", "vec2", "vec3", "vec4", "quat", "mat3", "mat4", "string"};

// How each value type is tagged, read and written.
template <typename T>
struct Setting;

// Parse drops whatever the reader reports and has no way to signal a bad text, so a caller must
// have passed the text through ReadsAs first.
#define VQ_SETTING(T, TYPE, PARSE, FORMAT)                                         \
  template <>                                                                      \
  struct Setting<T> {                                                              \
    static constexpr VariableConfigurations::Type type = VariableConfigurations::TYPE; \
    static T Parse(const char* text) {                                             \
      T value{};                                                                   \
      NQ::ParameterReader(text).PARSE(value);                                      \
      return value;                                                                \
    }                                                                              \
    static std::string Format(const T& value) { return FORMAT(value); }            \
  };

std::string StringToString(const std::string& value) { return value; }

VQ_SETTING(bool, Bool, ParseBool, BoolToString)
VQ_SETTING(int, Int, ParseInt, IntToString)
VQ_SETTING(float, Float, ParseFloat, FloatToString)
VQ_SETTING(glm::vec2, Vec2, ParseVec2, Vec2ToString)
VQ_SETTING(glm::vec3, Vec3, ParseVec3, Vec3ToString)
VQ_SETTING(glm::vec4, Vec4, ParseVec4, Vec4ToString)
VQ_SETTING(glm::quat, Quat, ParseQuat, QuatToString)
VQ_SETTING(glm::mat3, Mat3, ParseMat3, Mat3ToString)
VQ_SETTING(glm::mat4, Mat4, ParseMat4, Mat4ToString)
VQ_SETTING(std::string, String, ParseString, StringToString)
#undef VQ_SETTING

template <typename T>
T ZeroValue() {
  // The string needs its own branch because T(0) would build a std::string from a null character
  // pointer.
  if constexpr (std::is_same_v<T, std::string>) {
    return {};
  } else {
    return T(0);
  }
}

// Whether every number of a value is finite (always for the bool, the int
// and the string): the files write "nan" and "inf", which no load takes.
template <typename T>
bool IsFinite(const T& value) {
  if constexpr (std::is_same_v<T, float>) {
    return std::isfinite(value);
  } else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3>) {
    for (int i = 0; i < T::length(); ++i)
      if (!std::isfinite(value[i])) return false;
    return true;
  } else {
    return true;
  }
}

using ValueTypes = std::tuple<bool, int, float, glm::vec2, glm::vec3, glm::vec4, glm::quat,
                              glm::mat3, glm::mat4, std::string>;

// Calls f(std::type_identity<T>) for the value type T numbered `type`.
template <typename F, size_t... I>
void ForType(int type, F&& f, std::index_sequence<I...>) {
  ((type == static_cast<int>(I) ? f(std::type_identity<std::tuple_element_t<I, ValueTypes>>{})
                                : void()),
   ...);
}
// ValueTypes must list its types in the enum's order, since the position in the tuple is what
// `type` is compared with. A number outside the tuple, TypeCount included, matches no position, so
// f is not called and the caller's result keeps its initial value.
template <typename F>
void ForType(int type, F&& f) {
  ForType(type, std::forward<F>(f), std::make_index_sequence<std::tuple_size_v<ValueTypes>>{});
}

// Whether `item` is one whole decimal number an int holds.
bool IsIntItem(const std::string& item) {
  // strtol sets errno on overflow but does not clear it on success, so an ERANGE left by an
  // earlier call would refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(item.c_str(), &end, 10);
  // The first test refuses text with no digits, the second trailing characters such as "12px".
  // Overflow needs both remaining checks: where long has 64 bits, "99999999999" converts without
  // an error and only the comparison with INT_MAX (2147483647) refuses it; where long has 32 bits,
  // errno does.
  return end != item.c_str() && *end == '\0' && errno == 0 && value >= INT_MIN && value <= INT_MAX;
}

// Whether `item` is one whole finite number a float holds.
bool IsFloatItem(const std::string& item) {
  char* end = nullptr;
  const double value = std::strtod(item.c_str(), &end);
  // strtod accepts "nan" and "inf" as whole numbers, hence isfinite. Reading as double lets the
  // range be checked before narrowing: "1e39" is finite as a double but above FLT_MAX (about
  // 3.4e38), so it is refused.
  return end != item.c_str() && *end == '\0' && std::isfinite(value) && std::fabs(value) <= FLT_MAX;
}

// How many numbers a value of each type holds; 0 for the bool and the string.
constexpr size_t kNumberCounts[VariableConfigurations::TypeCount] = {0, 1, 1, 2, 3, 4, 4, 9, 16, 0};

// Whether `text` reads as a value of `type` as it stands: "True", "False",
// "0" or "1" for a bool, any text for a string, else as many numbers as the
// type holds (whole ints for an int), separated by white space.
bool ReadsAs(VariableConfigurations::Type type, const char* text) {
  // The string and the bool must be settled before the count below, as their entry in
  // kNumberCounts is 0.
  if (type == VariableConfigurations::String) return true;
  if (type == VariableConfigurations::Bool)
    return strcmp(text, "True") == 0 || strcmp(text, "False") == 0 || strcmp(text, "0") == 0 ||
           strcmp(text, "1") == 0;
  const std::vector<std::string> items = NQ::ParameterReader(text).SplitValues();
  // For example "1 2" gives two items, which suits a vec2 but is refused for a vec3 (3) and for a
  // float (1).
  if (items.size() != kNumberCounts[type]) return false;
  return std::all_of(items.begin(), items.end(), type == VariableConfigurations::Int ? IsIntItem : IsFloatItem);
}

// The match is exact and case-sensitive: "int" gives Int, "Int" gives TypeCount, the answer for a
// tag that is no setting.
VariableConfigurations::Type TypeFromTag(const char* tag) {
  for (int type = 0; type < VariableConfigurations::TypeCount; ++type)
    if (strcmp(tag, kTypeTags[type]) == 0) return static_cast<VariableConfigurations::Type>(type);
  return VariableConfigurations::TypeCount;
}

// Parses with the default options and automatic encoding; the result is the
// `config` element, empty when the document has none or does not parse (a
// file cut short contributes nothing rather than a part of its settings).
pugi::xml_node ParseConfig(pugi::xml_document& document, std::string_view text) {
  // The node returned points into `document`, so the caller has to keep that document alive while
  // it walks the children. An empty node has no children, which lets callers loop over it without
  // a check.
  if (!document.load_buffer(text.data(), text.size())) return {};
  return document.child("config");
}

}  // namespace

VariableConfigurations::VariableConfigurations(MissingHandler onMissing)
    : m_onMissing(std::move(onMissing)), m_foreign(std::make_unique<pugi::xml_document>()) {
  // KeepForeign and Clear look this root up and do not create it, so it has to exist from the
  // start.
  m_foreign->append_child("config");
}

// Defined here, where pugixml.hpp is included, because the header only forward-declares the
// xml_document that m_foreign has to delete.
VariableConfigurations::~VariableConfigurations() = default;

// The name must not be null. Its bytes are hashed as they are, so names that differ only in case
// are separate settings.
uint32_t VariableConfigurations::Key(const char* name) {
  return XXH32(name, strlen(name), kNameSeed);
}

const char* VariableConfigurations::TypeTag(Type type) {
  return type >= 0 && type < TypeCount ? kTypeTags[type] : nullptr;
}

// The caller must hold m_mutex. On a miss `*value` is left untouched.
template <typename T>
bool VariableConfigurations::Find(uint32_t key, T* value) const {
  const auto& map = std::get<std::map<uint32_t, T>>(m_maps);
  const auto it = map.find(key);
  if (it == map.end()) return false;
  *value = it->second;
  return true;
}

template <typename T>
T VariableConfigurations::Get(const char* name) {
  const uint32_t key = Key(name);
  // The type is part of the pair, so a name reported missing as an int is still reported, and
  // asked of the handler, when it is first read as a float.
  const std::pair<int, uint32_t> missing(Setting<T>::type, key);
  T value;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Find(key, &value)) return value;
    // Checked only after the lookup, so a setting stored after it was reported missing is found
    // again without removing its entry here.
    if (m_reportedMissing.count(missing)) return ZeroValue<T>();
  }
  LOG_WARNING("Trying to get a variable \"%s\" that does not exist!!! Trying to reset it", name);
  // m_mutex is not recursive: a handler that loads into this store would deadlock if it were
  // called with the lock held.
  if (m_onMissing) m_onMissing(name, Setting<T>::type);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Looks again whatever the handler did, since another thread may also have set the value while
    // the lock was free.
    if (Find(key, &value)) return value;
    m_reportedMissing.insert(missing);
  }
  LOG_WARNING("Reset of settings didn't help. Stopping");
  return ZeroValue<T>();
}

template <typename T>
bool VariableConfigurations::Set(const char* name, const T& value) {
  // Tested before anything is touched, so a refused value leaves both the map and the recorded
  // name as they were.
  if (!IsFinite(value)) {
    LOG_ERROR("The %s setting \"%s\" cannot be %s, which is no finite number; it keeps its value",
              kTypeTags[Setting<T>::type], name, Setting<T>::Format(value).c_str());
    return false;
  }
  const uint32_t key = Key(name);
  std::lock_guard<std::mutex> lock(m_mutex);
  std::get<std::map<uint32_t, T>>(m_maps)[key] = value;
  // Recorded under the same lock as the value, so a concurrent save does not meet a key whose name
  // is still unknown.
  m_names.emplace(key, name);
  return true;
}

bool VariableConfigurations::GetBool(const char* name) { return Get<bool>(name); }
int VariableConfigurations::GetInt(const char* name) { return Get<int>(name); }
float VariableConfigurations::GetFloat(const char* name) { return Get<float>(name); }
glm::vec2 VariableConfigurations::GetVec2(const char* name) { return Get<glm::vec2>(name); }
glm::vec3 VariableConfigurations::GetVec3(const char* name) { return Get<glm::vec3>(name); }
std::string VariableConfigurations::GetString(const char* name) { return Get<std::string>(name); }

bool VariableConfigurations::SetBool(const char* name, bool value) { return Set(name, value); }
bool VariableConfigurations::SetInt(const char* name, int value) { return Set(name, value); }
bool VariableConfigurations::SetFloat(const char* name, float value) { return Set(name, value); }
bool VariableConfigurations::SetVec2(const char* name, const glm::vec2& value) { return Set(name, value); }
bool VariableConfigurations::SetVec3(const char* name, const glm::vec3& value) { return Set(name, value); }
bool VariableConfigurations::SetString(const char* name, const std::string& value) { return Set(name, value); }

bool VariableConfigurations::Contains(const char* name, Type type) const {
  const uint32_t key = Key(name);
  std::lock_guard<std::mutex> lock(m_mutex);
  return HoldsLocked(key, type);
}

// Looks only in the map of `type`; the same name held as another type does not count. TypeCount
// answers false.
bool VariableConfigurations::HoldsLocked(uint32_t key, Type type) const {
  bool found = false;
  ForType(type, [&](auto t) {
    found = std::get<std::map<uint32_t, typename decltype(t)::type>>(m_maps).count(key) != 0;
  });
  return found;
}

void VariableConfigurations::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_maps = Maps();
  m_names.clear();
  m_reportedMissing.clear();
  // Removes the kept elements but leaves the `config` root, which later loads append to.
  m_foreign->child("config").remove_children();
}

// The locking entrance to ApplyEntry. Code that already holds m_mutex, such as the document loads,
// must call ApplyEntry directly or it would deadlock.
bool VariableConfigurations::ParseEntry(const pugi::xml_node& element) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return ApplyEntry(element);
}

bool VariableConfigurations::ApplyEntry(const pugi::xml_node& element) {
  const Type type = TypeFromTag(element.name());
  if (type == TypeCount) return false;
  const char* name = element.attribute("name").as_string();
  const char* text = element.attribute("value").as_string();
  // Refusing before the maps are written means a bad text leaves a value already held in force,
  // for instance a default loaded earlier.
  if (!ReadsAs(type, text)) {
    LOG_WARNING("The %s setting \"%s\" holds \"%.80s\", which is no %s value; it is not taken", kTypeTags[type],
                name, text, kTypeTags[type]);
    return false;
  }
  const uint32_t key = Key(name);
  m_names[key] = name;
  ForType(type, [&](auto t) {
    using T = typename decltype(t)::type;
    std::get<std::map<uint32_t, T>>(m_maps)[key] = Setting<T>::Parse(text);
  });
  return true;
}

bool VariableConfigurations::IsSettingsDocument(std::string_view document, std::string* problem) {
  pugi::xml_document xml;
  const pugi::xml_parse_result parsed = xml.load_buffer(document.data(), document.size());
  // `problem` is written only on failure; on success it keeps what the caller had in it.
  if (parsed && xml.child("config")) return true;
  if (problem == nullptr) return false;
  if (!parsed) {
    *problem = std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset);
  } else {
    *problem = std::string("its root is <") + xml.document_element().name() + ">, not <config>";
  }
  return false;
}

void VariableConfigurations::LoadFromFile(const NQ::FileHandle& file) {
  if (file.Valid()) LoadFromText(ReadFileToString(file));
}

bool VariableConfigurations::LoadVariableFromFile(const NQ::FileHandle& file, const char* name,
                                                  Type onlyType) {
  return file.Valid() && LoadVariableFromText(ReadFileToString(file), name, onlyType);
}

void VariableConfigurations::LoadFromText(std::string_view document) {
  pugi::xml_document xml;
  const pugi::xml_node config = ParseConfig(xml, document);
  // Taken after parsing, which works on local data only, and then held over the whole loop so that
  // other threads see none or all of the document's settings.
  std::lock_guard<std::mutex> lock(m_mutex);
  for (pugi::xml_node element : config.children()) {
    if (element.type() != pugi::node_element) continue;
    if (TypeFromTag(element.name()) == TypeCount) {
      KeepForeign(element);
    } else {
      ApplyEntry(element);
    }
  }
}

void VariableConfigurations::KeepForeign(const pugi::xml_node& element) {
  pugi::xml_node kept = m_foreign->child("config");
  const char* name = element.attribute("name").as_string();
  for (pugi::xml_node earlier : kept.children(element.name())) {
    if (strcmp(earlier.attribute("name").as_string(), name) == 0) {
      // The copy goes in before the old element is removed because the old one marks the position;
      // a replaced element thus keeps its place in the saved order.
      kept.insert_copy_after(element, earlier);
      kept.remove_child(earlier);
      // The loop must end here, as its current node has just been removed. One match is enough:
      // each element passes through this check, so a tag and name pair is kept once.
      return;
    }
  }
  kept.append_copy(element);
}

void VariableConfigurations::LoadMissingFromText(std::string_view document) {
  pugi::xml_document xml;
  const pugi::xml_node config = ParseConfig(xml, document);
  std::lock_guard<std::mutex> lock(m_mutex);
  for (pugi::xml_node element : config.children()) {
    const Type type = TypeFromTag(element.name());
    if (element.type() != pugi::node_element || type == TypeCount) continue;
    // The store is asked again for each element, so the first usable duplicate wins here, while
    // LoadFromText lets the last one win: with int "a" listed as 1 and then 2, this gives 1 and
    // LoadFromText gives 2. Elements of unknown tags are passed over above and not kept.
    if (!HoldsLocked(Key(element.attribute("name").as_string()), type)) ApplyEntry(element);
  }
}

bool VariableConfigurations::LoadVariableFromText(std::string_view document, const char* name,
                                                  Type onlyType) {
  pugi::xml_document xml;
  const pugi::xml_node config = ParseConfig(xml, document);
  for (pugi::xml_node element : config.children()) {
    if (element.type() != pugi::node_element) continue;
    if (strcmp(element.attribute("name").as_string(), name) != 0) continue;
    if (onlyType != TypeCount && TypeFromTag(element.name()) != onlyType) continue;
    // The first match decides, even when its value is refused or its tag is unknown; a later
    // element of the same name is not tried. ParseEntry takes the lock, so it must not be held
    // here.
    return ParseEntry(element);
  }
  return false;
}

// Reads m_maps and m_names without locking; SaveToText holds m_mutex around the calls.
template <typename T>
void VariableConfigurations::AppendEntries(pugi::xml_node& config) const {
  for (const auto& [key, value] : std::get<std::map<uint32_t, T>>(m_maps)) {
    pugi::xml_node element = config.append_child(kTypeTags[Setting<T>::type]);
    const auto name = m_names.find(key);
    element.append_attribute("name") = name != m_names.end() ? name->second.c_str() : "";
    element.append_attribute("value") = Setting<T>::Format(value).c_str();
  }
}

std::string VariableConfigurations::SaveToText() const {
  pugi::xml_document document;
  pugi::xml_node config = document.append_child("config");
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int type = 0; type < TypeCount; ++type)
      ForType(type, [&](auto t) { AppendEntries<typename decltype(t)::type>(config); });
    // Copied under the lock too, since a load on another thread may be changing m_foreign. Once
    // copied, the document is local and is turned into text with the lock released.
    for (pugi::xml_node kept : m_foreign->child("config").children()) config.append_copy(kept);
  }
  std::ostringstream text;
  document.save(text, "\t", pugi::format_indent, pugi::encoding_auto);
  return text.str();
}
