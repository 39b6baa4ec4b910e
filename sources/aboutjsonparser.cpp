/*
 * Turns the licence document into a list of entries held in memory. The resource is read whole and
 * handed to the text parser, which both entry points share, and lookups then scan the stored list.
 * Each parse clears the list first, so a failure leaves it empty and not stale.
 */
#include "aboutjsonparser.h"

#include <json/json.h>

#include "misc/filehelpers/commentedjson.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace {
constexpr const char* kLicensesFile = "licenses.json";

// JsonCpp's own conversion where it has one (numbers, booleans, null); an
// array or object member reads as empty text.
std::string MemberText(const Json::Value& library, const char* member) {
  // A missing member yields JsonCpp's null value, which converts to empty text.
  const Json::Value& value = library[member];
  return value.isConvertibleTo(Json::stringValue) ? value.asString() : std::string();
}

}  // namespace

void AboutJSONParser::ParseAboutInfo() {
  // Needed here too, because a missing file returns before ParseAboutText can clear the list.
  m_licenses.clear();
  Log(0, "Reading Licenses JSON file: %s", kLicensesFile);
  const NQ::FileHandle file =
      NQ::FileSystem::OpenFile(kLicensesFile, NQ::IFile::FILE_READ, NQ::Location::Resources);
  if (!file.Valid()) {
    LOG_WARNING("Missing About JSON file: %s", kLicensesFile);
    return;
  }
  ParseAboutText(ReadFileToString(file));
}

void AboutJSONParser::ParseAboutText(const std::string& document) {
  m_licenses.clear();
  Json::Value root;
  std::string errors;
  if (!CommentedJson::Parse(document, root, errors)) {
    LOG_WARNING("Failed to parse licenses.json: %s", errors.c_str());
    return;
  }
  // A document that is not an object has no "VelquorLibs" to offer.
  if (!root.isObject()) return;
  for (const Json::Value& library : root["VelquorLibs"]) {
    // Looking up a member by name on a number or string is an error in JsonCpp, so such elements
    // are skipped.
    if (!library.isObject()) continue;
    AboutLicenseEntry entry;
    entry.license = MemberText(library, "license");
    entry.name = MemberText(library, "name");
    entry.website = MemberText(library, "website");
    m_licenses.push_back(std::move(entry));
  }
}

AboutJSONParser::AboutLicenseEntry AboutJSONParser::GetLicenseEntry(const std::string& name) const {
  for (const AboutLicenseEntry& entry : m_licenses)
    if (entry.name == name) return entry;
  return {};
}
