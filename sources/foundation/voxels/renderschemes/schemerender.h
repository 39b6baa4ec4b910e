#pragma once
// SchemeRender (RenderSchemes::Render): one way of drawing the volume. A
// vertex and a fragment shader under "shaders/DVR/", on/off options whose
// allowed combinations each have a compiled program (a variant, named by
// its defines text), rules that tie options together, and typed sliders
// whose values become uniforms of the active program.
//
// Value type: copies hold their own options, sliders and active variant;
// the variants' programs are shared (a copy names the same GL programs).
// Every project keeps its own copy of the process-wide render list, so
// changes in one project do not reach another.
//
// Thread: render thread; compiling, Apply and ActivateVariant need the GL
// context current. Nothing is locked.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/renderschemes/renderoption.h"
#include "foundation/voxels/renderschemes/renderslider.h"

namespace Json {
class Value;
}
namespace NQ {
class Shader;
}
class ChannelToggleListener;

class SchemeRender {
 public:
  using Option = RenderOption;
  using Rule = RenderRule;

  struct Variant {
    // The options that are on in this program, by name.
    std::map<std::string, Option> options;
    // "shaders/DVR/" + fragment base name + defines text + ".fs".
    std::string fragmentFile;
    std::shared_ptr<NQ::Shader> shader;
  };

  // Brightness that marks a channel as off, and the off value of the RGBA
  // thresholds (both log-scale exponents).
  static constexpr float kChannelOff = -19.0f;
  static constexpr float kThresholdOff = -4.0f;

  // Everything empty or zero.
  SchemeRender();
  // A render as the scheme file gives it.
  SchemeRender(std::string name, std::string fshader, std::string vshader, std::string defaultDefines);

  std::string GetName() const { return m_name; }
  const std::string& GetFragmentShader() const { return m_fshader; }
  const std::string& GetVertexShader() const { return m_vshader; }
  const std::string& GetDefaultDefines() const { return m_defaultDefines; }
  const std::vector<Option>& GetOptions() const { return m_options; }
  const std::map<std::string, Rule>& GetRules() const { return m_rules; }
  const std::vector<Variant>& GetVariants() const { return m_variants; }
  std::vector<FloatSlider>& GetFloatVect() { return m_floatSliders; }
  std::vector<Vec2Slider>& GetVect2() { return m_vec2Sliders; }
  std::vector<Vec3Slider>& GetVect3() { return m_vec3Sliders; }
  std::vector<Vec4Slider>& GetVect4() { return m_vec4Sliders; }
  const std::vector<FloatSlider>& GetFloatVect() const { return m_floatSliders; }
  const std::vector<Vec2Slider>& GetVect2() const { return m_vec2Sliders; }
  const std::vector<Vec3Slider>& GetVect3() const { return m_vec3Sliders; }
  const std::vector<Vec4Slider>& GetVect4() const { return m_vec4Sliders; }
  int GetActiveVariant() const { return m_activeVariant; }
  // The active variant's program; null while the render has no variants.
  NQ::Shader* GetShader() const;

  // Building from the scheme file.
  void AddOption(Option option) { m_options.push_back(std::move(option)); }
  // A later rule with the same condition replaces both lists.
  void SetRule(Rule rule) { m_rules[rule.condition] = std::move(rule); }

  // The first slider of that kind and name, or null.
  FloatSlider* FindFloatSlider(const std::string& name);
  Vec2Slider* GetVec2Slider(const std::string& name);
  Vec3Slider* GetVec3Slider(const std::string& name);
  Vec4Slider* GetVec4Slider(const std::string& name);
  const FloatSlider* FindFloatSlider(const std::string& name) const;
  const Vec2Slider* GetVec2Slider(const std::string& name) const;
  const Vec3Slider* GetVec3Slider(const std::string& name) const;
  const Vec4Slider* GetVec4Slider(const std::string& name) const;

