/*
 * Fills the table of ND2 library functions by looking up each exported name, and hands that table
 * to the reader.
 */
#include "foundation/voxels/readers/vendorlibrary/nd2library.h"

#include "foundation/voxels/readers/vendorlibrary/vendorlibrary.h"

namespace {

// True only when all ten names resolve; the chain stops at the first failure and leaves later
// pointers untouched. A function added to the table needs its line here, or its pointer is never
// filled.
bool Fill(void* library, Nd2Library& table, std::string& error) {
  return VendorLibrary::Resolve(library, "Lim_FileOpenForReadUtf8", table.FileOpenForReadUtf8, error) &&
         VendorLibrary::Resolve(library, "Lim_FileClose", table.FileClose, error) &&
         VendorLibrary::Resolve(library, "Lim_FileGetAttributes", table.FileGetAttributes, error) &&
         VendorLibrary::Resolve(library, "Lim_FileGetMetadata", table.FileGetMetadata, error) &&
         VendorLibrary::Resolve(library, "Lim_FileFreeString", table.FileFreeString, error) &&
         VendorLibrary::Resolve(library, "Lim_FileGetCoordSize", table.FileGetCoordSize, error) &&
         VendorLibrary::Resolve(library, "Lim_FileGetCoordInfo", table.FileGetCoordInfo, error) &&
         VendorLibrary::Resolve(library, "Lim_InitPicture", table.InitPicture, error) &&
         VendorLibrary::Resolve(library, "Lim_FileGetImageData", table.FileGetImageData, error) &&
         VendorLibrary::Resolve(library, "Lim_DestroyPicture", table.DestroyPicture, error);
}

}  // namespace

// Fill is passed as the callback that completes the table from the library named by the setting.
const Nd2Library* Nd2Library::Get(std::string& error) {
  return VendorLibrary::LoadTable<Nd2Library>(kPathSetting, "ND2 (Nd2ReadSdk)", Fill, error);
}
