/*
 * Ties the shared cloud library supplier to presentations: one constant Kind carries the setting,
 * the paths and the token slot, and lookups, downloads and token storage are handed to the base
 * class. A lookup's JSON entry is then copied field by field into a plain PresentationEntry.
 */
#include "online/cloudlibrary/presentationsdatasupplier.h"

#include <json/json.h>

CloudLibrarySupplier::TokenSlot& PresentationsDataSupplier::Token() {
  // One slot for the whole process, made on first use; the Kind points at it, so a token set once
  // serves each instance.
  static TokenSlot token;
  return token;
}

const CloudLibrarySupplier::Kind& PresentationsDataSupplier::Description() {
  static const Kind kind{"cloudLibraryPresentationsBaseUrl", "presentation/", "publishPresentation",
                         "unpublishPresentation", "Your presentation has been submitted for review.", &Token()};
  return kind;
}

PresentationsDataSupplier::PresentationsDataSupplier(const UserAuthenticator* account)
    : CloudLibrarySupplier(Description(), account) {}

void PresentationsDataSupplier::SetBearerToken(const std::string& token) { StoreToken(Token(), token); }

PresentationEntry PresentationsDataSupplier::GetPresentation(int id) const {
  PresentationEntry presentation;
  Json::Value entry;
  if (!LookUp(id, entry)) return presentation;
  presentation.id = Integer(entry, "id");
  presentation.title = Text(entry, "title");
  presentation.author = Text(entry, "author");
  presentation.creationDateString = Text(entry, "date_submitted");
  presentation.description = Text(entry, "description");
  presentation.dataURL = Text(entry, "hyperlink");
  presentation.thumbnailURL = Text(entry, "thumbnailUrl");
  // Not read from the reply: an entry that the lookup accepts counts as published.
  presentation.published = true;
  presentation.dataSizeMB = Megabytes(entry, "dataSize");
  return presentation;
}

bool PresentationsDataSupplier::DownloadPresentation(const std::string& url, const std::string& destination) {
  return Download(url, destination);
}
