/*
 * Runs MolecularDownloader against a fixture web server and checks what it returns and what it
 * leaves on disk. A download goes from an identifier to a text file in Documents, through a
 * parser, to a binary record in ProgramData, and the tests look at both ends of that path. Most
 * cases first download `1abc`, then use its text or record as the earlier state that a later
 * failure must leave alone. Faults come from the server's answers, a folder in the way, a storage
 * wrapper that refuses writes, or a second thread that cancels.
 */
#include "foundation/molecules/moleculardownloader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqrecords/structurerecord.h"
#include "online/webservice.h"
#include "online/webservicetestutil.h"
#include "support/dataarchive.h"
#include "support/faultstorage.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace {


class MolecularDownloaderTest : public testing_support::FixtureServerTest {
 protected:
  void SetUp() override {
    FixtureServerTest::SetUp();
    // Structure requests take their base address from this setting, so it must point at the
    // fixture server before a test starts a download. The base SetUp goes first because Server()
    // is asked for its address here.
    ConfigManager::SetStringVariable("structureArchiveBaseUrl",
                                     Server().Base() + "/structures/download/");
  }

  static bool InDocuments(const std::string& name) { return NQ::FileSystem::IsFile(name, NQ::Location::Documents); }
  static bool InProgramData(const std::string& name) {
    return NQ::FileSystem::IsFile(name, NQ::Location::ProgramData);
  }
  // Decodes a stored record back into a structure, so that tests compare contents and not just the
  // file's presence. Record names are the upper-case identifier or file stem plus `.bin`.
  static PDBStructure ReadCache(const std::string& name) {
    PDBStructure structure;
    ReadStructureRecord(NQ::FileSystem::OpenFile(name, NQ::IFile::FILE_READ, NQ::Location::ProgramData), structure);
    return structure;
  }
  // Runs `call` while another thread cancels once the state reaches `state`.
  template <typename Call>
  static bool CancelWhen(MolecularDownloader& downloader, int state, Call call) {
    // The poll has no exit but seeing `state`, and join() waits for it, so the call must stay in
    // that state long enough to be observed. Callers arrange this with a busy worker or a large
    // structure.
    std::thread canceller([&downloader, state] {
      while (downloader.GetState() != state) std::this_thread::yield();
      downloader.Cancel();
    });
    const bool result = call();
    // The thread holds a reference to `downloader`, so it has to end before this function returns.
    canceller.join();
    return result;
  }

  // The loaders read the residue bond table from the data archive.
  std::unique_ptr<testing_support::ScopedMount> m_archive = testing_support::MountTestDataArchive();
  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  testing_support::MessageBoxRecorder m_boxes;
};

