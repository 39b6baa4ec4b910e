#include "toolchain/components/meshcorrectortool/meshcorrectortasks.h"

#include <functional>
#include <utility>

#include <boost/filesystem/path.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/meshset/meshsplitmerge.h"
#include "foundation/meshset/surfacemesh.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoollogic.h"
#include "toolchain/tool.h"

namespace {

using CorrectorState = MeshCorrectorToolLogic::State;

// A task whose work sets the task's own completion.
TaskManager::Task* MeshCorrectorTask(std::function<void(TaskManager::Task&)> work) {
  auto slot = std::make_shared<TaskManager::Task*>(nullptr);
  auto* task = new TaskManager::Task([slot, work = std::move(work)] { work(**slot); });
  *slot = task;
  return task;
}

// The mesh's CPU copy as the geometry reads it; `stride` is the copy's,
// which a positions-only download makes 4.
MeshArraysView MeshCorrectorView(SurfaceMesh& mesh, int32_t stride) {
  MeshArraysView view;
  view.vertices = mesh.GetVertices();
  view.vertexCount = mesh.GetVertexCount();
  view.stride = stride;
  view.indices16 = mesh.GetIndices16();
  view.indices32 = view.indices16 != nullptr ? nullptr : mesh.GetIndices32();
  view.indexCount = view.indices16 != nullptr || view.indices32 != nullptr ? mesh.GetIndexCount() : 0;
  mesh.GetBoundingBox(view.boxMin, view.boxMax);
  view.transform = mesh.GetTransform();
  return view;
}

void StoreMeshCorrectorArrays(MeshArrays& arrays, SurfaceMesh& mesh) {
  mesh.SetVertices(arrays.vertices, arrays.stride);
  if (arrays.shortIndices) {
    mesh.SetIndices16(arrays.indices16);
  } else {
    mesh.SetIndices32(arrays.indices32);
  }
  mesh.SetBoundingBox(arrays.boxMin, arrays.boxMax);
  mesh.SetTransform(arrays.transform);
  mesh.BuildCollisionMesh(false);
}

bool HasMeshCorrectorCopy(SurfaceMesh& mesh) { return mesh.GetVertices() != nullptr; }

// Reads a mesh without a CPU copy back from video memory; false when it
// has neither (nothing to read).
bool EnsureMeshCorrectorCopy(SurfaceMesh& mesh, bool positionsOnly) {
  if (HasMeshCorrectorCopy(mesh)) return true;
  if (mesh.GetBuffers().GetVertexBuffer() == 0) return false;
  mesh.DownloadFromGPU(positionsOnly);
  return true;
}

}  // namespace

std::string MeshCorrectorTasks::DerivedMeshName(const std::string& name, const char* suffix) {
  const boost::filesystem::path path(name);
  return path.stem().string() + suffix + path.extension().string();
}

void MeshCorrectorTasks::StartSplit(MeshManager& manager, const std::shared_ptr<MeshSet>& set) {
  m_logic.SetState(CorrectorState::kTaskRunning);
  const std::shared_ptr<SurfaceMesh> mesh = m_logic.m_selectedMeshes.back();
  const Tool& tool = *m_logic.GetTool();
  const NQ::VR::IControllerPtr& controller = tool.GetController();
  glm::vec3 point = controller ? controller->GetPosition() : glm::vec3(0.0f);
  if (tool.GetCore() != nullptr) point = tool.GetCore()->GetVRWorldTransform()->TransformPoint(point);
  const glm::vec4 axis = m_logic.GetControllerWorldMatrix(controller) * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
  const glm::mat4 inverse = glm::inverse(set->GetMeshModelMatrix(mesh));
  m_logic.m_splitPlanes.push_back(
      SplitPlane{glm::vec3(inverse * glm::vec4(point, 1.0f)), glm::vec3(inverse * axis)});
  const bool hadCopy = HasMeshCorrectorCopy(*mesh);
  EnsureMeshCorrectorCopy(*mesh, false);
  manager.AddMeshIOProgress(1);
  manager.GetTaskManager().AddTask(MeshCorrectorTask([this, &manager, set, mesh, hadCopy](TaskManager::Task& task) {
    RunSplit(manager, set, mesh);
    if (!hadCopy) mesh->FreeCpuData();
    task.SetCompletion([this, &manager] { FinishSplit(manager); });
  }));
  Log(0, "2 mesh splitting tasks have been pushed to queue.");
}

