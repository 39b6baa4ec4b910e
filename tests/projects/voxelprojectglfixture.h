#pragma once
// Volume projects opened through the application's Core, on Mesa's software
// rasteriser under Xvfb. Each suite converts a synthetic volume of kSide
// voxels a side: one channel with two time points (a bright sphere in the
// centre, then a small bright sphere off to +x), and two channels holding
// the first time point's sphere in both.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <glm/glm.hpp>

#include "support/glcontext.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "vqapplication.h"

class Core;
class LookSender;
class VoxelProject;

namespace testing_support {

constexpr int kSide = 64;

class VoxelProjectGLFixture : public testing::Test {
 public:
  // A bright sphere about `centre` (in units of the side); of radius 0 a
  // dark time point.
  struct Sphere {
    glm::vec3 centre;
    float radius;
  };

 protected:
  // One context for the suite: the shader manager keeps the programs it
  // made for the rest of the process.
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  Core& TheCore() { return *app_.GetCore(); }
  // The opening sequence of a main project as the library's card runs it.
  VoxelProject* OpenMain(const boost::filesystem::path& path);
  // A project opened by the test alone (not the Core's), sending its look
  // to `sender`.
  std::unique_ptr<VoxelProject> OpenOwn(const boost::filesystem::path& path, LookSender* sender,
                                        bool attached = false);
  // A copy of a converted project that a test may write into.
  boost::filesystem::path CopyOf(const boost::filesystem::path& project, const TempFolder& into);
  // Frames of the application until the shown time point is complete.
  bool Settle(VoxelProject& project);

  // A project of `channels` channels, a time point for each sphere.
  static boost::filesystem::path ConvertSpheres(const boost::filesystem::path& folder, const std::string& name,
                                                int channels, const std::vector<Sphere>& spheres);

  static HiddenGLContext* s_context;
  static TempFolder* s_folder;
  static boost::filesystem::path* s_project;
  static boost::filesystem::path* s_twoChannels;
  RedirectedUserFolders folders_;
  vqApplication app_;
};

}  // namespace testing_support