TEST_F(MolecularDownloaderTest, DownloadsParseAndStoreTheRecord) {
  MolecularDownloader downloader;
  EXPECT_EQ(downloader.GetParsingPercentage(), 0);
  ASSERT_TRUE(downloader.DownloadPDB("1abc"));
  EXPECT_EQ(downloader.GetState(), MolecularDownloader::Done);
  EXPECT_EQ(downloader.GetParsingPercentage(), 100);
  // The text keeps the identifier as given while the record is named in upper case: `1abc` gives
  // `1abc.pdb` and `1ABC.bin`. The `.part` name is used only while the download is being written.
  EXPECT_TRUE(InDocuments("1abc.pdb"));
  EXPECT_FALSE(InDocuments("1abc.pdb.part"));
  const PDBStructure stored = ReadCache("1ABC.bin");
  ASSERT_EQ(stored.chains.size(), 1u);
  EXPECT_EQ(stored.chains[0].atoms.size(), 2u);
  // GLY's N-CA bond, from the archive's residue bond table.
  ASSERT_EQ(stored.chains[0].residues.size(), 1u);
  EXPECT_EQ(stored.chains[0].residues[0].bonds.size(), 1u);
  EXPECT_EQ(stored.bonds.size(), 1u);

  // Only mmCIF on the archive: the .pdb request answers 404.
  ASSERT_TRUE(downloader.DownloadPDB("2abc"));
  EXPECT_EQ(ReadCache("2ABC.bin").chains.size(), 2u);
  EXPECT_FALSE(InDocuments("2abc.pdb"));
  EXPECT_TRUE(InDocuments("2abc.cif"));
  // A 404 for the first format is no error to show when the second one succeeds.
  EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(MolecularDownloaderTest, FailuresKeepEarlierFiles) {
  MolecularDownloader downloader;
  ASSERT_TRUE(downloader.DownloadPDB("1abc"));
  // Builds the leftovers of an earlier `3abc` call from the files of `1abc`, since the server has
  // no such structure to download.
  NQ::FileSystem::Rename("1abc.pdb", "3abc.pdb", NQ::Location::Documents);
  NQ::FileSystem::Copy("1ABC.bin", NQ::Location::ProgramData, NQ::FileSystem::GetAbsolutePath("3ABC.bin", NQ::Location::ProgramData));

  EXPECT_FALSE(downloader.DownloadPDB("3abc"));
  EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
  // One box for the whole call, although more than one format can be requested.
  ASSERT_EQ(m_boxes.Boxes().size(), 1u);
  EXPECT_EQ(m_boxes.Boxes()[0].text, "Failed to download 3abc Response: 404\n");
  // A 404 leaves what an earlier call stored.
  EXPECT_TRUE(InDocuments("3abc.pdb"));
  EXPECT_TRUE(InProgramData("3ABC.bin"));
  EXPECT_FALSE(InDocuments("3abc.cif"));

  // A parse failure deletes the download it made, not the earlier record.
  NQ::FileSystem::Copy("1ABC.bin", NQ::Location::ProgramData, NQ::FileSystem::GetAbsolutePath("5BAD.bin", NQ::Location::ProgramData));
  EXPECT_FALSE(downloader.DownloadPDB("5bad"));
  EXPECT_FALSE(InDocuments("5bad.pdb"));
  // One chain is what the copied `1ABC.bin` holds, so the record was not rewritten.
  EXPECT_EQ(ReadCache("5BAD.bin").chains.size(), 1u);
}

TEST_F(MolecularDownloaderTest, IdentifiersAndExtensionsAreChecked) {
  MolecularDownloader downloader;
  // `1ab/` and `pdb_0000/abc` have the lengths of the valid forms `1abc` and `pdb_00001abc`, so a
  // check of length alone would let their slashes into a URL and a file name.
  for (const char* identifier : {"../etc", "1ab", "abcd", "1ab/", "pdb_0000/abc", "1abc.pdb"}) {
    EXPECT_FALSE(downloader.DownloadPDB(identifier)) << identifier;
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
  }
  EXPECT_TRUE(MolecularDownloader::IsStructureIdentifier("pdb_00001abc"));
  // Asks the server which requests it received, to show that refused identifiers were stopped
  // before any was sent. `pdb_00001abc` above is only checked, not downloaded, so it cannot put
  // `pdb_0000` in this list.
  const std::shared_ptr<testing_support::Completion> requests = testing_support::RunRequest(
      testing_support::MakeRequest(WebUtils::UrlRequest::kGet, Server().Base() + "/serverApp/requests"));
  std::string sent;
  requests->response->GetString(sent);
  EXPECT_EQ(sent.find("etc"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("pdb_0000"), std::string::npos) << sent;

  ASSERT_TRUE(downloader.DownloadPDB("1abc"));
  const std::string text = NQ::FileSystem::GetAbsolutePath("1abc.pdb", NQ::Location::Documents).string();
  const std::string folder = NQ::FileSystem::GetAbsolutePath("", NQ::Location::Documents).string();
  for (const char* name : {"x.PDB", "x.pdbx", "x"}) {
    // The content is a valid structure each time, so a refusal can rest only on the name.
    NQ::FileSystem::Copy(text, NQ::Location::WorkingDir, folder + "/" + name);
    // The recorder keeps boxes from earlier calls, so the new one is counted from here.
    const size_t shown = m_boxes.Boxes().size();
    EXPECT_FALSE(downloader.LoadPDB(folder + "/" + name)) << name;
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
    // The refusal names the file and why.
    ASSERT_EQ(m_boxes.Boxes().size(), shown + 1) << name;
    EXPECT_EQ(m_boxes.Boxes().back().text, "\"" + folder + "/" + name +
                                               "\" is no structure file: the readers take \".pdb\", \".ent\", "
                                               "\".brk\" and \".cif\" (lower case).\n");
  }
  NQ::FileSystem::Copy(text, NQ::Location::WorkingDir, folder + "/local.ent");
  EXPECT_TRUE(downloader.LoadPDB(folder + "/local.ent"));
  // The record's name comes from the file's stem, so `local.ent` is stored as `LOCAL.bin`.
  EXPECT_TRUE(InProgramData("LOCAL.bin"));

  // Files without atoms load nothing and leave no record to embed.
  const std::pair<const char*, const char*> atomless[] = {
      {"noise.pdb", "\x89\x01garbage\xff\nREMARK nothing\n"}, {"empty.cif", ""}, {"entry.cif", "data_x\n_entry.id x\n"}};
  for (const auto& [name, content] : atomless) {
    // The temporary stream closes at the end of this statement, which puts the bytes on disk
    // before LoadPDB opens the file. Binary mode keeps them unchanged.
    std::ofstream(folder + "/" + name, std::ios::binary) << content;
    EXPECT_FALSE(downloader.LoadPDB(folder + "/" + name)) << name;
    EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
  }
  for (const char* record : {"NOISE.bin", "EMPTY.bin", "ENTRY.bin"}) EXPECT_FALSE(InProgramData(record)) << record;
}

// A record that cannot be stored (here a folder stands where its
// temporary file goes) fails the call: it never reports a structure whose
// record is not there.
TEST_F(MolecularDownloaderTest, ARecordThatCannotBeStoredFailsTheCall) {
  MolecularDownloader downloader;
  ASSERT_TRUE(downloader.DownloadPDB("1abc"));
  const std::string text = NQ::FileSystem::GetAbsolutePath("1abc.pdb", NQ::Location::Documents).string();
  const std::string folder = NQ::FileSystem::GetAbsolutePath("", NQ::Location::Documents).string();
  // A copy of a text that parsed before, so the only step left to fail is storing the record.
  NQ::FileSystem::Copy(text, NQ::Location::WorkingDir, folder + "/blocked.pdb");
  boost::filesystem::create_directories(NQ::FileSystem::GetAbsolutePath("BLOCKED.bin.part", NQ::Location::ProgramData));
  // Stays false if LoadPDB throws, because the exception leaves before the assignment.
  bool loaded = false;
  EXPECT_THROW(loaded = downloader.LoadPDB(folder + "/blocked.pdb"), std::runtime_error);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
  EXPECT_FALSE(InProgramData("BLOCKED.bin"));
}

// The record's writes are buffered: a full disk shows only at their flush,
// and a record cut there must not replace the one stored before.
TEST_F(MolecularDownloaderTest, ARecordTheDiskCannotTakeWholeLeavesTheEarlierOne) {
  MolecularDownloader downloader;
  ASSERT_TRUE(downloader.DownloadPDB("1abc"));
  const std::string text = NQ::FileSystem::GetAbsolutePath("1abc.pdb", NQ::Location::Documents).string();
  {
    // The faulty storage wraps the real disk and applies only inside this block. The checks after
    // it must read through the normal storage again.
    testing_support::FaultStorage storage(NQ::Storage::Disk());
    NQ::ScopedStorage scope(storage);
    // LoadPDB reads a text that is already there, so the first write it makes belongs to the
    // record.
    storage.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    EXPECT_THROW(downloader.LoadPDB(text), std::runtime_error);
  }
  EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
  EXPECT_EQ(ReadCache("1ABC.bin").chains.size(), 1u);
  EXPECT_FALSE(InProgramData("1ABC.bin.part"));
}

// The download's last bytes reach the disk at its flush: a full disk there
// fails the call and leaves the file an earlier call downloaded.
TEST_F(MolecularDownloaderTest, ADownloadTheDiskCannotTakeLeavesTheEarlierFile) {
  MolecularDownloader downloader;
  ASSERT_TRUE(downloader.DownloadPDB("1abc"));
  const boost::filesystem::path text = NQ::FileSystem::GetAbsolutePath("1abc.pdb", NQ::Location::Documents);
  // Taken before the failing call, to show later that the file was neither cut nor replaced.
  const uintmax_t size = boost::filesystem::file_size(text);
  testing_support::LogCapture log;
  {
    testing_support::FaultStorage storage(NQ::Storage::Disk());
    NQ::ScopedStorage scope(storage);
    // Tied to the `.part` file, so the fault hits the download itself and not some other write.
    storage.FailNthOn(testing_support::FaultStorage::Operation::kWrite, 1, text.string() + ".part", ENOSPC);
    // A download that cannot be stored returns false, whereas a record that cannot be stored
    // throws.
    EXPECT_FALSE(downloader.DownloadPDB("1abc"));
  }
  EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
  ASSERT_TRUE(InDocuments("1abc.pdb"));
  EXPECT_EQ(boost::filesystem::file_size(text), size);
  EXPECT_FALSE(InDocuments("1abc.pdb.part"));
  // The log names the final file, not the `.part` one, along with the system's reason.
  EXPECT_TRUE(log.Contains("The download " + text.string() + " cannot be stored: " + std::strerror(ENOSPC)))
      << log.Text();
}

TEST_F(MolecularDownloaderTest, CancelEndsTheCallPromptly) {
  // One worker, kept busy, so that the structure request waits in the queue.
  RestartService(1);
  const std::shared_ptr<testing_support::Completion> busy = testing_support::QueueRequest(
      testing_support::MakeRequest(WebUtils::UrlRequest::kGet, Server().Base() + "/drip"));
  MolecularDownloader downloader;
  // Downloading is already the state while the request is queued, so the cancel arrives before any
  // worker has taken it up.
  EXPECT_FALSE(CancelWhen(downloader, MolecularDownloader::Downloading,
                          [&] { return downloader.DownloadPDB("1abc"); }));
  EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
  EXPECT_FALSE(InDocuments("1abc.pdb"));
  EXPECT_FALSE(InDocuments("1abc.pdb.part"));
  // Ends the slow request that holds the only worker, and waits for it, before the service is
  // restarted.
  WebUtils::Service::GetInstance().CancelAll();
  testing_support::WaitForCalls(busy);

  RestartService(2);
  // The same downloader is used again: its state is Failed at this point, so the poll cannot fire
  // early, and reaching Parsing shows that the previous cancel does not carry over.
  EXPECT_FALSE(CancelWhen(downloader, MolecularDownloader::Parsing,
                          [&] { return downloader.DownloadPDB("4big"); }));
  EXPECT_EQ(downloader.GetState(), MolecularDownloader::Failed);
  // Cancelling during the parse removes the text just downloaded, as a parse failure does.
  EXPECT_FALSE(InDocuments("4big.pdb"));
  EXPECT_FALSE(InProgramData("4BIG.bin"));
}

}  // namespace