void MeshCorrectorTasks::RunSplit(MeshManager& manager, const std::shared_ptr<MeshSet>& set,
                                  const std::shared_ptr<SurfaceMesh>& mesh) {
  auto positive = std::make_shared<SurfaceMesh>(DerivedMeshName(mesh->GetName(), "_p"));
  auto negative = std::make_shared<SurfaceMesh>(DerivedMeshName(mesh->GetName(), "_n"));
  MeshArrays positiveArrays;
  MeshArrays negativeArrays;
  SplitMeshByPlane(MeshCorrectorView(*mesh, mesh->GetStride()), m_logic.m_splitPlanes.back(), positiveArrays,
                   negativeArrays);
  // The plane is used; emptied before the state lets the render thread
  // start another split.
  m_logic.m_splitPlanes.clear();
  if (positiveArrays.IndexCount() < 3 || negativeArrays.IndexCount() < 3) {
    m_logic.SetState(CorrectorState::kSplitMeshSelected);
    return;
  }
  StoreMeshCorrectorArrays(positiveArrays, *positive);
  StoreMeshCorrectorArrays(negativeArrays, *negative);
  m_logic.m_splitResultPositive = positive;
  m_logic.m_splitResultNegative = negative;
  manager.AddMeshIOProgress(2);
  PushNewMesh(manager, set, positive);
  PushNewMesh(manager, set, negative);
  m_logic.SetState(CorrectorState::kSplitPending);
}

void MeshCorrectorTasks::FinishSplit(MeshManager& manager) {
  manager.AddMeshIOProgress(-1);
  if (m_logic.GetState() == CorrectorState::kSplitPending) {
    // Hidden here rather than on the worker: the render thread reads the
    // flag while it draws.
    m_logic.m_selectedMeshes.back()->SetVisible(false);
    m_logic.ShowAcceptPrompt();
  }
  Log(0, "mesh splitting tasks done.");
  m_logic.ApplyPendingCancel();
}

void MeshCorrectorTasks::StartMerge(MeshManager& manager, const std::shared_ptr<MeshSet>& set) {
  m_logic.SetState(CorrectorState::kTaskRunning);
  const std::shared_ptr<SurfaceMesh> first = m_logic.m_selectedMeshes.front();
  const std::shared_ptr<SurfaceMesh> second = m_logic.m_selectedMeshes.back();
  const std::string name = DerivedMeshName(first->GetName(), "_m");
  const bool firstHadCopy = HasMeshCorrectorCopy(*first);
  const bool secondHadCopy = HasMeshCorrectorCopy(*second);
  EnsureMeshCorrectorCopy(*first, true);
  EnsureMeshCorrectorCopy(*second, true);
  // A mesh with 16-bit indices goes second whenever the widths differ.
  const bool firstShort = first->GetIndices16() != nullptr;
  std::shared_ptr<SurfaceMesh> a = firstShort ? second : first;
  std::shared_ptr<SurfaceMesh> b = firstShort ? first : second;
  const bool aHadCopy = firstShort ? secondHadCopy : firstHadCopy;
  const bool bHadCopy = firstShort ? firstHadCopy : secondHadCopy;
  manager.AddMeshIOProgress(1);
  manager.GetTaskManager().AddTask(
      MeshCorrectorTask([this, &manager, set, a, b, name, aHadCopy, bHadCopy](TaskManager::Task& task) {
        RunMerge(manager, set, a, b, name, aHadCopy, bHadCopy);
        task.SetCompletion([this, &manager] {
          manager.AddMeshIOProgress(-1);
          if (m_logic.GetState() == CorrectorState::kMergePending) m_logic.ShowAcceptPrompt();
          m_logic.ApplyPendingCancel();
        });
      }));
  Log(0, "1 mesh merging task has been pushed to queue.");
}

