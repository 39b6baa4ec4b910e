#pragma once
// MaskConversionTarget: the project that CreateProject returns for a mask
// conversion. It stands for the mask file ("<name>.vqk") a ConversionDriver
// made with asMask fills beside an existing project; GetPathToVqgFile
// names that mask file. It has no metadata database and serves no blocks
// (the mask is read through MaskOctreeReader by the project it belongs
// to): converting until the file is finished, valid afterwards.
//
// Threads: BeginConversion and FinishConversion by the conversion's owner;
// the getters from any thread.
#include <atomic>
#include <memory>
#include <string>

#include "projectfileio/iprojectimpl.h"
#include "projectfileio/maskfilewriter.h"

namespace ProjectIO {

class MaskConversionTarget : public IProjectImpl {
 public:
  explicit MaskConversionTarget(const boost::filesystem::path& path);

  // Creates the mask file for a volume of that layout (one 16-bit channel).
  // The mask of a project (a "<name>.vqg" beside "<name>.vqk") is refused
  // (false, GetError says why) unless the layout is the project's: the
  // project would refuse it, and the mask it has is kept.
  bool BeginConversion(const ProjectLayout& layout);
  // Why BeginConversion refused the layout; "" otherwise.
  const std::string& GetError() const { return m_error; }
  MaskFileWriter& GetWriter() { return m_writer; }
  bool FinishConversion();

  ProjectLayout GetLayout() const override { return m_layout; }
  boost::filesystem::path GetPathToVqgFile() const override { return m_path; }
  bool IsValid() const override { return m_state == kFinished; }
  bool IsConverting() const override { return m_state == kConverting; }
  // No blocks: an invalid raster, logged.
  Raster GetBlock(int frame, int64_t node, bool queue, std::function<bool()> stillWanted) override;
  Raster GetBlockSynchronous(int frame, int64_t node, MemoryReservation reservation,
                             bool keepInCache) override;
  bool DoesBlockExist(int frame, int64_t node) const override { return false; }
  bool IsBlockDamaged(int frame, int64_t node) const override { return false; }
  bool IsEmptyAncestor(int frame, int64_t node) const override { return false; }
  MemoryReserver GetReserver() const override { return m_reserver; }
  uint64_t GetCacheSize() const override { return m_reserver.GetUsed(); }
  uint64_t GetMaxCacheSize() const override { return m_reserver.GetLimit(); }
  void SetCacheSize(uint64_t bytes) override;
  DBAccessor GetDBAccessor() const override { return DBAccessor(); }
  // Removes what an unfinished conversion wrote.
  void Close() override;

 private:
  enum State : int { kConverting = 0, kFinished = 1, kClosed = 2 };

  boost::filesystem::path m_path;  // fixed
  ProjectLayout m_layout;          // set by BeginConversion, before any reader
  MaskFileWriter m_writer;         // locks itself
  MemoryReserver m_reserver;       // locks itself
  std::string m_error;             // set by BeginConversion
  std::atomic<int> m_state{kConverting};
};

}  // namespace ProjectIO
