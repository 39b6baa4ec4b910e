/*
 * Compares the JSON types of a glTF 2 model's members with tables of rules, before the model
 * reaches the parser. CheckGltfMemberTypes goes through the top-level lists, each list hands its
 * items to a check of its own, and these end in CheckMembers and IsOfKind. The first mismatch
 * writes a message that names the place, and the walk stops. A missing member passes, and whether
 * a reference or offset lies in range is not judged here. An object's own rules run before its
 * children are fetched, because Child treats a member of the wrong type as missing.
 */
#include "foundation/meshset/gltfmembertypes.h"

#include <json/writer.h>

#include <initializer_list>
#include <string>

namespace {

// The parser keeps item references (and modes, types and texture sets) as
// signed integers, which later checks hold to the model's lists, and byte
// offsets, lengths and counts as unsigned ones.
enum class Kind { kInteger, kWhole, kNumber, kText, kTruth, kIntegerList, kNumbers, kObject };

// One expected member. `count` is read for kNumbers alone; the other kinds leave it at 0.
struct MemberRule {
  const char* name;
  Kind kind;
  Json::ArrayIndex count = 0;  // kNumbers: how many
};

using Rules = std::initializer_list<MemberRule>;

// A member not named in a table is not looked at, so a reader that starts using another member
// needs a row for it here. The tables are namespace constants because a Rules value only points at
// its elements: passing one by value copies none of them, and they must live as long as the
// program.
constexpr Rules kAccessor = {{"bufferView", Kind::kInteger}, {"byteOffset", Kind::kWhole},
                             {"componentType", Kind::kInteger}, {"count", Kind::kWhole},
                             {"normalized", Kind::kTruth}, {"type", Kind::kText},
                             {"sparse", Kind::kObject}};
constexpr Rules kSparse = {{"count", Kind::kInteger}, {"indices", Kind::kObject}, {"values", Kind::kObject}};
// Shared by the indices and the values of a sparse part. The values need no componentType, and its
// absence passes like that of any other member.
constexpr Rules kSparsePart = {{"bufferView", Kind::kInteger}, {"byteOffset", Kind::kWhole},
                               {"componentType", Kind::kInteger}};
constexpr Rules kBufferView = {{"buffer", Kind::kInteger}, {"byteOffset", Kind::kWhole},
                               {"byteLength", Kind::kWhole}, {"byteStride", Kind::kWhole},
                               {"target", Kind::kInteger}};
constexpr Rules kBuffer = {{"byteLength", Kind::kWhole}, {"uri", Kind::kText}};
constexpr Rules kPrimitive = {{"attributes", Kind::kObject}, {"indices", Kind::kInteger},
                              {"material", Kind::kInteger}, {"mode", Kind::kInteger}};
// The lengths are exact: a translation of two numbers is refused, as is a matrix of twelve. The
// list of children may have any length, also none.
constexpr Rules kNode = {{"mesh", Kind::kInteger},         {"children", Kind::kIntegerList},
                         {"matrix", Kind::kNumbers, 16},   {"translation", Kind::kNumbers, 3},
                         {"rotation", Kind::kNumbers, 4},  {"scale", Kind::kNumbers, 3}};
constexpr Rules kScene = {{"nodes", Kind::kIntegerList}};
constexpr Rules kMaterial = {{"pbrMetallicRoughness", Kind::kObject}};
constexpr Rules kMetallicRoughness = {{"baseColorTexture", Kind::kObject}, {"baseColorFactor", Kind::kNumbers, 4}};
constexpr Rules kTextureInfo = {{"index", Kind::kInteger}, {"texCoord", Kind::kInteger},
                                {"extensions", Kind::kObject}};
// Applied to the KHR_texture_transform object inside a texture reference's extensions, which
// CheckMaterial digs out.
constexpr Rules kTextureTransform = {{"offset", Kind::kNumbers, 2}, {"rotation", Kind::kNumber},
                                     {"scale", Kind::kNumbers, 2}, {"texCoord", Kind::kInteger}};
constexpr Rules kTexture = {{"source", Kind::kInteger}, {"sampler", Kind::kInteger}};
constexpr Rules kImage = {{"bufferView", Kind::kInteger}, {"uri", Kind::kText}, {"mimeType", Kind::kText}};
constexpr Rules kRoot = {{"scene", Kind::kInteger}};

// An integer as the parser takes one: written without a fraction or an
// exponent (it passes over 24.0).
bool IsInteger(const Json::Value& value) {
  // jsoncpp stores 24.0 and 1e3 as real values, so both fail here although they are whole in
  // value. An integer too large for 64 bits also becomes a real and fails.
  return value.type() == Json::uintValue || value.type() == Json::intValue;
}

bool IsWhole(const Json::Value& value) {
  // A number of 0 or more can be stored as either integer type, so the signed one is accepted too
  // once its sign has been tested.
  return value.type() == Json::uintValue || (value.type() == Json::intValue && value.asInt64() >= 0);
}

bool IsOfKind(const Json::Value& value, const MemberRule& rule) {
  switch (rule.kind) {
    case Kind::kInteger: return IsInteger(value);
    case Kind::kWhole: return IsWhole(value);
    // Booleans are excluded explicitly so that `true` cannot pass as the number 1.
    case Kind::kNumber: return value.isNumeric() && !value.isBool();
    case Kind::kText: return value.isString();
    case Kind::kTruth: return value.isBool();
    case Kind::kObject: return value.isObject();
    case Kind::kIntegerList:
    case Kind::kNumbers: {
      // Only kNumbers has a fixed length; for kIntegerList the count is ignored, and an empty list
      // passes both the test and the loop.
      if (!value.isArray() || (rule.kind == Kind::kNumbers && value.size() != rule.count)) return false;
      for (const Json::Value& element : value) {
        // The `||` belongs to the last branch of the conditional: an integer list needs IsInteger
        // of each element, a number list needs each to be numeric and not a boolean.
        if (rule.kind == Kind::kIntegerList ? !IsInteger(element) : !element.isNumeric() || element.isBool())
          return false;
      }
      return true;
    }
  }
  return false;
}

const char* KindWords(const MemberRule& rule) {
  switch (rule.kind) {
    case Kind::kInteger: return "a whole number";
    case Kind::kWhole: return "a whole number of 0 or more";
    case Kind::kNumber: return "a number";
    case Kind::kText: return "a text";
    case Kind::kTruth: return "true or false";
    case Kind::kObject: return "an object";
    case Kind::kIntegerList: return "a list of whole numbers";
    case Kind::kNumbers: return "a list of numbers";
  }
  return "";
}

// The member `name` of an object (or of a null value); null when missing.
const Json::Value* Member(const Json::Value& object, const char* name) {
  // Tells a missing member from one written as null. The latter is found, matches no kind and is
  // refused. On anything but an object or a null value jsoncpp's find fails, so callers test the
  // type first.
  return object.find(name, name + std::char_traits<char>::length(name));
}

// The value as the file writes it, cut short.
std::string Written(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  const std::string text = Json::writeString(builder, value);
  // Keeps messages short when the offending value is a large object or a long text: at most 40
  // characters and the dots.
  return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

// Each member of `object` that a rule names and is there must be of its
// kind; `where` names the object in the message.
bool CheckMembers(const Json::Value& object, const std::string& where, Rules rules, std::string& error) {
  for (const MemberRule& rule : rules) {
    const Json::Value* member = Member(object, rule.name);
    if (member == nullptr || IsOfKind(*member, rule)) continue;
    // For a two-number translation in the fifth node the message reads "nodes[4] translation is
    // [1,2], not a list of numbers of 3".
    error = where + " " + rule.name + " is " + Written(*member) + ", not " + KindWords(rule);
    if (rule.kind == Kind::kNumbers) error += " of " + std::to_string(rule.count);
    return false;
  }
  return true;
}

// The member `name` of `object` when it is an object (checked by the
// object's own rules); a null value otherwise.
const Json::Value& Child(const Json::Value& object, const char* name) {
  // Static, so the reference handed out for a missing child stays valid after the return. Because
  // Member accepts a null value, calls to Child can be chained without a test after each one.
  static const Json::Value kNone;
  const Json::Value* member = Member(object, name);
  return member != nullptr && member->isObject() ? *member : kNone;
}

bool CheckChild(const Json::Value& object, const char* name, const std::string& where, Rules rules,
                std::string& error) {
  const Json::Value& child = Child(object, name);
  // A null child has nothing to check and counts as passed.
  return child.isNull() || CheckMembers(child, where + " " + name, rules, error);
}

bool CheckAccessor(const Json::Value& accessor, const std::string& where, std::string& error) {
  if (!CheckMembers(accessor, where, kAccessor, error)) return false;
  const Json::Value& sparse = Child(accessor, "sparse");
  if (sparse.isNull()) return true;
  const std::string sparseWhere = where + " sparse";
  // The rules for the sparse object come first; they make sure that indices and values are objects
  // if present, so neither is mistaken for missing by CheckChild.
  return CheckMembers(sparse, sparseWhere, kSparse, error) &&
         CheckChild(sparse, "indices", sparseWhere, kSparsePart, error) &&
         CheckChild(sparse, "values", sparseWhere, kSparsePart, error);
}

bool CheckPrimitive(const Json::Value& primitive, const std::string& where, std::string& error) {
  if (!CheckMembers(primitive, where, kPrimitive, error)) return false;
  const Json::Value& attributes = Child(primitive, "attributes");
  // Attribute names are open-ended, so no table can list them; whatever its name, each value must
  // be an integer. Without attributes the null child has no member names and the loop does not
  // run.
  for (const std::string& name : attributes.getMemberNames()) {
    if (!IsInteger(attributes[name])) {
      error = where + " attribute " + name + " is " + Written(attributes[name]) + ", not an accessor's number";
      return false;
    }
  }
  return true;
}

bool CheckMesh(const Json::Value& mesh, const std::string& where, std::string& error) {
  const Json::Value* primitives = Member(mesh, "primitives");
  // A mesh without primitives passes. The list is walked by hand because no Kind describes a list
  // of objects.
  if (primitives == nullptr) return true;
  if (!primitives->isArray()) {
    error = where + " primitives is " + Written(*primitives) + ", not a list";
    return false;
  }
  for (Json::ArrayIndex i = 0; i < primitives->size(); ++i) {
    const std::string primitiveWhere = where + " primitives[" + std::to_string(i) + "]";
    if (!(*primitives)[i].isObject()) {
      error = primitiveWhere + " is " + Written((*primitives)[i]) + ", not an object";
      return false;
    }
    if (!CheckPrimitive((*primitives)[i], primitiveWhere, error)) return false;
  }
  return true;
}

bool CheckMaterial(const Json::Value& material, const std::string& where, std::string& error) {
  if (!CheckMembers(material, where, kMaterial, error)) return false;
  const Json::Value& pbr = Child(material, "pbrMetallicRoughness");
  if (pbr.isNull()) return true;
  const std::string pbrWhere = where + " pbrMetallicRoughness";
  if (!CheckMembers(pbr, pbrWhere, kMetallicRoughness, error)) return false;
  const Json::Value& texture = Child(pbr, "baseColorTexture");
  if (texture.isNull()) return true;
  const std::string textureWhere = pbrWhere + " baseColorTexture";
  if (!CheckMembers(texture, textureWhere, kTextureInfo, error)) return false;
  // When there are no extensions the inner Child gives the null value, the lookup in it finds
  // nothing, and the check passes.
  return CheckChild(Child(texture, "extensions"), "KHR_texture_transform", textureWhere, kTextureTransform, error);
}

using ItemCheck = bool (*)(const Json::Value& item, const std::string& where, std::string& error);

// Turns a table into a plain function, so that kLists can hold it beside the handwritten checks.
// The table is a template argument by reference, which requires an object of static storage.
template <const Rules& kRules>
bool CheckByRules(const Json::Value& item, const std::string& where, std::string& error) {
  return CheckMembers(item, where, kRules, error);
}

struct ListRule {
  const char* name;
  ItemCheck check;
};

// The order of the rows decides which error is reported when several lists are wrong. Lists
// without a row are not examined.
constexpr ListRule kLists[] = {
    {"accessors", &CheckAccessor},          {"bufferViews", &CheckByRules<kBufferView>},
    {"buffers", &CheckByRules<kBuffer>},    {"meshes", &CheckMesh},
    {"nodes", &CheckByRules<kNode>},        {"scenes", &CheckByRules<kScene>},
    {"materials", &CheckMaterial},          {"textures", &CheckByRules<kTexture>},
    {"images", &CheckByRules<kImage>},
};

bool CheckList(const Json::Value& root, const ListRule& rule, std::string& error) {
  const Json::Value* list = Member(root, rule.name);
  if (list == nullptr) return true;
  if (!list->isArray()) {
    error = std::string(rule.name) + " is " + Written(*list) + ", not a list";
    return false;
  }
  for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
    const std::string where = std::string(rule.name) + "[" + std::to_string(i) + "]";
    // Each item must be an object before its check runs, since the checks look members up in it at
    // once.
    if (!(*list)[i].isObject()) {
      error = where + " is " + Written((*list)[i]) + ", not an object";
      return false;
    }
    if (!rule.check((*list)[i], where, error)) return false;
  }
  return true;
}

// glTF 1.0 names its items by text: the parser's version check refuses
// such a model, and one without a version, in its own words.
bool IsVersionTwo(const Json::Value& root) {
  const Json::Value* version = Member(Child(root, "asset"), "version");
  // Tests only the first character, so "2.0" and "2.1" both count. A missing asset or a version
  // that is not text gives false.
  return version != nullptr && version->isString() && version->asString().rfind("2", 0) == 0;
}

}  // namespace

bool CheckGltfMemberTypes(const Json::Value& root, std::string& error) {
  // True here means "not examined", not "well formed", so a caller that goes on to read the JSON
  // has to test its shapes itself, as GltfFileAccess::Admit does.
  if (!IsVersionTwo(root)) return true;
  if (!CheckMembers(root, "the model's", kRoot, error)) return false;
  for (const ListRule& rule : kLists)
    if (!CheckList(root, rule, error)) return false;
  return true;
}
