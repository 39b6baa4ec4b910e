/*
 * Connects the Olympus function table to the configured library. Get hands Fill to the shared
 * vendor loader together with the path setting and a display name, and Fill resolves the exports
 * one at a time into the table.
 */
#include "foundation/voxels/readers/vendorlibrary/olympus/idallibrary.h"

#include "foundation/voxels/readers/vendorlibrary/vendorlibrary.h"

namespace {

// The && chain stops at the first name that does not resolve and leaves the later members as they
// were, so a table is usable only when this returns true. A function added to IdalLibrary needs
// its own line here, with the export name paired to the member of matching signature; otherwise
// its pointer is never set by this function.
bool Fill(void* library, IdalLibrary& table, std::string& error) {
  return VendorLibrary::Resolve(library, "Initialize", table.Initialize, error) &&
         VendorLibrary::Resolve(library, "Terminate", table.Terminate, error) &&
         VendorLibrary::Resolve(library, "GetAccessor", table.GetAccessor, error) &&
         VendorLibrary::Resolve(library, "ReleaseAccessor", table.ReleaseAccessor, error) &&
         VendorLibrary::Resolve(library, "Connect", table.Connect, error) &&
         VendorLibrary::Resolve(library, "Disconnect", table.Disconnect, error) &&
         VendorLibrary::Resolve(library, "Open", table.Open, error) &&
         VendorLibrary::Resolve(library, "Close", table.Close, error) &&
         VendorLibrary::Resolve(library, "GetNumOfGroups", table.GetNumOfGroups, error) &&
         VendorLibrary::Resolve(library, "GetGroup", table.GetGroup, error) &&
         VendorLibrary::Resolve(library, "ReleaseGroup", table.ReleaseGroup, error) &&
         VendorLibrary::Resolve(library, "GetNumOfLevels", table.GetNumOfLevels, error) &&
         VendorLibrary::Resolve(library, "GetNumOfArea", table.GetNumOfArea, error) &&
         VendorLibrary::Resolve(library, "GetArea", table.GetArea, error) &&
         VendorLibrary::Resolve(library, "ReleaseArea", table.ReleaseArea, error) &&
         VendorLibrary::Resolve(library, "GetAreaProperty", table.GetAreaProperty, error) &&
         VendorLibrary::Resolve(library, "GetPropertyValue", table.GetPropertyValue, error) &&
         VendorLibrary::Resolve(library, "ReleaseProperty", table.ReleaseProperty, error) &&
         VendorLibrary::Resolve(library, "GetLUT", table.GetLUT, error) &&
         VendorLibrary::Resolve(library, "GetImage", table.GetImage, error) &&
         VendorLibrary::Resolve(library, "GetImageBody", table.GetImageBody, error) &&
         VendorLibrary::Resolve(library, "ReleaseImage", table.ReleaseImage, error);
}

}  // namespace

// The path comes from the setting "olympusLibraryPath". Callers must test the result for null
// before calling through it.
const IdalLibrary* IdalLibrary::Get(std::string& error) {
  return VendorLibrary::LoadTable<IdalLibrary>(kPathSetting, "Olympus (Idaldll)", Fill, error);
}
