/*
 * Keeps one JSON document of named presets in memory and moves it between disk and the editor.
 * ReadUserDocument fills the document and sets m_userFileUnreadable, which Save obeys, so it has
 * to run before Save for the state of the file on disk to count. Name and page queries work on the
 * copy in memory, as does Read unless it is asked for the defaults, which it loads from the
 * resource each time. Save changes the document first, then writes all of it out. ParsePreset and
 * PresetOf are the two directions between JSON and a function's points.
 */
#include "menustates/transferfunctionpresets.h"

#include <algorithm>
#include <exception>
#include <sstream>

#include <json/json.h>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"

namespace {

// Lies in the same folder as the user file, so Save can put it in place by a rename.
constexpr const char* kPresetTemporaryFile = "transferFunctionPresets.json.tmp";

// The whole file, or "" when it cannot be opened or read.
std::string ReadPresetFile(const char* name, NQ::Location::Type location) {
  if (!NQ::FileSystem::IsFile(name, location)) return {};
  try {
    NQ::FileHandle file = NQ::FileSystem::OpenFile(name, NQ::IFile::FILE_READ, location);
    if (!file.Valid()) return {};
    std::string bytes(file.GetSize(), '\0');
    // An empty file skips the read and gives "", the same result as a missing one.
    if (!bytes.empty() && !file.Read(bytes.data(), bytes.size())) return {};
    return bytes;
  } catch (const std::exception& error) {
    LOG_ERROR("Could not read %s: %s", name, error.what());
    return {};
  }
}

// What the parser makes of `text`, comments kept; a failed parse leaves
// what it had read, and `parsed` false.
Json::Value ParsePresetDocument(const std::string& text, bool* parsed = nullptr) {
  Json::Value document;
  Json::Reader reader;
  const bool ok = reader.parse(text, document, true);
  if (parsed != nullptr) *parsed = ok;
  return document;
}

// A missing member arrives as a null value, whose text is empty; stof throws on that, so an anchor
// without "step" fails the whole preset.
float PresetNumber(const Json::Value& value) { return std::stof(value.asString()); }

// Throws std::exception (Json::Exception, std::invalid_argument,
// std::out_of_range) for a value that is not a number.
TransferFunctionPresets::Preset ParsePreset(const Json::Value& preset) {
  TransferFunctionPresets::Preset parsed;
  // A missing list is null and has nothing to iterate, so it gives no points instead of an error.
  for (const Json::Value& anchor : preset["colors"]) {
    const Json::Value& color = anchor["color"];
    parsed.colors.emplace_back(PresetNumber(anchor["step"]),
                               glm::vec3(PresetNumber(color[0]), PresetNumber(color[1]), PresetNumber(color[2])));
  }
  for (const Json::Value& anchor : preset["opacity"]) {
    parsed.opacities.emplace_back(PresetNumber(anchor["step"]), PresetNumber(anchor["value"]));
  }
  return parsed;
}

Json::Value PresetOf(const TransferFunction& function) {
  Json::Value preset(Json::objectValue);
  // Both lists are created up front, so a function without points is written with empty arrays.
  preset["colors"] = Json::Value(Json::arrayValue);
  preset["opacity"] = Json::Value(Json::arrayValue);
  for (const auto& [step, color] : function.GetColorPoints()) {
    Json::Value anchor(Json::objectValue);
    anchor["step"] = step;
    // The first append turns the null "color" member into an array.
    for (int i = 0; i < 3; ++i) anchor["color"].append(color[i]);
    preset["colors"].append(anchor);
  }
  for (const auto& [step, value] : function.GetOpacityPoints()) {
    Json::Value anchor(Json::objectValue);
    anchor["step"] = step;
    anchor["value"] = value;
    preset["opacity"].append(anchor);
  }
  return preset;
}

}  // namespace

TransferFunctionPresets::TransferFunctionPresets() : m_document(std::make_unique<Json::Value>()) {}

// Defined here because the header only forward-declares Json::Value, and unique_ptr needs the
// complete type to delete it.
TransferFunctionPresets::~TransferFunctionPresets() = default;

