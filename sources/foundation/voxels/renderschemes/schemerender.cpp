/*
 * Keeps a render's sliders and its shader variants, one program per combination of options. Reload
 * builds the variants, m_activeVariant selects one, and ActivateVariant then marks the sliders
 * whose uniforms that program has; ApplyTo uploads their effective values. The enabled options are
 * not stored apart: they are the options of the active variant. Slider values belong to the render
 * and survive a change of variant. They are written out as text under their uniform names, and
 * Deserialize assigns such text back.
 */
#include "foundation/voxels/renderschemes/schemerender.h"

#include <epoxy/gl.h>
#include <json/value.h>

#include <algorithm>
#include <cstdio>
#include <locale>
#include <set>
#include <sstream>

#include <glm/gtc/type_ptr.hpp>

#include "foundation/voxels/renderschemes/variantenumeration.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqbase/nqparameterreader.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"

namespace {

// The shader manager's root, under which kShaderFolder lies.
const char* const kShaderRoot = "shaders/";
// Must begin with kShaderRoot, because GetVariantProgramWith cuts that many characters off paths
// built from it.
const char* const kShaderFolder = "shaders/DVR/";

// The first slider of that name wins. The pointer leads into the vector, so adding sliders may
// invalidate it.
template <typename Slider>
Slider* FindByName(std::vector<Slider>& sliders, const std::string& name) {
  const auto found = std::find_if(sliders.begin(), sliders.end(), [&](const Slider& s) { return s.name == name; });
  return found == sliders.end() ? nullptr : &*found;
}

// The cast only reaches the overload above, which does not modify the list; the result is const
// again.
template <typename Slider>
const Slider* FindByName(const std::vector<Slider>& sliders, const std::string& name) {
  return FindByName(const_cast<std::vector<Slider>&>(sliders), name);
}

template <typename Slider>
void SetStatusIfUniform(std::vector<Slider>& sliders, const std::string& uniform) {
  for (Slider& slider : sliders)
    if (slider.uniform == uniform) slider.status = true;
}

template <typename Slider>
void ClearStatus(std::vector<Slider>& sliders) {
  for (Slider& slider : sliders) slider.status = false;
}

// Components of a value, for formatting and uploading alike.
int ComponentCount(float) { return 1; }
template <glm::length_t L>
int ComponentCount(const glm::vec<L, float>&) { return L; }
// Returns the address of the argument, so the value must outlive the pointer; a temporary would
// leave it dangling.
const float* Components(const float& value) { return &value; }
template <glm::length_t L>
const float* Components(const glm::vec<L, float>& value) { return glm::value_ptr(value); }

// "%.5f" per component, joined by single blanks.
template <typename T>
std::string FormatFixed(const T& value) {
  std::string text;
  for (int i = 0; i < ComponentCount(value); ++i) {
    // The largest float has 39 digits before the point; with sign, point and five decimals that
    // makes 46 characters, so the buffer holds every float.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.5f", static_cast<double>(Components(value)[i]));
    if (i > 0) text += ' ';
    text += buffer;
  }
  return text;
}

// As a default-formatted stream writes them (six significant digits),
// joined by single blanks; independent of the global locale.
template <typename T>
std::string FormatShort(const T& value) {
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  for (int i = 0; i < ComponentCount(value); ++i) {
    if (i > 0) stream << ' ';
    stream << Components(value)[i];
  }
  return stream.str();
}

template <typename Slider>
void MapSliders(const std::vector<Slider>& sliders, std::map<std::string, std::string>& map) {
  // Writes the stored value, not GetValue: a log-scale slider saves its exponent, which can be
  // assigned back unchanged. If two sliders share a uniform, the later one is kept.
  for (const Slider& slider : sliders) map[slider.uniform] = FormatFixed(slider.value);
}

template <typename Slider>
void WriteSliders(const std::vector<Slider>& sliders, Json::Value& object) {
  for (const Slider& slider : sliders) object[slider.uniform] = FormatShort(slider.value);
}

uint32_t UniformType(float) { return NQ::Shader::NQ_FLOAT; }
uint32_t UniformType(const glm::vec2&) { return NQ::Shader::NQ_FLOAT_VEC2; }
uint32_t UniformType(const glm::vec3&) { return NQ::Shader::NQ_FLOAT_VEC3; }
uint32_t UniformType(const glm::vec4&) { return NQ::Shader::NQ_FLOAT_VEC4; }

void Upload(int location, const float& value) { glUniform1fv(location, 1, &value); }
void Upload(int location, const glm::vec2& value) { glUniform2fv(location, 1, glm::value_ptr(value)); }
void Upload(int location, const glm::vec3& value) { glUniform3fv(location, 1, glm::value_ptr(value)); }
void Upload(int location, const glm::vec4& value) { glUniform4fv(location, 1, glm::value_ptr(value)); }

// A uniform of another type than the slider's is left alone: GL refuses
// the upload with an error that would surface in whatever checks next.
template <typename Slider>
void UploadSliders(const std::vector<Slider>& sliders, const NQ::Shader& shader) {
  for (const Slider& slider : sliders) {
    const NQ::UniformInfo uniform = shader.GetUniformLocation(slider.uniform);
    // Location -1 means that the program has no such uniform. The stored value serves here only to
    // pick the type; what goes to the shader is GetValue.
    if (uniform.location != -1 && uniform.type == UniformType(slider.value)) Upload(uniform.location, slider.GetValue());
  }
}

template <typename Slider>
void AppendUniformValues(const std::vector<Slider>& sliders, std::vector<float>& values) {
  for (const Slider& slider : sliders) {
    // Held in a local because both iterators below must point into the same object that is still
    // alive.
    const auto value = slider.GetValue();
    values.insert(values.end(), Components(value), Components(value) + ComponentCount(value));
  }
}

// Assigns the value as it is; the slider's min and max are not applied.
template <typename Slider, typename T>
void AssignByUniform(std::vector<Slider>& sliders, const std::string& uniform, const T& value) {
  for (Slider& slider : sliders)
    if (slider.uniform == uniform) slider.value = value;
}

}  // namespace

