/*
 * Hands out the SlideBook function table through VendorLibrary::LoadTable, which calls Fill to
 * resolve the one symbol; a failure gives null and sets the error.
 */
#include "foundation/voxels/readers/vendorlibrary/slidebooklibrary.h"

#include "foundation/voxels/readers/vendorlibrary/vendorlibrary.h"

namespace {

bool Fill(void* library, SlideBookLibrary& table, std::string& error) {
  return VendorLibrary::Resolve(library, "III_NewSBReadFile", table.NewSBReadFile, error);
}

}  // namespace

const SlideBookLibrary* SlideBookLibrary::Get(std::string& error) {
  return VendorLibrary::LoadTable<SlideBookLibrary>(kPathSetting, "SlideBook (SBReadFile)", Fill, error);
}
