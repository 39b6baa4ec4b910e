/*
 * Keeps what one run took from the process-wide services and hands it back once, with a flag in
 * the object and an atomic count shared by all runs deciding when the shared part goes.
 */
#include "engineresources.h"

#include <atomic>
#include <utility>

#include "configsettings/configmanager.h"
#include "filesystemsetup.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

// The runs that have loaded the settings and not released them.
std::atomic<int> g_settingsUsers{0};

}  // namespace

EngineResources::~EngineResources() { Release(); }

EngineResources::EngineResources(EngineResources&& other) noexcept
    : m_archive(std::move(other.m_archive)),
      m_usesSettings(std::exchange(other.m_usesSettings, false)) {}

EngineResources& EngineResources::operator=(EngineResources&& other) noexcept {
  if (this == &other) return *this;
  // Must come before the members are overwritten, or this run's use would stay counted.
  Release();
  m_archive = std::move(other.m_archive);
  m_usesSettings = std::exchange(other.m_usesSettings, false);
  return *this;
}

bool EngineResources::MountDataArchive() {
  ReleaseArchive();
  m_archive = ::MountDataArchive();
  return m_archive != nullptr;
}

void EngineResources::LoadSettings() {
  ConfigManager::LoadConfig();
  if (!std::exchange(m_usesSettings, true)) ++g_settingsUsers;
}

void EngineResources::Release() {
  ReleaseArchive();
  ReleaseShared();
}

void EngineResources::ReleaseArchive() {
  if (m_archive) NQ::FileSystem::RemoveArchive(std::exchange(m_archive, nullptr));
}

void EngineResources::ReleaseShared() {
  // With two runs loaded, the first release takes the count from 2 to 1 and returns; the second
  // reaches 0 and frees.
  if (!std::exchange(m_usesSettings, false) || --g_settingsUsers != 0) return;
  ConfigManager::Free();
  ForgetAssertIgnores();
}
