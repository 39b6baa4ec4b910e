#pragma once
// ViewDataSupplier: the cloud library's view projects (see
// CloudLibrarySupplier): entries under "project/", published and
// unpublished by "publishProject/<id>" and "unpublishProject/<id>", at the
// https base address of the setting "cloudLibraryViewsBaseUrl". Core owns
// one; hosts may make their own, which behave the same.
#include <string>

#include "online/cloudlibrary/cloudlibrarysupplier.h"
#include "online/cloudlibrary/viewproject.h"

class ViewDataSupplier : public CloudLibrarySupplier {
 public:
  // `account`: whose token authorises changes while no bearer token is
  // set (not owned; null: none).
  explicit ViewDataSupplier(const UserAuthenticator* account = nullptr);

  // The token of every view supplier; empty: the account's.
  static void SetBearerToken(const std::string& token);
  // The default record (id 0) unless the library answers 200 with an
  // active entry.
  ViewProject GetViewProject(int id) const;
  bool DownloadProject(const std::string& url, const std::string& destination);

 private:
  static TokenSlot& Token();
  static const Kind& Description();
};
