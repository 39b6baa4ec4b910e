#pragma once
// MolecularDownloader: the hosts' way of getting a protein structure into
// the engine. DownloadPDB fetches an entry from the structure archive (the
// setting "structureArchiveBaseUrl", an HTTPS base ending in "/download/";
// PDB text first, mmCIF when the archive has no PDB file) into the
// Documents folder, LoadPDB parses a ".pdb", ".ent", ".brk" or ".cif" file
// (lower case) and stores its structure record as the upper-cased file stem
// with ".bin" in the ProgramData folder, which projects embed.
//
// Identifiers are four characters, a digit and three letters or digits, or
// "pdb_" and eight letters or digits; anything else is refused before a
// URL or a file is named. A download goes to a temporary file that takes
// the entry's name only on status 200, and a cache record to one that
// replaces the ".bin" only once written whole, so a failed call leaves the
// files of earlier calls as they were and deletes only what it made.
//
// Failures: false, state Failed; an archive answer other than 200 shows
// "Failed to download <id> Response: <status>"; a path of another
// extension "\"P\" is no structure file: ..."; the loaders report their
// own parse errors. A record that cannot be written throws the
// serialisation error out of LoadPDB (and DownloadPDB), state Failed.
//
// Threads: DownloadPDB and LoadPDB block the calling thread; Cancel and the
// percentages may be called from any other thread meanwhile.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "online/urlrequest.h"

class PDBLoader;

class MolecularDownloader {
 public:
  enum State : int { Idle = 0, Downloading = 1, Parsing = 2, Done = 3, Failed = 4, Cancelled = 5 };

  MolecularDownloader();
  ~MolecularDownloader();
  MolecularDownloader(const MolecularDownloader&) = delete;
  MolecularDownloader& operator=(const MolecularDownloader&) = delete;

  bool DownloadPDB(const std::string& identifier);
  bool LoadPDB(const std::string& path);
  void Cancel();
  int GetDownloadPercentage() const { return m_downloadPercentage.load(); }
  int GetParsingPercentage() const;
  int GetState() const { return m_state.load(); }
  // One GET of the archive's `fileName` into that file at Documents (only
  // on 200); the status the response reports, 0 when there was none.
  int RequestFile(const std::string& fileName);

  static bool IsStructureIdentifier(const std::string& identifier);

 private:
  // Downloads, parses and stores `fileName`, whose GET answered 200.
  bool LoadDownload(const std::string& fileName);
  // LoadPDB after its state change.
  bool Parse(const std::string& path);
  // Moves to `next` unless a Cancel came first; false then.
  bool MoveUnlessCancelled(State next);

  mutable std::mutex m_lock;  // guards the replacement of m_request and m_loader
  WebUtils::UrlRequest m_request;
  std::unique_ptr<PDBLoader> m_loader;
  std::atomic<int> m_state{Idle};
  std::atomic<int> m_downloadPercentage{0};
};
