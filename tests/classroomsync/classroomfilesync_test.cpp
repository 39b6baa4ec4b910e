#include "classroomsync/classroomfilesync.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <boost/filesystem/operations.hpp>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classroomsync/filechecksum.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/presentationfile.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "misc/base64.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "online/webservicetestutil.h"
#include "projectfileio/projectfixture.h"
#include "support/faultstorage.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "support/waituntil.h"

namespace {

namespace fs = boost::filesystem;
using testing_support::WaitUntil;

std::string SyncBase64(const std::string& bytes) {
  return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
}

// What /usr/bin/sha256sum prints for a file: its first word.
std::string Sha256Sum(const fs::path& file) {
  const std::string command = "/usr/bin/sha256sum '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char digest[65] = {};
  const size_t count = fread(digest, 1, 64, pipe);
  pclose(pipe);
  return std::string(digest, count);
}

class ClassroomFileSyncTest : public testing_support::FixtureServerTest {
 protected:
  void SetUp() override {
    FixtureServerTest::SetUp();
    ConfigManager::SetStringVariable("backendBaseUrl", Server().Base());
    ConfigManager::SetStringVariable("classroomClientSecret", "731");
    ConfigManager::SetIntVariable(ClassroomFileSync::kMaxRestartsSetting, 3);
    m_core = std::make_unique<Core>();
    m_sync = std::make_unique<ClassroomFileSync>(m_core.get());
  }
  void TearDown() override {
    m_sync.reset();
    m_core.reset();
    FixtureServerTest::TearDown();
  }

  // Publishes `files` (path to bytes) for `teacher`, with further members
  // of the publication in `extra`; answers the server's checksums.
  Json::Value Publish(const std::string& teacher, const std::map<std::string, std::string>& files,
                      Json::Value extra = Json::Value(Json::objectValue)) {
    for (const auto& [path, bytes] : files) extra["files"][path] = SyncBase64(bytes);
    if (!extra.isMember("files")) extra["files"] = Json::Value(Json::objectValue);
    WebUtils::UrlRequest request =
        testing_support::MakeRequest(WebUtils::UrlRequest::kPost, Server().Base() + "/classroom/publish/" + teacher);
    request.SetData(Json::writeString(Json::StreamWriterBuilder(), extra));
    const auto completion = testing_support::RunRequest(request);
    return completion->response ? completion->response->GetJson() : Json::Value();
  }

  // Runs one sync (with its restarts) for `teacher` to its end.
  void Sync(const std::string& teacher) {
    m_core->SetTeacherIdentifiers(teacher);
    m_sync->SyncEducationFiles();
    EXPECT_TRUE(WaitUntil([&] { return !m_sync->IsSyncing(); }, std::chrono::seconds(30), "the end of the sync"));
  }

  // How many requests so far had a path starting with `prefix`.
  int RequestsTo(const std::string& prefix) {
    const auto completion = testing_support::RunRequest(
        testing_support::MakeRequest(WebUtils::UrlRequest::kGet, Server().Base() + "/serverApp/requests"));
    int count = 0;
    for (const Json::Value& request : completion->response->GetJson()) {
      count += request["path"].asString().rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
  }

  static fs::path Mandatory(const std::string& name) {
    return NQ::FileSystem::GetAbsolutePath(fs::path(VolumeLibrary::kMandatoryFolder) / name,
                                           NQ::Location::ProgramData);
  }

  static std::string ReadAll(const fs::path& path) {
    const NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
    std::string bytes(file.GetSize(), '\0');
    if (!bytes.empty()) file.Read(bytes.data(), bytes.size());
    return bytes;
  }

  // Files beside a library project named `name` (its data file path).
  VolumeLibrary::LibraryEntry AddProject(const std::string& name) {
    VolumeLibrary::LibraryEntry entry;
    entry.name = name;
    entry.path = (m_projects.Path() / (name + ".vqg")).string();
    m_core->GetVolumeLibrary()->PutEntry(entry, "", false);
    return entry;
  }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::TempFolder m_projects;
  std::unique_ptr<Core> m_core;
  std::unique_ptr<ClassroomFileSync> m_sync;
};

TEST_F(ClassroomFileSyncTest, ChecksumsAreThoseOfZlibsCrcInBase64) {
  std::string big(3145729, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) ^ (i >> 7));
  const std::map<std::string, std::string> files = {{"empty.bin", ""}, {"one.bin", "x"}, {"big.bin", big}};
  const Json::Value expected = Publish("checksums", files);
  ASSERT_TRUE(expected.isObject());
  EXPECT_EQ(expected["empty.bin"].asString(), "AAAAAA==");
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const fs::path path = m_projects.WriteFile(name, bytes);
    const NQ::FileHandle streamed = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
    ASSERT_EQ(streamed.GetPointerConst(), nullptr);
    const NQ::FileHandle memory(new NQ::MemoryFile(bytes.data(), bytes.size()));
    EXPECT_EQ(ClassroomChecksum::OfFile(streamed), expected[name].asString());
    EXPECT_EQ(ClassroomChecksum::OfFile(memory), expected[name].asString());
    EXPECT_EQ(ClassroomChecksum::OfBytes(bytes.data(), bytes.size()), expected[name].asString());
  }
  EXPECT_FLOAT_EQ(ClassroomFileSync::DownloadPercentage(2, 4, 50), 37.5f);
}

