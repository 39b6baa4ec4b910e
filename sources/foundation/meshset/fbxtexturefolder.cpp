/*
 * Keeps extracted textures in a scratch folder that is created by the first Write and deleted by
 * the destructor. An empty m_folder means no folder has been made, so the destructor then deletes
 * nothing and a failed Make is tried again on the next Write.
 */
#include "foundation/meshset/fbxtexturefolder.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"

FbxTextureFolder::~FbxTextureFolder() {
  if (!m_folder.empty()) NQ::FileSystem::Delete(m_folder, NQ::Location::WorkingDir);
}

bool FbxTextureFolder::Make() {
  if (!m_folder.empty()) return true;
  const std::string pattern =
      (NQ::FileSystem::GetSystemPath(NQ::Location::Temp) / "velquor-fbx-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer; the
  // finished name is read back from it.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes the folder with a name no one else holds, readable by
  // its user alone.
  if (::mkdtemp(name.data()) == nullptr) {
    Log(1, "No scratch folder for the FBX textures could be made under %s",
        NQ::FileSystem::GetSystemPath(NQ::Location::Temp).string().c_str());
    return false;
  }
  m_folder = name.data();
  return true;
}

std::string FbxTextureFolder::Write(const std::string& fileName, const char* data, size_t size) {
  if (!Make()) return {};
  const boost::filesystem::path path = m_folder / fileName;
  // A cut texture would be read as the whole one.
  NQ::Storage& storage = NQ::Storage::Current();
  // The returned path is valid only while this object lives.
  if (storage.WriteWholeFile(path, std::string_view(data, size))) return path.string();
  Log(1, "The FBX texture %s could not be written: %s", path.string().c_str(), NQ::Storage::LastFailureText().c_str());
  storage.Remove(path);
  return {};
}
