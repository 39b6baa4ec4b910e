// One background geometry pass of a project's structures and the draw of
// what it queued, on Mesa's software GL (run under Xvfb): pymol-data's 1tii
// (5,684 atoms) repeated on a grid 120 Å apart to 18 copies (102,312 atoms)
// and 176 copies (1,000,384 atoms, above the limit at which interaction is
// switched off and bonds far from the viewer are left out), with
// interaction on and off. The viewer stands at the grid's first copy.
// Reported per run: the pass and the draw in milliseconds, and the atoms
// and tubes drawn. The pass must stay under 50 ms at 0.1 million atoms;
// at 1 million the far-bond skip must keep it below ten times that.
#include <epoxy/gl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "foundation/molecules/manager/pdbmanager.h"
#include "foundation/molecules/pdbtextloader.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "projectfileio/dbaccessor.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/scopedmount.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

constexpr float kCopySpacing = 120.0f;
constexpr int kGridSide = 8;
constexpr int kPictureSide = 512;

testing_support::HiddenGLContext& StructureBenchContext() {
  static auto* context = new testing_support::HiddenGLContext;
  return *context;
}

// `copies` of the structure, each moved to its place on a square grid.
PDBStructure Repeated(const PDBStructure& one, int copies) {
  PDBStructure many;
  const auto move = [](PDBAtom& atom, const glm::vec3& by) {
    for (int i = 0; i < 3; ++i) atom.position[static_cast<size_t>(i)] += by[i];
  };
  for (int copy = 0; copy < copies; ++copy) {
    const glm::vec3 by(static_cast<float>(copy % kGridSide) * kCopySpacing,
                       static_cast<float>(copy / kGridSide % kGridSide) * kCopySpacing,
                       static_cast<float>(copy / (kGridSide * kGridSide)) * kCopySpacing);
    for (PDBChain chain : one.chains) {
      for (PDBAtom& atom : chain.atoms) move(atom, by);
      for (PDBResidue& residue : chain.residues) {
        for (PDBAtom& atom : residue.atoms) move(atom, by);
        for (PDBBond& bond : residue.bonds) {
          move(bond.first, by);
          move(bond.second, by);
        }
      }
      many.chains.push_back(std::move(chain));
    }
    for (PDBBond bond : one.bonds) {
      move(bond.first, by);
      move(bond.second, by);
      many.bonds.push_back(std::move(bond));
    }
  }
  return many;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Arguments: copies of 1tii, interaction on (1) or off (0).
void BM_StructurePass(benchmark::State& state) {
  if (!StructureBenchContext().Valid()) return state.SkipWithError("no GL context (run under Xvfb)");
  // The settings the run changes are saved into a folder of its own.
  const testing_support::RedirectedUserFolders folders;
  const std::unique_ptr<testing_support::ScopedMount> archive = testing_support::MountTestDataArchive();
  if (archive == nullptr) return state.SkipWithError("the data archive does not open");
  NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
  NQ::Shader::ResetCurrentProgram();
  PDBTextLoader loader;
  const PDBStructure* one = loader.Load("/usr/share/pymol/data/demo/1tii.pdb");
  if (one == nullptr) return state.SkipWithError("1tii.pdb (pymol-data) does not read");

  testing_support::TempFolder folder;
  {
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Create(folder / "bench.vqg");
    db.PutExperimentValue("pdb::BENCH", glm::mat4(1.0f));
    db.PutExperimentRecord("embeddedPDBs::BENCH", Repeated(*one, static_cast<int>(state.range(0))));
  }
  ConfigManager::SetBoolVariable("enablePDBInteraction", state.range(1) != 0);
  PDBManager manager(nullptr, std::make_shared<std::mutex>());
  manager.InjectDB(ProjectIO::DBAccessor::Open(folder / "bench.vqg"));
  // Injection switches interaction off above the limit; the runs with it
  // on ask for it again.
  ConfigManager::SetBoolVariable("enablePDBInteraction", state.range(1) != 0);

  PDBManager::Placement placement;
  placement.mesh = glm::scale(glm::mat4(1.0f), glm::vec3(0.001f));
  GeometryRenderer renderer(10);
  renderer.LoadShaders();
  NQ::Camera camera;
  camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
  camera.SetPosition(glm::vec3(-0.2f, -0.2f, 0.2f));
  camera.SetDirection(glm::normalize(glm::vec3(1.0f, 1.0f, -0.2f)));
  camera.SetPerspective(60.0f, 1.0f);
  camera.SetClipPlanes(0.01f, 10.0f);
  camera.UpdateViewMatrix();
  camera.UpdateProjectionMatrix();
  NQ::FBO target;
  if (target.Init(kPictureSide, kPictureSide, true, false, true, false) != 0) return state.SkipWithError("no target");

  double passMs = 0.0;
  double drawMs = 0.0;
  int runs = 0;
  for (auto _ : state) {
    renderer.Clear(false);
    auto started = std::chrono::steady_clock::now();
    manager.Update(renderer, placement);
    passMs += MillisecondsSince(started);
    target.Bind();
    glViewport(0, 0, kPictureSide, kPictureSide);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    started = std::chrono::steady_clock::now();
    renderer.Draw(camera, glm::mat4(1.0f));
    glFinish();
    drawMs += MillisecondsSince(started);
    target.Unbind();
    ++runs;
  }
  state.counters["atoms"] = static_cast<double>(manager.GetStructure(0)->CountChainAtoms());
  state.counters["large"] = manager.GetLargeStructures() ? 1 : 0;
  state.counters["tubes"] = static_cast<double>(renderer.GetIndices(GeometryRenderer::LitCylinders).size() / 2);
  state.counters["pass_ms"] = passMs / runs;
  state.counters["draw_ms"] = drawMs / runs;
}
BENCHMARK(BM_StructurePass)
    ->Args({18, 1})
    ->Args({18, 0})
    ->Args({176, 1})
    ->Args({176, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
