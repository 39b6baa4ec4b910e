#pragma once
// PresentationsDataSupplier: the cloud library's presentations (see
// CloudLibrarySupplier): entries under "presentation/", published and
// unpublished by "publishPresentation/<id>" and "unpublishPresentation/<id>",
// at the https base address of the setting
// "cloudLibraryPresentationsBaseUrl". Core owns one; hosts may make their
// own, which behave the same.
#include <string>

#include "online/cloudlibrary/cloudlibrarysupplier.h"
#include "online/cloudlibrary/presentationentry.h"

class PresentationsDataSupplier : public CloudLibrarySupplier {
 public:
  // `account`: whose token authorises changes while no bearer token is
  // set (not owned; null: none).
  explicit PresentationsDataSupplier(const UserAuthenticator* account = nullptr);

  // The token of every presentations supplier; empty: the account's.
  static void SetBearerToken(const std::string& token);
  // The default entry (id 0) unless the library answers 200 with an active
  // entry.
  PresentationEntry GetPresentation(int id) const;
  bool DownloadPresentation(const std::string& url, const std::string& destination);

 private:
  static TokenSlot& Token();
  static const Kind& Description();
};