void TransferFunctionPresets::ReadUserDocument() {
  // Copies only when no user file exists, so saved presets are not overwritten by the defaults. A
  // failed copy is logged and the document then comes from empty text.
  if (!NQ::FileSystem::IsFile(kUserFile, NQ::Location::ProgramData)) {
    try {
      NQ::FileSystem::Copy(kDefaultsFile, NQ::Location::Resources, kUserFile, NQ::Location::ProgramData);
    } catch (const std::exception& error) {
      LOG_ERROR("Could not copy %s to %s: %s", kDefaultsFile, kUserFile, error.what());
    }
  }
  const std::string text = ReadPresetFile(kUserFile, NQ::Location::ProgramData);
  bool parsed = true;
  *m_document = ParsePresetDocument(text, &parsed);
  // Text such as "[1, 2]" parses but is no object, so it sets the flag too. Empty text does not,
  // which lets Save start a new document.
  m_userFileUnreadable = !text.empty() && (!parsed || !m_document->isObject());
  if (m_userFileUnreadable) {
    LOG_WARNING("%s does not parse as presets; it is kept as it is and no preset is saved into it", kUserFile);
  }
}

std::vector<std::string> TransferFunctionPresets::GetNames() const {
  // getMemberNames may not be called on an array or a plain value, which a damaged file can leave
  // here.
  if (!m_document->isObject()) return {};
  std::vector<std::string> names = m_document->getMemberNames();
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> TransferFunctionPresets::GetPageNames(int page) const {
  const std::vector<std::string> names = GetNames();
  // With 8 names, page 1 starts at 6 and ends at min(8, 12) = 8, giving two names. A negative page
  // counts as page 0.
  const size_t first = static_cast<size_t>(std::max(page, 0)) * kPerPage;
  if (first >= names.size()) return {};
  const size_t last = std::min(names.size(), first + kPerPage);
  return {names.begin() + static_cast<std::ptrdiff_t>(first), names.begin() + static_cast<std::ptrdiff_t>(last)};
}

int TransferFunctionPresets::GetLastPage() const {
  const int count = static_cast<int>(GetNames().size());
  // Six names give 5 / 6 = 0 and seven give 6 / 6 = 1. Without names, -1 / 6 truncates to 0, so
  // the result is not negative.
  return (count - 1) / kPerPage;
}

bool TransferFunctionPresets::Read(const std::string& name, bool fromDefaults, Preset& preset) const {
  // Being const matters: the const operator[] returns null for an unknown name, where the
  // non-const one would insert it as a member.
  const Json::Value source =
      fromDefaults ? ParsePresetDocument(ReadPresetFile(kDefaultsFile, NQ::Location::Resources)) : *m_document;
  try {
    const Json::Value none;
    // ParsePreset builds a separate object, so a throw halfway leaves the caller's preset
    // untouched. An unknown name succeeds with two empty lists.
    preset = ParsePreset(source.isObject() ? source[name] : none);
    return true;
  } catch (const std::exception& error) {
    LOG_WARNING("The transfer-function preset \"%s\" holds a value that is not a number (%s); it is not applied.",
                name.c_str(), error.what());
    return false;
  }
}

bool TransferFunctionPresets::Save(const std::string& name, const TransferFunction& function) {
  // Writing the document out would replace the user's presets with
  // whatever the parser made of the damaged file.
  if (m_userFileUnreadable) {
    LOG_ERROR("%s does not parse, so preset \"%s\" is not saved; the file is left as it was", kUserFile,
              name.c_str());
    return false;
  }
  // A document that was never read, or came from empty text, is null and becomes an object before
  // the member is added.
  if (!m_document->isObject()) *m_document = Json::Value(Json::objectValue);
  (*m_document)[name] = PresetOf(function);
  std::ostringstream text;
  Json::StyledStreamWriter("\t").write(text, *m_document);
  const boost::filesystem::path target = NQ::FileSystem::GetAbsolutePath(kUserFile, NQ::Location::ProgramData);
  const boost::filesystem::path temporary =
      NQ::FileSystem::GetAbsolutePath(kPresetTemporaryFile, NQ::Location::ProgramData);
  NQ::Storage& storage = NQ::Storage::Current();
  // The order counts: the folder must exist before the temporary file can be written, and the user
  // file is not touched until that write has succeeded.
  if (target.empty() || !storage.CreateFolders(target.parent_path()) ||
      !storage.WriteWholeFile(temporary, text.str())) {
    LOG_ERROR("Could not write the transfer-function presets to %s (%s); %s is left as it was",
              kPresetTemporaryFile, NQ::Storage::LastError().c_str(), kUserFile);
    return false;
  }
  if (!storage.ReplaceFile(temporary, target)) {
    // Logged before the temporary file is removed, since a further storage call could change what
    // LastError reports.
    LOG_ERROR("Could not move %s to %s (%s); %s is left as it was", kPresetTemporaryFile, kUserFile,
              NQ::Storage::LastError().c_str(), kUserFile);
    storage.Remove(temporary);
    return false;
  }
  return true;
}