SchemeRender::SchemeRender() = default;

SchemeRender::SchemeRender(std::string name, std::string fshader, std::string vshader, std::string defaultDefines)
    : m_name(std::move(name)),
      m_defaultDefines(std::move(defaultDefines)),
      m_fshader(std::move(fshader)),
      m_vshader(std::move(vshader)) {}

// Null when no variant is active. The variant owns the program and Reload drops the variants, so
// the pointer must not be kept across a reload.
NQ::Shader* SchemeRender::GetShader() const {
  if (m_activeVariant < 0 || m_activeVariant >= static_cast<int>(m_variants.size())) return nullptr;
  return m_variants[m_activeVariant].shader.get();
}

FloatSlider* SchemeRender::FindFloatSlider(const std::string& name) { return FindByName(m_floatSliders, name); }
Vec2Slider* SchemeRender::GetVec2Slider(const std::string& name) { return FindByName(m_vec2Sliders, name); }
Vec3Slider* SchemeRender::GetVec3Slider(const std::string& name) { return FindByName(m_vec3Sliders, name); }
Vec4Slider* SchemeRender::GetVec4Slider(const std::string& name) { return FindByName(m_vec4Sliders, name); }
const FloatSlider* SchemeRender::FindFloatSlider(const std::string& name) const {
  return FindByName(m_floatSliders, name);
}
const Vec2Slider* SchemeRender::GetVec2Slider(const std::string& name) const { return FindByName(m_vec2Sliders, name); }
const Vec3Slider* SchemeRender::GetVec3Slider(const std::string& name) const { return FindByName(m_vec3Sliders, name); }
const Vec4Slider* SchemeRender::GetVec4Slider(const std::string& name) const { return FindByName(m_vec4Sliders, name); }

bool SchemeRender::IsOptionEnabled(const std::string& name) const {
  const std::vector<std::string> enabled = GetEnabledOptions();
  return std::find(enabled.begin(), enabled.end(), name) != enabled.end();
}

std::vector<std::string> SchemeRender::GetEnabledOptions() const {
  std::vector<std::string> names;
  if (m_activeVariant < 0 || m_activeVariant >= static_cast<int>(m_variants.size())) return names;
  for (const auto& entry : m_variants[m_activeVariant].options) names.push_back(entry.first);
  return names;
}

// Needs the exact set: {A} does not match a variant with {A, B}. Comparing in step relies on both
// sides being sorted by name, and the size test keeps std::equal from running past the end of
// names. Returns -1 without a match.
int SchemeRender::FindVariant(const std::set<std::string>& names) const {
  for (size_t i = 0; i < m_variants.size(); ++i) {
    const auto& options = m_variants[i].options;
    const bool same = options.size() == names.size() &&
                      std::equal(options.begin(), options.end(), names.begin(),
                                 [](const auto& entry, const std::string& n) { return entry.first == n; });
    if (same) return static_cast<int>(i);
  }
  return -1;
}

