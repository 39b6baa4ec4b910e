// The two stored forms of a project's rendering state: the JSON settings
// document exchanged with hosts, libraries and peers, and the keys of the
// project's metadata database written per experiment and shader preset.
#include <json/reader.h>
#include <json/value.h>

#include <charconv>
#include <cstring>
#include <set>
#include <stdexcept>

#include "foundation/voxels/renderschemes/palettecatalogue.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/staterecords.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/project.h"

namespace {

// Built-in palette indices are short texts; palette ids are 64 characters.
constexpr size_t kPaletteIdMinLength = 32;
// Index in the old "palette" record that selects the transfer function instead of an entry of
// m_oldPalettes.
constexpr int32_t kLegacyTransferFunction = -2;
const char* const kEnabledOptions = "enabledOptions";

// Options the user switches per session, never restored from a project.
bool IsSessionOption(const std::string& name) { return name == "ROI" || name == "CUT_PLANE"; }

// Cuts at every single blank and keeps empty pieces: "a b " gives "a", "b" and "", and an empty
// text gives one empty token, so the result has at least one element.
std::vector<std::string> SplitAtBlanks(const std::string& text) {
  std::vector<std::string> tokens;
  size_t start = 0;
  for (size_t blank = text.find(' '); blank != std::string::npos; blank = text.find(' ', start)) {
    tokens.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  tokens.push_back(text.substr(start));
  return tokens;
}

// The keys of one experiment and preset.
class SettingsKeys {
 public:
  // A preset below 1 gets no suffix, so zero and negative presets share the same keys. The
  // experiment is read once, here; keys made later stay with it even if the database moves to
  // another one.
  SettingsKeys(const ProjectIO::DBAccessor& database, int preset)
      : m_experiment(database.GetCurrentExperiment()), m_preset(preset >= 1 ? std::to_string(preset) : "") {}
  // Experiment "E" and preset 2 give "E::paletteHash2"; preset 0 gives "E::paletteHash".
  std::string Key(const std::string& text) const { return m_experiment + "::" + text + m_preset; }
  // The preset follows "renders" here, as in "E::renders2::MIP::". The closing "::" keeps a search
  // for render "A" from also finding the keys of render "AB".
  std::string RenderPrefix(const std::string& render) const {
    return m_experiment + "::renders" + m_preset + "::" + render + "::";
  }

 private:
  std::string m_experiment;
  std::string m_preset;
};

template <typename T, typename WriteList>
std::string EncodeList(const std::vector<T>& list, WriteList write) {
  NQ::FileHandle handle(new NQ::MemoryFileAppenable());
  NQSerialisation::SerialiseWith(handle, list, write);
  // Built with an explicit size because the encoded bytes may contain zeros, and copied while the
  // handle is still alive.
  return std::string(handle.GetPointerConst(), handle.GetSize());
}

// A damaged record reads as an empty list, with a log line, so that the
// rest of the settings still load.
template <typename T, typename ReadList>
std::vector<T> DecodeList(const ProjectIO::DBAccessor& database, const std::string& key, ReadList read) {
  std::vector<T> list;
  std::string bytes;
  if (!database.Get(key, bytes)) return list;
  try {
    NQSerialisation::DeserialiseWith(NQ::FileHandle(new NQ::MemoryFileNoCopy(bytes.data(), bytes.size())), list, read);
  } catch (const std::runtime_error& error) {
    Log(1, "Shader setting %s is damaged (%s); read as empty", key.c_str(), error.what());
    // The reader may have appended entries before it threw; part of a list must not pass for a
    // whole one.
    list.clear();
  }
  return list;
}

std::string ReadString(const ProjectIO::DBAccessor& database, const std::string& key) {
  try {
    return database.GetString(key, "");
  } catch (const std::runtime_error& error) {
    Log(1, "Shader setting %s is damaged (%s); ignored", key.c_str(), error.what());
    return "";
  }
}

bool ParseFloat(const std::string& token, float& value) {
  try {
    size_t used = 0;
    value = std::stof(token, &used);
    return true;
  } catch (const std::logic_error&) {
    // std::stof throws invalid_argument when it finds no number, as for an empty token, and
    // out_of_range when the number does not fit. Both are logic_errors, and value keeps what it
    // held.
    return false;
  }
}

template <typename Slider>
void AssignTokens(std::vector<Slider>& sliders, const std::string& uniform, const float* values) {
  // Sliders that share a uniform all take the value. The array must hold at least as many numbers
  // as the slider has components.
  for (Slider& slider : sliders) {
    if (slider.uniform != uniform) continue;
    // A float has no length() or operator[], so the vector branch must be discarded at compile
    // time for it.
    if constexpr (std::is_same_v<decltype(slider.value), float>) {
      slider.value = values[0];
    } else {
      for (int i = 0; i < slider.value.length(); ++i) slider.value[i] = values[i];
    }
  }
}

// One stored slider value: 1 to 4 numbers select the slider kind.
void LoadSliderValue(SchemeRender& render, const std::string& uniform, const std::string& text) {
  // The token count picks the list: "0.2 0.8" goes to the vec2 sliders. If the uniform belongs to
  // a slider of another kind, no slider changes.
  const std::vector<std::string> tokens = SplitAtBlanks(text);
  if (tokens.empty() || tokens.size() > 4) return;
  float values[4] = {};
  for (size_t i = 0; i < tokens.size(); ++i) {
    // Every token is parsed before one is assigned, so a value such as "0.2 x" leaves the slider
    // as it was rather than half set.
    if (!ParseFloat(tokens[i], values[i])) {
      Log(1, "Slider value \"%s\" of %s in render %s is not a number; skipped", text.c_str(), uniform.c_str(),
          render.GetName().c_str());
      return;
    }
  }
  switch (tokens.size()) {
    case 1: AssignTokens(render.GetFloatVect(), uniform, values); break;
    case 2: AssignTokens(render.GetVect2(), uniform, values); break;
    case 3: AssignTokens(render.GetVect3(), uniform, values); break;
    default: AssignTokens(render.GetVect4(), uniform, values); break;
  }
}

void LoadEnabledOptions(SchemeRender& render, const std::string& text) {
  // Clears first, because EnableOption changes the set of the active variant by one name at a
  // time: {} to {A} to {A, B}. A step without a variant of exactly that set keeps the active one.
  // Rules are off, so the names count as stored.
  for (const RenderOption& option : render.GetOptions()) render.EnableOption(option.name, false, false);
  for (const std::string& token : SplitAtBlanks(text))
    if (!IsSessionOption(token)) render.EnableOption(token, true, false);
}

// Each name is followed by a blank, as in "A B ". LoadEnabledOptions splits at blanks, so an
// option name must not contain one.
std::string StoredOptions(const SchemeRender& render) {
  std::string text;
  for (const std::string& name : render.GetEnabledOptions())
    if (!IsSessionOption(name)) text += name + " ";
  return text;
}

// The document, or the document a JSON string holds; null after a warning.
Json::Value DocumentOf(const Json::Value& value) {
  if (!value.isString()) return value;
  Json::Value document;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::string errors;
  const std::string text = value.asString();
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors)) {
    Log(1, "Shader settings are not JSON (%s); ignored", errors.c_str());
    return Json::Value();
  }
  return document;
}