TEST_F(ClassroomFileSyncTest, MissingSideFileIsDownloadedAndAMatchingOneIsNot) {
  Publish("side", {{"Biology/cells.vqk", "mask bytes of cells"}});
  const int addressRequests = RequestsTo("/getAdminFileDownloadURLs/");
  Sync("side");
  EXPECT_EQ(RequestsTo("/getAdminFileDownloadURLs/Biology%3Bcells.vqk"), 1);
  EXPECT_EQ(ReadAll(Mandatory("cells.vqk")), "mask bytes of cells");
  EXPECT_EQ(m_sync->GetDownloadPercentage(), 100.0f);
  EXPECT_EQ(m_sync->GetDownloadName(), "Downloading cells.vqk");
  EXPECT_EQ(m_sync->GetDownloadItemizedProgress(), std::make_pair(1, 1));

  // The side file beside the library's project "cells" is the local copy.
  AddProject("cells");
  m_projects.WriteFile("cells.vqk", "mask bytes of cells");
  Sync("side");
  EXPECT_EQ(RequestsTo("/getAdminFileDownloadURLs/"), addressRequests + 1);
  EXPECT_EQ(m_sync->GetDownloadPercentage(), 100.0f);
  EXPECT_EQ(m_sync->GetDownloadName(), "Verifying file hashes...");
}

TEST_F(ClassroomFileSyncTest, EmptyListAndCancelledChecksEndAt100WithoutAddresses) {
  VolumeLibrary::LibraryEntry unsaved = AddProject("unsaved");
  Publish("nothing", {});
  const int addressRequests = RequestsTo("/getAdminFileDownloadURLs/");
  Sync("nothing");
  EXPECT_EQ(m_sync->GetDownloadPercentage(), 100.0f);
  // A reload would have dropped the entry that was never saved.
  EXPECT_EQ(m_core->GetVolumeLibrary()->GetEntry("unsaved").path, unsaved.path);

  Publish("cancelled", {{"a.bin", "a"}, {"b.bin", "b"}, {"c.bin", "c"}});
  m_core->SetTeacherIdentifiers("cancelled");
  m_sync->SyncEducationFiles();
  m_sync->CancelDownload();
  EXPECT_TRUE(WaitUntil([&] { return !m_sync->IsSyncing(); }, std::chrono::seconds(30), "the end of the sync"));
  EXPECT_EQ(m_sync->GetDownloadPercentage(), 100.0f);
  EXPECT_EQ(m_sync->GetDownloadItemizedProgress(), std::make_pair(3, 3));
  EXPECT_FALSE(m_sync->IsVerifying());
  EXPECT_EQ(RequestsTo("/getAdminFileDownloadURLs/"), addressRequests);
  EXPECT_FALSE(fs::exists(Mandatory("a.bin")));
}

