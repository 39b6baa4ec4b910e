/*
 * Loads one model into a node tree through a short-lived scene loader and uploads its meshes
 * before handing it over. The loader gets the factory before Load, and a failed load returns
 * before the upload.
 */
#include "scene/scenemodel.h"

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqscene/nqscene.h"
#include "nqframework/nqscene/nqscenenode.h"

std::unique_ptr<NQ::SceneNode> LoadSceneModel(NQ::IMaterialFactory* materials, const std::string& path,
                                              const char* owner) {
  if (materials == nullptr) return nullptr;
  NQ::Scene loader;
  loader.SetMaterialFactory(materials);
  std::unique_ptr<NQ::SceneNode> root(loader.Load(path, true));
  if (root == nullptr) {
    LOG_ERROR("%s: cannot load the model %s", owner, path.c_str());
    return nullptr;
  }
  root->UploadMeshes(true);
  return root;
}