// A sorted set, because FindVariant compares it in order with a variant's options. A missing array
// is null, iterates over nothing and gives the empty set.
std::set<std::string> StringsOf(const Json::Value& array) {
  std::set<std::string> names;
  for (const Json::Value& item : array)
    if (item.isString()) names.insert(item.asString());
  return names;
}

}  // namespace

Json::Value RenderSchemes::Serialize() const {
  Json::Value document(Json::objectValue);
  const bool hasCurrent = m_currentRenderID >= 0 && m_currentRenderID < GetRenderCount();
  document["ActiveRenderer"] = hasCurrent ? m_renders[m_currentRenderID].GetName() : std::string();
  Json::Value& renders = document["Renders"] = Json::Value(Json::objectValue);
  for (const Render& render : m_renders) {
    Json::Value entry(Json::objectValue);
    Json::Value& options = entry["EnabledOptions"] = Json::Value(Json::arrayValue);
    // Unlike StoredOptions, this keeps ROI and CUT_PLANE, so the document carries the session
    // options too.
    for (const std::string& name : render.GetEnabledOptions()) options.append(name);
    entry["Sliders"] = render.Serialize();
    renders[render.GetName()] = entry;
  }
  document["Palette"] = m_currentPaletteID;
  return document;
}

void RenderSchemes::Deserialize(const Json::Value& value) {
  const Json::Value document = DocumentOf(value);
  if (!document.isObject()) {
    if (!document.isNull()) Log(1, "Shader settings are not a JSON object; ignored");
    return;
  }
  // On a const document operator[] gives null for a missing member instead of adding it, so a
  // missing palette leaves the current one in place.
  const Json::Value& palette = document["Palette"];
  if (!palette.isNull() && !palette.isString()) Log(1, "Shader settings: \"Palette\" is not a string; ignored");
  if (palette.isString()) {
    std::string id = palette.asString();
    if (id == k_transferFunctionPaletteID) {
      m_currentPaletteID = id;
      m_transferFunction.Apply();
    } else if (!id.empty()) {
      m_currentPaletteID = id;
      if (id.size() < kPaletteIdMinLength) {
        int index = 0;
        // "12" is looked up as old palette 12 and replaced by its id; the test of end refuses
        // "12abc". When no number is read, index is still 0 and found may point at entry 0, so the
        // error is tested before found is used.
        const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), index);
        const auto found = m_oldPalettes.find(index);
        if (error != std::errc() || end != id.data() + id.size()) {
          Log(1, "Shader settings: palette \"%s\" is neither an id nor a number; kept as given", id.c_str());
        } else if (found != m_oldPalettes.end()) {
          m_currentPaletteID = found->second;
        }
      }
      SelectPaletteWithPixels(m_currentPaletteID);
    }
  }

  const Json::Value& renders = document["Renders"];
  if (renders.isObject()) {
    for (const std::string& name : renders.getMemberNames()) {
      const Json::Value& entry = renders[name];
      if (!entry.isObject()) continue;
      for (Render& render : m_renders) {
        if (render.GetName() != name) continue;
        if (!entry["Sliders"].isNull()) render.Deserialize(entry["Sliders"]);
        // The names must match a variant exactly, otherwise the render keeps its active variant.
        // An entry without "EnabledOptions" asks for the variant with no options.
        const int variant = render.FindVariant(StringsOf(entry["EnabledOptions"]));
        if (variant >= 0) render.SetActiveVariantIndex(variant);
      }
    }
  }

  const Json::Value& active = document["ActiveRenderer"];
  // Stays 0 when the name is missing or unknown, so the first render is activated. Of renders with
  // equal names the first is taken.
  int index = 0;
  for (int i = 0; active.isString() && i < GetRenderCount(); ++i) {
    if (m_renders[i].GetName() == active.asString()) {
      index = i;
      break;
    }
  }
  ActivateRender(index, false);
}