TEST_F(ClassroomFileSyncTest, WrongAddressCountAbortsAndBadChecksumsDownload) {
  Json::Value extra(Json::objectValue);
  extra["extraAddress"] = true;
  Publish("mismatch", {{"notes.txt", "notes"}}, extra);
  Sync("mismatch");
  EXPECT_TRUE(m_log.Contains("Wrong number of presigned URLs. Aborting sync"));
  EXPECT_FALSE(fs::exists(Mandatory("notes.txt")));
  EXPECT_LT(m_sync->GetDownloadPercentage(), 100.0f);

  // A checksum that is not text matches nothing: the file comes down.
  AddProject("numbers");
  m_projects.WriteFile("numbers.vqm", "metadata");
  Json::Value numeric(Json::objectValue);
  numeric["checksums"]["numbers.vqm"] = 12345;
  Publish("numeric", {{"numbers.vqm", "metadata"}}, numeric);
  Sync("numeric");
  EXPECT_EQ(ReadAll(Mandatory("numbers.vqm")), "metadata");
}

TEST_F(ClassroomFileSyncTest, ExpiredAddressStartsOverAtMostThreeTimes) {
  Json::Value extra(Json::objectValue);
  extra["expired"].append("late.vqk");
  Publish("expiring", {{"late.vqk", "late"}}, extra);
  Sync("expiring");
  EXPECT_EQ(RequestsTo("/getAdminFiles/expiring"), 4);
  size_t restarts = 0;
  for (const std::string& call : m_log.Calls()) {
    restarts += call.find("Presigned URL expired, running sync again") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(restarts, 3u);
  EXPECT_TRUE(m_log.Contains("the sync has been restarted too often"));
  EXPECT_FALSE(fs::exists(Mandatory("late.vqk")));
  EXPECT_EQ(m_sync->GetDownloadPercentage(), 100.0f);
  EXPECT_FALSE(m_log.Contains("secret-signature"));
}

TEST_F(ClassroomFileSyncTest, PresentationsAreImportedAndProjectsRegistered) {
  testing_support::ProjectSpec spec;
  const testing_support::ProjectFixture project(spec, "brain");
  // A whole presentation of no scenes: the library lists no file that is
  // not one.
  PresentationFile record;
  record.header.formatVersion = 5;
  NQ::FileHandle file(new NQ::MemoryFileAppenable());
  NQSerialisation::WritePresentationFile(file, record);
  const std::string lesson(file.GetPointerConst(), file.GetSize());
  Publish("lessons", {{"lesson.vqp", lesson}, {"Anatomy/brain.vqg", project.Bytes()}});
  Sync("lessons");
  EXPECT_FALSE(fs::exists(Mandatory("lesson.vqp")));
  EXPECT_TRUE(m_core->GetPresentationLibrary()->HasFile("lesson.vqp"));

  const VolumeLibrary* library = m_core->GetVolumeLibrary();
  const VolumeLibrary::LibraryEntry entry = library->GetEntry("brain");
  EXPECT_EQ(fs::path(entry.path), Mandatory("brain.vqg"));
  EXPECT_EQ(entry.isSigned, 0);
  EXPECT_TRUE(entry.mandatory);
  const std::string digest = Sha256Sum(Mandatory("brain.vqg"));
  ASSERT_EQ(digest.size(), 64u);
  EXPECT_EQ(library->GetHashByProject("brain"), digest);
}

// A download that breaks off half-way, after a whole one: the copy already
// there stays as it was and nothing of the broken one is left beside it.
TEST_F(ClassroomFileSyncTest, ADownloadThatBreaksOffKeepsTheCopyThereWas) {
  Publish("breaking", {{"atlas.vqk", "first atlas"}});
  Sync("breaking");
  ASSERT_EQ(ReadAll(Mandatory("atlas.vqk")), "first atlas");
  Json::Value extra(Json::objectValue);
  extra["broken"].append("atlas.vqk");
  Publish("breaking", {{"atlas.vqk", "second atlas, twice as long as the first"}}, extra);
  Sync("breaking");
  EXPECT_TRUE(m_log.Contains("Error downloading file using presigned URL")) << m_log.Text();
  EXPECT_EQ(ReadAll(Mandatory("atlas.vqk")), "first atlas");
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(Mandatory("atlas.vqk").parent_path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"atlas.vqk"});
}