void MeshCorrectorTasks::RunMerge(MeshManager& manager, const std::shared_ptr<MeshSet>& set,
                                  const std::shared_ptr<SurfaceMesh>& a, const std::shared_ptr<SurfaceMesh>& b,
                                  const std::string& name, bool aHadCopy, bool bHadCopy) {
  auto merged = std::make_shared<SurfaceMesh>(name);
  MeshArrays arrays;
  // A copy read back for the merge holds four words per vertex.
  MergeMeshes(MeshCorrectorView(*a, aHadCopy ? a->GetStride() : 4), MeshCorrectorView(*b, bHadCopy ? b->GetStride() : 4),
              arrays);
  if (!aHadCopy) a->FreeCpuData();
  if (!bHadCopy) b->FreeCpuData();
  StoreMeshCorrectorArrays(arrays, *merged);
  manager.AddMeshIOProgress(1);
  PushNewMesh(manager, set, merged);
  m_logic.SetState(CorrectorState::kMergePending);
}

void MeshCorrectorTasks::PushNewMesh(MeshManager& manager, const std::shared_ptr<MeshSet>& set,
                                     const std::shared_ptr<SurfaceMesh>& mesh) {
  manager.AddCreatedMeshByIndex(set, mesh->GetName(), mesh, m_logic.m_newMeshCounter++);
}

void MeshCorrectorTasks::Accept(MeshManager& manager, const std::shared_ptr<MeshSet>& set) {
  if (manager.IsBusy() || set == nullptr) return;
  switch (m_logic.GetState()) {
    case CorrectorState::kSplitPending:
      AcceptSplit(manager, set);
      break;
    case CorrectorState::kMergePending:
      AcceptMerge(manager, set);
      break;
    case CorrectorState::kDeletePending:
      AcceptDelete(manager, set);
      break;
    case CorrectorState::kBrushMeshSelected:
      AcceptBrush(manager);
      break;
    default:
      break;
  }
}

bool MeshCorrectorTasks::RemoveFromSet(MeshSet& set, const std::shared_ptr<SurfaceMesh>& mesh) const {
  const bool stored = !mesh->IsNew();
  if (!stored) {
    mesh->SetNew(false);
    set.DecrementNewMeshCount();
  }
  set.RemoveMesh(mesh->GetName());
  return stored;
}

void MeshCorrectorTasks::AcceptSplit(MeshManager& manager, const std::shared_ptr<MeshSet>& set) {
  m_logic.SetState(CorrectorState::kTaskRunning);
  manager.AddMeshIOProgress(1);
  const std::shared_ptr<SurfaceMesh> source = m_logic.m_selectedMeshes.back();
  const bool stored = RemoveFromSet(*set, source);
  const bool textured = source->HasTextureCoordinates();
  if (source->HasColors() || textured) {
    for (const std::shared_ptr<SurfaceMesh>& part : {m_logic.m_splitResultPositive, m_logic.m_splitResultNegative}) {
      if (part) part->ShareMaterialTexture(source);
    }
  }
  m_logic.ReleaseSplitResults();
  const std::string& name = source->GetName();
  const std::vector<std::string> parts = {DerivedMeshName(name, "_p"), DerivedMeshName(name, "_n")};
  const std::vector<std::string> replaced = stored ? std::vector<std::string>{name} : std::vector<std::string>();
  CommitNewMeshes(manager, set, replaced, textured ? name : std::string(), parts, 2, CorrectorState::kSplitIdle);
}

void MeshCorrectorTasks::AcceptMerge(MeshManager& manager, const std::shared_ptr<MeshSet>& set) {
  m_logic.SetState(CorrectorState::kTaskRunning);
  manager.AddMeshIOProgress(1);
  std::vector<std::string> replaced;
  for (const std::shared_ptr<SurfaceMesh>& mesh : m_logic.m_selectedMeshes) {
    if (RemoveFromSet(*set, mesh)) replaced.push_back(mesh->GetName());
  }
  CommitNewMeshes(manager, set, replaced, std::string(), {}, 1, CorrectorState::kMergeIdle);
}