void RenderSchemes::SaveShaderSettings(ProjectIO::Project& project, int preset) {
  ProjectIO::DBAccessor database = project.GetDBAccessor();
  SaveShaderSettings(database, preset);
}

void RenderSchemes::LoadShaderSettings(ProjectIO::Project& project, int preset) {
  ProjectIO::DBAccessor database = project.GetDBAccessor();
  LoadShaderSettings(database, preset);
}

void RenderSchemes::SaveShaderSettings(ProjectIO::DBAccessor& database, int preset) {
  const SettingsKeys keys(database, preset);
  const Render* current = GetCurrentRender();
  database.PutRecord(keys.Key("activeRenderer"), current != nullptr ? current->GetName() : std::string());
  database.PutRecord(keys.Key("paletteHash"), m_currentPaletteID);
  database.Put(keys.Key("transferFunctionColors"),
               EncodeList(m_transferFunction.GetColorPoints(), NQSerialisation::WriteTransferFunctionColors));
  database.Put(keys.Key("transferFunctionOpacity"),
               EncodeList(m_transferFunction.GetOpacityPoints(), NQSerialisation::WriteTransferFunctionOpacity));
  for (const Render& render : m_renders) {
    const std::string prefix = keys.RenderPrefix(render.GetName());
    database.PutRecord(prefix + kEnabledOptions, StoredOptions(render));
    // Slider records share their prefix with the enabledOptions record, so no uniform may carry
    // that name.
    for (const auto& [uniform, value] : render.ToMap()) database.PutRecord(prefix + uniform, value);
  }
}