// A file listed without a checksum is taken as it arrives: a full disk at
// the flush of its last bytes must keep the copy there was all the same.
TEST_F(ClassroomFileSyncTest, ADownloadTheDiskCannotTakeKeepsTheCopyThereWas) {
  Publish("full", {{"atlas.vqk", "first atlas"}});
  Sync("full");
  ASSERT_EQ(ReadAll(Mandatory("atlas.vqk")), "first atlas");
  Json::Value unchecked(Json::objectValue);
  unchecked["checksums"]["atlas.vqk"] = Json::Value();
  Publish("full", {{"atlas.vqk", "second atlas"}}, unchecked);
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    const std::string partial = Mandatory("atlas.vqk").string() + "." + std::to_string(::getpid()) + ".part";
    faults.FailNthOn(testing_support::FaultStorage::Operation::kWrite, 1, partial, ENOSPC);
    Sync("full");
  }
  EXPECT_TRUE(m_log.Contains("The download " + Mandatory("atlas.vqk").string() + " cannot be stored: " +
                             std::strerror(ENOSPC)))
      << m_log.Text();
  EXPECT_EQ(ReadAll(Mandatory("atlas.vqk")), "first atlas");
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(Mandatory("atlas.vqk").parent_path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"atlas.vqk"});
}

// The list's checksum names the bytes the teacher published: a download
// that arrives as other bytes is neither imported, nor registered, nor put
// in the place of the copy there was, and the log names the file.
TEST_F(ClassroomFileSyncTest, ADownloadUnlikeItsPublishedChecksumIsRefused) {
  Publish("altered", {{"atlas.vqk", "first atlas"}});
  Sync("altered");
  ASSERT_EQ(ReadAll(Mandatory("atlas.vqk")), "first atlas");

  testing_support::ProjectSpec spec;
  const testing_support::ProjectFixture project(spec, "altered");
  const std::map<std::string, std::string> published = {
      {"lesson.vqp", "the lesson as published"}, {"atlas.vqk", "second atlas"}, {"altered.vqg", project.Bytes()}};
  Json::Value extra(Json::objectValue);
  for (const auto& [name, bytes] : published)
    extra["checksums"][name] = ClassroomChecksum::OfBytes(bytes.data(), bytes.size());
  Publish("altered",
          {{"lesson.vqp", "the lesson changed on its way"}, {"atlas.vqk", "second atlas, changed"},
           {"altered.vqg", project.Bytes() + "changed"}},
          extra);
  Sync("altered");
  EXPECT_FALSE(m_core->GetPresentationLibrary()->HasFile("lesson.vqp"));
  EXPECT_EQ(m_core->GetVolumeLibrary()->GetEntry("altered").path, "");
  EXPECT_EQ(ReadAll(Mandatory("atlas.vqk")), "first atlas");
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(Mandatory("atlas.vqk").parent_path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"atlas.vqk"});
  for (const auto& [name, bytes] : published)
    EXPECT_TRUE(m_log.Contains("The download of " + name + " does not match its published checksum"))
        << m_log.Text();
  EXPECT_EQ(m_sync->GetDownloadPercentage(), 100.0f);
}

// Teacher identifiers are text of the host's: they reach the back end as one
// escaped path part, whatever they hold.
TEST_F(ClassroomFileSyncTest, TeacherIdentifiersAreEscapedIntoTheAddress) {
  Publish("t%2F1%3Fx%3D2%26y%20z", {{"escaped.bin", "e"}});
  Sync("t/1?x=2&y z");
  EXPECT_EQ(RequestsTo("/getAdminFiles/t%2F1%3Fx%3D2%26y%20z"), 1);
  EXPECT_EQ(ReadAll(Mandatory("escaped.bin")), "e");
}

TEST_F(ClassroomFileSyncTest, SecondStartWhileRunningIsRefused) {
  Publish("twice", {{"one.bin", "1"}});
  m_core->SetTeacherIdentifiers("twice");
  m_sync->SyncEducationFiles();
  m_sync->SyncEducationFiles();
  EXPECT_TRUE(WaitUntil([&] { return !m_sync->IsSyncing(); }, std::chrono::seconds(30), "the end of the sync"));
  EXPECT_TRUE(m_log.Contains("A classroom sync is already running"));
  EXPECT_EQ(RequestsTo("/getAdminFiles/twice"), 1);
}

}  // namespace