  bool IsOptionEnabled(const std::string& name) const;
  // The names of the options on in the active variant, ascending.
  std::vector<std::string> GetEnabledOptions() const;
  // The first variant whose options are exactly `names`; -1 when none is.
  int FindVariant(const std::set<std::string>& names) const;
  // Switches to the variant with `name` added or removed. Asking for what
  // is already so does nothing at all. When no variant has the wanted
  // combination and applyRules is set, a rule keyed by `name` first
  // switches off (with rules) the options it deactivates that are on.
  void EnableOption(const std::string& name, bool enable, bool applyRules);
  // Out of range: warned and ignored.
  void SetActiveVariant(int index);
  // Only selects the variant (an index from FindVariant); the sliders'
  // status follows with the next ActivateVariant.
  void SetActiveVariantIndex(int index) {
    if (index >= 0 && index < static_cast<int>(m_variants.size())) m_activeVariant = index;
  }
  // Re-reads which sliders the active program has.
  void ActivateVariant();
  // Makes the active program current and uploads every slider it has.
  void Apply();
  // The same for `program`, a program built from the active variant's
  // code (GetVariantProgramWith) that reads the same sliders.
  void ApplyTo(NQ::Shader& program) const;
  // What every slider gives its uniform (GetValue), component by component
  // in slider-list order: equal lists give equal uniforms.
  std::vector<float> GetSliderUniformValues() const;
  // The active variant's fragment shader built again with the macro
  // `define` added, with the vertex shader `vertexShader` (a name under
  // "shaders/", as the shader manager takes it) or, when empty, the
  // render's own; the shader manager's, compiled on first use. Null while
  // the render has no variants.
  NQ::Shader* GetVariantProgramWith(const std::string& define, const std::string& vertexShader) const;
  // Compiles the variants of the render's options followed by `extra`.
  void Reload(const std::vector<Option>& extra);
  // The variants are not rebuilt.
  void SetOptionsAndRules(std::vector<Option> options, std::map<std::string, Rule> rules);
  void ResetParametersStatus();
  // `type` is the GL type code (NQ::Shader::NQ_TYPE).
  void SetParametersStatusIfName(const std::string& uniform, uint32_t type);

  // Channel controls (channels 0 to 3; others are refused unchanged).
  glm::vec2 GetNativeThreshold(int channel, bool multiChannel) const;
  // (lower per channel, upper per channel), clamped to [0, 1].
  std::pair<glm::vec4, glm::vec4> GetNativeThresholds(int channelCount) const;
  bool IsChannelEnabled(int channel) const;
  // `listener` may be null: nothing is sent or renewed then.
  void ToggleIntensityByChannel(int channel, bool on, ChannelToggleListener* listener);
  // On: the thresholds SaveSliderValue kept, or the sliders' whole range
  // for a channel never saved.
  void ToggleThresholdByChannel(int channel, bool on);
  void SaveSliderValue(int channel);
  void SetSliderValue(int index, float value);
  glm::vec4 GetSliderValues() const { return m_sliderValues; }

  // Uniform name -> stored value, "%.5f" per component joined by blanks.
  std::map<std::string, std::string> ToMap() const;
  // The slider object: uniform name -> stored value text.
  Json::Value Serialize() const;
  // Sliders whose uniform a member names take its value; members that are
  // not strings are warned about and skipped.
  void Deserialize(const Json::Value& sliders);

 private:
  // The brightness slot of a channel: a float slider, or one component of
  // the vec3 "Brightness"; null when the render lacks it.
  float* ChannelBrightness(int channel);

  std::vector<Variant> m_variants;
  int m_activeVariant = 0;
  std::string m_name;
  std::string m_defaultDefines;
  std::vector<Option> m_options;
  std::map<std::string, Rule> m_rules;
  std::string m_fshader;
  std::string m_vshader;
  std::vector<FloatSlider> m_floatSliders;
  std::vector<Vec2Slider> m_vec2Sliders;
  std::vector<Vec3Slider> m_vec3Sliders;
  std::vector<Vec4Slider> m_vec4Sliders;
  glm::vec4 m_sliderValues{0.0f};
  glm::vec4 m_thresholdHighValues{0.0f};
  glm::vec4 m_thresholdLowValues{0.0f};
  // Per channel: SaveSliderValue filled the two threshold stores.
  glm::bvec4 m_thresholdSaved{false};
};