void RenderSchemes::LoadShaderSettings(ProjectIO::DBAccessor& database, int preset) {
  const SettingsKeys keys(database, preset);
  std::string legacy;
  // The old record holds the raw bytes of an int32_t, and the size check keeps memcpy inside it.
  // It is applied first so that a stored "paletteHash" takes precedence.
  if (database.Get(keys.Key("palette"), legacy) && legacy.size() >= sizeof(int32_t)) {
    int32_t index = 0;
    std::memcpy(&index, legacy.data(), sizeof index);
    ApplyLegacyPalette(index);
  }
  const std::string hash = ReadString(database, keys.Key("paletteHash"));
  if (hash == k_transferFunctionPaletteID) {
    m_currentPaletteID = hash;
  } else if (!hash.empty()) {
    SelectPaletteWithPixels(hash);
  }

  // Replaced as a whole: when neither record exists, two empty lists take the place of the
  // previous points.
  m_transferFunction = TransferFunction(
      DecodeList<TransferFunction::ColorPoint>(database, keys.Key("transferFunctionColors"),
                                               NQSerialisation::ReadTransferFunctionColors),
      DecodeList<TransferFunction::OpacityPoint>(database, keys.Key("transferFunctionOpacity"),
                                                 NQSerialisation::ReadTransferFunctionOpacity));

  for (Render& render : m_renders) LoadRenderKeys(database, keys.RenderPrefix(render.GetName()), render);

  const std::string active = ReadString(database, keys.Key("activeRenderer"));
  bool matched = false;
  for (int i = 0; i < GetRenderCount(); ++i) {
    if (m_renders[i].GetName() != active) continue;
    ActivateRender(i, true);
    matched = true;
  }
  // A missing or unknown name falls back to the first render.
  if (!matched) ActivateRender(0, true);
}

// Apart from the transfer function's index, a negative index or one without an entry leaves the
// palette as it is.
void RenderSchemes::ApplyLegacyPalette(int index) {
  if (index == kLegacyTransferFunction) {
    m_currentPaletteID = k_transferFunctionPaletteID;
    return;
  }
  const auto found = m_oldPalettes.find(index);
  if (index >= 0 && found != m_oldPalettes.end()) SelectPaletteWithPixels(found->second);
}

void RenderSchemes::LoadRenderKeys(ProjectIO::DBAccessor& database, const std::string& prefix, Render& render) {
  std::vector<std::pair<std::string, std::string>> records;
  try {
    // The records are fetched before one is applied, so a failure here leaves the render untouched
    // rather than partly loaded.
    database.GetRecordsWithPrefix(prefix, records);
  } catch (const std::runtime_error& error) {
    Log(1, "Shader settings of render %s are damaged (%s); skipped", render.GetName().c_str(), error.what());
    return;
  }
  for (const auto& [key, value] : records) {
    // Takes the text after the last colon: "E::renders::MIP::uWindow" gives "uWindow". Options and
    // sliders may come in either order, because slider values belong to the render and not to a
    // variant.
    const std::string item = key.substr(key.rfind(':') + 1);
    if (item == kEnabledOptions) {
      LoadEnabledOptions(render, value);
    } else {
      LoadSliderValue(render, item, value);
    }
  }
}
