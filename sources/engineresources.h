#pragma once
// EngineResources: what one run of the engine brings into the process-wide
// services at start-up, the packed data archive it mounts in the engine file
// system and the settings it loads, and takes out again when the run ends.
// Runs may overlap in one process (an application made while another still
// runs): each run's archive goes with that run, and what all runs share goes
// with the last run that loaded the settings: the settings
// (ConfigManager::Free) and the assertion sites' Ignore answers
// (ForgetAssertIgnores). A run begun afterwards in the same process meets
// none of an earlier run's archives, settings or answers.
//
// Thread: the thread of the application that owns it (the render thread).
#include "nqframework/nqfilesystem/nqzipreader.h"

class EngineResources {
 public:
  EngineResources() = default;
  // Release.
  ~EngineResources();
  // Moving hands over what the run holds; the source then holds nothing.
  EngineResources(EngineResources&& other) noexcept;
  // Releases what this object holds, then takes what `other` holds.
  EngineResources& operator=(EngineResources&& other) noexcept;
  EngineResources(const EngineResources&) = delete;
  EngineResources& operator=(const EngineResources&) = delete;

  // Mounts the data archive (MountDataArchive in filesystemsetup.h), first
  // taking out the one this run mounted before. False when none was found.
  bool MountDataArchive();
  // Loads the settings (ConfigManager::LoadConfig); this run is one of
  // their users until Release.
  void LoadSettings();
  // Takes this run's archive out of the file system and ends its use of the
  // settings; the last run to end frees what the runs share. Does nothing
  // for what was released already.
  void Release();

 private:
  void ReleaseArchive();
  void ReleaseShared();

  NQ::ZipReaderPtr m_archive;
  bool m_usesSettings = false;
};
