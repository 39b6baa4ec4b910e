#pragma once
// AboutJSONParser: reads "licenses.json", the About screen's list of the
// open-source components in the engine (name, licence, web site), and keeps
// it for the host. The application object owns one and parses once at
// start-up; the host may parse again and reads the list through the
// bindings. One thread at a time (no lock).
#include <string>
#include <vector>

class AboutJSONParser {
 public:
  struct AboutLicenseEntry {
    std::string name;
    std::string license;
    std::string website;
  };

  // A whole file as the bindings offer it to the host.
  struct LicenseJson {
    std::string version;
    std::string revisionDate;
    std::vector<AboutLicenseEntry> VelquorLibs;
    bool isValid = false;
  };

  // Replaces the list with the entries of "licenses.json" (a resource). A
  // missing file or one that does not parse logs a warning and leaves the
  // list empty.
  void ParseAboutInfo();
  // The same from a document already in memory.
  void ParseAboutText(const std::string& document);

  // The first entry named `name` (byte for byte); three empty fields when
  // there is none.
  AboutLicenseEntry GetLicenseEntry(const std::string& name) const;
  std::vector<AboutLicenseEntry> GetLicenseList() const { return m_licenses; }

 private:
  std::vector<AboutLicenseEntry> m_licenses;
};
