#pragma once
// LoadSceneModel: reads a model of the data archive (".bdae") with the
// given material factory and uploads its meshes, for the in-scene objects
// that draw one model of their own (the wristwatch, the flip menu's
// buttons). Null, with "<owner>: cannot load the model <path>" logged, when
// the file cannot be read; null without a word when there is no factory (a
// Core built off-screen). The caller owns the tree.
//
// Thread: render thread, GL context current.
#include <memory>
#include <string>

namespace NQ {
class IMaterialFactory;
class SceneNode;
}  // namespace NQ

std::unique_ptr<NQ::SceneNode> LoadSceneModel(NQ::IMaterialFactory* materials, const std::string& path,
                                              const char* owner);
