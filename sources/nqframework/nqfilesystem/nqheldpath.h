#pragma once
// NQ::HeldPath: a file or folder of the disk, opened below a trusted folder
// without following a symbolic link at any component, and held open. Its
// Path() ("/proc/self/fd/N") names that very file or folder for as long as
// the object lives, whatever is done meanwhile to the names that led to it:
// code that only takes paths (readers, the project writer) is handed it, so
// that no link planted on the way, dangling or swapped in while the work
// runs, takes that code elsewhere. Below a held folder names are looked up
// one component at a time, never through a link.
//
// Failures give an invalid object or false, with the reason in
// Storage::LastError. Linux only (the descriptor names of /proc). Move-only;
// any thread, as long as one object is not used by two at once.
#include <string>

#include <boost/filesystem/path.hpp>

namespace NQ {

class HeldPath {
 public:
  // What a name below a held folder is, its last component not followed.
  enum class Kind { kMissing, kFile, kFolder, kOther };

  HeldPath() = default;
  ~HeldPath();
  HeldPath(HeldPath&& other) noexcept;
  HeldPath& operator=(HeldPath&& other) noexcept;
  HeldPath(const HeldPath&) = delete;
  HeldPath& operator=(const HeldPath&) = delete;

  // The folder `inside` (plain names, or empty for `folder` itself) below
  // `folder`; the folder itself is taken as it is. With `createMissing` the
  // missing levels of `inside` are made first.
  static HeldPath OpenFolder(const boost::filesystem::path& folder, const boost::filesystem::path& inside,
                             bool createMissing);

  bool Valid() const { return m_descriptor >= 0; }
  // The name of the held file or folder itself; empty when invalid.
  boost::filesystem::path Path() const;

  // Below a held folder; `name` is one plain component.
  Kind KindOf(const std::string& name) const;
  // A regular file, opened for reading. A process out of descriptors
  // raises its soft limit to the hard one and tries once more, so that
  // every file of a large series can be held at once.
  HeldPath OpenFile(const std::string& name) const;
  HeldPath OpenChildFolder(const std::string& name) const;
  // A new folder only this user may enter, named `prefix` and a suffix
  // that no entry has; its name goes to `name`.
  HeldPath CreatePrivateFolder(const std::string& prefix, std::string& name) const;
  // Moves the entry `name` of this folder to `toName` in the held folder
  // `to`. When something is there already, the two change places: the
  // older entry (a link taken as the link) is then at `name` here.
  bool Move(const std::string& name, const HeldPath& to, const std::string& toName) const;
  // Removes `name` and, for a folder, everything in it; a link is removed,
  // never followed. True when nothing is left.
  bool RemoveAll(const std::string& name) const;

 private:
  explicit HeldPath(int descriptor) : m_descriptor(descriptor) {}

  int m_descriptor = -1;
};

}  // namespace NQ
