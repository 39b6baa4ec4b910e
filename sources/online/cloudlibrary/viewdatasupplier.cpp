/*
 * Ties the shared cloud library supplier to view projects, handing lookups, downloads and token
 * storage to the base class with a constant Kind, and copies a found entry into a plain
 * ViewProject.
 */
#include "online/cloudlibrary/viewdatasupplier.h"

#include <json/json.h>

CloudLibrarySupplier::TokenSlot& ViewDataSupplier::Token() {
  static TokenSlot token;
  return token;
}

const CloudLibrarySupplier::Kind& ViewDataSupplier::Description() {
  // Built once and kept for the life of the process; it holds the address of the static token
  // slot, which lives as long.
  static const Kind kind{"cloudLibraryViewsBaseUrl", "project/", "publishProject", "unpublishProject",
                         "Your project has been submitted for review.", &Token()};
  return kind;
}

ViewDataSupplier::ViewDataSupplier(const UserAuthenticator* account) : CloudLibrarySupplier(Description(), account) {}

void ViewDataSupplier::SetBearerToken(const std::string& token) { StoreToken(Token(), token); }

ViewProject ViewDataSupplier::GetViewProject(int id) const {
  ViewProject project;
  Json::Value entry;
  if (!LookUp(id, entry)) return project;
  project.id = Integer(entry, "id");
  project.projectName = Text(entry, "title");
  project.dataURL = Text(entry, "hyperlink");
  project.thumbnailURL = Text(entry, "thumbnailUrl");
  // The library's description text serves as the project's citation.
  project.citation = Text(entry, "description");
  project.published = true;
  project.dataSizeMB = Megabytes(entry, "dataSize");
  return project;
}

bool ViewDataSupplier::DownloadProject(const std::string& url, const std::string& destination) {
  return Download(url, destination);
}