void SchemeRender::EnableOption(const std::string& name, bool enable, bool applyRules) {
  const std::vector<std::string> enabled = GetEnabledOptions();
  std::set<std::string> wanted(enabled.begin(), enabled.end());
  // Nothing to do when the option already has the wanted state; no variant is looked up and no
  // slider status is refreshed.
  if ((wanted.count(name) != 0) == enable) return;
  if (enable) {
    wanted.insert(name);
  } else {
    wanted.erase(name);
  }

  // The active variant moves only if one exists for the whole new set; otherwise the previous one
  // stays in place.
  const int match = FindVariant(wanted);
  const bool matched = match >= 0;
  if (matched) m_activeVariant = match;

  const auto rule = m_rules.find(name);
  // Rules step in when the wanted set has no variant. With B enabled and a rule on A that
  // deactivates B, {A, B} has none; B is switched off first, and the second request for A then
  // finds {A}.
  if (applyRules && !matched && rule != m_rules.end()) {
    for (const std::string& off : rule->second.deactivated) {
      // Options passed to Reload as extra are not in m_options, so a rule does not switch them
      // off.
      const bool isOwnOption = std::any_of(m_options.begin(), m_options.end(),
                                           [&](const Option& option) { return option.name == off; });
      if (isOwnOption && wanted.count(off) != 0) EnableOption(off, false, true);
    }
    // Rules are off for the retry, so it cannot enter this branch again and the recursion ends.
    EnableOption(name, true, false);
    return;
  }
  ActivateVariant();
}

void SchemeRender::SetActiveVariant(int index) {
  const int count = static_cast<int>(m_variants.size());
  if (index < 0 || index >= count) {
    LOG_WARNING("Attempt to set active variant to %d ignored; only %d variants exist for current shader.", index,
                count);
    return;
  }
  m_activeVariant = index;
  ActivateVariant();
}

void SchemeRender::ActivateVariant() {
  // Cleared before the program is looked up, so that without a program no slider stays marked from
  // the previous variant.
  ResetParametersStatus();
  NQ::Shader* shader = GetShader();
  if (shader == nullptr) return;
  // Rewinds the enumeration; without this NextUniform would not be sure to start at the first
  // uniform.
  shader->FirstUniform();
  std::string name;
  while (const NQ::UniformInfo* uniform = shader->NextUniform(name)) {
    if (uniform->location != -1) SetParametersStatusIfName(name, uniform->type);
  }
}

void SchemeRender::Apply() {
  if (NQ::Shader* shader = GetShader()) ApplyTo(*shader);
}

void SchemeRender::ApplyTo(NQ::Shader& program) const {
  // Must come first, because the glUniform calls write to the program in use.
  program.Use();
  UploadSliders(m_floatSliders, program);
  UploadSliders(m_vec2Sliders, program);
  UploadSliders(m_vec3Sliders, program);
  UploadSliders(m_vec4Sliders, program);
}

// A flat list without names: all floats, then vec2, vec3 and vec4 sliders. One float and one vec2
// slider give three numbers. Two results are comparable only if they come from the same set of
// sliders.
std::vector<float> SchemeRender::GetSliderUniformValues() const {
  std::vector<float> values;
  AppendUniformValues(m_floatSliders, values);
  AppendUniformValues(m_vec2Sliders, values);
  AppendUniformValues(m_vec3Sliders, values);
  AppendUniformValues(m_vec4Sliders, values);
  return values;
}

// Pairs the active variant's fragment shader with an extra define and, if given, another vertex
// shader. Paths are passed relative to the shader root: for a vertex shader named "volume",
// "shaders/DVR/volume.vs" becomes "DVR/volume.vs". Null when no variant is active.
NQ::Shader* SchemeRender::GetVariantProgramWith(const std::string& define, const std::string& vertexShader) const {
  if (m_activeVariant < 0 || m_activeVariant >= static_cast<int>(m_variants.size())) return nullptr;
  const std::string& fragmentFile = m_variants[static_cast<size_t>(m_activeVariant)].fragmentFile;
  const size_t rootLength = std::string(kShaderRoot).size();
  const std::string vertex = vertexShader.empty() ? std::string(kShaderFolder).substr(rootLength) + m_vshader + ".vs"
                                                  : vertexShader;
  return NQ::ShaderManager::GetInstance().GetShader(define, fragmentFile.substr(rootLength), vertex, "");
}

