#include "ipc/channel/remoteaddress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <boost/filesystem/operations.hpp>

#include "nqframework/nqfilesystem/systemfolders.h"
#include "nqframework/nqbase/nqlog.h"

namespace RemoteChannel {
namespace {

boost::filesystem::path ChannelFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') return boost::filesystem::path(runtime) / "velquor";
  boost::filesystem::path dataHome = NQ::QuerySystemFolder(NQ::Location::LocalAppData);
  if (dataHome.empty()) return {};
  return dataHome / "Velquor" / "remote";
}

// The socket file inherits nothing from the folder's mode, so the folder is
// what keeps other users from even reaching it: it must be ours and 0700.
// Raw calls, since the folder's mode and owner are the point here.
bool MakePrivate(const boost::filesystem::path& folder) {
  boost::system::error_code error;
  boost::filesystem::create_directories(folder.parent_path(), error);
  ::mkdir(folder.c_str(), 0700);
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return false;
  if ((status.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::string Address() { return SocketAddress("remote.ipc"); }

std::string SocketAddress(const std::string& fileName) {
  boost::filesystem::path folder = ChannelFolder();
  if (folder.empty() || !MakePrivate(folder)) {
    Log(2, "No private folder for the remote command channel at \"%s\".", folder.string().c_str());
    return {};
  }
  return "ipc://" + (folder / fileName).string();
}

}  // namespace RemoteChannel
