/*
 * Keeps the objects a whole suite shares in static pointers, so that they are made and deleted at
 * the suite's bounds and not at program exit. The mounts record is made first and deleted last,
 * around the context and the optional archive.
 */
#include "support/volumeglfixture.h"

#include "configsettings/configmanager.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "support/dataarchive.h"

namespace testing_support {

RestoredMounts* VolumeGLTest::s_mounts = nullptr;
HiddenGLContext* VolumeGLTest::s_context = nullptr;
ScopedMount* VolumeGLTest::s_archive = nullptr;

void VolumeGLTest::SetUpTestSuite() {
  s_mounts = new RestoredMounts;
  s_context = new HiddenGLContext;
}

void VolumeGLTest::TearDownTestSuite() {
  // Null when the suite never mounted the archive, which delete accepts. The pointers are cleared
  // because the next suite uses the same statics.
  delete s_archive;
  s_archive = nullptr;
  delete s_context;
  s_context = nullptr;
  delete s_mounts;
  s_mounts = nullptr;
}

// A fatal failure here makes GoogleTest skip the test's body.
void VolumeGLTest::SetUp() { ASSERT_TRUE(s_context->Valid()); }

bool VolumeGLTest::UseDataArchive() {
  if (!s_context->Valid()) return false;
  // On a repeated call the old mount goes before the new one is made. If mounting fails, the
  // pointer is left null and the root paths are not touched.
  delete s_archive;
  s_archive = MountTestDataArchive().release();
  if (s_archive == nullptr) return false;
  NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
  NQ::TextureManager::GetInstance().SetRootPath("Textures/");
  return true;
}

void VolumeGLTest::StreamEverything(bool interpolateVoxels) {
  ConfigManager::SetIntVariable("maxLevel", 0);
  ConfigManager::SetFloatVariable("blockStop", 1.0f);
  ConfigManager::SetIntVariable("maxUploadMBPerUpdate", 128);
  ConfigManager::SetIntVariable("streamingLoaderSlots", 64);
  ConfigManager::SetBoolVariable("interpolateVoxels", interpolateVoxels);
}

void VolumeGLTest::LookDownZ(NQ::Camera& camera, const glm::vec3& eye) {
  camera.SetUp({0.0f, 1.0f, 0.0f});
  camera.SetPosition(eye);
  camera.SetDirection({0.0f, 0.0f, -1.0f});
  camera.SetPerspective(45.0f, 1.0f);
  camera.SetClipPlanes(0.01f, 100.0f);
  camera.UpdateProjectionMatrix();
  // At 1e6 pixels per radian even an angle of 0.001 counts as 1000 pixels, so small blocks rate as
  // large on screen.
  camera.SetPixelsPerRadian(1e6f);
}

}  // namespace testing_support