void SchemeRender::Reload(const std::vector<Option>& extra) {
  // Neither m_activeVariant nor the slider status changes here. The index goes on to select by
  // position in the new list, and the status describes the old program until ActivateVariant runs.
  m_variants.clear();
  Log(0, "Compiling %s %s", m_vshader.c_str(), m_fshader.c_str());
  std::vector<Option> candidates = m_options;
  candidates.insert(candidates.end(), extra.begin(), extra.end());
  const std::string vertexFile = kShaderFolder + m_vshader + ".vs";
  for (const VariantLeaf& leaf : EnumerateVariants(m_defaultDefines, candidates, m_rules)) {
    Log(0, "Variant %s", leaf.defines.c_str());
    Variant variant;
    // The defines of a combination are part of the file name: "volume" with "_A" opens
    // "shaders/DVR/volume_A.fs". Each combination therefore needs its own fragment file.
    variant.fragmentFile = kShaderFolder + m_fshader + leaf.defines + ".fs";
    for (const Option& option : leaf.chosen) variant.options[option.name] = option;
    variant.shader = std::make_shared<NQ::Shader>();
    variant.shader->Compile("", m_name, NQ::FileSystem::OpenFile(vertexFile),
                            NQ::FileSystem::OpenFile(variant.fragmentFile), NQ::FileHandle());
    m_variants.push_back(std::move(variant));
  }
}

// New options reach the variants at the next Reload, while EnableOption uses the new rules at
// once.
void SchemeRender::SetOptionsAndRules(std::vector<Option> options, std::map<std::string, Rule> rules) {
  m_options = std::move(options);
  m_rules = std::move(rules);
}

void SchemeRender::ResetParametersStatus() {
  ClearStatus(m_floatSliders);
  ClearStatus(m_vec2Sliders);
  ClearStatus(m_vec3Sliders);
  ClearStatus(m_vec4Sliders);
}

// Name and type must both agree, the same condition under which UploadSliders sends a value.
// Uniforms of other types, such as samplers, mark nothing.
void SchemeRender::SetParametersStatusIfName(const std::string& uniform, uint32_t type) {
  switch (type) {
    case NQ::Shader::NQ_FLOAT: SetStatusIfUniform(m_floatSliders, uniform); break;
    case NQ::Shader::NQ_FLOAT_VEC2: SetStatusIfUniform(m_vec2Sliders, uniform); break;
    case NQ::Shader::NQ_FLOAT_VEC3: SetStatusIfUniform(m_vec3Sliders, uniform); break;
    case NQ::Shader::NQ_FLOAT_VEC4: SetStatusIfUniform(m_vec4Sliders, uniform); break;
    default: break;
  }
}

std::map<std::string, std::string> SchemeRender::ToMap() const {
  std::map<std::string, std::string> map;
  MapSliders(m_floatSliders, map);
  MapSliders(m_vec2Sliders, map);
  MapSliders(m_vec3Sliders, map);
  MapSliders(m_vec4Sliders, map);
  return map;
}

Json::Value SchemeRender::Serialize() const {
  Json::Value object(Json::objectValue);
  WriteSliders(m_floatSliders, object);
  WriteSliders(m_vec2Sliders, object);
  WriteSliders(m_vec3Sliders, object);
  WriteSliders(m_vec4Sliders, object);
  return object;
}

void SchemeRender::Deserialize(const Json::Value& sliders) {
  if (!sliders.isObject()) {
    Log(1, "Slider settings of render %s are not a JSON object; ignored", m_name.c_str());
    return;
  }
  for (const std::string& uniform : sliders.getMemberNames()) {
    const Json::Value& member = sliders[uniform];
    if (!member.isString()) {
      Log(1, "Slider value %s of render %s is not a JSON string; ignored", uniform.c_str(), m_name.c_str());
      continue;
    }
    const NQ::ParameterReader reader(member.asString());
    // The number of values picks the list, so "0.2 0.8" reaches only vec2 sliders. Uniforms this
    // render does not have, and counts outside 1 to 4, change nothing.
    switch (reader.CountValues()) {
      case 1: { float v; reader.ParseFloat(v); AssignByUniform(m_floatSliders, uniform, v); break; }
      case 2: { glm::vec2 v; reader.ParseVec2(v); AssignByUniform(m_vec2Sliders, uniform, v); break; }
      case 3: { glm::vec3 v; reader.ParseVec3(v); AssignByUniform(m_vec3Sliders, uniform, v); break; }
      case 4: { glm::vec4 v; reader.ParseVec4(v); AssignByUniform(m_vec4Sliders, uniform, v); break; }
      default: break;
    }
  }
}
