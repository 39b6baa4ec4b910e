#include "vqapplication.h"

#include <epoxy/gl.h>

#include <utility>

#include "configsettings/configmanager.h"
#include "filesystemsetup.h"
#include "misc/stringutils.h"
#include "nqframework/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqlog.h"
#include "taskmanager/taskmanager.h"

vqApplication::vqApplication() = default;

vqApplication::~vqApplication() { Free(); }

vqApplication::vqApplication(vqApplication&& other) noexcept { *this = std::move(other); }

vqApplication& vqApplication::operator=(vqApplication&& other) noexcept {
  if (this == &other) return *this;
  m_initialised = std::exchange(other.m_initialised, false);
  m_hasGlfw = other.m_hasGlfw;
  m_torchMode = other.m_torchMode;
  m_dpiX = other.m_dpiX;
  m_dpiY = other.m_dpiY;
  m_hwnd = other.m_hwnd;
  m_screenSizes = other.m_screenSizes;
  m_buildNumber = std::move(other.m_buildNumber);
  m_gitDescribe = std::move(other.m_gitDescribe);
  m_aboutParser = std::move(other.m_aboutParser);
  return *this;
}

void vqApplication::SetupFileSystem() {
  NQ::FileSystem::DumpSystemPaths();
  DataArchiveCandidate zipfile = FindDataArchive();
  VQASSERT(zipfile.file.Valid(),
           "Missing data.nq. Was the build step that packs the resources into data.nq run? "
           "(%s may name the archive)",
           kDataArchiveVariable);
  if (zipfile.file.Valid()) {
    const std::string password = ConfigManager::GetDataArchivePassword();
    auto archive = std::make_shared<NQ::ZipReader>(zipfile.file, password.c_str());
    if (archive->IsValid()) {
      NQ::FileSystem::AddArchive(archive);
      Log(0, "Mounted the data archive %s", zipfile.path.string().c_str());
    } else {
      LOG_ERROR("The data archive %s could not be read", zipfile.path.string().c_str());
    }
  }

  const NQ::FileHandle buildInfo =
      NQ::FileSystem::OpenFile("buildInfo.txt", NQ::IFile::FILE_READ, NQ::Location::Resources);
  BuildInfo info{m_buildNumber, m_gitDescribe};
  if (buildInfo.Valid()) ReadBuildInfo(ReadFileToString(buildInfo), info);
  m_buildNumber = info.buildNumber;
  m_gitDescribe = info.describe;
  SetLoadedBuildNumber(m_buildNumber);

  ConfigManager::LoadConfig();
}

int vqApplication::Init() {
  ConfigManager::Init();
  m_aboutParser.ParseAboutInfo();
  m_initialised = true;
  ConfigManager::SaveConfig();
  return 0;
}

void vqApplication::Free() {
  if (!m_initialised) {
    LOG_WARNING("vqApplication::Free() was called, but vqApplication has already been freed!");
    return;
  }
  m_initialised = false;
}

void vqApplication::SetDPI(int32_t x, int32_t y) {
  m_dpiX = x;
  m_dpiY = y;
}

void vqApplication::Update(float seconds) { TaskManager::GetInstance().Update(); }

void vqApplication::DrawAll() {
  if (!m_hasGlfw) return;
  glViewport(0, 0, m_screenSizes.m_framebufferWidth, m_screenSizes.m_framebufferHeight);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}
