#include "vqapplication.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <utility>

#include "configsettings/configmanager.h"
#include "filesystemsetup.h"
#include "misc/stringutils.h"
#include "nqframework/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqfbo.h"
#include "nqframework/nqlog.h"
#include "nqframework/nqmaterials/nqmateriallibrary.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "taskmanager/taskmanager.h"

namespace {

// The lighting every lit material starts with; only globals some material
// registered are set.
void SetDefaultLighting() {
  NQ::MaterialLibrary& library = NQ::MaterialLibrary::GetInstance();
  const std::pair<const char*, glm::vec3> defaults[] = {{"u_sunDirection", glm::vec3(1.0f)},
                                                        {"u_sunLuminance", glm::vec3(1.0f)},
                                                        {"u_skyLuminance", glm::vec3(0.5f)}};
  for (const auto& [name, value] : defaults)
    if (const NQ::Parameter* global = library.GetGlobalParameter(name)) global->SetVec3(library.GetGlobalValues(), value);
}

}  // namespace

vqApplication::vqApplication() = default;

vqApplication::~vqApplication() {
  Free();
  m_postProcessing.Release();
}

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
  m_postProcessing = std::move(other.m_postProcessing);
  m_postProcessFBO = std::move(other.m_postProcessFBO);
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

  NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
  NQ::TextureManager::GetInstance().SetRootPath("Textures/");
}

int vqApplication::Init() {
  ConfigManager::Init();
  m_aboutParser.ParseAboutInfo();
  if (m_hasGlfw) {
    SetDefaultLighting();
    m_postProcessing.Init();
    m_postProcessFBO = std::make_unique<NQ::FBO>();
    m_postProcessFBO->Init(std::max(m_screenSizes.m_framebufferWidth, 1), std::max(m_screenSizes.m_framebufferHeight, 1),
                           false, true, true, true);
  }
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
  DrawPostProcessing();
  NQ::Shader::ResetCurrentProgram();
}

void vqApplication::DrawPostProcessing() {
  if (!m_postProcessFBO) return;
  m_postProcessing.DrawFrame(*m_postProcessFBO, m_screenSizes.m_framebufferWidth,
                             m_screenSizes.m_framebufferHeight);
}