void MeshCorrectorTasks::CommitNewMeshes(MeshManager& manager, const std::shared_ptr<MeshSet>& set,
                                         const std::vector<std::string>& replaced, const std::string& materialSource,
                                         const std::vector<std::string>& materialTargets, int newCount, int idle) {
  manager.SaveNewMeshesAndReport(set, [this, &manager, set, replaced, materialSource, materialTargets, newCount,
                              idle](bool allStored) {
    if (!allStored) {
      LOG_ERROR("The corrected meshes could not all be stored; the meshes they replace stay stored.");
      FinishCommit(manager, *set, newCount, idle);
      return;
    }
    manager.GetTaskManager().AddTask(MeshCorrectorTask(
        [this, &manager, set, replaced, materialSource, materialTargets, newCount, idle](TaskManager::Task& task) {
          if (!materialSource.empty()) {
            manager.SaveMeshMaterials(materialSource, materialTargets);
            Log(0, "New materials saved.");
          }
          for (const std::string& name : replaced) manager.DeleteMeshEntries(name);
          task.SetCompletion([this, &manager, set, newCount, idle] { FinishCommit(manager, *set, newCount, idle); });
        }));
  });
}

void MeshCorrectorTasks::FinishCommit(MeshManager& manager, MeshSet& set, int newCount, int idle) {
  for (int i = 0; i < newCount; ++i) set.DecrementNewMeshCount();
  m_logic.ClearSelection();
  m_logic.SetState(static_cast<CorrectorState>(idle));
  manager.AddMeshIOProgress(-1);
  if (idle == CorrectorState::kSplitIdle) {
    m_logic.SetSplitMode();
  } else {
    m_logic.SetMergeMode();
  }
  m_logic.ApplyPendingCancel();
}

void MeshCorrectorTasks::AcceptDelete(MeshManager& manager, const std::shared_ptr<MeshSet>& set) {
  m_logic.SetState(CorrectorState::kTaskRunning);
  manager.AddMeshIOProgress(1);
  const std::shared_ptr<SurfaceMesh> mesh = m_logic.m_selectedMeshes.front();
  if (RemoveFromSet(*set, mesh)) manager.DeleteMeshEntries(mesh->GetName());
  manager.GetTaskManager().AddTask(MeshCorrectorTask([this, &manager](TaskManager::Task& task) {
    task.SetCompletion([this, &manager] {
      m_logic.ClearSelection();
      m_logic.SetState(CorrectorState::kDeleteIdle);
      manager.AddMeshIOProgress(-1);
      m_logic.SetDeleteMode();
      m_logic.ApplyPendingCancel();
    });
  }));
}

void MeshCorrectorTasks::AcceptBrush(MeshManager& manager) {
  const std::shared_ptr<SurfaceMesh> mesh = m_logic.m_selectedMeshes.front();
  const int hidden = static_cast<int>(mesh->GetPaintedVertexCount());
  if (hidden == mesh->GetVertexCount()) {
    // Everything brushed away: discard the edit rather than store an
    // empty mesh.
    m_logic.ClearSelection();
    m_logic.SetState(CorrectorState::kBrushIdle);
    return;
  }
  m_logic.SetState(CorrectorState::kTaskRunning);
  m_logic.ClearSelection();
  if (hidden == 0) {
    m_logic.SetState(CorrectorState::kBrushIdle);
    m_logic.SetBrushMode();
    return;
  }
  manager.AddMeshIOProgress(1);
  const bool hadCopy = HasMeshCorrectorCopy(*mesh);
  // The download carries the hidden markers the edit passes wrote.
  if (mesh->GetBuffers().GetVertexBuffer() != 0) mesh->DownloadFromGPU(false);
  manager.GetTaskManager().AddTask(MeshCorrectorTask([this, &manager, mesh, hadCopy](TaskManager::Task& task) {
    manager.SaveEditedMesh(mesh);
    mesh->RebuildCollisionMesh();
    task.SetCompletion([this, &manager, mesh, hadCopy] {
      mesh->Upload(!hadCopy);
      m_logic.SetState(CorrectorState::kBrushIdle);
      manager.AddMeshIOProgress(-1);
      m_logic.SetBrushMode();
      m_logic.ApplyPendingCancel();
    });
  }));
}
